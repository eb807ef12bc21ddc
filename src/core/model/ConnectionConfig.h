#pragma once

#include "model/DatabaseType.h"
#include "model/TlsMode.h"

#include <QHashFunctions>
#include <QString>
#include <optional>

namespace palvorenth {

// How to reach one database. A null QString stands for an absent text.
class ConnectionConfig {
public:
    ConnectionConfig() = default;
    ConnectionConfig(std::optional<DatabaseType> databaseType, const QString &host, int port,
                     const QString &databaseName, const QString &schemaName, const QString &username,
                     const QString &password);

    std::optional<DatabaseType> getDatabaseType() const { return m_databaseType; }
    // Stores the engine and, when the current port is 0 or less, takes the engine's default port.
    // A port the user typed is kept.
    void setDatabaseType(std::optional<DatabaseType> databaseType);

    const QString &getHost() const { return m_host; }
    void setHost(const QString &host) { m_host = host; }
    int getPort() const { return m_port; }
    void setPort(int port) { m_port = port; }
    const QString &getDatabaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &databaseName) { m_databaseName = databaseName; }
    const QString &getSchemaName() const { return m_schemaName; }
    void setSchemaName(const QString &schemaName) { m_schemaName = schemaName; }
    const QString &getUsername() const { return m_username; }
    void setUsername(const QString &username) { m_username = username; }
    const QString &getPassword() const { return m_password; }
    void setPassword(const QString &password) { m_password = password; }
    const QString &getCustomConnectionUrl() const { return m_customConnectionUrl; }
    void setCustomConnectionUrl(const QString &url) { m_customConnectionUrl = url; }

    // Transport security: the level and, for the verifying levels, a CA file (empty: the system's trust store).
    TlsMode getTlsMode() const { return m_tlsMode; }
    void setTlsMode(TlsMode mode) { m_tlsMode = mode; }
    const QString &getTlsCaFile() const { return m_tlsCaFile; }
    void setTlsCaFile(const QString &file) { m_tlsCaFile = file; }

    // The one address the connection manager uses: a non-blank custom address (trimmed) wins,
    // otherwise the engine's template filled from host, port and database.
    QString getEffectiveConnectionUrl() const;

    // Equality and hash cover engine, host, port, database, schema and user; never the password.
    bool operator==(const ConnectionConfig &other) const;
    bool operator!=(const ConnectionConfig &other) const { return !(*this == other); }

private:
    std::optional<DatabaseType> m_databaseType = DatabaseType::ORACLE;
    QString m_host = QStringLiteral("localhost");
    int m_port = 1521;
    QString m_databaseName = QStringLiteral("");
    QString m_schemaName = QStringLiteral("");
    QString m_username = QStringLiteral("");
    QString m_password = QStringLiteral("");
    QString m_customConnectionUrl = QStringLiteral("");
    TlsMode m_tlsMode = TlsMode::PREFER;
    QString m_tlsCaFile = QStringLiteral("");
};

size_t qHash(const ConnectionConfig &config, size_t seed = 0) noexcept;

} // namespace palvorenth

template <> struct std::hash<palvorenth::ConnectionConfig> {
    size_t operator()(const palvorenth::ConnectionConfig &config) const noexcept { return palvorenth::qHash(config); }
};
