#include "profile/KeychainCredentialStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <memory>
#include <optional>
#include <qt6keychain/keychain.h>

namespace palvorenth {

namespace {

using Status = CredentialStore::Status;
using Result = CredentialStore::Result;
using Done = CredentialStore::Done;

Result outcomeOf(QKeychain::Job &job) {
    switch (job.error()) {
    case QKeychain::NoError: {
        const auto *reader = qobject_cast<QKeychain::ReadPasswordJob *>(&job);
        return {Status::Ok, reader ? reader->textData() : QString(), {}};
    }
    case QKeychain::EntryNotFound:
        return {Status::NotFound, {}, {}};
    default:
        return {Status::Unavailable,
                {},
                job.errorString().isEmpty() ? QStringLiteral("the credential store refused the request")
                                            : job.errorString()};
    }
}

Result timedOut() {
    return {Status::Unavailable,
            {},
            QStringLiteral("the credential store did not answer within %1 seconds")
                .arg(KeychainCredentialStore::TIMEOUT_MS / 1000)};
}

// Starts a job on the calling thread, which must be the application thread, and returns at once. `done` runs
// once: when the job finishes or when the time-out passes, whichever comes first. The job deletes itself when
// it finishes, also after a time-out, and takes its timer with it.
template <typename JobType, typename Prepare> void startJobHere(const QString &key, const Prepare &prepare, Done done) {
    auto pending = std::make_shared<Done>(std::move(done));
    const auto answer = [pending](const Result &result) {
        if (*pending) {
            const Done callback = std::move(*pending);
            *pending = nullptr;
            callback(result);
        }
    };
    auto *job = new JobType(QString::fromLatin1(KeychainCredentialStore::SERVICE_NAME));
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    prepare(*job);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [answer](QKeychain::Job *finished) { answer(outcomeOf(*finished)); });
    auto *timer = new QTimer(job);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, job, [answer] { answer(timedOut()); });
    timer->start(KeychainCredentialStore::TIMEOUT_MS);
    job->start();
}

// QtKeychain's job queue and the platform callbacks belong to the application thread: a job started on
// another thread never finishes. A call from another thread is handed to the application thread, which must
// be running its event loop (the GUI's is); `done` then runs there.
template <typename JobType, typename Prepare> void startJob(const QString &key, Prepare prepare, Done done) {
    QCoreApplication *application = QCoreApplication::instance();
    if (!application) {
        done({Status::Unavailable, {}, QStringLiteral("the program has no Qt application object")});
        return;
    }
    if (QThread::currentThread() == application->thread()) {
        startJobHere<JobType>(key, prepare, std::move(done));
        return;
    }
    QMetaObject::invokeMethod(
        application, [key, prepare, done = std::move(done)]() { startJobHere<JobType>(key, prepare, done); },
        Qt::QueuedConnection);
}

struct WaitedCall {
    QSemaphore done;
    Result result;
};

template <typename JobType, typename Prepare> Result runJob(const QString &key, Prepare prepare) {
    QCoreApplication *application = QCoreApplication::instance();
    if (!application) {
        return {Status::Unavailable, {}, QStringLiteral("the program has no Qt application object")};
    }
    if (QThread::currentThread() == application->thread()) {
        // Only a program that runs no event loop of its own waits here (see the class comment).
        auto answered = std::make_shared<std::optional<Result>>();
        QEventLoop loop;
        QPointer<QEventLoop> waiting(&loop);
        startJobHere<JobType>(key, prepare, [answered, waiting](const Result &result) {
            *answered = result;
            if (waiting) {
                waiting->quit();
            }
        });
        if (!*answered) {
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        return answered->value_or(timedOut());
    }
    auto call = std::make_shared<WaitedCall>();
    startJob<JobType>(key, prepare, [call](const Result &result) {
        call->result = result;
        call->done.release();
    });
    if (!call->done.tryAcquire(1, KeychainCredentialStore::TIMEOUT_MS + 5000)) {
        return {Status::Unavailable,
                {},
                QStringLiteral("the application thread did not take the credential request within %1 seconds")
                    .arg((KeychainCredentialStore::TIMEOUT_MS + 5000) / 1000)};
    }
    return call->result;
}

const auto noPreparation = [](QKeychain::Job &) {};

} // namespace

CredentialStore::Result KeychainCredentialStore::read(const QString &key) {
    return runJob<QKeychain::ReadPasswordJob>(key, noPreparation);
}

CredentialStore::Result KeychainCredentialStore::write(const QString &key, const QString &secret) {
    return runJob<QKeychain::WritePasswordJob>(key,
                                               [secret](QKeychain::WritePasswordJob &job) { job.setTextData(secret); });
}

CredentialStore::Result KeychainCredentialStore::remove(const QString &key) {
    return runJob<QKeychain::DeletePasswordJob>(key, noPreparation);
}

void KeychainCredentialStore::readAsync(const QString &key, Done done) {
    startJob<QKeychain::ReadPasswordJob>(key, noPreparation, std::move(done));
}

void KeychainCredentialStore::writeAsync(const QString &key, const QString &secret, Done done) {
    startJob<QKeychain::WritePasswordJob>(
        key, [secret](QKeychain::WritePasswordJob &job) { job.setTextData(secret); }, std::move(done));
}

void KeychainCredentialStore::removeAsync(const QString &key, Done done) {
    startJob<QKeychain::DeletePasswordJob>(key, noPreparation, std::move(done));
}

} // namespace palvorenth
