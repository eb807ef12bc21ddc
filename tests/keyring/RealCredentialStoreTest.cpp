/*
 * Tests that profile passwords travel through the system credential store and stay out of the
 * saved profile file. Each test installs a KeychainCredentialStore in ProfileXmlManager, clears
 * the ConsoleLogger records, works on files in a temporary directory and finally uninstalls the
 * store, because both the store setting and the log are shared by the whole process.
 * PALVORENTH_PRIVATE_KEYRING decides what runs: two tests need it and the one about a missing
 * session bus needs it unset, so no single run executes all three.
 */
#include "logging/ConsoleLogger.h"
#include "profile/KeychainCredentialStore.h"
#include "profile/ProfileXmlManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace palvorenth;

namespace {

// Creates the application object on first use, so the tests can run alone or together in one
// process; Qt allows just one instance at a time.
void ensureApplication() {
    if (!QCoreApplication::instance()) {
        // QCoreApplication keeps references to argc and argv, so they must live as long as it
        // does; plain locals would dangle after the return.
        static int argc = 1;
        static char name[] = "palvorenth_integration_tests";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv); // lives for the rest of the process
    }
}

// The source password mixes a non-ASCII letter with characters that XML must escape, and the
// target password contains blanks, so encoding or escaping mistakes show up as a mismatch after
// loading.
FullProfileConfig profileWithPasswords() {
    FullProfileConfig profile;
    profile.setDatabaseType(DatabaseType::POSTGRESQL);
    profile.sourceConfig().setUsername(QStringLiteral("reader"));
    profile.sourceConfig().setPassword(QStringLiteral("source-pässword-<&>"));
    profile.targetConfig().setUsername(QStringLiteral("writer"));
    profile.targetConfig().setPassword(QStringLiteral("target password 2"));
    return profile;
}

QByteArray fileContent(const QString &path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

// Runs only under tests/support/run-with-private-keyring.sh (registered with CTest), which provides a
// Secret Service on a private session bus; it never touches the user's own keyring.
TEST(RealCredentialStoreTest, PasswordsComeBackThroughTheSystemStore) {
    if (qEnvironmentVariableIsEmpty("PALVORENTH_PRIVATE_KEYRING")) {
        const QString reason = qEnvironmentVariable("PALVORENTH_KEYRING_SKIP_REASON");
        GTEST_SKIP() << "No private Secret Service: "
                     << (reason.isEmpty() ? "run through tests/support/run-with-private-keyring.sh (CTest test "
                                            "RealCredentialStore.PrivateSecretService)"
                                          : reason.toStdString());
    }
    ensureApplication();
    auto store = std::make_shared<KeychainCredentialStore>();
    ProfileXmlManager::setCredentialStore(store);
    ConsoleLogger::clear();

    const QString key = QStringLiteral("palvorenth-test-key");
    // The second write belongs to the failure message and is evaluated only if the first one did
    // not return Ok.
    ASSERT_EQ(store->write(key, QStringLiteral("v1")).status, CredentialStore::Status::Ok)
        << store->write(key, QStringLiteral("v1")).error.toStdString();
    EXPECT_EQ(store->read(key).secret, QStringLiteral("v1"));
    EXPECT_EQ(store->remove(key).status, CredentialStore::Status::Ok);
    // A missing key has its own status, which this check keeps apart from a failing store.
    EXPECT_EQ(store->read(key).status, CredentialStore::Status::NotFound);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Real.quorel"));
    const FullProfileConfig profile = profileWithPasswords();
    ProfileXmlManager::saveProfile(&profile, file);
    const QByteArray written = fileContent(file);
    // Searches for the ASCII start only: the rest of the password could appear escaped or in
    // another encoding and slip past a search for the whole.
    EXPECT_FALSE(written.contains("source-p")) << written.toStdString();
    EXPECT_FALSE(written.contains("target password"));

    const FullProfileConfig loaded = ProfileXmlManager::loadProfile(file);
    EXPECT_EQ(loaded.getSourceConfig().getPassword(), profile.getSourceConfig().getPassword());
    EXPECT_EQ(loaded.getTargetConfig().getPassword(), profile.getTargetConfig().getPassword());

    // Rerun profiles are saved from the copy run's worker thread.
    QString workerPassword;
    // The lambda uses dir and workerPassword by reference, so both must outlive the thread. The
    // different target password shows that the value read back is the one saved by the worker.
    QThread *worker = QThread::create([&] {
        FullProfileConfig other = profileWithPasswords();
        other.targetConfig().setPassword(QStringLiteral("from the worker"));
        ProfileXmlManager::saveProfile(&other, dir.filePath(QStringLiteral("Rerun.quorel")));
        workerPassword = ProfileXmlManager::loadProfile(dir.filePath(QStringLiteral("Rerun.quorel")))
                             .getTargetConfig()
                             .getPassword();
    });
    worker->start();
    // The application thread keeps running its event loop meanwhile, as the GUI's does.
    QElapsedTimer waited;
    waited.start();
    // Each round blocks for at most 10 ms before events are handled. The loop ends when the thread
    // has finished or after 60 seconds, so a hang becomes a test failure.
    while (!worker->wait(10) && waited.elapsed() < 60000) {
        QCoreApplication::processEvents();
    }
    // Deleting a QThread that is still running aborts the program, so this must hold before the
    // delete. It also means that workerPassword is no longer being written when it is read.
    ASSERT_TRUE(worker->isFinished());
    delete worker;
    EXPECT_EQ(workerPassword, QStringLiteral("from the worker"));
    EXPECT_TRUE(ConsoleLogger::getRecords().isEmpty()) << "no complaint about the store";
    ProfileXmlManager::setCredentialStore(nullptr);
}

// The system store with no session bus at all: the profile still saves and loads, passwords stay empty,
// and the user is told once.
TEST(RealCredentialStoreTest, NoSessionBusLeavesPasswordsEmptyAndSaysWhyOnce) {
    if (!qEnvironmentVariableIsEmpty("PALVORENTH_PRIVATE_KEYRING")) {
        GTEST_SKIP() << "runs outside the private keyring session only";
    }
    // Changes the environment of the whole process, and has to come before the store is used, so
    // that the session bus is looked up at a path where no socket exists.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/palvorenth-test-bus");
    ensureApplication();
    ProfileXmlManager::setCredentialStore(std::make_shared<KeychainCredentialStore>());
    ConsoleLogger::clear();

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("NoStore.quorel"));
    const FullProfileConfig profile = profileWithPasswords();
    QElapsedTimer timer;
    timer.start();
    ProfileXmlManager::saveProfile(&profile, file);
    const FullProfileConfig loaded = ProfileXmlManager::loadProfile(file);
    // Saving and loading handle two passwords each. Four full timeouts in a row would exceed this
    // limit of two.
    EXPECT_LT(timer.elapsed(), 2 * KeychainCredentialStore::TIMEOUT_MS);
    EXPECT_FALSE(fileContent(file).contains("password"));
    EXPECT_EQ(loaded.getSourceConfig().getUsername(), QStringLiteral("reader"));
    EXPECT_EQ(loaded.getSourceConfig().getPassword(), QString());
    EXPECT_EQ(loaded.getTargetConfig().getPassword(), QString());
    int told = 0;
    for (const auto &record : ConsoleLogger::getRecords()) {
        // The message about the store must not give away the source password.
        EXPECT_FALSE(record.message.contains(QStringLiteral("pässword")));
        told += record.message.contains(QStringLiteral("credential store")) ? 1 : 0;
    }
    // Save and load both run into the unreachable store, for two passwords each, yet together they
    // may log only one such message.
    EXPECT_EQ(told, 1);
    ProfileXmlManager::setCredentialStore(nullptr);
}

// The desktop program's way: the profile is saved and opened without waiting for the store, and the passwords
// arrive on the application thread while its event loop runs, both asked for at once.
TEST(RealCredentialStoreTest, TheDesktopProgramNeverWaitsForTheStore) {
    if (qEnvironmentVariableIsEmpty("PALVORENTH_PRIVATE_KEYRING")) {
        GTEST_SKIP() << "No private Secret Service: run through tests/support/run-with-private-keyring.sh";
    }
    ensureApplication();
    ProfileXmlManager::setCredentialStore(std::make_shared<KeychainCredentialStore>());
    ConsoleLogger::clear();

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Desktop.quorel"));
    const FullProfileConfig profile = profileWithPasswords();
    ProfileXmlManager::saveProfile(&profile, file, ProfileXmlManager::StoreAccess::InBackground);
    // No event has been processed since the save. The user name comes from the file, while the
    // password is still empty at this point.
    const FullProfileConfig loaded =
        ProfileXmlManager::loadProfileStrict(file, ProfileXmlManager::StoreAccess::InBackground);
    EXPECT_EQ(loaded.getSourceConfig().getUsername(), QStringLiteral("reader"));
    EXPECT_EQ(loaded.getSourceConfig().getPassword(), QString()) << "left to the store";

    int answers = 0;
    ProfileXmlManager::StoredPasswords stored;
    // The callback writes to locals of this test, so they must stay alive until it has run, which
    // happens inside the event loop below.
    ProfileXmlManager::readStoredPasswords(file, [&](const ProfileXmlManager::StoredPasswords &given) {
        ++answers;
        stored = given;
    });
    // Nothing ran the store's jobs yet: no event was processed, so the call cannot have waited for them.
    EXPECT_EQ(answers, 0);
    QElapsedTimer waited;
    waited.start();
    while (answers == 0 && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    // The loop stops at the first answer, so exactly one call has to deliver both passwords; zero
    // means that the 60 seconds ran out.
    ASSERT_EQ(answers, 1);
    EXPECT_EQ(stored.source, std::optional<QString>(profile.getSourceConfig().getPassword()));
    EXPECT_EQ(stored.target, std::optional<QString>(profile.getTargetConfig().getPassword()));
    EXPECT_TRUE(ConsoleLogger::getRecords().isEmpty()) << "no complaint about the store";

    // A profile forgotten in the background leaves nothing for the next reader.
    ProfileXmlManager::forgetPasswords(file, ProfileXmlManager::StoreAccess::InBackground);
    // Without this reset the counter would still be 1 and the loop below would end before the
    // second answer arrived.
    answers = 0;
    ProfileXmlManager::readStoredPasswords(file, [&](const ProfileXmlManager::StoredPasswords &given) {
        ++answers;
        stored = given;
    });
    // Gives the second read its own 60 seconds instead of what the first one left.
    waited.restart();
    while (answers == 0 && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    ASSERT_EQ(answers, 1);
    // Expects an optional that holds an empty string; one without a value would not compare equal.
    // The callback must therefore overwrite the password kept in stored from the first read.
    EXPECT_EQ(stored.source, std::optional<QString>(QString()));
    ProfileXmlManager::setCredentialStore(nullptr);
}
