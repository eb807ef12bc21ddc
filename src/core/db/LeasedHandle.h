#pragma once

#include "db/ConnectionLease.h"
#include "db/DbError.h"

#include <QString>
#include <memory>
#include <mutex>

namespace palvorenth::db {

// A statement or result made on a pooled connection, registered with that borrowing's lease. When the
// lease ends the handle is closed and released; any later use raises DbError (08003) instead of
// reaching a physical connection that now belongs to someone else. The lease may end on another thread
// than the owner's: the pointer is read and released under the handle's own lock.
template <typename Handle> class LeasedHandle {
public:
    // `closedMessage` is what a use after the owner's own close() raises.
    LeasedHandle(std::unique_ptr<Handle> handle, std::shared_ptr<ConnectionLease> lease, QString closedMessage)
        : m_handle(std::move(handle)), m_lease(std::move(lease)), m_closedMessage(std::move(closedMessage)),
          m_id(m_lease->add([this] { leaseEnded(); })) {}
    ~LeasedHandle() {
        m_lease->remove(m_id);
        releaseQuietly();
    }
    LeasedHandle(const LeasedHandle &) = delete;
    LeasedHandle &operator=(const LeasedHandle &) = delete;

    const std::shared_ptr<ConnectionLease> &lease() const { return m_lease; }

    // The handle, or DbError when it is closed.
    Handle &get(const QString &sql = QString()) const {
        Handle *handle = find();
        if (!handle)
            raiseClosed(sql);
        return *handle;
    }
    // The handle, or nullptr when it is closed.
    Handle *find() const {
        std::lock_guard lock(m_mutex);
        return m_handle.get();
    }
    // Whether the handle was closed because its connection was given back.
    bool cutOff() const {
        std::lock_guard lock(m_mutex);
        return m_leaseEnded;
    }
    [[noreturn]] void raiseClosed(const QString &sql = QString()) const {
        throw DbError(cutOff() ? QStringLiteral("The pooled connection this was made on has been given back")
                               : m_closedMessage,
                      QLatin1String(SqlState::CONNECTION_DOES_NOT_EXIST), sql);
    }

    // The owner's close: may raise what the handle's own close raises.
    void close() {
        m_lease->remove(m_id);
        if (const std::unique_ptr<Handle> handle = take()) {
            handle->close();
        }
    }

private:
    std::unique_ptr<Handle> take() noexcept {
        std::lock_guard lock(m_mutex);
        return std::move(m_handle);
    }
    void leaseEnded() noexcept {
        {
            std::lock_guard lock(m_mutex);
            m_leaseEnded = true;
        }
        releaseQuietly();
    }
    void releaseQuietly() noexcept {
        const std::unique_ptr<Handle> handle = take();
        if (!handle)
            return;
        try {
            handle->close();
        } catch (...) {
            // Released anyway: the connection it belonged to is gone or back in the pool.
        }
    }

    mutable std::mutex m_mutex; // guards m_handle and m_leaseEnded
    std::unique_ptr<Handle> m_handle;
    std::shared_ptr<ConnectionLease> m_lease;
    QString m_closedMessage;
    quint64 m_id;
    bool m_leaseEnded = false;
};

} // namespace palvorenth::db
