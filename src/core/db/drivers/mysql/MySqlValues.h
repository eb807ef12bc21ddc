#pragma once

#include "db/Value.h"

#include <mysql.h>

namespace palvorenth::db {

// Values from MySQL's text protocol and to and from its binary protocol.
class MySqlValues {
public:
    static Value fromText(const MYSQL_FIELD &field, const char *data, unsigned long length);
    static Value fromTime(const MYSQL_FIELD &field, const MYSQL_TIME &time);
    static void toTime(const Value &value, MYSQL_TIME &out);
};

} // namespace palvorenth::db
