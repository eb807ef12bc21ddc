#pragma once

#include "db/Connection.h"
#include "model/ConnectionConfig.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace palvorenth {

// The single place where the application opens database connections: one-off test connections and
// connections borrowed from process-wide pools keyed by pool name, address, user and read-only flag.
class ConnectionManager {
public:
    ConnectionManager() = delete;

    // Loads the engine's driver, logs "Testing connection to: {}", sets the process-wide login time-out
    // to 5 seconds and opens a direct connection, then asks for read-only mode (a refusal is ignored).
    // A null config raises std::invalid_argument("Connection config is required").
    static std::unique_ptr<db::Connection> testConnection(const ConnectionConfig *config);
    static std::unique_ptr<db::Connection> testConnection(const ConnectionConfig &config) {
        return testConnection(&config);
    }
    // The login time-out testConnection sets (5 seconds unless a front end was told another by its user).
    static void setTestLoginTimeout(int seconds);
    // A direct, unpooled connection under the process-wide login time-out as it stands (which this leaves
    // alone): for asking whether a server still answers while other connections to it are busy.
    static std::unique_ptr<db::Connection> openDirect(const ConnectionConfig &config);

    // Borrows from the pool of (pool name, effective address, user, read-only); creates that pool on
    // first use, at most once per key even under concurrent calls. The password is not part of the key.
    static std::unique_ptr<db::Connection> getConnection(const ConnectionConfig *config, const QString &poolName,
                                                         bool readOnly);
    static std::unique_ptr<db::Connection> getConnection(const ConnectionConfig &config, const QString &poolName,
                                                         bool readOnly) {
        return getConnection(&config, poolName, readOnly);
    }
    // Read-only exactly when the pool name, in lower case, contains "source" or "fetch".
    static std::unique_ptr<db::Connection> getConnection(const ConnectionConfig *config, const QString &poolName);
    static std::unique_ptr<db::Connection> getConnection(const ConnectionConfig &config, const QString &poolName) {
        return getConnection(&config, poolName);
    }

    // Closes every pool (a failure is logged as a warning and the next pool follows) and empties the map.
    static void closeAllPools();
    // Closes only the pools under these keys (see poolKey) and takes them out of the map; the others, in use
    // elsewhere in the process, stay open.
    static void closePools(const QStringList &keys);

    // Makes sure the driver with that identifier is available; otherwise logs "Driver class not found: {}"
    // and raises std::runtime_error naming the identifier.
    static void loadDriver(const QString &driverName);

    // The pool key: pool name + "_" + address + "_" + user + "_RO" / "_RW".
    static QString poolKey(const ConnectionConfig &config, const QString &poolName, bool readOnly);
    // How many pools the map holds, and the name of the pool under a key (empty when none); for tests
    // and diagnostics.
    static int poolCount();
    static QString poolNameForKey(const QString &key);
};

} // namespace palvorenth
