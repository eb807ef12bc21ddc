/*
 * Answers questions about a database engine from one constant table. Each accessor picks the row
 * at the enumerator's number, and buildConnectionUrl fills that row's template. The table rows
 * must stay in enumerator order, or an engine would get another one's port and address.
 */
#include "model/DatabaseType.h"

namespace palvorenth {

namespace {

struct EngineTraits {
    const char *name;
    const char *displayName;
    int defaultPort;
    const char *urlTemplate;
    const char *driverName;
};

// Indexed by DatabaseType::Value.
constexpr EngineTraits TRAITS[] = {
    {"ORACLE", "Oracle Database", 1521, "jdbc:oracle:thin:@//{host}:{port}/{database}", "odbc-oracle"},
    {"POSTGRESQL", "PostgreSQL", 5432, "jdbc:postgresql://{host}:{port}/{database}", "libpq"},
    {"MYSQL", "MySQL / MariaDB", 3306,
     "jdbc:mysql://{host}:{port}/{database}?useSSL=false&allowPublicKeyRetrieval=true&serverTimezone=UTC", "mariadb"},
    {"SQL_SERVER", "Microsoft SQL Server", 1433,
     "jdbc:sqlserver://{host}:{port};databaseName={database};encrypt=false", "odbc-sqlserver"},
};

// No bounds check: the value must be a declared enumerator.
const EngineTraits &traits(DatabaseType::Value value) { return TRAITS[static_cast<int>(value)]; }

} // namespace

QList<DatabaseType> DatabaseType::values() { return {ORACLE, POSTGRESQL, MYSQL, SQL_SERVER}; }

// The comparison is exact and case-sensitive, so "MYSQL" is found and "mysql" is not.
std::optional<DatabaseType> DatabaseType::fromName(const QString &name) {
    for (const DatabaseType type : values()) {
        if (type.name() == name) {
            return type;
        }
    }
    return std::nullopt;
}

QString DatabaseType::name() const { return QString::fromLatin1(traits(m_value).name); }
QString DatabaseType::getDisplayName() const { return QString::fromLatin1(traits(m_value).displayName); }
int DatabaseType::getDefaultPort() const { return traits(m_value).defaultPort; }
QString DatabaseType::getUrlTemplate() const { return QString::fromLatin1(traits(m_value).urlTemplate); }
QString DatabaseType::getDriverName() const { return QString::fromLatin1(traits(m_value).driverName); }

QString DatabaseType::buildConnectionUrl(const QString &host, int port, const QString &database) const {
    // Only a null host becomes localhost; a blank one is trimmed to an empty text.
    const QString effectiveHost = host.isNull() ? QStringLiteral("localhost") : host.trimmed();
    const int effectivePort = port <= 0 ? getDefaultPort() : port;
    const QString effectiveDatabase = database.isNull() ? QString() : database.trimmed();
    QString url = getUrlTemplate();
    url.replace(QLatin1String("{host}"), effectiveHost);
    url.replace(QLatin1String("{port}"), QString::number(effectivePort));
    url.replace(QLatin1String("{database}"), effectiveDatabase);
    return url;
}

} // namespace palvorenth
