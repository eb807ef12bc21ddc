#pragma once

#include "db/ConnectRequest.h"
#include "db/Connection.h"

#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace palvorenth::db {

class PooledConnection;

// A small pool of connections to one address with one user. Borrowed connections come back when the
// borrower closes (or destroys) them; they come back reset to auto-commit and the pool's read-only
// flag, with any open transaction rolled back.
//
// Housekeeping happens when connections are borrowed and returned: idle connections past the idle
// limit (while more than the minimum are idle) or past the lifetime are closed, and one that no longer
// answers is replaced. Safe for concurrent use. Create it with create(); it opens its first connection
// there, and a failure to open it is raised from create().
class ConnectionPool : public std::enable_shared_from_this<ConnectionPool> {
public:
    struct Settings {
        QString poolName;
        ConnectRequest request;
        bool readOnly = false;
        int maximumPoolSize = 5;
        int minimumIdle = 1;
        std::chrono::milliseconds connectionTimeout{30'000};
        std::chrono::milliseconds idleTimeout{600'000};
        std::chrono::milliseconds maxLifetime{1'800'000};
    };

    static std::shared_ptr<ConnectionPool> create(Settings settings);
    ~ConnectionPool();

    const Settings &settings() const { return m_settings; }
    const QString &name() const { return m_settings.poolName; }

    // Borrows a connection, opening a new one while fewer than the maximum exist, else waiting up to the
    // connection time-out for one to come back. Raises DbError (08001) when the wait runs out, and the
    // driver's DbError when opening fails.
    std::unique_ptr<Connection> getConnection();

    // Closes idle connections now and every borrowed one when it comes back; later borrows fail.
    // Raises DbError after closing everything when closing a connection failed.
    void close();
    bool isClosed() const;

    int totalConnections() const;
    int idleConnections() const;
    int activeConnections() const;

private:
    friend class PooledConnection;
    using Clock = std::chrono::steady_clock;
    struct Entry {
        std::unique_ptr<Connection> connection;
        Clock::time_point created;
        Clock::time_point lastUsed;
    };

    explicit ConnectionPool(Settings settings);
    Entry openEntry() const;
    void giveBack(Entry entry) noexcept;
    bool expired(const Entry &entry, Clock::time_point now, bool idleCheck) const;

    Settings m_settings;
    mutable std::mutex m_mutex;
    std::condition_variable m_returned;
    std::deque<Entry> m_idle; // most recently returned at the front
    int m_total = 0;          // idle + borrowed + being opened
    bool m_closed = false;
};

} // namespace palvorenth::db
