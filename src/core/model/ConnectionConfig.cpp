/*
 * Holds the non-trivial parts of a connection's settings: port defaulting, the choice of address,
 * and identity for comparison and hashing.
 */
#include "model/ConnectionConfig.h"

namespace palvorenth {

namespace {
// Absent and present-but-empty texts are different values.
bool sameText(const QString &a, const QString &b) {
    return a.isNull() == b.isNull() && a == b;
}
} // namespace

ConnectionConfig::ConnectionConfig(std::optional<DatabaseType> databaseType, const QString &host, int port,
                                   const QString &databaseName, const QString &schemaName, const QString &username,
                                   const QString &password)
    : m_databaseType(databaseType), m_host(host), m_port(port), m_databaseName(databaseName), m_schemaName(schemaName),
      m_username(username), m_password(password) {}

// With port 0, choosing POSTGRESQL sets 5432; a positive port stays, and clearing the engine
// leaves the port alone.
void ConnectionConfig::setDatabaseType(std::optional<DatabaseType> databaseType) {
    m_databaseType = databaseType;
    if (databaseType && m_port <= 0) {
        m_port = databaseType->getDefaultPort();
    }
}

QString ConnectionConfig::getEffectiveConnectionUrl() const {
    const QString custom = m_customConnectionUrl.trimmed();
    if (!custom.isEmpty()) {
        return custom;
    }
    // Without an engine there is no template to fill, so the result is a null string.
    if (!m_databaseType) {
        return QString();
    }
    return m_databaseType->buildConnectionUrl(m_host, m_port, m_databaseName);
}

// The custom address and the TLS settings stay out of the comparison as well. The engine values
// are read only once both sides are known to have one or neither has.
bool ConnectionConfig::operator==(const ConnectionConfig &other) const {
    return m_port == other.m_port && m_databaseType.has_value() == other.m_databaseType.has_value() &&
           (!m_databaseType || m_databaseType->value() == other.m_databaseType->value()) &&
           sameText(m_host, other.m_host) && sameText(m_databaseName, other.m_databaseName) &&
           sameText(m_schemaName, other.m_schemaName) && sameText(m_username, other.m_username);
}

// Hashes only fields that operator== compares, because equal configurations must give equal
// hashes; a field added here must be added there too.
size_t qHash(const ConnectionConfig &config, size_t seed) noexcept {
    QtPrivate::QHashCombine combine;
    const auto type = config.getDatabaseType();
    // The shift by one keeps an absent engine (0) apart from ORACLE, whose value is 0 and which
    // enters as 1.
    seed = combine(seed, type ? static_cast<int>(type->value()) + 1 : 0);
    seed = combine(seed, config.getHost());
    seed = combine(seed, config.getPort());
    seed = combine(seed, config.getDatabaseName());
    seed = combine(seed, config.getSchemaName());
    seed = combine(seed, config.getUsername());
    return seed;
}

} // namespace palvorenth
