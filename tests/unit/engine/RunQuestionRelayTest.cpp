#include "engine/session/RunQuestionRelay.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace palvorenth {
namespace {

FailedObjectEntry failure(const QString &name) {
    return FailedObjectEntry(name, QStringLiteral("TABLE_DATA"), QStringLiteral("DATA"), QStringLiteral("refused"), {},
                             {}, 0);
}

// Serves the main thread's events until the condition holds.
template <typename Condition> void serveUntil(Condition done) {
    while (!done()) {
        QCoreApplication::processEvents();
        std::this_thread::yield();
    }
}

// The dashboard's way: the run's thread waits while the question is answered on the main thread; an abandon
// from the main thread ends a wait and answers every later question CANCEL without asking.
TEST(RunQuestionRelayTest, AQuestionForTheMainThreadIsAnsweredThereOrAbandoned) {
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name};
    QCoreApplication app(argc, argv);
    const Qt::HANDLE mainThread = QThread::currentThreadId();
    std::atomic<int> asked = 0;
    std::atomic<bool> askedOnMain = true;
    bool holdTheSecond = false;
    std::shared_ptr<RunQuestionRelay> relay;
    relay = RunQuestionRelay::onMainThread([&](const FailedObjectEntry &entry) {
        ++asked;
        askedOnMain = askedOnMain && QThread::currentThreadId() == mainThread;
        if (holdTheSecond) {
            // The user leaves the program while the question is open.
            EXPECT_TRUE(relay->abandon()) << "the question is open";
            return ErrorResolution::IGNORE_ALL;
        }
        return entry.getObjectName() == QLatin1String("orders") ? ErrorResolution::IGNORE : ErrorResolution::CANCEL;
    });

    std::optional<ErrorResolution> first;
    std::thread run([&] { first = relay->resolveError(failure(QStringLiteral("orders"))); });
    serveUntil([&] { return asked.load() == 1; });
    run.join();
    EXPECT_EQ(first, ErrorResolution::IGNORE);
    EXPECT_TRUE(askedOnMain);

    holdTheSecond = true;
    std::atomic<bool> answered = false;
    std::optional<ErrorResolution> second;
    std::thread again([&] {
        second = relay->resolveError(failure(QStringLiteral("lines")));
        answered = true;
    });
    serveUntil([&] { return answered.load(); });
    again.join();
    EXPECT_EQ(second, ErrorResolution::CANCEL) << "an abandoned question is a cancel, whatever was chosen";
    EXPECT_EQ(relay->resolveError(failure(QStringLiteral("more"))), ErrorResolution::CANCEL);
    EXPECT_EQ(asked.load(), 2) << "nothing is asked once abandoned";
}

// The command line's ways: a fixed answer, or the terminal on the run's own thread; each failure is announced
// first.
TEST(RunQuestionRelayTest, FixedAndRunThreadAnswersAnnounceEachFailureFirst) {
    QStringList announced;
    const auto announce = [&announced](const FailedObjectEntry &entry) { announced.append(entry.getObjectName()); };
    const auto fixed = RunQuestionRelay::fixed(ErrorResolution::IGNORE_ALL, announce);
    EXPECT_EQ(fixed->resolveError(failure(QStringLiteral("a"))), ErrorResolution::IGNORE_ALL);
    const Qt::HANDLE caller = QThread::currentThreadId();
    bool onCaller = false;
    const auto ask = RunQuestionRelay::onRunThread(
        [&](const FailedObjectEntry &) {
            onCaller = QThread::currentThreadId() == caller;
            return ErrorResolution::CANCEL;
        },
        announce);
    EXPECT_EQ(ask->resolveError(failure(QStringLiteral("b"))), ErrorResolution::CANCEL);
    EXPECT_TRUE(onCaller);
    EXPECT_EQ(announced, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

} // namespace
} // namespace palvorenth
