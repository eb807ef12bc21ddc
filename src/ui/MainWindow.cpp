#include "ui/MainWindow.h"

#include "i18n/I18n.h"
#include "logging/ConsoleLogger.h"
#include "logging/Log.h"
#include "ui/i18n/TextBinding.h"
#include "ui/style/StyleClass.h"
#include "ui/style/ThemeManager.h"
#include "ui/util/DialogHelper.h"
#include "ui/widgets/GlobalConsoleView.h"
#include "ui/widgets/GlyphButton.h"
#include "ui/widgets/HelpSidePanel.h"
#include "ui/wizard/ConnectionView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

namespace palvorenth::ui {

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("mainWindow"));
    TextBinding::windowTitle(this, QStringLiteral("app.title"));
    const QIcon icon = DialogHelper::windowIcon();
    if (!icon.isNull()) {
        setWindowIcon(icon);
    }
    resize(1180, 780);
    setMinimumSize(960, 640);

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    m_body = new QSplitter(Qt::Horizontal, central);
    m_body->setChildrenCollapsible(false);
    m_body->setHandleWidth(1);
    auto *steps = new QSplitter(Qt::Vertical, m_body);
    steps->setChildrenCollapsible(false);
    steps->setHandleWidth(1);

    auto *scroll = new QScrollArea(steps);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_connectionView = new ConnectionView;
    scroll->setWidget(m_connectionView);
    // The cards go one above the other when the step area is too narrow for both side by side.
    scroll->viewport()->installEventFilter(this);
    m_stepScroll = scroll;
    m_console = new GlobalConsoleView(steps);
    // On the connection step the console is always shown.
    m_console->setCollapseButtonVisible(false);
    steps->addWidget(scroll);
    steps->addWidget(m_console);
    steps->setStretchFactor(0, 3);
    steps->setStretchFactor(1, 1);
    steps->setSizes({520, 180});

    m_help = new HelpSidePanel(m_body);
    m_help->setOnCloseAction([this] { setHelpPanelVisible(false); });
    m_body->addWidget(steps);
    m_body->addWidget(m_help);
    m_body->setStretchFactor(0, 1);
    m_body->setStretchFactor(1, 0);
    m_body->setSizes({810, 370});
    column->addWidget(m_body, 1);
    setCentralWidget(central);

    m_connectionView->setOnHelpRequested([this] {
        if (isHelpPanelVisible() && m_help->getCurrentStepIndex() == 0) {
            setHelpPanelVisible(false);
        } else {
            m_help->showStep(0);
            setHelpPanelVisible(true);
        }
    });
    setHelpPanelVisible(false);
    connect(ThemeManager::instance(), &ThemeManager::themeChanged, this, [this] { updateThemeButton(); });
}

QWidget *MainWindow::buildHeader() {
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("appHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(18, 10, 18, 10);
    row->setSpacing(12);
    auto *name = new QLabel(header);
    TextBinding::text(name, QStringLiteral("app.name"));
    StyleClass::add(name, QStringLiteral("title-3"));
    auto *badge = new QLabel(header);
    TextBinding::text(badge, QStringLiteral("app.badge.tech"));
    StyleClass::add(badge, QStringLiteral("technical-badge"));
    row->addWidget(name);
    row->addWidget(badge);
    row->addStretch(1);

    // The bundle's text starts with a globe emoji, which few desktop fonts carry: the globe comes from the
    // icon font instead and the button keeps the language code.
    auto *language = new GlyphButton(Icon::Language, {}, header);
    language->setObjectName(QStringLiteral("languageButton"));
    TextBinding::bind(language, "text", QStringLiteral("app.lang.switch"), {}, [language](const QString &text) {
        QString code = text;
        while (!code.isEmpty() && !code.front().isLetter()) {
            code.remove(0, 1);
        }
        language->setText(code);
    });
    TextBinding::toolTip(language, QStringLiteral("toolbar.lang.tooltip"));
    StyleClass::add(language, QStringLiteral("button-outlined"));
    connect(language, &QPushButton::clicked, this, [this] { toggleLanguage(); });

    m_themeButton = new GlyphButton(Icon::Sun, {}, header);
    m_themeButton->setObjectName(QStringLiteral("themeButton"));
    m_themeButton->setGlyphPixelSize(16);
    TextBinding::toolTip(m_themeButton, QStringLiteral("toolbar.theme.tooltip"));
    StyleClass::add(m_themeButton, {QStringLiteral("button-outlined"), QStringLiteral("icon-only")});
    connect(m_themeButton, &QPushButton::clicked, this, [this] { toggleTheme(); });

    auto *help = new GlyphButton(Icon::BookOpen, {}, header);
    help->setObjectName(QStringLiteral("helpToggleButton"));
    help->setGlyphPixelSize(16);
    help->setToolTip(QStringLiteral("User Guide"));
    StyleClass::add(help, {QStringLiteral("button-outlined"), QStringLiteral("icon-only")});
    connect(help, &QPushButton::clicked, this, [this] { setHelpPanelVisible(!isHelpPanelVisible()); });

    row->addWidget(language);
    row->addWidget(m_themeButton);
    row->addWidget(help);
    updateThemeButton();
    return header;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
    if (m_stepScroll && watched == m_stepScroll->viewport() && event->type() == QEvent::Resize) {
        m_connectionView->setStacked(m_stepScroll->viewport()->width() < ConnectionView::SIDE_BY_SIDE_WIDTH);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::updateThemeButton() {
    if (m_themeButton) {
        m_themeButton->setGlyph(ThemeManager::instance()->isDarkMode() ? Icon::Sun : Icon::Moon);
    }
}

void MainWindow::setHelpPanelVisible(bool visible) {
    if (visible) {
        m_help->showStep(m_help->getCurrentStepIndex());
    }
    m_help->setVisible(visible);
}

bool MainWindow::isHelpPanelVisible() const { return m_help->isVisibleTo(this); }

void MainWindow::toggleTheme() {
    ThemeManager::instance()->toggleTheme();
    const QString name = ThemeManager::instance()->isDarkMode() ? QStringLiteral("DARK") : QStringLiteral("LIGHT");
    qCInfo(logApp).noquote() << "[ACTION] Theme toggled to:" << name;
}

void MainWindow::toggleLanguage() {
    I18n::toggleLanguage();
    ConsoleLogger::action(QStringLiteral("Language switched to: %1")
                              .arg(I18n::isThai() ? QStringLiteral("TH") : QStringLiteral("EN")));
}

} // namespace palvorenth::ui
