#pragma once

#include <QString>

namespace palvorenth {

namespace db {
class Connection;
}
class DatabaseDialect;

// Tells whether a table exists: the catalogue lookup as given, in lower case and in upper case, then (in
// auto-commit mode only) a probe query. The lookups escape "_" and "%" in the names and accept only rows
// naming exactly the table asked for, so that another table matching the name as a pattern
// (ORDER_1 for ORDERX1) is never taken for it.
class TableExistenceChecker {
public:
    TableExistenceChecker() = delete;
    static bool exists(db::Connection &connection, const DatabaseDialect *dialect, const QString &schema,
                       const QString &tableName);
    // The name as a catalogue pattern matching only itself.
    static QString escapePattern(const QString &name);

private:
    static bool lookup(db::Connection &connection, const QString &schema, const QString &tableName);
    static bool lookupIn(db::Connection &connection, const QString &catalog, const QString &schema,
                         const QString &tableName);
};

} // namespace palvorenth
