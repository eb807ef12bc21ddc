/*
 * Lists the recent profiles and lets the user save the current profile, open a file, load a listed
 * profile or take it off the list. The window is shown without waiting and deletes itself when
 * finished, so its results travel through callbacks: one supplies the current configuration, one
 * receives a loaded profile and one hears of a save. m_entries is the snapshot behind the table,
 * row for row, and both are rebuilt together. Both ways of loading end in the same hand-over,
 * which records the file, passes the profile on and closes the window.
 */
#include "ui/dialogs/ProfileManagerDialog.h"

#include "i18n/I18n.h"
#include "logging/Log.h"
#include "model/ProfileError.h"
#include "profile/ProfileXmlManager.h"
#include "ui/i18n/TextBinding.h"
#include "ui/style/StyleClass.h"
#include "ui/style/ThemeManager.h"
#include "ui/util/DialogHelper.h"
#include "ui/util/UiSeams.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

namespace palvorenth::ui {

// Shared by the save and the open dialog. Qt splits the text at the double semicolons and starts
// with the first filter.
const QString ProfileManagerDialog::FILE_FILTERS =
    QStringLiteral("Palvorenth Profile (*.quorel);;XML Files (*.xml);;All Files (*.*)");

namespace {

// The values 0 to 4 are the table's column positions, so the header labels and the cells in
// reloadTable() must follow the same order. COLUMN_COUNT has to stay last, since its value, 5, is
// the number of columns.
enum Column { NUMBER, NAME, ENGINE, PATH, DATE, COLUMN_COUNT };

// A profile without a database type is listed as MULTI in the recent list.
QString engineName(const FullProfileConfig &profile) {
    const std::optional<DatabaseType> type = profile.getDatabaseType();
    return type ? type->name() : QStringLiteral("MULTI");
}

// Waits until the box is closed. The box has an owner, but the smart pointer deletes it right
// away, so boxes do not pile up while the window stays open.
void showBox(DialogHelper::Kind kind, QWidget *owner, const QString &content) {
    std::unique_ptr<QMessageBox> box(kind == DialogHelper::Kind::Success
                                         ? DialogHelper::createSuccessAlert(content, owner)
                                         : DialogHelper::createAlert(kind, content, owner));
    UiSeams::execDialog(*box);
}

} // namespace

// The dialog is open but the caller gets control back at once, in time to add a save callback
// before the user's first click is handled. The pointer must not be kept, because the dialog
// deletes itself when it is finished.
ProfileManagerDialog *ProfileManagerDialog::show(QWidget *owner, ConfigSupplier currentConfigSupplier,
                                                 LoadedWithFile onLoaded) {
    auto *dialog = new ProfileManagerDialog(owner, std::move(currentConfigSupplier), std::move(onLoaded));
    // The qualified name is needed: the static functions called show hide the inherited one inside
    // this class.
    dialog->QDialog::show();
    return dialog;
}

ProfileManagerDialog *ProfileManagerDialog::show(QWidget *owner, ConfigSupplier currentConfigSupplier,
                                                 LoadedProfile onLoaded) {
    return show(owner, std::move(currentConfigSupplier),
                [onLoaded = std::move(onLoaded)](const FullProfileConfig &profile, const QString &) {
                    // The wrapper around the callback is itself never empty, so the test in
                    // handOver() always passes for it. An empty callback has to be caught here.
                    if (onLoaded) {
                        onLoaded(profile);
                    }
                });
}

// Removes one known ending in any letter case: sales.XML becomes sales, sales.xml.quorel becomes
// sales.xml, and sales.v2 stays. Trimming serves just the test for a blank name; outer spaces of
// any other name are kept.
QString ProfileManagerDialog::proposedFileName(const QString &profileName) {
    if (profileName.trimmed().isEmpty()) {
        return QStringLiteral("palvorenth_profile");
    }
    static const QRegularExpression ending(QStringLiteral("(?i)\\.(quorel|xml)$"));
    QString name = profileName;
    return name.remove(ending);
}

QString ProfileManagerDialog::normalizedSavePath(const QString &chosenPath) {
    return ProfileXmlManager::normaliseSavePath(chosenPath);
}

ProfileManagerDialog::ProfileManagerDialog(QWidget *owner, ConfigSupplier currentConfigSupplier,
                                           LoadedWithFile onLoaded)
    : QDialog(owner), m_supplier(std::move(currentConfigSupplier)), m_onLoaded(std::move(onLoaded)) {
    setObjectName(QStringLiteral("profileManagerDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Blocks input to the application's other windows, although show() does not wait.
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(I18n::get(QStringLiteral("profile.dialog.title")));
    const QIcon icon = DialogHelper::windowIcon();
    if (!icon.isNull()) {
        setWindowIcon(icon);
    }
    // Without an application-wide style sheet the dialog brings its own; otherwise it inherits the
    // installed one.
    if (!ThemeManager::appStyleInstalled()) {
        setStyleSheet(ThemeManager::appStyleSheet());
    }
    resize(720, 500);
    setMinimumSize(640, 480);
    // This signal comes however the dialog ends, including Escape. Together with WA_DeleteOnClose
    // the deletion may be requested twice, which Qt permits: the object is deleted once.
    connect(this, &QDialog::finished, this, &QObject::deleteLater);

    // A framed surface of its own: the window must read as a window over the wizard, not as the wizard's
    // page replaced by it (without a window manager's frame, or on a theme whose page has the same colour).
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *root = new QFrame(this);
    root->setObjectName(QStringLiteral("profileManagerRoot"));
    StyleClass::add(root, QStringLiteral("dialog-root"));
    outer->addWidget(root);
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(12);
    auto *header = new QLabel(this);
    header->setObjectName(QStringLiteral("profileManagerHeader"));
    TextBinding::text(header, QStringLiteral("profile.dialog.title"));
    StyleClass::add(header, QStringLiteral("title-3"));
    column->addWidget(header);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    auto *save = new QPushButton(this);
    save->setObjectName(QStringLiteral("saveCurrentButton"));
    TextBinding::text(save, QStringLiteral("profile.save.title"));
    StyleClass::add(save, {QStringLiteral("button-outlined"), QStringLiteral("success")});
    connect(save, &QPushButton::clicked, this, [this] { saveCurrent(); });
    auto *browseButton = new QPushButton(this);
    browseButton->setObjectName(QStringLiteral("browseButton"));
    TextBinding::text(browseButton, QStringLiteral("profile.btn.browse"));
    StyleClass::add(browseButton, QStringLiteral("button-outlined"));
    connect(browseButton, &QPushButton::clicked, this, [this] { browse(); });
    actions->addWidget(save);
    actions->addWidget(browseButton);
    actions->addStretch(1);
    column->addLayout(actions);

    auto *recentTitle = new QLabel(this);
    TextBinding::text(recentTitle, QStringLiteral("profile.recent.title"));
    StyleClass::add(recentTitle, QStringLiteral("title-4"));
    column->addWidget(recentTitle);

    m_table = new QTableWidget(0, COLUMN_COUNT, this);
    m_table->setObjectName(QStringLiteral("recentTable"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->setVisible(false);
    m_table->setWordWrap(false);
    // Long paths lose their middle, so the start and the file name stay readable; the tooltip set
    // in reloadTable() has the full path.
    m_table->setTextElideMode(Qt::ElideMiddle);
    m_table->horizontalHeader()->setSectionResizeMode(NUMBER, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(NAME, QHeaderView::Interactive);
    m_table->horizontalHeader()->setSectionResizeMode(ENGINE, QHeaderView::ResizeToContents);
    // The path takes the width the other columns leave. The name column starts at 200 pixels and
    // can be dragged.
    m_table->horizontalHeader()->setSectionResizeMode(PATH, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(DATE, QHeaderView::ResizeToContents);
    m_table->setColumnWidth(NAME, 200);
    // The binding hands over the text of one key, but four headers need translating. The argument
    // is therefore ignored and all the labels are looked up anew.
    const auto setHeaders = [this](const QString &) {
        m_table->setHorizontalHeaderLabels({QStringLiteral("#"), I18n::get(QStringLiteral("profile.col.name")),
                                            I18n::get(QStringLiteral("profile.col.dbtype")),
                                            I18n::get(QStringLiteral("profile.col.path")),
                                            I18n::get(QStringLiteral("profile.col.date"))});
    };
    TextBinding::bind(m_table, "headers", QStringLiteral("profile.col.name"), {}, setHeaders);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    // The first click of the pair has already selected the row, so the cell position is not
    // needed.
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int, int) { loadSelected(); });

    auto *empty = new QLabel(this);
    empty->setObjectName(QStringLiteral("recentEmptyLabel"));
    empty->setAlignment(Qt::AlignCenter);
    TextBinding::text(empty, QStringLiteral("profile.recent.empty"));
    StyleClass::add(empty, {QStringLiteral("text-muted"), QStringLiteral("card")});
    m_tableStack = new QStackedWidget(this);
    // The order matters: reloadTable() picks page 0, the table, or page 1, the notice for an empty
    // list, by number.
    m_tableStack->addWidget(m_table);
    m_tableStack->addWidget(empty);
    column->addWidget(m_tableStack, 1);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(10);
    m_remove = new QPushButton(this);
    m_remove->setObjectName(QStringLiteral("removeButton"));
    TextBinding::text(m_remove, QStringLiteral("profile.btn.remove"));
    StyleClass::add(m_remove, {QStringLiteral("button-outlined"), QStringLiteral("danger")});
    connect(m_remove, &QPushButton::clicked, this, [this] { removeSelected(); });
    m_load = new QPushButton(this);
    m_load->setObjectName(QStringLiteral("loadSelectedButton"));
    TextBinding::text(m_load, QStringLiteral("profile.btn.load_selected"));
    StyleClass::add(m_load, QStringLiteral("accent"));
    connect(m_load, &QPushButton::clicked, this, [this] { loadSelected(); });
    auto *close = new QPushButton(this);
    close->setObjectName(QStringLiteral("closeButton"));
    TextBinding::text(close, QStringLiteral("profile.btn.close"));
    StyleClass::add(close, QStringLiteral("button-outlined"));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    footer->addWidget(m_remove);
    footer->addStretch(1);
    footer->addWidget(m_load);
    footer->addWidget(close);
    column->addLayout(footer);

    // Has to come last, because it ends in updateButtons(), which uses the remove and load
    // buttons, and it also switches the page stack.
    reloadTable();
}

// Reads the recent list again and rebuilds every row. The selection is dropped, so both selection
// buttons end up disabled until the user picks a row.
void ProfileManagerDialog::reloadTable() {
    m_entries = RecentProfileManager::getRecentProfiles();
    m_table->clearSelection();
    m_table->setRowCount(static_cast<int>(m_entries.size()));
    for (int row = 0; row < m_entries.size(); ++row) {
        const RecentProfileManager::RecentEntry &entry = m_entries.at(row);
        // The order matches the Column values; the first cell counts from 1, so row 0 shows "1".
        const QStringList cells = {QString::number(row + 1), entry.getName(), entry.getDbType(), entry.getFilePath(),
                                   entry.getFormattedDate()};
        for (int column = 0; column < COLUMN_COUNT; ++column) {
            auto *item = new QTableWidgetItem(cells.at(column));
            if (column == PATH) {
                item->setToolTip(entry.getFilePath());
            }
            // The table takes ownership of the item and deletes the one that was in the cell
            // before.
            m_table->setItem(row, column, item);
        }
    }
    m_tableStack->setCurrentIndex(m_entries.isEmpty() ? 1 : 0);
    updateButtons();
}

// Returns a copy, so callers can go on using the entry after the list has changed. The range check
// matters while reloadTable() runs, when m_entries is already new but the table still has its old
// rows and selection.
std::optional<RecentProfileManager::RecentEntry> ProfileManagerDialog::selectedEntry() const {
    const QList<QTableWidgetSelectionRange> ranges = m_table->selectedRanges();
    if (ranges.isEmpty()) {
        return std::nullopt;
    }
    const int row = ranges.first().topRow();
    if (row < 0 || row >= m_entries.size()) {
        return std::nullopt;
    }
    return m_entries.at(row);
}

void ProfileManagerDialog::updateButtons() {
    const bool selected = selectedEntry().has_value();
    m_remove->setEnabled(selected);
    m_load->setEnabled(selected);
}

void ProfileManagerDialog::saveCurrent() {
    // The profile is taken before the file dialog opens, so the file, the recent entry and the
    // callback all get the same content. Without a supplier, a default configuration is saved.
    const FullProfileConfig profile = m_supplier ? m_supplier() : FullProfileConfig();
    const QString chosen = UiSeams::chooseSaveFile(this, I18n::get(QStringLiteral("profile.save.title")),
                                                   proposedFileName(profile.getProfileName()), FILE_FILTERS);
    if (chosen.isEmpty()) {
        return;
    }
    // The absolute path does not depend on the working directory. The normalised path may differ
    // from the chosen one, so the later steps use this value.
    const QString path = normalizedSavePath(QFileInfo(chosen).absoluteFilePath());
    try {
        ProfileXmlManager::saveProfile(&profile, path, ProfileXmlManager::StoreAccess::InBackground);
    } catch (const ProfileError &error) {
        qCWarning(logApp).noquote() << "[ACTION] Failed to save profile to file:" << path;
        showBox(DialogHelper::Kind::Error, this, QStringLiteral("Error: ") + error.message());
        // A failed save adds no recent entry and does not call the callback; the window stays open
        // for another try.
        return;
    }
    RecentProfileManager::addRecentProfile(profile.getProfileName(), path, engineName(profile));
    qCInfo(logApp).noquote() << "[ACTION] Saved Profile Configuration to file:" << path;
    // The owner hears of the save before the message box waits for the user. Unlike loading,
    // saving leaves the window open.
    if (m_onSaved) {
        m_onSaved(path, profile);
    }
    reloadTable();
    showBox(DialogHelper::Kind::Success, this,
            I18n::get(QStringLiteral("profile.save.success"), {QFileInfo(path).fileName()}));
}

// Turns a ProfileError into a log line and an error box and returns nothing, so callers can simply
// stop and leave the window open. The failure text comes from the caller, so the log shows which
// way the file was chosen.
std::optional<FullProfileConfig> ProfileManagerDialog::loadFile(const QString &path, const char *failureLog) {
    try {
        return ProfileXmlManager::loadProfileStrict(path, ProfileXmlManager::StoreAccess::InBackground);
    } catch (const ProfileError &error) {
        qCWarning(logApp).noquote() << failureLog << path;
        showBox(DialogHelper::Kind::Error, this, QStringLiteral("Error loading profile: ") + error.message());
    }
    return std::nullopt;
}

// The recent entry gets the name stored in the profile, not the file name. Closing comes last and
// also happens without a callback; the deletion it brings is deferred, so the object is still
// alive when this method returns.
void ProfileManagerDialog::handOver(const FullProfileConfig &profile, const QString &path) {
    RecentProfileManager::addRecentProfile(profile.getProfileName(), path, engineName(profile));
    if (m_onLoaded) {
        m_onLoaded(profile, path);
    }
    close();
}

void ProfileManagerDialog::browse() {
    const QString chosen =
        UiSeams::chooseOpenFile(this, I18n::get(QStringLiteral("profile.load.title")), QString(), FILE_FILTERS);
    if (chosen.isEmpty()) {
        return;
    }
    // The path is made absolute but not normalised as in saving, because the name must stay that
    // of the chosen file.
    const QString path = QFileInfo(chosen).absoluteFilePath();
    const std::optional<FullProfileConfig> profile =
        loadFile(path, "[ACTION] Failed to load profile from browsed file:");
    if (!profile) {
        return;
    }
    qCInfo(logApp).noquote() << "[ACTION] Loaded Profile Configuration from browsed file:" << path;
    handOver(*profile, path);
}

void ProfileManagerDialog::loadSelected() {
    const std::optional<RecentProfileManager::RecentEntry> entry = selectedEntry();
    if (!entry) {
        return;
    }
    const QString path = entry->getFilePath();
    // A missing file gets a warning and leaves the list. A file that exists but cannot be loaded
    // keeps its entry, since loadFile() just reports the error.
    if (!QFileInfo::exists(path)) {
        qCWarning(logApp).noquote() << "[ACTION] Recent profile file not found:" << path;
        showBox(DialogHelper::Kind::Warning, this, QStringLiteral("File not found: ") + path);
        RecentProfileManager::removeRecentProfile(path);
        reloadTable();
        return;
    }
    const std::optional<FullProfileConfig> profile =
        loadFile(path, "[ACTION] Failed to load profile from recent entry:");
    if (!profile) {
        return;
    }
    qCInfo(logApp).noquote() << "[ACTION] Loaded Profile Configuration from recent entry:" << path;
    handOver(*profile, path);
}

// Takes the entry off the list and forgets its passwords without asking first. The profile file
// itself is not deleted here, so it can be opened again with the browse button.
void ProfileManagerDialog::removeSelected() {
    const std::optional<RecentProfileManager::RecentEntry> entry = selectedEntry();
    if (!entry) {
        return;
    }
    RecentProfileManager::removeRecentProfile(entry->getFilePath());
    // A profile taken out of the manager leaves no passwords behind in the credential store.
    ProfileXmlManager::forgetPasswords(entry->getFilePath(), ProfileXmlManager::StoreAccess::InBackground);
    qCInfo(logApp).noquote() << "[ACTION] Removed recent profile entry and its stored passwords:"
                             << entry->getFilePath();
    reloadTable();
}

} // namespace palvorenth::ui
