#pragma once

#include "database/common/dialect/DatabaseDialect.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace palvorenth {

namespace db {
class Connection;
}

// The source tables' native definitions, refusal reasons and secondary indexes, read for all the tables of
// a run in a few catalogue queries where the source dialect can, instead of several queries per table.
// Tables it does not cover (nothing loaded, the bulk read refused, a table not asked for) are read table by
// table by the caller, as before.
class SourceTableDefinitions {
public:
    // Reads the definitions of the named tables; a failure leaves nothing loaded (and is only logged).
    void load(const DatabaseDialect &dialect, db::Connection &source, const QString &schema, const QStringList &tables);
    bool covers(const QString &table) const { return m_definitions && m_tables.contains(table); }
    // For a covered table: what extractObjectDdl, refusedTableReason and extractIndexDdl give for it.
    QString ddl(const QString &table) const;
    QString refusedReason(const QString &table) const;
    QList<DatabaseDialect::IndexDefinition> indexes(const QString &table) const;

private:
    std::optional<DatabaseDialect::TableDefinitions> m_definitions;
    QSet<QString> m_tables;
};

} // namespace palvorenth
