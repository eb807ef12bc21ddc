/*
 * Caches one bulk read of table definitions. load() replaces the whole cache, and the getters look
 * tables up in it without touching the database.
 */
#include "engine/SourceTableDefinitions.h"

#include "db/DbError.h"
#include "logging/Log.h"

namespace palvorenth {

void SourceTableDefinitions::load(const DatabaseDialect &dialect, db::Connection &source, const QString &schema,
                                  const QStringList &tables) {
    // Cleared before the read, so that a failed reload cannot leave an earlier call's definitions
    // behind.
    m_definitions.reset();
    m_tables.clear();
    try {
        m_definitions = dialect.extractTableDefinitions(source, schema, tables);
    } catch (const db::DbError &e) {
        qCDebug(logEngine).noquote()
            << QStringLiteral("Reading the table definitions at once failed, reading them table by table: %1")
                   .arg(e.message());
        return;
    }
    // Holds the tables asked for, not those found: a table without an entry is still covered, and
    // its getters return empty values. Check covers() first, as an uncovered table looks the same.
    if (m_definitions)
        m_tables = QSet<QString>(tables.begin(), tables.end());
}

QString SourceTableDefinitions::ddl(const QString &table) const {
    return m_definitions ? m_definitions->ddl.value(table) : QString();
}

QString SourceTableDefinitions::refusedReason(const QString &table) const {
    return m_definitions ? m_definitions->refusedReasons.value(table) : QString();
}

QList<DatabaseDialect::IndexDefinition> SourceTableDefinitions::indexes(const QString &table) const {
    return m_definitions ? m_definitions->indexes.value(table) : QList<DatabaseDialect::IndexDefinition>();
}

} // namespace palvorenth
