#pragma once

#include <QSet>
#include <QString>
#include <optional>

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
    // The case-folded names of every relation of the schema that a query can name, from one catalogue
    // listing, for answering exists() for many tables at once (a name in it exists, one not in it does not,
    // ignoring case as the table lookups do). Nothing when the connection cannot list a schema at once or
    // the listing fails; the caller then asks table by table.
    static std::optional<QSet<QString>> listRelations(db::Connection &connection, const QString &schema);

private:
    static bool lookup(db::Connection &connection, const QString &schema, const QString &tableName);
    static bool lookupIn(db::Connection &connection, const QString &catalog, const QString &schema,
                         const QString &tableName);
};

} // namespace palvorenth
