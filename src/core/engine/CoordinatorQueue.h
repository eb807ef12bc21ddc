#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>

namespace palvorenth {

// The way workers reach the thread that coordinates them: they post work (events, log lines, figures)
// that the coordinator runs in posting order, or ask and wait for its answer (a question about a failure,
// the start and end of a piece of work). Whatever touches the run's state or its listeners thus happens on
// the coordinator's thread only, one thing at a time.
class CoordinatorQueue {
public:
    // Any thread: queued for the coordinator.
    void post(std::function<void()> task);
    // A worker thread: runs the task on the coordinator and returns its result (or rethrows its exception).
    template <typename Result> Result ask(std::function<Result()> task) {
        auto promise = std::make_shared<std::promise<Result>>();
        std::future<Result> answer = promise->get_future();
        post([promise, task = std::move(task)] {
            try {
                if constexpr (std::is_void_v<Result>) {
                    task();
                    promise->set_value();
                } else {
                    promise->set_value(task());
                }
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
        return answer.get();
    }
    // The coordinator: runs what is posted, waiting for more in between, until finished() holds (checked
    // after every task and before waiting). A task that throws does not stop the queue, so no worker is
    // left waiting for an answer: onError is called once (to stop the workers) and the first exception is
    // raised when finished() holds.
    void runUntil(const std::function<bool()> &finished, const std::function<void()> &onError);

private:
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_tasks;
};

} // namespace palvorenth
