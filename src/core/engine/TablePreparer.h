#pragma once

#include <QString>

namespace palvorenth {

namespace db {
class Connection;
}
class AbstractCopyEngine;
class DatabaseDialect;
class TableMetadata;

// Brings one target table into the state the conflict mode asks for: in the table definition phase (drop
// and create, truncate, skip or create) and again just before its rows are loaded (empty it or create it).
// Also creates a table from native or generated DDL, and recreates a table's secondary indexes.
class TablePreparer {
public:
    TablePreparer(AbstractCopyEngine &engine, db::Connection &source, db::Connection &target);

    // Raises the error of a table that could not be created; drop and truncate problems are only logged.
    void prepareForDefinitionPhase(const TableMetadata &table);
    // Never raises: every problem becomes a warning log event and the copy goes on.
    void prepareBeforeLoad(const TableMetadata &table);

    void createTable(const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect,
                     const QString &sourceSchema, const QString &targetSchema, const TableMetadata &table);

    static void createIndexes(AbstractCopyEngine &engine, db::Connection &target, const DatabaseDialect &targetDialect,
                              const QString &targetSchema, const TableMetadata &table);

private:
    void callCreateTable(const TableMetadata &table);
    void emptyBeforeLoad(const TableMetadata &table);

    AbstractCopyEngine &m_engine;
    db::Connection &m_source;
    db::Connection &m_target;
};

} // namespace palvorenth
