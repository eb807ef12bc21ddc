#include "model/DatabaseType.h"

#include <QUrl>

namespace palvorenth {

namespace {

struct EngineTraits {
    const char *name;
    const char *displayName;
    int defaultPort;
    const char *urlTemplate;
    const char *driverName;
    // The address option that names a Unix-domain socket (a host given as a path); null: TCP only.
    const char *socketOption;
};

// Indexed by DatabaseType::Value.
constexpr EngineTraits TRAITS[] = {
    {"ORACLE", "Oracle Database", 1521, "jdbc:oracle:thin:@//{host}:{port}/{database}", "odbc-oracle", nullptr},
    {"POSTGRESQL", "PostgreSQL", 5432, "jdbc:postgresql://{host}:{port}/{database}", "libpq", "host"},
    {"MYSQL", "MySQL / MariaDB", 3306,
     "jdbc:mysql://{host}:{port}/{database}?useSSL=false&allowPublicKeyRetrieval=true&serverTimezone=UTC", "mariadb",
     "socket"},
    {"SQL_SERVER", "Microsoft SQL Server", 1433, "jdbc:sqlserver://{host}:{port};databaseName={database};encrypt=false",
     "odbc-sqlserver", nullptr},
};

const EngineTraits &traits(DatabaseType::Value value) {
    return TRAITS[static_cast<int>(value)];
}

} // namespace

QList<DatabaseType> DatabaseType::values() {
    return {ORACLE, POSTGRESQL, MYSQL, SQL_SERVER};
}

// The comparison is exact and case-sensitive, so "MYSQL" is found and "mysql" is not.
std::optional<DatabaseType> DatabaseType::fromName(const QString &name) {
    for (const DatabaseType type : values()) {
        if (type.name() == name) {
            return type;
        }
    }
    return std::nullopt;
}

QString DatabaseType::name() const {
    return QString::fromLatin1(traits(m_value).name);
}
QString DatabaseType::getDisplayName() const {
    return QString::fromLatin1(traits(m_value).displayName);
}
int DatabaseType::getDefaultPort() const {
    return traits(m_value).defaultPort;
}
QString DatabaseType::getUrlTemplate() const {
    return QString::fromLatin1(traits(m_value).urlTemplate);
}
QString DatabaseType::getDriverName() const {
    return QString::fromLatin1(traits(m_value).driverName);
}

QString DatabaseType::buildConnectionUrl(const QString &host, int port, const QString &database) const {
    QString effectiveHost = host.isNull() ? QStringLiteral("localhost") : host.trimmed();
    const int effectivePort = port <= 0 ? getDefaultPort() : port;
    const QString effectiveDatabase = database.isNull() ? QString() : database.trimmed();
    // A host given as a path is a Unix-domain socket (PostgreSQL: the socket's folder; MySQL/MariaDB: the
    // socket file): the address names localhost and carries the path as the engine's option.
    QString socket;
    if (effectiveHost.startsWith(QLatin1Char('/')) && traits(m_value).socketOption) {
        socket = effectiveHost;
        effectiveHost = QStringLiteral("localhost");
    } else if (effectiveHost.contains(QLatin1Char(':')) && !effectiveHost.startsWith(QLatin1Char('['))) {
        // An IPv6 address such as ::1 is written in brackets, so that its colons are not taken for the port's.
        effectiveHost = QLatin1Char('[') + effectiveHost + QLatin1Char(']');
    }
    QString url = getUrlTemplate();
    url.replace(QLatin1String("{host}"), effectiveHost);
    url.replace(QLatin1String("{port}"), QString::number(effectivePort));
    url.replace(QLatin1String("{database}"), effectiveDatabase);
    if (!socket.isEmpty()) {
        url += (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
               QLatin1String(traits(m_value).socketOption) + QLatin1Char('=') +
               QString::fromLatin1(QUrl::toPercentEncoding(socket, "/"));
    }
    return url;
}

} // namespace palvorenth
