#pragma once

#include "db/DbError.h"

#include <QString>
#include <sql.h>
#include <sqlext.h>

namespace palvorenth::db {

// Shared pieces of the ODBC driver: the process-wide environment handle and the one function that
// turns ODBC diagnostics into a DbError.
class OdbcApi {
public:
    static SQLHENV environment();
    // The first diagnostic record's message and SQLSTATE (all records' messages joined). `secret`, when
    // not empty, is masked wherever a driver echoes it.
    static DbError error(SQLSMALLINT handleType, SQLHANDLE handle, const QString &sql,
                         const QString &secret = QString());
    static bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }
    static QString fromWide(const SQLWCHAR *text, qsizetype length);
    // Generic type code for an ODBC SQL type and the type's name. Unicode drivers report every character
    // type as a wide one; only where the engine has separate national types (SQL Server, Oracle) do
    // they stay NCHAR/NVARCHAR.
    static int sqlType(int odbcType, const QString &typeName, bool nationalWide);
};

} // namespace palvorenth::db
