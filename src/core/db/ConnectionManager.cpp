/*
 * Opens direct connections and lends pooled ones, with the pools held in a process-wide map from
 * key to slot. A borrow checks the driver, builds the key, finds or adds the slot under the map
 * lock, then creates or reuses the pool under the slot's own lock and borrows from it once both
 * are released. Closing takes slots out of the map first and closes their pools afterwards. The
 * map lock may be taken while a slot lock is held, never the other way round; reversing that order
 * could deadlock.
 */
#include "db/ConnectionManager.h"

#include "db/ConnectionAddress.h"
#include "db/ConnectionPool.h"
#include "db/DbError.h"
#include "db/DriverManager.h"
#include "logging/Log.h"

#include <QHash>
#include <atomic>
#include <mutex>
#include <stdexcept>

namespace palvorenth {

namespace {

// One slot per key. The map lock is held only to find or add a slot; a slot's own lock serialises the
// creation of its pool, so a pool is made at most once per key while other keys go on.
struct PoolSlot {
    std::mutex mutex;
    // Null until the first connection has been opened; a closed pool left here is replaced by the
    // next borrow.
    std::shared_ptr<db::ConnectionPool> pool;
};

std::mutex g_mapMutex;
QHash<QString, std::shared_ptr<PoolSlot>> g_pools;

constexpr int TEST_LOGIN_TIMEOUT_SECONDS = 5;
// Atomic because a front end may change it while a test connection is starting on another thread.
std::atomic<int> g_testLoginTimeout{TEST_LOGIN_TIMEOUT_SECONDS};

void requireConfig(const ConnectionConfig *config) {
    if (!config)
        throw std::invalid_argument("Connection config is required");
}

// A config without a database type gives the identifier "null", which no registered driver has, so
// loadDriver raises before getConnection reaches the type's display name.
QString driverNameOf(const ConnectionConfig &config) {
    return config.getDatabaseType() ? config.getDatabaseType()->getDriverName() : QStringLiteral("null");
}

// Shared by pooled and direct connections, so both log in with the same address, credentials and
// TLS settings.
db::ConnectRequest requestFor(const ConnectionConfig &config) {
    db::ConnectRequest request;
    request.url = config.getEffectiveConnectionUrl();
    request.user = config.getUsername();
    request.password = config.getPassword();
    request.driverId = driverNameOf(config);
    request.tls = config.getTlsMode();
    request.tlsCaFile = config.getTlsCaFile();
    return request;
}

} // namespace

// Returns only when the driver is registered and its own check passes. An unknown identifier and a
// failed check end in the same error, but only the failed check adds its reason in brackets.
void ConnectionManager::loadDriver(const QString &driverName) {
    const db::Driver *driver = db::DriverManager::findDriver(driverName);
    QString detail;
    if (driver) {
        try {
            driver->checkAvailable();
            return;
        } catch (const db::DbError &e) {
            detail = e.message();
        }
    }
    qCCritical(logConnections).noquote() << QStringLiteral("Driver class not found: %1").arg(driverName);
    QString message = QStringLiteral("Database driver not found: %1").arg(driverName);
    if (!detail.isEmpty())
        message += QStringLiteral(" (") + detail + QLatin1Char(')');
    throw std::runtime_error(message.toStdString());
}

std::unique_ptr<db::Connection> ConnectionManager::testConnection(const ConnectionConfig *config) {
    requireConfig(config);
    loadDriver(driverNameOf(*config));
    const QString url = config->getEffectiveConnectionUrl();
    qCInfo(logConnections).noquote()
        << QStringLiteral("Testing connection to: %1").arg(db::ConnectionAddress::redact(url));
    // This changes the process-wide value, so it also applies to pool connections and direct ones
    // opened later, until it is set again.
    db::DriverManager::setLoginTimeout(g_testLoginTimeout.load());
    auto connection = db::DriverManager::getConnection(requestFor(*config));
    try {
        connection->setReadOnly(true);
    } catch (const db::DbError &) {
        // A driver that cannot make the session read-only still gives a usable test connection.
    }
    return connection;
}

void ConnectionManager::setTestLoginTimeout(int seconds) {
    // Zero and negative values fall back to 5: a call with 0 stores 5, a call with 12 stores 12.
    g_testLoginTimeout.store(seconds > 0 ? seconds : TEST_LOGIN_TIMEOUT_SECONDS);
}

std::unique_ptr<db::Connection> ConnectionManager::openDirect(const ConnectionConfig &config) {
    loadDriver(driverNameOf(config));
    return db::DriverManager::getConnection(requestFor(config));
}

QString ConnectionManager::poolKey(const ConnectionConfig &config, const QString &poolName, bool readOnly) {
    // A pool opened at one TLS level never serves a request for another.
    QString tls;
    // PREFER without a CA file adds nothing to the key. Any other mode, or PREFER with a CA file,
    // adds "_TLS=", the mode's name, a colon and the file.
    if (config.getTlsMode() != TlsMode::PREFER || !config.getTlsCaFile().isEmpty())
        tls = QStringLiteral("_TLS=") + config.getTlsMode().name() + QLatin1Char(':') + config.getTlsCaFile();
    // With pool name "source", address U, user "app" and default TLS, a read-only request gives
    // "source_U_app_RO" and a writing one "source_U_app_RW", so the two never share a pool.
    return poolName + QLatin1Char('_') + config.getEffectiveConnectionUrl() + QLatin1Char('_') + config.getUsername() +
           tls + (readOnly ? QStringLiteral("_RO") : QStringLiteral("_RW"));
}

std::unique_ptr<db::Connection> ConnectionManager::getConnection(const ConnectionConfig *config,
                                                                 const QString &poolName, bool readOnly) {
    requireConfig(config);
    loadDriver(driverNameOf(*config));
    const QString key = poolKey(*config, poolName, readOnly);
    std::shared_ptr<PoolSlot> slot;
    {
        std::lock_guard lock(g_mapMutex);
        auto &entry = g_pools[key];
        if (!entry)
            entry = std::make_shared<PoolSlot>();
        // The copied pointer keeps the slot alive after the map lock is released, even if the
        // pools are closed and the map emptied meanwhile.
        slot = entry;
    }
    std::shared_ptr<db::ConnectionPool> pool;
    {
        // Held while the pool opens its first connection. Callers with the same key wait here and
        // then find the finished pool, while other keys are not held up.
        std::lock_guard lock(slot->mutex);
        if (!slot->pool || slot->pool->isClosed()) {
            db::ConnectionPool::Settings settings;
            // The suffix shows only in the pool's name, as used in logs and errors: "fetch"
            // becomes "fetch-RO". The key was built from the name without it.
            settings.poolName = readOnly ? poolName + QStringLiteral("-RO") : poolName;
            settings.request = requestFor(*config);
            settings.readOnly = readOnly;
            try {
                slot->pool = db::ConnectionPool::create(settings);
            } catch (...) {
                // Nothing stays under the key when the first connection cannot be opened.
                std::lock_guard mapLock(g_mapMutex);
                // The map may have been emptied during the attempt and another caller may have put
                // a fresh slot under this key, so the entry goes only if it is still this slot.
                const auto it = g_pools.constFind(key);
                if (it != g_pools.cend() && it.value() == slot)
                    g_pools.remove(key);
                throw;
            }
            qCInfo(logConnections).noquote() << QStringLiteral("Created connection pool for %1: %2 (read-only: %3)")
                                                    .arg(config->getDatabaseType()->getDisplayName(), settings.poolName,
                                                         readOnly ? QStringLiteral("true") : QStringLiteral("false"));
        }
        pool = slot->pool;
    }
    // Borrowing can wait for the pool's whole connection time-out, so it happens with no lock held
    // here. If the pool is closed just before this call, the borrow raises DbError.
    auto connection = pool->getConnection();
    if (readOnly) {
        try {
            // A refusal is only logged, so a caller that asked for read-only may still receive a
            // connection that accepts writes.
            connection->setReadOnly(true);
        } catch (const db::DbError &e) {
            qCDebug(logConnections).noquote() << QStringLiteral("Could not set read-only mode: %1").arg(e.message());
        }
    }
    return connection;
}

std::unique_ptr<db::Connection> ConnectionManager::getConnection(const ConnectionConfig *config,
                                                                 const QString &poolName) {
    const QString lower = poolName.toLower();
    // The match is on any part of the name: "DataSource" and "resource" both give read-only,
    // "target" gives read-write.
    return getConnection(config, poolName,
                         lower.contains(QLatin1String("source")) || lower.contains(QLatin1String("fetch")));
}

namespace {

void closeSlots(const QHash<QString, std::shared_ptr<PoolSlot>> &pools) {
    for (auto it = pools.cbegin(); it != pools.cend(); ++it) {
        std::shared_ptr<db::ConnectionPool> pool;
        {
            // Waits for a pool that is just being created under this slot, so that one is closed
            // as well. The lock is released again before the close itself.
            std::lock_guard lock(it.value()->mutex);
            pool = it.value()->pool;
        }
        if (!pool || pool->isClosed())
            continue;
        try {
            pool->close();
        } catch (const std::exception &e) {
            qCWarning(logConnections).noquote()
                << QStringLiteral("Error closing pool %1: %2").arg(pool->name(), QString::fromUtf8(e.what()));
        }
    }
}

} // namespace

void ConnectionManager::closeAllPools() {
    QHash<QString, std::shared_ptr<PoolSlot>> pools;
    {
        std::lock_guard lock(g_mapMutex);
        // After the swap new borrowers start with an empty map and build their own pools, without
        // waiting for the old ones to close.
        pools.swap(g_pools);
    }
    closeSlots(pools);
}

void ConnectionManager::closePools(const QStringList &keys) {
    QHash<QString, std::shared_ptr<PoolSlot>> pools;
    {
        std::lock_guard lock(g_mapMutex);
        for (const QString &key : keys) {
            // An unknown key, or the second copy of a repeated one, yields a null slot and is
            // skipped.
            if (const auto slot = g_pools.take(key))
                pools.insert(key, slot);
        }
    }
    closeSlots(pools);
}

int ConnectionManager::poolCount() {
    std::lock_guard lock(g_mapMutex);
    // Counts slots, so a pool whose first connection is still being opened is included.
    return static_cast<int>(g_pools.size());
}

QString ConnectionManager::poolNameForKey(const QString &key) {
    std::shared_ptr<PoolSlot> slot;
    {
        std::lock_guard lock(g_mapMutex);
        // value() gives null for an unknown key without adding an entry, which operator[] would
        // do.
        slot = g_pools.value(key);
    }
    if (!slot)
        return QString();
    // Taken after the map lock is released, to keep the lock order; it may wait while the slot's
    // pool is being created.
    std::lock_guard lock(slot->mutex);
    return slot->pool ? slot->pool->name() : QString();
}

} // namespace palvorenth
