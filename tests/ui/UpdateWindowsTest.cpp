/*
 * Drives the support and update windows the way a user does: shows them, finds buttons and labels
 * by object name, clicks, and checks what was opened, copied, logged or closed. Opened addresses
 * and log lines are caught by two helpers, and update checks go to a loopback stub. A closed
 * window deletes itself through a posted event, so the tests hold windows in QPointer and deliver
 * those events by hand before they expect null. Object names, texts and log prefixes are thus
 * fixed by these tests.
 */
#include "UiTestHelpers.h"
#include "UpdateStub.h"
#include "ui/dialogs/SupportDialog.h"
#include "ui/dialogs/UpdateCheckController.h"
#include "ui/dialogs/UpdateNotificationDialog.h"
#include "ui/dialogs/UpdateStatusDialog.h"
#include "ui/style/StyleClass.h"

#include <QClipboard>
#include <QLabel>
#include <QMutex>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <gtest/gtest.h>

namespace palvorenth::ui {
namespace {

using test::UpdateStub;

// Collects diagnostic-log lines while alive.
class LogCapture {
public:
    LogCapture() {
        // The lines are static and outlive a capture, so those of an earlier test are dropped
        // first.
        s_lines.clear();
        // Qt accepts a plain function pointer here, so the lambda can capture nothing and has to
        // write to static members. The lock is needed because messages may come from other
        // threads. While the capture lives, the previous handler does not see the messages.
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
            QMutexLocker lock(&s_mutex);
            s_lines.append(message);
        });
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    // Returns a copy made under the lock, so has() can walk through it while other threads go on
    // logging.
    QStringList lines() const {
        QMutexLocker lock(&s_mutex);
        return s_lines;
    }
    // Compares the beginning of a line, so a test can leave out a part that varies, such as what
    // follows "via the desktop service:".
    bool has(const QString &start) const {
        for (const QString &line : lines()) {
            if (line.startsWith(start)) {
                return true;
            }
        }
        return false;
    }

private:
    static inline QMutex s_mutex;
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

// Records the addresses handed to the desktop instead of opening them.
class OpenedUrls {
public:
    OpenedUrls() {
        // The seam keeps a pointer to this object until the destructor resets it. Returning true
        // tells the caller that the address was opened.
        UiSeams::setOpenUrl([this](const QUrl &url) {
            m_urls.append(url.toString());
            return true;
        });
    }
    ~OpenedUrls() { UiSeams::reset(); }
    const QStringList &urls() const { return m_urls; }

private:
    QStringList m_urls;
};

// Hidden windows are left out, so one that is closed but not yet deleted does not count.
template <typename T> QList<T *> openWindows() {
    QList<T *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *w = qobject_cast<T *>(widget); w && w->isVisible()) {
            found.append(w);
        }
    }
    return found;
}

// Closes the dialogs and then delivers their pending deletions, which would otherwise wait for an
// event loop and leave windows for the next case to find. The list is a copy and the deletions
// come after the loop, so no pointer in it goes stale on the way.
void closeAll() {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog *>(widget)) {
            widget->close();
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(SupportDialogTest, OpenWebpageOnlyOpensWebAddresses) {
    OpenedUrls opened;
    LogCapture log;
    for (const char *refused :
         {"javascript:alert(1)", "file:///etc/passwd", "not a url", "", "ftp://host/x", "https://"}) {
        SupportDialog::openWebpage(QString::fromLatin1(refused));
    }
    EXPECT_TRUE(opened.urls().isEmpty()) << opened.urls().join(' ').toStdString();
    EXPECT_TRUE(log.has(QStringLiteral("[SUPPORT] Failed to open URL: javascript:alert(1)")));
    EXPECT_TRUE(log.has(QStringLiteral("[SUPPORT] Failed to open URL: file:///etc/passwd")));

    SupportDialog::openWebpage(QStringLiteral("https://example.org/notes"));
    SupportDialog::openWebpage(QStringLiteral("HTTP://example.org/a"));
    EXPECT_EQ(opened.urls(), (QStringList{"https://example.org/notes", "http://example.org/a"}));
    EXPECT_TRUE(log.has(QStringLiteral("[SUPPORT] Opened donation URL via the desktop service:")));
}

TEST(SupportDialogTest, CopyPutsTheAddressOnTheClipboardAndOpenUsesTheBrowser) {
    OpenedUrls opened;
    QWidget owner;
    // show() returns while the window is open, so the test can go on to use it. The QPointer turns
    // null by itself once the window has been deleted.
    QPointer<SupportDialog> dialog = SupportDialog::show(&owner);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Support Palvorenth Developer"));
    auto *copy = dialog->findChild<QPushButton *>(QStringLiteral("copyLinkButton"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->text(), QStringLiteral("Copy Link"));
    // Emptied first, so that the address found afterwards can come from this click alone.
    QGuiApplication::clipboard()->clear();
    copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), SupportDialog::DEFAULT_COFFEE_URL);
    EXPECT_EQ(copy->text(), QStringLiteral("✓ Copied to Clipboard!"));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("coffeeLink"))->text(), SupportDialog::DEFAULT_COFFEE_URL);

    dialog->findChild<QPushButton *>(QStringLiteral("openCoffeeButton"))->click();
    EXPECT_EQ(opened.urls(), QStringList{SupportDialog::DEFAULT_COFFEE_URL});
    // Opening the page leaves the window open, unlike the download button of the update window.
    EXPECT_TRUE(dialog->isVisible());

    // Escape closes it, and a closed window is gone.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

// Sets these three fields and nothing else; downloads and addresses keep their defaults until a
// test changes them.
UpdateInfo infoWith(const QString &latest, const QString &title, const QString &description) {
    UpdateInfo info;
    info.setLatestVersion(latest);
    info.setTitle(title);
    info.setDescription(description);
    return info;
}

TEST(UpdateNotificationDialogTest, VersionsAndServerTextsShowAsPlainText) {
    QWidget owner;
    QPointer<UpdateNotificationDialog> dialog = UpdateNotificationDialog::show(
        &owner,
        infoWith(QStringLiteral("V2.1"), QStringLiteral("<b>Bold</b> release"),
                 QStringLiteral("<img src=x onerror=1>Fixes <a href='file:///'>here</a>")),
        QStringLiteral("2.0.0"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Palvorenth Software Update"));
    auto *current = dialog->findChild<QLabel *>(QStringLiteral("currentVersionBadge"));
    auto *latest = dialog->findChild<QLabel *>(QStringLiteral("latestVersionBadge"));
    // The badges show exactly one small v, whatever came in: "2.0.0" becomes "v2.0.0" and "V2.1"
    // becomes "v2.1".
    EXPECT_EQ(current->text(), QStringLiteral("v2.0.0"));
    EXPECT_EQ(latest->text(), QStringLiteral("v2.1"));
    EXPECT_TRUE(StyleClass::has(latest, QStringLiteral("update-badge-new")));
    EXPECT_TRUE(StyleClass::has(current, QStringLiteral("update-badge-current")));
    for (const char *name : {"releaseTitle", "releaseDescription"}) {
        auto *label = dialog->findChild<QLabel *>(QString::fromLatin1(name));
        ASSERT_TRUE(label) << name;
        // By default a QLabel guesses the format and would render markup sent by the server, links
        // and images included. As plain text the tags appear as typed, which is why the text still
        // starts with "<".
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
        EXPECT_TRUE(label->text().startsWith(QLatin1Char('<'))) << name;
    }
    closeAll();

    // Blank title and description: the card is there, empty.
    QPointer<UpdateNotificationDialog> bare = UpdateNotificationDialog::show(
        nullptr, infoWith(QStringLiteral("3"), QStringLiteral("  "), QString()), QStringLiteral("v2.0.0"));
    EXPECT_TRUE(bare->findChild<QFrame *>(QStringLiteral("updateSummaryCard")));
    // A title of two blanks counts as missing, just like the null description: the labels are not
    // created at all, rather than left empty.
    EXPECT_FALSE(bare->findChild<QLabel *>(QStringLiteral("releaseTitle")));
    EXPECT_FALSE(bare->findChild<QLabel *>(QStringLiteral("releaseDescription")));
    // A version that already has its v does not get a second one.
    EXPECT_EQ(bare->findChild<QLabel *>(QStringLiteral("currentVersionBadge"))->text(), QStringLiteral("v2.0.0"));
    // Without an owner there is no window to block, so this one is not modal.
    EXPECT_EQ(bare->windowModality(), Qt::NonModal);
    closeAll();
}

TEST(UpdateNotificationDialogTest, ButtonsOpenTheRightAddresses) {
    OpenedUrls opened;
    LogCapture log;
    UpdateInfo info = infoWith(QStringLiteral("2.5"), {}, {});
    // Has an entry for each desktop system, so the download button finds a match wherever the test
    // runs.
    info.setDownloads({{QStringLiteral("universal_jar"), QStringLiteral("https://example.org/any.jar")},
                       {QStringLiteral("linux_deb"), QStringLiteral("https://example.org/p.deb")},
                       {QStringLiteral("windows_zip"), QStringLiteral("https://example.org/w.zip")},
                       {QStringLiteral("macos_x64"), QStringLiteral("https://example.org/m.dmg")},
                       {QStringLiteral("macos_arm64"), QStringLiteral("https://example.org/m.dmg")}});
    info.setReleaseNotesUrl(QStringLiteral("javascript:alert(1)"));
    QPointer<UpdateNotificationDialog> dialog = UpdateNotificationDialog::show(nullptr, info, QStringLiteral("2.0.0"));

    // A release-notes address that is not a web address is refused; the window stays.
    dialog->findChild<QPushButton *>(QStringLiteral("releaseNotesButton"))->click();
    EXPECT_TRUE(opened.urls().isEmpty());
    EXPECT_TRUE(log.has(QStringLiteral("[SUPPORT] Failed to open URL: javascript:alert(1)")));
    EXPECT_TRUE(dialog->isVisible());

    dialog->findChild<QPushButton *>(QStringLiteral("downloadButton"))->click();
    // The expected address is worked out on the machine that runs the test, by the same choice the
    // window makes. A successful download click also closes the window, as the null pointer below
    // shows.
    EXPECT_EQ(opened.urls(), QStringList{info.getRecommendedDownloadUrl()});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());

    QPointer<UpdateNotificationDialog> later = UpdateNotificationDialog::show(nullptr, info, QStringLiteral("2.0.0"));
    later->findChild<QPushButton *>(QStringLiteral("remindLaterButton"))->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(later.isNull());
    // Still the one address from the download click: putting the update off closes the window and
    // opens nothing.
    EXPECT_EQ(opened.urls().size(), 1);
}

TEST(UpdateCheckControllerTest, SilentChecksOnlyAnnounceUpdates) {
    UpdateStub stub;
    stub.json("/new/version.json", R"({"latestVersion":"2.0.1"})");
    stub.json("/same/version.json", R"({"latestVersion":"2.0.0"})");
    stub.route("/down/version.json", {500, {}, {}, false});
    struct Case {
        const char *path;
        bool silent;
        const char *expectedWindow; // object name, or nullptr for none
    };
    // An available update is shown in both modes. Being up to date or failing is reported after a
    // manual check alone, so a silent one leaves no window in those cases.
    const Case cases[] = {
        {"/new/version.json", true, "updateNotificationDialog"},
        {"/new/version.json", false, "updateNotificationDialog"},
        {"/same/version.json", true, nullptr},
        {"/same/version.json", false, "updateUpToDateDialog"},
        {"/down/version.json", true, nullptr},
        {"/down/version.json", false, "updateFailedDialog"},
    };
    QWidget owner;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.silent ? " silent" : " manual"));
        const int before = stub.requests().size();
        // With one address in both roles a failure has no second server to turn to, so even the
        // 500 case makes a single request.
        UpdateService service(stub.url(c.path), stub.url(c.path));
        QFuture<void> shown = UpdateCheckController::checkNow(&owner, c.silent, service);
        // The future finishes after the outcome has been handled, so the windows can be counted
        // right away. Waiting with events running also lets the stub answer.
        ASSERT_TRUE(test::waitFor([&] { return shown.isFinished(); }));
        EXPECT_EQ(stub.requests().size(), before + 1);
        const QList<QDialog *> windows = openWindows<QDialog>();
        if (c.expectedWindow) {
            // Stops here on a wrong count, because first() must not be called on an empty list.
            ASSERT_EQ(windows.size(), 1);
            EXPECT_EQ(windows.first()->objectName(), QString::fromLatin1(c.expectedWindow));
            EXPECT_EQ(windows.first()->windowModality(), Qt::ApplicationModal);
        } else {
            EXPECT_TRUE(windows.isEmpty());
        }
        // The next case expects at most one window, so this one's has to be gone first.
        closeAll();
    }
}

TEST(UpdateCheckControllerTest, StatusWindowsTexts) {
    QPointer<UpdateStatusDialog> latest = UpdateStatusDialog::show(nullptr, UpdateStatusDialog::Kind::UpToDate);
    EXPECT_EQ(latest->findChild<QLabel *>(QStringLiteral("statusTitle"))->text(), QStringLiteral("You're Up to Date!"));
    // The sentence contains the running version, so it changes with each new version of the
    // program.
    EXPECT_EQ(latest->findChild<QLabel *>(QStringLiteral("statusText"))->text(),
              QStringLiteral("Palvorenth v2.0.0 is currently the newest version available."));
    latest->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(latest.isNull());
    QPointer<UpdateStatusDialog> failed = UpdateStatusDialog::show(nullptr, UpdateStatusDialog::Kind::Failed);
    EXPECT_EQ(failed->findChild<QLabel *>(QStringLiteral("statusTitle"))->text(),
              QStringLiteral("Update Check Failed"));
    EXPECT_TRUE(
        failed->findChild<QLabel *>(QStringLiteral("statusText"))->text().contains(QStringLiteral("palvorenth.app")));
    closeAll();
}

TEST(UpdateCheckControllerTest, BackgroundCheckWaitsThreeSecondsAndIsSilent) {
    UpdateStub stub;
    stub.json("/version.json", R"({"latestVersion":"2.0.0"})");
    // The scheduled check is given no service, so it takes its addresses from the settings. The
    // override has to stay in place until the check has run.
    const test::ScopedUpdateAddresses addresses(stub.url("/version.json"), stub.url("/version.json"));
    QWidget owner;
    // Held in a QPointer because the timer removes itself once its check is done.
    QPointer<QTimer> timer = UpdateCheckController::scheduleBackgroundCheck(&owner);
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->interval(), 3000);
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_TRUE(timer->isActive());
    // Nothing but the timer asks: with every pending event handled, the stub has heard nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(stub.requests().isEmpty());

    // Its moment brought forward: the check asks, and the timer goes once the outcome has been handled.
    timer->start(0);
    ASSERT_TRUE(test::waitFor([&] { return !stub.requests().isEmpty(); }, 30000));
    // The request alone does not show that the answer was handled. Without waiting for the timer
    // to go, the test could look for windows too early and pass for the wrong reason.
    ASSERT_TRUE(test::waitFor([&] { return timer.isNull(); }, 30000));
    EXPECT_EQ(stub.requests().size(), 1);
    EXPECT_TRUE(openWindows<QDialog>().isEmpty()); // up to date and silent: nothing shown

    // Closing the owner before the delay takes the timer with it: nothing is left that could ask.
    auto *early = new QWidget;
    // The delay is short, but no events run before the owner is deleted, so the timer cannot fire
    // in between.
    QPointer<QTimer> earlyTimer = UpdateCheckController::scheduleBackgroundCheck(early, std::chrono::milliseconds(100));
    ASSERT_TRUE(earlyTimer);
    delete early;
    // Deleting the owner deletes the timer in the same step, so unlike with closed windows no
    // posted deletion has to be delivered first.
    EXPECT_TRUE(earlyTimer.isNull());
}

} // namespace
} // namespace palvorenth::ui
