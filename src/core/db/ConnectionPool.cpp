/*
 * Lends database connections and takes them back, keeping at most a set number in existence. A
 * borrow reuses the most recently returned idle connection, else opens one, else waits until
 * giveBack or a failed opening frees a place. The mutex guards the idle queue, the total and the
 * closed flag. Slow work such as opening, checking, resetting and closing connections is done
 * outside it, so the total counts a connection before it is open and while it is being checked.
 */
#include "db/ConnectionPool.h"

#include "db/DbError.h"
#include "db/DriverManager.h"
#include "db/PooledConnection.h"
#include "logging/Log.h"

namespace palvorenth::db {

std::shared_ptr<ConnectionPool> ConnectionPool::create(Settings settings) {
    // The constructor is private, so make_shared cannot reach it. The pool must be owned by a
    // shared_ptr before any borrow, because shared_from_this() depends on it.
    std::shared_ptr<ConnectionPool> pool(new ConnectionPool(std::move(settings)));
    // The first connection opens now, so a pool that cannot connect is never handed out.
    Entry first = pool->openEntry();
    std::lock_guard lock(pool->m_mutex);
    pool->m_idle.push_front(std::move(first));
    pool->m_total = 1;
    return pool;
}

ConnectionPool::ConnectionPool(Settings settings) : m_settings(std::move(settings)) {}

ConnectionPool::~ConnectionPool() {
    try {
        // close() may raise, and an exception leaving a destructor would end the process.
        close();
    } catch (...) {
    }
}

// Reads only the settings, which do not change after construction, so it is called without the
// lock.
ConnectionPool::Entry ConnectionPool::openEntry() const {
    auto connection = DriverManager::getConnection(m_settings.request);
    if (m_settings.readOnly) {
        try {
            connection->setReadOnly(true);
        } catch (const DbError &e) {
            qCDebug(logPool).noquote() << "Pool" << m_settings.poolName
                                       << "could not make a connection read-only:" << e.message();
        }
    }
    const auto now = Clock::now();
    return Entry{std::move(connection), now, now};
}

bool ConnectionPool::expired(const Entry &entry, Clock::time_point now, bool idleCheck) const {
    // Lifetime counts from creation, however recent the last use: with the default of 1,800,000 ms
    // a connection is retired once it is 30 minutes old.
    if (now - entry.created >= m_settings.maxLifetime)
        return true;
    return idleCheck && now - entry.lastUsed >= m_settings.idleTimeout;
}

std::unique_ptr<Connection> ConnectionPool::getConnection() {
    // Fixed once before the loop, so being woken without getting a connection does not extend the
    // wait.
    const auto deadline = Clock::now() + m_settings.connectionTimeout;
    std::unique_lock lock(m_mutex);
    while (true) {
        if (m_closed)
            throw DbError(QStringLiteral("Connection pool %1 is closed").arg(m_settings.poolName),
                          QLatin1String(SqlState::CONNECTION_FAILURE));
        const auto now = Clock::now();
        // Retire idle connections past their lifetime, or idle too long beyond the minimum kept.
        std::vector<Entry> retired;
        for (auto it = m_idle.begin(); it != m_idle.end();) {
            // Worked out again for each entry as the queue shrinks. With three idle connections
            // all past the idle limit and a minimum of 1, the first two are retired (3 > 1, 2 > 1)
            // and the last stays.
            const bool idleCheck = static_cast<int>(m_idle.size()) > m_settings.minimumIdle;
            if (expired(*it, now, idleCheck)) {
                retired.push_back(std::move(*it));
                it = m_idle.erase(it);
                --m_total;
            } else {
                ++it;
            }
        }
        if (!m_idle.empty()) {
            Entry entry = std::move(m_idle.front());
            m_idle.pop_front();
            lock.unlock();
            // Destroys the retired connections only after unlocking, so other borrowers are not
            // held up.
            retired.clear();
            // A connection idle for more than a moment is checked before it is handed out.
            if (now - entry.lastUsed > std::chrono::milliseconds(500) && !entry.connection->isValid(5)) {
                qCWarning(logPool).noquote()
                    << "Pool" << m_settings.poolName << "dropped a connection that no longer answers";
                entry.connection.reset();
                lock.lock();
                // The dropped connection gives up its place, and the loop then tries the next idle
                // one or opens a replacement.
                --m_total;
                continue;
            }
            return std::make_unique<PooledConnection>(shared_from_this(), std::move(entry.connection), entry.created);
        }
        if (m_total < m_settings.maximumPoolSize) {
            // Reserves the place before unlocking. With 4 of 5 in existence the total becomes 5,
            // so a second caller arriving during the opening waits instead of opening a sixth.
            ++m_total;
            lock.unlock();
            retired.clear();
            try {
                Entry entry = openEntry();
                return std::make_unique<PooledConnection>(shared_from_this(), std::move(entry.connection),
                                                          entry.created);
            } catch (...) {
                lock.lock();
                --m_total;
                // The failed opening freed its place, so one waiting borrower is woken to try for
                // itself.
                m_returned.notify_one();
                throw;
            }
        }
        if (!retired.empty()) {
            lock.unlock();
            retired.clear();
            lock.lock();
            continue;
        }
        // Running out of time is not enough to fail: if a connection came back or a place became
        // free at the last moment, the loop goes round again and uses it.
        if (m_returned.wait_until(lock, deadline) == std::cv_status::timeout && Clock::now() >= deadline &&
            m_idle.empty() && m_total >= m_settings.maximumPoolSize) {
            throw DbError(
                QStringLiteral("%1 - Connection is not available, request timed out after %2 ms (total %3, active %4)")
                    .arg(m_settings.poolName)
                    .arg(m_settings.connectionTimeout.count())
                    .arg(m_total)
                    .arg(m_total - static_cast<int>(m_idle.size())),
                QLatin1String(SqlState::CONNECTION_FAILURE));
        }
    }
}

void ConnectionPool::giveBack(Entry entry) noexcept {
    bool keep = entry.connection && !entry.connection->isClosed();
    if (keep) {
        // Hand the next borrower a connection in the state the pool gives out.
        try {
            if (!entry.connection->getAutoCommit()) {
                // Unfinished work of the last borrower is discarded before auto-commit is switched
                // back on.
                entry.connection->rollback();
                entry.connection->setAutoCommit(true);
            }
            if (entry.connection->isReadOnly() != m_settings.readOnly)
                entry.connection->setReadOnly(m_settings.readOnly);
        } catch (const DbError &e) {
            qCWarning(logPool).noquote() << "Pool" << m_settings.poolName
                                         << "dropped a connection it could not reset:" << e.message();
            keep = false;
        }
    }
    std::unique_lock lock(m_mutex);
    const auto now = Clock::now();
    entry.lastUsed = now;
    // The last use was set just now, so only the lifetime is checked here. A connection coming
    // back to a closed pool is closed instead of queued.
    if (!keep || m_closed || expired(entry, now, false)) {
        --m_total;
        lock.unlock();
        m_returned.notify_one();
        entry.connection.reset();
        return;
    }
    // Returned to the front and borrowed from the front, so rarely needed connections age at the
    // back until the idle limit retires them.
    m_idle.push_front(std::move(entry));
    lock.unlock();
    m_returned.notify_one();
}

void ConnectionPool::close() {
    std::deque<Entry> idle;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        m_closed = true;
        idle.swap(m_idle);
        // Borrowed connections stay counted until they come back: with 5 in total and 2 idle, 3
        // remain.
        m_total -= static_cast<int>(idle.size());
    }
    // Wakes all waiting borrowers, which then find the pool closed and raise instead of waiting
    // out their time.
    m_returned.notify_all();
    QString failure;
    for (Entry &e : idle) {
        try {
            e.connection->close();
        } catch (const DbError &error) {
            // A failure does not stop the loop; the last message is the one reported.
            failure = error.message();
        }
    }
    if (!failure.isEmpty())
        throw DbError(QStringLiteral("Closing pool %1: %2").arg(m_settings.poolName, failure), QStringLiteral("HY000"));
}

bool ConnectionPool::isClosed() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

int ConnectionPool::totalConnections() const {
    std::lock_guard lock(m_mutex);
    return m_total;
}

int ConnectionPool::idleConnections() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_idle.size());
}

int ConnectionPool::activeConnections() const {
    std::lock_guard lock(m_mutex);
    // Includes connections still being opened or checked, not just those in a borrower's hands.
    return m_total - static_cast<int>(m_idle.size());
}

} // namespace palvorenth::db
