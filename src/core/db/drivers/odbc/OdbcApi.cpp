/*
 * Gives the ODBC driver its process-wide environment handle, its one route from diagnostic records
 * to a DbError, and its mapping from ODBC type codes to generic ones. The functions share no state
 * apart from the environment handle, which is created on first use. Text arrives from ODBC as
 * UTF-16 and becomes a QString through fromWide, which error() uses for state and message alike.
 */
#include "db/drivers/odbc/OdbcApi.h"

#include "db/SqlType.h"

#include <mutex>

namespace palvorenth::db {

SQLHENV OdbcApi::environment() {
    // Initialised once, even with several threads calling. A failed allocation is remembered too,
    // so later calls throw again without a retry.
    static SQLHENV env = [] {
        SQLHENV h = SQL_NULL_HENV;
        if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h)))
            return SQLHENV(SQL_NULL_HENV);
        // The version has to be set before a connection handle can be allocated from this
        // environment.
        SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return h;
    }();
    if (env == SQL_NULL_HENV)
        throw DbError(QStringLiteral("The ODBC driver manager could not be initialised"), QStringLiteral("HY000"));
    return env;
}

QString OdbcApi::fromWide(const SQLWCHAR *text, qsizetype length) {
    static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC uses UTF-16 SQLWCHAR");
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text), length);
}

DbError OdbcApi::error(SQLSMALLINT handleType, SQLHANDLE handle, const QString &sql, const QString &secret) {
    QString state;
    QString message;
    SQLINTEGER nativeCode = 0;
    for (SQLSMALLINT i = 1; i < 10; ++i) {
        SQLWCHAR st[6] = {};
        SQLWCHAR text[2048] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, i, st, &native, text, 2048, &len);
        if (!ok(rc))
            break;
        // State and native code come from the first record that yields a state; later records add
        // only their text.
        if (state.isEmpty()) {
            state = fromWide(st, 5);
            nativeCode = native;
        }
        if (!message.isEmpty())
            message += QLatin1Char('\n');
        // len is the full length even when the text was cut, so it is capped at the 2047 units
        // that fit before the terminator.
        message += fromWide(text, qMin<qsizetype>(len, 2047)).trimmed();
    }
    if (message.isEmpty())
        message = QStringLiteral("ODBC call failed without diagnostics");
    if (secret.size() >= 3)
        message.replace(secret, QStringLiteral("***"));
    return DbError(message, state, sql, static_cast<int>(nativeCode));
}

int OdbcApi::sqlType(int odbcType, const QString &typeName, bool nationalWide) {
    const QString t = typeName.toUpper();
    if (t == QLatin1String("CLOB"))
        return SqlType::CLOB;
    if (t == QLatin1String("NCLOB"))
        return SqlType::NCLOB;
    if (t == QLatin1String("BLOB"))
        return SqlType::BLOB;
    // With nationalWide false, SQL_WVARCHAR ends here as VARCHAR; with it true, the switch below
    // makes it NVARCHAR.
    if (!nationalWide) {
        if (odbcType == SQL_WCHAR)
            return SqlType::CHAR;
        if (odbcType == SQL_WVARCHAR)
            return SqlType::VARCHAR;
        if (odbcType == SQL_WLONGVARCHAR)
            return SqlType::LONGVARCHAR;
    }
    switch (odbcType) {
    case SQL_WCHAR:
        return SqlType::NCHAR;
    case SQL_WVARCHAR:
        return SqlType::NVARCHAR;
    case SQL_WLONGVARCHAR:
        return SqlType::LONGNVARCHAR;
    case SQL_GUID:
        return SqlType::CHAR;
    case 9:
        return SqlType::DATE; // SQL_DATETIME / ODBC 2 date
    case 10:
        return SqlType::TIME;
    case 11:
        return SqlType::TIMESTAMP;
    case SQL_TYPE_DATE:
        return SqlType::DATE;
    case SQL_TYPE_TIME:
        return SqlType::TIME;
    case SQL_TYPE_TIMESTAMP:
        return SqlType::TIMESTAMP;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_BIGINT:
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        // Passed through unchanged, so SqlType's codes must equal ODBC's for this whole group.
        return odbcType;
    default:
        return SqlType::OTHER;
    }
}

} // namespace palvorenth::db
