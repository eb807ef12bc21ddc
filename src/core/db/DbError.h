#pragma once

#include <QString>
#include <stdexcept>

namespace palvorenth::db {

// The one failure type of the access layer: the database's (or the driver's) message, the SQLSTATE when
// one is known (empty otherwise) and the SQL text that failed (empty when none was involved).
// Messages never contain passwords: drivers build them from server messages and redacted addresses.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message, const QString &sqlState = QString(), const QString &sql = QString(),
                     int vendorCode = 0);

    const QString &message() const noexcept { return m_message; }
    // Five characters such as "23505", or empty when the source gave none.
    const QString &sqlState() const noexcept { return m_sqlState; }
    const QString &sql() const noexcept { return m_sql; }
    // The engine's own error number (MySQL/MariaDB errno, ODBC native code); 0 when none.
    int vendorCode() const noexcept { return m_vendorCode; }

    // A copy carrying the given SQL text, for drivers that learn it only while the error travels up.
    DbError withSql(const QString &sql) const;

private:
    QString m_message;
    QString m_sqlState;
    QString m_sql;
    int m_vendorCode;
};

// SQLSTATEs the access layer raises itself (not taken from a server).
namespace SqlState {
inline constexpr const char *CONNECTION_FAILURE = "08001"; // client unable to establish a connection
inline constexpr const char *CONNECTION_DOES_NOT_EXIST = "08003";
inline constexpr const char *INVALID_AUTHORIZATION = "28000";
inline constexpr const char *FEATURE_NOT_SUPPORTED = "0A000";
inline constexpr const char *INVALID_PARAMETER = "07009"; // invalid descriptor (parameter or column) index
inline constexpr const char *TYPE_CONVERSION = "22018";   // value cannot be converted to the target type
inline constexpr const char *INVALID_CURSOR_STATE = "24000";
inline constexpr const char *ACTIVE_TRANSACTION = "25001";
inline constexpr const char *QUERY_CANCELED = "57014";
inline constexpr const char *GENERAL = "HY000";
inline constexpr const char *FUNCTION_SEQUENCE = "HY010"; // a call out of the order the connection needs
} // namespace SqlState

} // namespace palvorenth::db
