#pragma once

#include <atomic>
#include <memory>

namespace palvorenth::ui {

// One background operation's own flags, shared between the UI thread and the worker that runs it.
// cancel() asks the operation to stop at its next check; supersede() also marks every result it still
// delivers as stale (its settings changed), so the UI drops them. A newer operation gets a new token, so
// stopping one never touches another.
class CancelToken {
public:
    static std::shared_ptr<CancelToken> create() { return std::make_shared<CancelToken>(); }

    void cancel() { m_cancelled.store(true); }
    void supersede() {
        m_superseded.store(true);
        m_cancelled.store(true);
    }
    bool isCancelled() const { return m_cancelled.load(); }
    bool isSuperseded() const { return m_superseded.load(); }

private:
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_superseded{false};
};

using CancelTokenPtr = std::shared_ptr<CancelToken>;

} // namespace palvorenth::ui
