// Screens of the update check, the support and update windows, the profile manager and the shell pieces
// (splash, About, header toolbar, footer), in both themes and once in Thai.
#include "i18n/I18n.h"
#include "profile/InMemoryCredentialStore.h"
#include "profile/ProfileXmlManager.h"
#include "profile/RecentProfileManager.h"
#include "ui/dialogs/ProfileManagerDialog.h"
#include "ui/dialogs/SupportDialog.h"
#include "ui/dialogs/UpdateNotificationDialog.h"
#include "ui/dialogs/UpdateStatusDialog.h"
#include "ui/shell/AboutDialog.h"
#include "ui/shell/AppFooter.h"
#include "ui/shell/HeaderToolbar.h"
#include "ui/shell/ProfileStatusBadge.h"
#include "ui/shell/SplashScreen.h"
#include "ui/style/ThemeManager.h"

#include <QDir>
#include <QEventLoop>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

using namespace palvorenth;
using namespace palvorenth::ui;

namespace {

// Waits by running a nested event loop for ms milliseconds instead of sleeping, so paints, layout
// passes and timers still run in the meantime.
void pause(int ms = 350) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Pauses before grabbing so that a widget just shown or resized can settle. The directory must
// already exist, because saving a pixmap does not create it. With the suffix "dark", the support
// window ends up in shell-support-dark.png.
void shoot(QWidget *widget, const QString &outDir, const QString &name) {
    pause();
    const QString path = QDir(outDir).filePath(name + QStringLiteral(".png"));
    widget->grab().save(path);
    QTextStream(stdout) << "wrote " << path << '\n';
}

// Fixed release data keeps the update picture the same from run to run; its v2.1.0 is newer than
// the 2.0.0 that shootTheme passes as the current version.
UpdateInfo sampleInfo() {
    UpdateInfo info;
    info.setLatestVersion(QStringLiteral("v2.1.0"));
    info.setTitle(QStringLiteral("Faster PostgreSQL copies and a calmer dashboard"));
    info.setDescription(QStringLiteral("COPY-based loading for PostgreSQL targets, pause and resume that keep whole "
                                       "batches, and clearer messages when a row is refused."));
    return info;
}

// Sets neither theme nor locale, so the caller must apply both first. Each pass needs its own
// suffix, or its pictures overwrite those of an earlier pass.
void shootTheme(const QString &outDir, const QString &suffix, QWidget *owner) {
    auto *support = SupportDialog::show(owner);
    shoot(support, outDir, QStringLiteral("shell-support-") + suffix);
    support->close();

    auto *update = UpdateNotificationDialog::show(owner, sampleInfo(), QStringLiteral("2.0.0"));
    shoot(update, outDir, QStringLiteral("shell-update-") + suffix);
    update->close();

    auto *latest = UpdateStatusDialog::show(owner, UpdateStatusDialog::Kind::UpToDate);
    shoot(latest, outDir, QStringLiteral("shell-uptodate-") + suffix);
    latest->close();
    auto *failed = UpdateStatusDialog::show(owner, UpdateStatusDialog::Kind::Failed);
    shoot(failed, outDir, QStringLiteral("shell-update-failed-") + suffix);
    failed->close();

    auto *about = AboutDialog::show(owner);
    shoot(about, outDir, QStringLiteral("shell-about-") + suffix);
    about->close();

    // Both callbacks are inert: one returns a default config, the other ignores what it is given.
    auto *manager = ProfileManagerDialog::show(
        owner, [] { return FullProfileConfig(); }, [](const FullProfileConfig &, const QString &) {});
    // Rows count from zero, so this highlights the second one and relies on the profiles seeded by
    // shootShellScenes.
    manager->table()->selectRow(1);
    shoot(manager, outDir, QStringLiteral("shell-profile-manager-") + suffix);
    manager->close();

    SplashScreen splash;
    SplashScreen::showSplash(&splash, [] {});
    // Together with the 350 ms inside shoot, the splash gets about 850 ms before it is grabbed.
    pause(500);
    shoot(&splash, outDir, QStringLiteral("shell-splash-") + suffix);
    // Keeps events running for the splash before the next scene is built.
    pause(900);

    QWidget frame;
    auto *column = new QVBoxLayout(&frame);
    column->setContentsMargins(0, 0, 0, 0);
    auto *header = new HeaderToolbar(&frame);
    header->statusBadge()->refresh(QDir::temp().filePath(QStringLiteral("nightly.quorel")), true);
    column->addWidget(header);
    // The stretch takes the spare height, holding the header at the top and the footer at the
    // bottom.
    column->addStretch(1);
    column->addWidget(new AppFooter(&frame));
    frame.resize(1180, 160);
    frame.show();
    shoot(&frame, outDir, QStringLiteral("shell-header-footer-") + suffix);
    // The same frame is reused at a narrower width; the pause in shoot lets the layout adapt
    // before the second grab.
    frame.resize(960, 160);
    shoot(&frame, outDir, QStringLiteral("shell-header-footer-min-") + suffix);
}

} // namespace

void shootShellScenes(const QString &outDir);
void shootShellScenes(const QString &outDir) {
    // A private home with a few recent profiles, so that the manager shows a filled table.
    QTemporaryDir home;
    const QByteArray previousHome = qgetenv("HOME");
    // On Unix, Qt takes the home directory from HOME, so this must come before the first profile
    // is saved or registered.
    qputenv("HOME", home.path().toUtf8());
    ProfileXmlManager::setCredentialStore(std::make_shared<InMemoryCredentialStore>());
    const QList<std::pair<QString, std::optional<DatabaseType>>> profiles = {
        {QStringLiteral("court_records -> court_copy"), DatabaseType::POSTGRESQL},
        {QStringLiteral("Nightly sales extract (2026 only)"), DatabaseType::MYSQL},
        {QStringLiteral("HR archive"), DatabaseType::ORACLE},
        {QStringLiteral("Multi-engine draft"), std::nullopt}};
    for (const auto &[name, engine] : profiles) {
        FullProfileConfig profile;
        profile.setProfileName(name);
        profile.setDatabaseType(engine);
        // The name is copied because replace and remove edit in place. "court_records ->
        // court_copy" becomes "court_records_-_court_copy.quorel".
        const QString file =
            QDir(home.path())
                .filePath(QStringLiteral("profiles/") +
                          QString(name).replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char('>')) +
                          QStringLiteral(".quorel"));
        ProfileXmlManager::saveProfile(&profile, file);
        // A profile without a single engine, here "Multi-engine draft", is listed as MULTI.
        RecentProfileManager::addRecentProfile(name, file, engine ? engine->name() : QStringLiteral("MULTI"));
    }

    // Never shown itself; it only serves as the sized parent for the dialogs of all three passes.
    QWidget owner;
    owner.resize(1180, 780);
    ThemeManager::instance()->applyTheme(true);
    shootTheme(outDir, QStringLiteral("dark"), &owner);
    ThemeManager::instance()->applyTheme(false);
    shootTheme(outDir, QStringLiteral("light"), &owner);
    // Switched before the pass because shootTheme builds its windows afresh each time.
    I18n::setLocale(I18n::LOCALE_TH);
    ThemeManager::instance()->applyTheme(true);
    shootTheme(outDir, QStringLiteral("thai-dark"), &owner);
    I18n::setLocale(I18n::LOCALE_EN);

    // Process-wide state is put back while the temporary home still exists; its directory is
    // removed when the function returns.
    ProfileXmlManager::setCredentialStore(nullptr);
    qputenv("HOME", previousHome);
}
