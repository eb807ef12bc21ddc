/*
 * Exercises ConsoleLogger's formatting, history, replay and delivery to listeners. The logger's
 * state is static and shared by the tests, so the fixture clears it before and after each one and
 * removes the listeners registered through addText and addRecords. Without a QCoreApplication an
 * entry reaches the listeners at once on the logging thread; with one it waits until processEvents
 * or deliverPending runs. Tests that need the queue therefore create the application as a local,
 * which ends with the test.
 */
#include "logging/ConsoleLogger.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using namespace palvorenth;

namespace {

// Every test starts from an empty log and leaves no listener behind.
class ConsoleLoggerTest : public ::testing::Test {
protected:
    void SetUp() override { ConsoleLogger::clear(); }
    // The listeners capture locals of the test body by reference, and those are gone by now, so
    // the listeners must be removed before anything else is logged.
    void TearDown() override {
        for (auto id : m_textIds) {
            ConsoleLogger::removeListener(id);
        }
        for (auto id : m_recordIds) {
            ConsoleLogger::removeRecordListener(id);
        }
        ConsoleLogger::clear();
    }
    void addText(ConsoleLogger::TextListener l) { m_textIds.append(ConsoleLogger::addListener(std::move(l))); }
    void addRecords(ConsoleLogger::RecordListener l) {
        m_recordIds.append(ConsoleLogger::addRecordListener(std::move(l)));
    }

private:
    // Text and record listeners are removed through different functions, so their ids are kept
    // apart.
    QList<ConsoleLogger::ListenerId> m_textIds;
    QList<ConsoleLogger::ListenerId> m_recordIds;
};

// Runs `work` on its own thread; a deadlock there would hang every later test on the logger's lock, so a
// timeout ends the whole program with a message instead.
void finishesOrAbort(const std::function<void()> &work, const char *what) {
    std::packaged_task<void()> task(work);
    // The future has to be taken before the task is moved into the thread.
    auto done = task.get_future();
    std::thread thread(std::move(task));
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fprintf(stderr, "Deadlock: %s did not finish within 20 seconds\n", what);
        // _Exit skips destructors and exit handlers. A normal exit could wait on the lock that is
        // stuck, and destroying the still joinable thread would terminate the program.
        std::_Exit(EXIT_FAILURE);
    }
    thread.join();
    // Rethrows an exception that `work` ended with, so it fails the calling test instead of being
    // lost.
    done.get();
}

} // namespace

TEST_F(ConsoleLoggerTest, LineFormatPadsTheLevelToSevenPlaces) {
    const QString nl = QStringLiteral("\n");
    EXPECT_EQ(
        ConsoleLogger::formatLine(QStringLiteral("14:03:22"), ConsoleLogger::Level::INFO, QStringLiteral("Connected")),
        QStringLiteral("[14:03:22] [INFO   ] Connected") + nl);
    // SUCCESS already has seven letters and gets no padding, while INFO above gets three blanks.
    EXPECT_EQ(ConsoleLogger::formatLine(QStringLiteral("14:03:22"), ConsoleLogger::Level::SUCCESS, QStringLiteral("x")),
              QStringLiteral("[14:03:22] [SUCCESS] x") + nl);
    // A null message is written as the word null, not as an empty text.
    EXPECT_EQ(ConsoleLogger::formatLine(QStringLiteral("00:00:00"), ConsoleLogger::Level::WARN, QString()),
              QStringLiteral("[00:00:00] [WARN   ] null") + nl);

    ConsoleLogger::action(QStringLiteral("Run started"));
    // The time comes from the clock, so only its shape is matched.
    static const QRegularExpression line(QStringLiteral("^\\[\\d{2}:\\d{2}:\\d{2}\\] \\[ACTION \\] Run started\\n$"));
    EXPECT_TRUE(line.match(ConsoleLogger::getHistory()).hasMatch()) << ConsoleLogger::getHistory().toStdString();
}

TEST_F(ConsoleLoggerTest, RecordHistoryIsBoundedButTextHistoryIsNot) {
    for (int i = 1; i <= 2000; ++i) {
        ConsoleLogger::info(QString::number(i));
    }
    EXPECT_EQ(ConsoleLogger::getHistory().count(QLatin1Char('\n')), 2000);

    QList<ConsoleLogger::LogRecord> replayed;
    addRecords([&](const ConsoleLogger::LogRecord &r) { replayed.append(r); });
    // The replay runs from 501 to 2000, which is 1500 records: the oldest 500 of the 2000 were
    // dropped from the record history.
    ASSERT_EQ(replayed.size(), ConsoleLogger::MAX_HISTORY);
    EXPECT_EQ(replayed.first().message, QStringLiteral("501"));
    EXPECT_EQ(replayed.last().message, QStringLiteral("2000"));
}

TEST_F(ConsoleLoggerTest, ReplayRulesAtRegistrationAndAfterClear) {
    int calls = 0;
    addText([&](const QString &) { ++calls; });
    EXPECT_EQ(calls, 0) << "an empty log replays nothing";

    ConsoleLogger::warn(QStringLiteral("one"));
    ConsoleLogger::warn(QStringLiteral("two"));
    QStringList replay;
    // With no application the replay happens inside the registration call, so its result can be
    // checked on the next line.
    addText([&](const QString &t) { replay.append(t); });
    ASSERT_EQ(replay.size(), 1) << "the whole text history arrives as one text";
    EXPECT_EQ(replay.first(), ConsoleLogger::getHistory());

    ConsoleLogger::clear();
    EXPECT_EQ(ConsoleLogger::getHistory(), QString());
    int records = 0;
    addRecords([&](const ConsoleLogger::LogRecord &) { ++records; });
    EXPECT_EQ(records, 0);
}

TEST_F(ConsoleLoggerTest, FailingListenerDoesNotStopTheOthers) {
    QStringList order;
    addText([&](const QString &) { order.append(QStringLiteral("first")); });
    // The exception must neither reach the caller of error nor keep the listeners after it from
    // being called.
    addText([&](const QString &) { throw std::runtime_error("listener failure"); });
    addText([&](const QString &) { order.append(QStringLiteral("third")); });
    addRecords([&](const ConsoleLogger::LogRecord &r) { order.append(r.message); });
    ConsoleLogger::error(QStringLiteral("boom"));
    // The record listener comes last: text listeners are served before record listeners.
    EXPECT_EQ(order, (QStringList{QStringLiteral("first"), QStringLiteral("third"), QStringLiteral("boom")}));
}

TEST_F(ConsoleLoggerTest, RemovedListenerHearsNothingMore) {
    int calls = 0;
    // Registered directly rather than through addText, because the test needs the id to remove the
    // listener itself.
    const auto id = ConsoleLogger::addListener([&](const QString &) { ++calls; });
    ConsoleLogger::info(QStringLiteral("a"));
    ConsoleLogger::removeListener(id);
    ConsoleLogger::info(QStringLiteral("b"));
    EXPECT_EQ(calls, 1);
}

TEST_F(ConsoleLoggerTest, WithoutEventLoopDeliveryIsImmediateOnTheLoggingThread) {
    // An application left alive by another test would queue the entry, and the comparison at the
    // end would then mean nothing.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    Qt::HANDLE deliveredOn = nullptr;
    addRecords([&](const ConsoleLogger::LogRecord &) { deliveredOn = QThread::currentThreadId(); });
    Qt::HANDLE workerThread = nullptr;
    QThread *worker = QThread::create([&] {
        workerThread = QThread::currentThreadId();
        ConsoleLogger::info(QStringLiteral("from worker"));
    });
    worker->start();
    // Waiting for the worker makes it correct to read both handles here without a lock.
    worker->wait();
    delete worker;
    EXPECT_EQ(deliveredOn, workerThread);
}

TEST_F(ConsoleLoggerTest, WithEventLoopDeliveryIsQueuedToTheUiThreadInOrder) {
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name};
    // QCoreApplication keeps references to argc and argv, so they are declared before it and
    // outlive it.
    QCoreApplication app(argc, argv);
    QStringList received;
    QList<Qt::HANDLE> threads;
    addRecords([&](const ConsoleLogger::LogRecord &r) {
        received.append(r.message);
        threads.append(QThread::currentThreadId());
    });
    QThread *worker = QThread::create([] {
        for (int i = 0; i < 50; ++i) {
            ConsoleLogger::info(QString::number(i));
        }
    });
    worker->start();
    worker->wait();
    delete worker;
    // The worker has finished, so all 50 entries are logged and still waiting.
    EXPECT_TRUE(received.isEmpty()) << "nothing is delivered before the UI thread runs its queue";
    QCoreApplication::processEvents();
    ASSERT_EQ(received.size(), 50);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(received[i], QString::number(i));
        // The entries were logged on the worker, yet each listener call ran on the thread that
        // called processEvents.
        EXPECT_EQ(threads[i], QThread::currentThreadId());
    }
}

TEST_F(ConsoleLoggerTest, ListenerMayLogAndRegisterWhileBeingReplayedTo) {
    ConsoleLogger::info(QStringLiteral("before"));
    QStringList seen;
    finishesOrAbort(
        [&] {
            // The replay of "before" runs inside this call, so the listener logs and registers
            // while registration is still in progress. If the logger held a non-recursive lock
            // during the callback, this would hang.
            addRecords([&](const ConsoleLogger::LogRecord &r) {
                seen.append(r.message);
                // Without this check the listener would answer its own entry with another one,
                // endlessly.
                if (r.message == QLatin1String("before")) {
                    ConsoleLogger::info(QStringLiteral("from the replay"));
                    addText([&](const QString &t) { seen.append(QStringLiteral("nested: ") + t.trimmed()); });
                }
            });
        },
        "a listener that logs and registers during its replay");
    // Only the presence of the entries is checked; the order in which nested calls deliver them is
    // left open.
    EXPECT_TRUE(seen.contains(QStringLiteral("before")));
    EXPECT_TRUE(seen.contains(QStringLiteral("from the replay")));
    EXPECT_TRUE(ConsoleLogger::getHistory().contains(QStringLiteral("from the replay")));
}

TEST_F(ConsoleLoggerTest, RemovedListenerIsNotCalledForEntriesAlreadyQueued) {
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name};
    QCoreApplication app(argc, argv);
    QStringList removed;
    QStringList kept;
    const auto id =
        ConsoleLogger::addRecordListener([&](const ConsoleLogger::LogRecord &r) { removed.append(r.message); });
    addRecords([&](const ConsoleLogger::LogRecord &r) { kept.append(r.message); });
    ConsoleLogger::info(QStringLiteral("queued"));
    // The entry is already queued at this point, so the removal has to take effect at delivery and
    // not just for later entries.
    ConsoleLogger::removeRecordListener(id);
    QCoreApplication::processEvents();
    EXPECT_EQ(removed, QStringList());
    EXPECT_EQ(kept, QStringList{QStringLiteral("queued")});
}

TEST_F(ConsoleLoggerTest, PendingEntriesCanBeDeliveredWithoutRunningTheEventLoop) {
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name};
    QCoreApplication app(argc, argv);
    QStringList received;
    addRecords([&](const ConsoleLogger::LogRecord &r) { received.append(r.message); });
    ConsoleLogger::warn(QStringLiteral("one"));
    ConsoleLogger::warn(QStringLiteral("two"));
    EXPECT_TRUE(received.isEmpty());
    // Empties the queue on the calling thread, in logging order.
    ConsoleLogger::deliverPending();
    EXPECT_EQ(received, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    QCoreApplication::processEvents();
    EXPECT_EQ(received.size(), 2) << "the queued tasks find nothing left to deliver";
}
