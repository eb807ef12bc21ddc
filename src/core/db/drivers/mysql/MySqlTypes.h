#pragma once

#include <QString>
#include <mysql.h>

namespace palvorenth::db {

// MySQL protocol field types to generic type codes and names.
class MySqlTypes {
public:
    static int sqlType(const MYSQL_FIELD &field);
    static QString typeName(const MYSQL_FIELD &field);
    static bool isBinary(const MYSQL_FIELD &field) { return field.charsetnr == 63; }
    // The generic code for a column type name from information_schema (DATA_TYPE, lower case).
    static int sqlTypeForName(const QString &dataType, const QString &columnType);
};

} // namespace palvorenth::db
