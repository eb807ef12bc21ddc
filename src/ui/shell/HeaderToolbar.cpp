#include "ui/shell/HeaderToolbar.h"

#include "logging/Log.h"
#include "ui/dialogs/SupportDialog.h"
#include "ui/dialogs/UpdateCheckController.h"
#include "ui/i18n/TextBinding.h"
#include "ui/shell/AboutDialog.h"
#include "ui/shell/AppIcons.h"
#include "ui/shell/ProfileStatusBadge.h"
#include "ui/shell/RecentProfilesMenu.h"
#include "ui/style/StyleClass.h"
#include "ui/style/ThemeManager.h"
#include "ui/widgets/GlyphButton.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace palvorenth::ui {

const QStringList HeaderToolbar::ITEM_NAMES = {QStringLiteral("newProfileButton"), QStringLiteral("openProfileButton"),
                                               QStringLiteral("recentMenuButton"), QStringLiteral("saveButton"),
                                               QStringLiteral("saveAsButton"),     QStringLiteral("themeButton"),
                                               QStringLiteral("donateButton"),     QStringLiteral("updateButton"),
                                               QStringLiteral("aboutButton"),      QStringLiteral("exitButton")};

namespace {
QFrame *verticalRule(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFixedWidth(1);
    line->setFixedHeight(24);
    StyleClass::add(line, QStringLiteral("vseparator"));
    return line;
}
} // namespace

HeaderToolbar::HeaderToolbar(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("appHeader"));
    setAttribute(Qt::WA_StyledBackground);
    m_row = new QHBoxLayout(this);
    m_row->setSpacing(12);
    m_row->setContentsMargins(18, 6, 18, 6);

    auto *icon = new QLabel(this);
    icon->setFixedSize(40, 40);
    const QPixmap picture = AppIcons::industrial();
    if (!picture.isNull()) {
        icon->setPixmap(picture.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    auto *name = new QLabel(this);
    name->setObjectName(QStringLiteral("appName"));
    TextBinding::text(name, QStringLiteral("app.name"));
    StyleClass::add(name, QStringLiteral("title-3"));
    auto *tech = new QLabel(this);
    m_tech = tech;
    TextBinding::text(tech, QStringLiteral("app.badge.tech"));
    StyleClass::add(tech, QStringLiteral("technical-badge"));
    m_badge = new ProfileStatusBadge(this);
    m_row->addWidget(icon);
    m_row->addWidget(name);
    // Badges keep their own height instead of stretching to the icon's.
    m_row->addWidget(tech, 0, Qt::AlignVCenter);
    m_row->addWidget(m_badge, 0, Qt::AlignVCenter);
    m_row->addStretch(1);

    const QString outlined = QStringLiteral("button-outlined");
    const QString iconOnly = QStringLiteral("icon-only");
    auto *newProfile = addItem(ITEM_NAMES[0], static_cast<int>(Icon::FilePlus),
                               QStringLiteral("toolbar.new_profile.tooltip"), {outlined, iconOnly});
    connect(newProfile, &QPushButton::clicked, this, [this] { run(m_onNew); });

    // A split button: the folder opens the profile manager, the arrow beside it the recent menu.
    auto *open = addItem(ITEM_NAMES[1], static_cast<int>(Icon::Folder), QStringLiteral("toolbar.open_profile.tooltip"),
                         {outlined, iconOnly, QStringLiteral("split-main")});
    connect(open, &QPushButton::clicked, this, [this] { run(m_onOpen); });
    auto *arrow =
        addItem(ITEM_NAMES[2], static_cast<int>(Icon::ChevronDown), QStringLiteral("toolbar.open_profile.tooltip"),
                {outlined, iconOnly, QStringLiteral("split-arrow")});
    arrow->setGlyphPixelSize(10);
    m_recentMenu = new RecentProfilesMenu(this);
    m_recentMenu->setOnManageAll([this] { run(m_onOpen); });
    arrow->setMenu(m_recentMenu);
    // The two halves sit together like one button.
    auto *split = new QHBoxLayout;
    split->setSpacing(0);
    m_row->removeWidget(open);
    m_row->removeWidget(arrow);
    split->addWidget(open);
    split->addWidget(arrow);
    m_row->addLayout(split);
    auto *save = addItem(ITEM_NAMES[3], static_cast<int>(Icon::Save), QStringLiteral("toolbar.save.tooltip"),
                         {outlined, iconOnly, QStringLiteral("success")});
    connect(save, &QPushButton::clicked, this, [this] { run(m_onSave); });
    auto *saveAs = addItem(ITEM_NAMES[4], static_cast<int>(Icon::Copy), QStringLiteral("toolbar.save_as.tooltip"),
                           {outlined, iconOnly});
    connect(saveAs, &QPushButton::clicked, this, [this] { run(m_onSaveAs); });
    m_row->addWidget(verticalRule(this));
    m_theme = addItem(ITEM_NAMES[5], static_cast<int>(Icon::Sun), QStringLiteral("toolbar.theme.tooltip"),
                      {outlined, iconOnly});
    connect(m_theme, &QPushButton::clicked, this, [this] { toggleTheme(); });
    auto *donate = addItem(ITEM_NAMES[6], static_cast<int>(Icon::Coffee), QStringLiteral("toolbar.donate.tooltip"),
                           {outlined, iconOnly});
    connect(donate, &QPushButton::clicked, this, [this] { SupportDialog::show(window()); });
    auto *update = addItem(ITEM_NAMES[7], static_cast<int>(Icon::RefreshCw), QStringLiteral("toolbar.update.tooltip"),
                           {outlined, iconOnly});
    connect(update, &QPushButton::clicked, this, [this] { UpdateCheckController::checkNow(window(), false); });
    auto *about = addItem(ITEM_NAMES[8], static_cast<int>(Icon::Info), QStringLiteral("toolbar.about.tooltip"),
                          {outlined, iconOnly});
    connect(about, &QPushButton::clicked, this, [this] { AboutDialog::show(window()); });
    m_row->addWidget(verticalRule(this));
    auto *exit = addItem(ITEM_NAMES[9], static_cast<int>(Icon::LogOut), QStringLiteral("toolbar.exit.tooltip"),
                         {outlined, iconOnly, QStringLiteral("danger")});
    connect(exit, &QPushButton::clicked, this, [this] { run(m_onExit); });

    updateThemeIcon();
    connect(ThemeManager::instance(), &ThemeManager::themeChanged, this, [this] { updateThemeIcon(); });
}

// The icon arrives as an int and is cast back to Icon, so callers must pass a valid enumerator.
// The button has no caption; the bound tool tip is what names it for the user.
GlyphButton *HeaderToolbar::addItem(const QString &objectName, int icon, const QString &tooltipKey,
                                    const QStringList &classes) {
    auto *button = new GlyphButton(static_cast<Icon>(icon), {}, this);
    button->setObjectName(objectName);
    button->setGlyphPixelSize(16);
    TextBinding::toolTip(button, tooltipKey);
    StyleClass::add(button, classes);
    m_row->addWidget(button);
    return button;
}

void HeaderToolbar::run(const std::function<void()> &action) {
    // Calling an empty std::function throws, so a button without a callback does nothing.
    if (action) {
        action();
    }
}

void HeaderToolbar::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The product badge gives way first on a narrow window, so that the profile badge and the buttons
    // keep their texts.
    const int withoutTech =
        m_row->sizeHint().width() - (m_tech->isVisible() ? m_tech->sizeHint().width() + m_row->spacing() : 0);
    m_tech->setVisible(width() >= withoutTech + m_tech->sizeHint().width() + m_row->spacing());
}

void HeaderToolbar::updateThemeIcon() {
    // The glyph shows the theme a click leads to: a sun while dark, a moon while light.
    m_theme->setGlyph(ThemeManager::instance()->isDarkMode() ? Icon::Sun : Icon::Moon);
}

void HeaderToolbar::toggleTheme() {
    ThemeManager::instance()->toggleTheme();
    // Read after the switch, so the log names the new theme.
    const bool dark = ThemeManager::instance()->isDarkMode();
    qCInfo(logApp).noquote() << "[ACTION] Theme toggled to:" << (dark ? "DARK" : "LIGHT");
    updateThemeIcon();
}

} // namespace palvorenth::ui
