/*
 * Chooses a driver for an address and opens direct connections through it. The drivers sit in a
 * registry built on first use, and the login time-out is one atomic value for the whole process.
 * Opening parses the address, picks the driver, checks that it fits the engine and is available,
 * then connects.
 */
#include "db/DriverManager.h"

#include "db/ConnectionAddress.h"
#include "db/DbError.h"
#include "db/drivers/mysql/MySqlDriver.h"
#include "db/drivers/odbc/OdbcDriver.h"
#include "db/drivers/postgres/PostgresDriver.h"
#include "logging/Log.h"

#include <QHash>
#include <atomic>

namespace palvorenth::db {

namespace {

// Filled once and never changed afterwards, so the drivers handed out stay valid for the whole process
// and readers need no lock.
struct Registry {
    QHash<QString, std::shared_ptr<const Driver>> drivers;

    Registry() {
        add(std::make_shared<PostgresDriver>());
        add(std::make_shared<MySqlDriver>());
        add(std::make_shared<OdbcDriver>(QStringLiteral("odbc"), std::nullopt));
        add(std::make_shared<OdbcDriver>(QStringLiteral("odbc-sqlserver"), DatabaseType::SQL_SERVER));
        add(std::make_shared<OdbcDriver>(QStringLiteral("odbc-oracle"), DatabaseType::ORACLE));
    }
    // Keyed by the driver's own id(); a second driver with the same identifier would replace the
    // first.
    void add(std::shared_ptr<const Driver> driver) { drivers.insert(driver->id(), std::move(driver)); }
};

const Registry &registry() {
    // A function-local static is built once, even when several threads make the first call
    // together.
    static const Registry instance;
    return instance;
}

std::atomic<int> g_loginTimeout{0};

} // namespace

const Driver *DriverManager::findDriver(const QString &id) {
    const Registry &r = registry();
    const auto it = r.drivers.constFind(id);
    return it == r.drivers.cend() ? nullptr : it.value().get();
}

QStringList DriverManager::driverIds() {
    QStringList ids = registry().drivers.keys();
    // QHash keeps no particular order, so sorting makes the list the same on each call.
    ids.sort();
    return ids;
}

void DriverManager::setLoginTimeout(int seconds) {
    // Negative values become 0, which leaves the limit to the driver.
    g_loginTimeout.store(seconds < 0 ? 0 : seconds);
}
int DriverManager::getLoginTimeout() {
    return g_loginTimeout.load();
}

std::unique_ptr<Connection> DriverManager::getConnection(const QString &url, const QString &user,
                                                         const QString &password) {
    ConnectRequest request;
    request.url = url;
    request.user = user;
    request.password = password;
    // No driver identifier is set, so the engine's own driver is chosen.
    return getConnection(request);
}

std::unique_ptr<Connection> DriverManager::getConnection(const ConnectRequest &request) {
    const ConnectionAddress address = ConnectionAddress::parse(request.url);
    const QString id = request.driverId.isEmpty() ? address.engine().getDriverName() : request.driverId;
    const Driver *driver = findDriver(id);
    if (!driver)
        throw DbError(QStringLiteral("No database driver is registered under the name '%1'").arg(id),
                      QLatin1String(SqlState::CONNECTION_FAILURE));
    const Driver *own = findDriver(address.engine().getDriverName());
    // Identifiers starting with "odbc" are exempt because ODBC can serve many engines. "mariadb"
    // with a PostgreSQL address is refused, while "odbc" with the same address goes on.
    if (!id.startsWith(QLatin1String("odbc")) && own && own != driver)
        throw DbError(QStringLiteral("The driver '%1' cannot open the %2 address %3")
                          .arg(id, address.engine().getDisplayName(), ConnectionAddress::redact(address.url())),
                      QLatin1String(SqlState::CONNECTION_FAILURE));
    // Raises before the login is tried when something the driver needs is missing on this machine.
    driver->checkAvailable();
    qCDebug(logDb).noquote() << "Opening" << id << "connection to" << ConnectionAddress::redact(address.url());
    return driver->connect(address, request, getLoginTimeout());
}

} // namespace palvorenth::db
