#include "profile/KeychainCredentialStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <memory>
#include <qt6keychain/keychain.h>

namespace palvorenth {

namespace {

struct JobOutcome {
    bool done = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

// Runs a job until it finishes or the time-out passes. The job deletes itself when it finishes, also after
// a time-out, so nothing here outlives this call except the shared outcome the job's handler writes into.
template <typename JobType, typename Prepare>
CredentialStore::Result runJobHere(const QString &key, const Prepare &prepare) {
    using Status = CredentialStore::Status;
    auto outcome = std::make_shared<JobOutcome>();
    auto *job = new JobType(QString::fromLatin1(KeychainCredentialStore::SERVICE_NAME));
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    prepare(*job);

    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [outcome, &loop](QKeychain::Job *finished) {
        outcome->done = true;
        outcome->error = finished->error();
        outcome->errorString = finished->errorString();
        if (auto *reader = qobject_cast<QKeychain::ReadPasswordJob *>(finished)) {
            outcome->text = reader->textData();
        }
        loop.quit();
    });
    QTimer::singleShot(KeychainCredentialStore::TIMEOUT_MS, &loop, &QEventLoop::quit);
    job->start();
    if (!outcome->done) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!outcome->done) {
        QObject::disconnect(job, nullptr, &loop, nullptr);
        return {Status::Unavailable, {},
                QStringLiteral("the credential store did not answer within %1 seconds")
                    .arg(KeychainCredentialStore::TIMEOUT_MS / 1000)};
    }
    switch (outcome->error) {
    case QKeychain::NoError:
        return {Status::Ok, outcome->text, {}};
    case QKeychain::EntryNotFound:
        return {Status::NotFound, {}, {}};
    default:
        return {Status::Unavailable, {},
                outcome->errorString.isEmpty() ? QStringLiteral("the credential store refused the request")
                                               : outcome->errorString};
    }
}

struct CrossThreadCall {
    QSemaphore done;
    CredentialStore::Result result;
};

// QtKeychain's job queue and the platform callbacks belong to the application thread: a job started on
// another thread never finishes. Calls from other threads (rerun profiles are saved on the copy run's
// worker) are handed to the application thread, which must be running its event loop, as the GUI's is.
template <typename JobType, typename Prepare>
CredentialStore::Result runJob(const QString &key, Prepare prepare) {
    using Status = CredentialStore::Status;
    QCoreApplication *application = QCoreApplication::instance();
    if (!application) {
        return {Status::Unavailable, {}, QStringLiteral("the program has no Qt application object")};
    }
    if (QThread::currentThread() == application->thread()) {
        return runJobHere<JobType>(key, prepare);
    }
    auto call = std::make_shared<CrossThreadCall>();
    QMetaObject::invokeMethod(
        application,
        [call, key, prepare]() {
            call->result = runJobHere<JobType>(key, prepare);
            call->done.release();
        },
        Qt::QueuedConnection);
    if (!call->done.tryAcquire(1, KeychainCredentialStore::TIMEOUT_MS + 5000)) {
        return {Status::Unavailable, {},
                QStringLiteral("the application thread did not take the credential request within %1 seconds")
                    .arg((KeychainCredentialStore::TIMEOUT_MS + 5000) / 1000)};
    }
    return call->result;
}

} // namespace

CredentialStore::Result KeychainCredentialStore::read(const QString &key) {
    return runJob<QKeychain::ReadPasswordJob>(key, [](QKeychain::ReadPasswordJob &) {});
}

CredentialStore::Result KeychainCredentialStore::write(const QString &key, const QString &secret) {
    return runJob<QKeychain::WritePasswordJob>(key,
                                               [secret](QKeychain::WritePasswordJob &job) { job.setTextData(secret); });
}

CredentialStore::Result KeychainCredentialStore::remove(const QString &key) {
    return runJob<QKeychain::DeletePasswordJob>(key, [](QKeychain::DeletePasswordJob &) {});
}

} // namespace palvorenth
