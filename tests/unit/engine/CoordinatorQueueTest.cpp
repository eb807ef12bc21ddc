#include "engine/CoordinatorQueue.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

using palvorenth::CoordinatorQueue;

namespace {

// Workers' tasks run on the coordinating thread one at a time, in each worker's order, and their answers
// come back to the worker that asked.
TEST(CoordinatorQueueTest, TasksRunOnTheCoordinatorInEachWorkersOrderAndAnswersReachTheAsker) {
    CoordinatorQueue queue;
    const std::thread::id coordinator = std::this_thread::get_id();
    constexpr int WORKERS = 4;
    constexpr int TASKS = 200;
    std::vector<std::vector<int>> seen(WORKERS);
    std::vector<int> answersWrong(WORKERS, 0);
    int running = WORKERS;
    bool offThread = false;
    std::vector<std::thread> threads;
    for (int w = 0; w < WORKERS; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < TASKS; ++i) {
                if (i % 2 == 0) {
                    queue.post([&, w, i] {
                        offThread = offThread || std::this_thread::get_id() != coordinator;
                        seen[w].push_back(i);
                    });
                } else {
                    const int answer = queue.ask<int>([&, w, i] {
                        seen[w].push_back(i);
                        return w * 1000 + i;
                    });
                    if (answer != w * 1000 + i)
                        ++answersWrong[w];
                }
            }
            queue.post([&running] { --running; });
        });
    }
    queue.runUntil([&running] { return running == 0; }, [] {});
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_FALSE(offThread);
    for (int w = 0; w < WORKERS; ++w) {
        ASSERT_EQ(seen[w].size(), static_cast<size_t>(TASKS));
        for (int i = 0; i < TASKS; ++i)
            EXPECT_EQ(seen[w][static_cast<size_t>(i)], i);
        EXPECT_EQ(answersWrong[w], 0);
    }
}

// A task that throws stops nothing: the asker gets its exception, the other tasks still run (no worker is
// left waiting), the error hook is called once and the first exception leaves runUntil at the end.
TEST(CoordinatorQueueTest, AFailingTaskReachesItsAskerAndTheCoordinatorAfterTheRest) {
    CoordinatorQueue queue;
    int running = 1;
    int errors = 0;
    bool askerSawIt = false;
    int ranAfter = 0;
    std::thread worker([&] {
        try {
            queue.ask<void>([] { throw std::runtime_error("asked"); });
        } catch (const std::runtime_error &) {
            askerSawIt = true;
        }
        queue.post([] { throw std::runtime_error("posted"); });
        queue.post([] { throw std::logic_error("second"); });
        queue.post([&] { ++ranAfter; });
        queue.post([&running] { --running; });
    });
    try {
        queue.runUntil([&running] { return running == 0; }, [&errors] { ++errors; });
        ADD_FAILURE() << "the posted task's exception is raised";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "posted");
    }
    worker.join();
    EXPECT_TRUE(askerSawIt);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(ranAfter, 1);
}

} // namespace
