/*
 * Runs posted tasks one by one on the thread inside runUntil(), which leaves only when no task is
 * queued and finished() holds.
 */
#include "engine/CoordinatorQueue.h"

namespace palvorenth {

void CoordinatorQueue::post(std::function<void()> task) {
    {
        const std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_posted.notify_one();
}

void CoordinatorQueue::runUntil(const std::function<bool()> &finished, const std::function<void()> &onError) {
    std::exception_ptr error;
    while (true) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            // finished() is evaluated with m_mutex held, so it must not call post(), which locks
            // the same mutex.
            m_posted.wait(lock, [&] { return !m_tasks.empty() || finished(); });
            if (m_tasks.empty())
                break;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        try {
            // Runs unlocked, so a task may itself post.
            task();
        } catch (...) {
            if (!error) {
                error = std::current_exception();
                onError();
            }
        }
    }
    if (error)
        std::rethrow_exception(error);
}

} // namespace palvorenth
