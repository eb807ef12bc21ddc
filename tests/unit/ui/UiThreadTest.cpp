#include "ui/util/UiThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace palvorenth::ui {
namespace {

struct Seen {
    std::atomic<bool> closingDown{false};
    std::atomic<int> ranOnUiThread{0};
    std::atomic<int> ranElsewhere{0};
    QThread *uiThread = nullptr;
};

Seen &seen() {
    static Seen state;
    return state;
}

void recordWhereItRuns() {
    if (QThread::currentThread() == seen().uiThread) {
        ++seen().ranOnUiThread;
    } else {
        ++seen().ranElsewhere;
    }
}

void postFromAWorker() {
    QThread *worker = QThread::create([] { UiThread::post(&recordWhereItRuns); });
    worker->start();
    worker->wait();
    delete worker;
}

TEST(UiThreadTest, WorkPostedWhileTheApplicationClosesNeverRunsOnTheWorkerThatPostedIt) {
    int argc = 1;
    char name[] = "ui-thread-test";
    char *argv[] = {name, nullptr};
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    seen().uiThread = QThread::currentThread();
    // A pooled task that finishes its work as the program ends: the application's destructor waits for
    // the pool, and the task posts its result while the application is closing down.
    QThreadPool::globalInstance()->start([] {
        const QDeadlineTimer limit(30000);
        while (!QCoreApplication::closingDown() && !limit.hasExpired()) {
            QThread::yieldCurrentThread();
        }
        seen().closingDown = QCoreApplication::closingDown();
        UiThread::post(&recordWhereItRuns);
    });
    app.reset();

    ASSERT_TRUE(seen().closingDown.load());
    EXPECT_EQ(seen().ranElsewhere.load(), 0);
    EXPECT_EQ(seen().ranOnUiThread.load(), 0);

    // Once the application is gone there is no UI thread to run anything on.
    postFromAWorker();
    EXPECT_EQ(seen().ranElsewhere.load(), 0);
}

} // namespace
} // namespace palvorenth::ui
