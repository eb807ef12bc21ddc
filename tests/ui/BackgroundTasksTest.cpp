/*
 * Checks how BackgroundTasks runs work off the UI thread and hands results back to it. Work calls
 * deliver() from its worker thread, and the deliveries are applied while the test thread waits in
 * test::waitFor. Semaphores hold the work at a known point, so that a test can destroy the owner
 * or change a token before the work goes on. Running tasks are counted by name, which still works
 * once the BackgroundTasks object is gone.
 */
#include "ui/util/BackgroundTasks.h"

#include "UiTestHelpers.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace palvorenth::ui {
namespace {

// Each test names its helpers on its own, so the process-wide counts of other tests do not mix in.
int runningOf(const char *name) {
    return BackgroundTasks::runningNamed(QString::fromLatin1(name));
}

TEST(BackgroundTasksTest, DeliveriesRunOnTheUiThreadInTheirOrder) {
    QObject owner;
    auto *tasks = new BackgroundTasks(QStringLiteral("Order-Test"), &owner);
    QStringList applied;
    QList<bool> onUiThread;
    QThread *worker = nullptr;
    // Each delivery copies `word`, since the loop variable is gone by the time the UI thread runs
    // it.
    tasks->start([&worker, &applied, &onUiThread](const BackgroundTasks::Task &task) {
        worker = QThread::currentThread();
        for (const QString &word : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}) {
            task.deliver([&applied, &onUiThread, word] {
                applied.append(word);
                onUiThread.append(QThread::currentThread() == qApp->thread());
            });
        }
    });
    ASSERT_TRUE(test::waitFor([&] { return applied.size() == 3; }));
    EXPECT_EQ(applied, (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    EXPECT_EQ(onUiThread, (QList<bool>{true, true, true}));
    EXPECT_NE(worker, qApp->thread());
    // The last delivery can be applied before its task is counted as ended, so the end is awaited
    // separately.
    ASSERT_TRUE(test::waitFor([] { return runningOf("Order-Test") == 0; }));
    EXPECT_EQ(tasks->running(), 0);
}

TEST(BackgroundTasksTest, OwnerDestroyedWhileWorkRunsStopsTheTaskAndDropsItsDeliveries) {
    auto owner = std::make_unique<QObject>();
    auto *tasks = new BackgroundTasks(QStringLiteral("Lifetime-Test"), owner.get());
    QSemaphore started;
    QSemaphore release;
    std::atomic<bool> stoppedAfterRelease{false};
    // Shared ownership: the delivery holds its own copy of the pointer, so the counter lives as
    // long as any queued delivery does.
    auto applied = std::make_shared<std::atomic<int>>(0);
    const CancelTokenPtr token = tasks->start([&](const BackgroundTasks::Task &task) {
        started.release();
        release.acquire();
        stoppedAfterRelease = task.stopped();
        task.deliver([applied] { ++*applied; });
    });
    // Wait until the work is really inside its function; only then does destroying the owner hit a
    // running task.
    started.acquire();
    EXPECT_EQ(tasks->running(), 1);
    // Destroys `tasks` along with its parent, so from here only the token and the static count may
    // be used.
    owner.reset();
    EXPECT_TRUE(token->isSuperseded());
    release.release();
    ASSERT_TRUE(test::waitFor([] { return runningOf("Lifetime-Test") == 0; }));
    // Whatever the task queued has reached the UI thread by now, and was dropped there.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(stoppedAfterRelease.load());
    EXPECT_EQ(applied->load(), 0);
}

TEST(BackgroundTasksTest, SupersededDeliveriesAreDroppedCancelledOnesStillArrive) {
    QObject owner;
    auto *tasks = new BackgroundTasks(QStringLiteral("Token-Test"), &owner);
    // Both tasks block on this until their tokens are changed, so neither can deliver too early.
    QSemaphore release;
    int cancelledApplied = 0;
    int supersededApplied = 0;
    bool cancelledStopped = false;
    const CancelTokenPtr cancelled = tasks->start([&](const BackgroundTasks::Task &task) {
        release.acquire();
        cancelledStopped = task.stopped();
        task.deliver([&] { ++cancelledApplied; });
    });
    const CancelTokenPtr superseded = tasks->start([&](const BackgroundTasks::Task &task) {
        release.acquire();
        task.deliver([&] { ++supersededApplied; });
    });
    cancelled->cancel();
    superseded->supersede();
    // Two permits, one for each blocked task.
    release.release(2);
    ASSERT_TRUE(test::waitFor([&] { return cancelledApplied == 1; }));
    ASSERT_TRUE(test::waitFor([] { return runningOf("Token-Test") == 0; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(cancelledStopped);
    EXPECT_EQ(supersededApplied, 0);
}

TEST(BackgroundTasksTest, ATaskThatThrowsEndsWithoutTakingTheProgramDown) {
    QObject owner;
    auto *tasks = new BackgroundTasks(QStringLiteral("Throw-Test"), &owner);
    bool after = false;
    tasks->start([](const BackgroundTasks::Task &) { throw std::runtime_error("lost connection"); });
    // The second task shows that the first one's exception left the helper able to run and deliver
    // further work.
    tasks->start([&after](const BackgroundTasks::Task &task) { task.deliver([&after] { after = true; }); });
    ASSERT_TRUE(test::waitFor([&] { return after && runningOf("Throw-Test") == 0; }));
    EXPECT_EQ(tasks->running(), 0);
}

TEST(BackgroundTasksTest, WaitForAllReturnsOnceEveryTaskHasEnded) {
    auto owner = std::make_unique<QObject>();
    auto *tasks = new BackgroundTasks(QStringLiteral("Exit-Test"), owner.get());
    QSemaphore release;
    tasks->start([&release](const BackgroundTasks::Task &) { release.acquire(); });
    // The program's end: the owner is gone, the task is still inside its work.
    owner.reset();
    // A zero time-out asks without waiting; the task still blocks on `release`, so the answer must
    // be false.
    EXPECT_FALSE(BackgroundTasks::waitForAll(0));
    release.release();
    EXPECT_TRUE(BackgroundTasks::waitForAll(30000));
    EXPECT_EQ(runningOf("Exit-Test"), 0);
}

} // namespace
} // namespace palvorenth::ui
