#include "metadata/SchemaExtractor.h"

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/SchemaListings.h"
#include "db/SqlType.h"
#include "i18n/I18n.h"
#include "logging/ConsoleLogger.h"
#include "logging/Log.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

namespace palvorenth {

namespace {

const QString STAGE_DISCOVERING = QStringLiteral("progress.stage.discovering");
const QString STAGE_COLUMNS = QStringLiteral("progress.stage.columns");
const QString STAGE_CONSTRAINTS = QStringLiteral("progress.stage.constraints");
const QString STAGE_STRUCTURE = QStringLiteral("progress.stage.structure");

const QString ORACLE_TABLES =
    QStringLiteral("SELECT TABLE_NAME, NUM_ROWS FROM ALL_TABLES WHERE OWNER = ? ORDER BY TABLE_NAME");
const QString ORACLE_BULK_COLUMNS = QStringLiteral(
    "SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE, VIRTUAL_COLUMN "
    "FROM ALL_TAB_COLS WHERE OWNER = ? AND HIDDEN_COLUMN = 'NO' ORDER BY TABLE_NAME, COLUMN_ID");
const QString ORACLE_BULK_COLUMNS_FALLBACK = QStringLiteral(
    "SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE FROM "
    "ALL_TAB_COLUMNS WHERE OWNER = ? ORDER BY TABLE_NAME, COLUMN_ID");
const QString ORACLE_BULK_KEYS = QStringLiteral(
    "SELECT cons.CONSTRAINT_NAME, cons.CONSTRAINT_TYPE, cols.TABLE_NAME, cols.COLUMN_NAME FROM ALL_CONSTRAINTS cons "
    "JOIN ALL_CONS_COLUMNS cols ON cons.CONSTRAINT_NAME = cols.CONSTRAINT_NAME AND cons.OWNER = cols.OWNER WHERE "
    "cons.OWNER = ? AND cons.CONSTRAINT_TYPE IN ('P', 'U') ORDER BY cols.TABLE_NAME");
const QString ORACLE_BULK_FOREIGN_KEYS = QStringLiteral(
    "SELECT c.TABLE_NAME, a.COLUMN_NAME, c.R_CONSTRAINT_NAME, c.CONSTRAINT_NAME, rc.COLUMN_NAME AS R_COLUMN_NAME FROM "
    "ALL_CONSTRAINTS c JOIN ALL_CONS_COLUMNS a ON c.OWNER = a.OWNER AND c.CONSTRAINT_NAME = a.CONSTRAINT_NAME LEFT "
    "JOIN ALL_CONS_COLUMNS rc ON rc.OWNER = c.R_OWNER AND rc.CONSTRAINT_NAME = c.R_CONSTRAINT_NAME AND rc.POSITION = "
    "a.POSITION WHERE c.OWNER = ? AND c.CONSTRAINT_TYPE = 'R' ORDER BY c.TABLE_NAME, c.CONSTRAINT_NAME, a.POSITION");
const QString ORACLE_BULK_INDEXES = QStringLiteral(
    "SELECT i.TABLE_NAME, i.INDEX_NAME, i.UNIQUENESS, c.COLUMN_NAME, c.COLUMN_POSITION FROM ALL_INDEXES i JOIN "
    "ALL_IND_COLUMNS c ON i.OWNER = c.INDEX_OWNER AND i.INDEX_NAME = c.INDEX_NAME WHERE i.OWNER = ?   AND "
    "i.INDEX_TYPE IN ('NORMAL', 'BITMAP', 'NORMAL/REV')   AND NOT EXISTS (       SELECT 1 FROM ALL_CONSTRAINTS "
    "cons       WHERE cons.OWNER = i.OWNER AND cons.CONSTRAINT_TYPE = 'P' AND cons.CONSTRAINT_NAME = i.INDEX_NAME  "
    " ) ORDER BY i.TABLE_NAME, i.INDEX_NAME, c.COLUMN_POSITION");

const QString ORACLE_TABLE_COLUMNS = QStringLiteral(
    "SELECT COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE, VIRTUAL_COLUMN FROM "
    "ALL_TAB_COLS WHERE OWNER = ? AND TABLE_NAME = ? AND HIDDEN_COLUMN = 'NO' ORDER BY COLUMN_ID");
const QString ORACLE_TABLE_COLUMNS_FALLBACK = QStringLiteral(
    "SELECT COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE FROM ALL_TAB_COLUMNS WHERE "
    "OWNER = ? AND TABLE_NAME = ? ORDER BY COLUMN_ID");
const QString ORACLE_TABLE_KEYS = QStringLiteral(
    "SELECT cons.CONSTRAINT_NAME, cons.CONSTRAINT_TYPE, cols.COLUMN_NAME FROM ALL_CONSTRAINTS cons JOIN "
    "ALL_CONS_COLUMNS cols ON cons.CONSTRAINT_NAME = cols.CONSTRAINT_NAME AND cons.OWNER = cols.OWNER WHERE "
    "cons.OWNER = ? AND cons.TABLE_NAME = ? AND cons.CONSTRAINT_TYPE IN ('P', 'U')");
const QString ORACLE_TABLE_FOREIGN_KEYS = QStringLiteral(
    "SELECT a.COLUMN_NAME, r.TABLE_NAME as PK_TABLE, c.CONSTRAINT_NAME, rc.COLUMN_NAME AS R_COLUMN_NAME FROM "
    "ALL_CONSTRAINTS c JOIN ALL_CONS_COLUMNS a ON c.OWNER = a.OWNER AND c.CONSTRAINT_NAME = a.CONSTRAINT_NAME LEFT "
    "JOIN ALL_CONSTRAINTS r ON c.R_OWNER = r.OWNER AND c.R_CONSTRAINT_NAME = r.CONSTRAINT_NAME LEFT JOIN "
    "ALL_CONS_COLUMNS rc ON rc.OWNER = c.R_OWNER AND rc.CONSTRAINT_NAME = c.R_CONSTRAINT_NAME AND rc.POSITION = "
    "a.POSITION WHERE c.OWNER = ? AND c.TABLE_NAME = ? AND c.CONSTRAINT_TYPE = 'R' ORDER BY c.CONSTRAINT_NAME, "
    "a.POSITION");
const QString ORACLE_TABLE_INDEXES = QStringLiteral(
    "SELECT i.INDEX_NAME, i.UNIQUENESS, c.COLUMN_NAME, c.COLUMN_POSITION FROM ALL_INDEXES i JOIN ALL_IND_COLUMNS c "
    "ON i.OWNER = c.INDEX_OWNER AND i.INDEX_NAME = c.INDEX_NAME WHERE i.OWNER = ? AND i.TABLE_NAME = ?   AND "
    "i.INDEX_TYPE IN ('NORMAL', 'BITMAP', 'NORMAL/REV')   AND NOT EXISTS (       SELECT 1 FROM ALL_CONSTRAINTS "
    "cons       WHERE cons.OWNER = i.OWNER AND cons.CONSTRAINT_TYPE = 'P' AND cons.CONSTRAINT_NAME = i.INDEX_NAME  "
    " ) ORDER BY i.INDEX_NAME, c.COLUMN_POSITION");

const QString POSTGRES_ROW_ESTIMATES = QStringLiteral(
    "SELECT c.relname, c.reltuples::bigint FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE "
    "n.nspname = ? AND c.relkind = 'r'");
// Each partition or inheriting child of the schema with its parents in the schema, in inheritance order.
const QString POSTGRES_PARENT_TABLES = QStringLiteral(
    "SELECT c.relname, p.relname FROM pg_inherits i JOIN pg_class c ON c.oid = i.inhrelid JOIN pg_class p ON p.oid = "
    "i.inhparent JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = ? AND p.relnamespace = n.oid AND "
    "c.relkind IN ('r', 'p') ORDER BY c.relname, i.inhseqno");
const QString MYSQL_ROW_ESTIMATES =
    QStringLiteral("SELECT table_name, table_rows FROM information_schema.tables WHERE table_schema = ?");

// Tables in discovery order, found by their exact name and, failing that, by name ignoring case. Names
// that differ only in case are different tables on Oracle and PostgreSQL, so both are kept.
class TableMap {
public:
    TableMetadata &add(const TableMetadata &table) {
        const QString &name = table.getTableName();
        const auto existing = m_exact.constFind(name);
        if (existing != m_exact.constEnd()) {
            m_tables[existing.value()] = table;
            return m_tables[existing.value()];
        }
        m_exact.insert(name, m_tables.size());
        m_upper.insert(name.toUpper(), m_tables.size()); // the latest of a case-insensitive group
        m_tables.append(table);
        return m_tables.last();
    }
    TableMetadata *findExact(const QString &name) {
        const auto found = m_exact.constFind(name);
        return found == m_exact.constEnd() ? nullptr : &m_tables[found.value()];
    }
    TableMetadata *find(const QString &name) {
        if (TableMetadata *exact = findExact(name)) {
            return exact;
        }
        const auto found = m_upper.constFind(name.toUpper());
        return found == m_upper.constEnd() ? nullptr : &m_tables[found.value()];
    }
    QList<TableMetadata> &tables() { return m_tables; }
    int size() const { return static_cast<int>(m_tables.size()); }

private:
    QList<TableMetadata> m_tables;
    QHash<QString, qsizetype> m_exact;
    QHash<QString, qsizetype> m_upper;
};

// Reports each finished table of a query whose rows come grouped by table.
class FinishedTables {
public:
    FinishedTables(SchemaExtractor::SchemaExtractionListener *listener, const QString &stageKey, int total,
                   TableMap &tables)
        : m_listener(listener), m_stageKey(stageKey), m_total(total), m_tables(tables) {}

    void row(const QString &tableName) {
        if (!m_current.isNull() && m_current != tableName) {
            finish();
        }
        m_current = tableName;
    }
    void end() {
        if (!m_current.isNull()) {
            finish();
        }
        m_current.clear();
    }

private:
    void finish() {
        ++m_completed;
        if (m_listener) {
            m_listener->onProgress(I18n::get(m_stageKey), m_completed, m_total, m_current);
            if (const TableMetadata *table = m_tables.findExact(m_current)) {
                m_listener->onTableUpdated(*table);
            }
        }
        m_current = QString();
    }

    SchemaExtractor::SchemaExtractionListener *m_listener;
    QString m_stageKey;
    int m_total;
    TableMap &m_tables;
    QString m_current;
    int m_completed = 0;
};

QString normalizedSchema(const ConnectionConfig &config) {
    const QString schema = config.getSchemaName().trimmed();
    if (schema.isEmpty()) {
        return QString();
    }
    return config.getDatabaseType() == DatabaseType::ORACLE ? schema.toUpper() : schema;
}

bool isOracle(const ConnectionConfig &config) { return config.getDatabaseType() == DatabaseType::ORACLE; }

std::unique_ptr<db::ResultSet> runDictionaryQuery(db::Connection &connection, const QString &sql,
                                                  const QStringList &parameters, int timeoutSeconds) {
    auto statement = connection.prepareStatement(sql);
    statement->setFetchSize(SchemaExtractor::FETCH_SIZE);
    if (timeoutSeconds > 0) {
        statement->setQueryTimeout(timeoutSeconds);
    }
    for (int i = 0; i < parameters.size(); ++i) {
        statement->setString(i + 1, parameters[i]);
    }
    // The result is read after the statement object is gone; drivers keep the cursor alive on their own
    // connection, so hold the statement with the rows.
    struct Held : db::ResultSet {
        std::unique_ptr<db::PreparedStatement> statement;
        std::unique_ptr<db::ResultSet> rows;
        bool next() override { return rows->next(); }
        int getColumnCount() const override { return rows->getColumnCount(); }
        QString getColumnName(int column) const override { return rows->getColumnName(column); }
        int getColumnType(int column) const override { return rows->getColumnType(column); }
        QString getColumnTypeName(int column) const override { return rows->getColumnTypeName(column); }
        const db::Value &getValue(int column) override { return rows->getValue(column); }
        void close() override { rows->close(); }
    };
    auto held = std::make_unique<Held>();
    held->rows = statement->executeQuery();
    held->statement = std::move(statement);
    return held;
}

// One column row of ALL_TAB_COLS / ALL_TAB_COLUMNS.
ColumnMetadata oracleColumn(db::ResultSet &rows, bool withVirtualFlag) {
    const QString typeName = rows.getString(QStringLiteral("DATA_TYPE"));
    const int precision = rows.getInt(QStringLiteral("DATA_PRECISION"));
    const int length = rows.getInt(QStringLiteral("DATA_LENGTH"));
    const int scale = rows.getInt(QStringLiteral("DATA_SCALE"));
    const bool nullable = rows.getString(QStringLiteral("NULLABLE")).compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
    ColumnMetadata column(rows.getString(QStringLiteral("COLUMN_NAME")), typeName,
                          SchemaExtractor::oracleTypeCode(typeName), precision > 0 ? precision : length, scale,
                          nullable, QString(), QString());
    if (withVirtualFlag) {
        column.setVirtualColumn(
            rows.getString(QStringLiteral("VIRTUAL_COLUMN")).compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0);
    }
    return column;
}

void readOracleBulkColumns(db::Connection &connection, const QString &owner, TableMap &tables,
                           SchemaExtractor::SchemaExtractionListener *listener, const QString &sql,
                           bool withVirtualFlag, int timeoutSeconds) {
    const auto rows = runDictionaryQuery(connection, sql, {owner}, timeoutSeconds);
    FinishedTables finished(listener, STAGE_COLUMNS, tables.size(), tables);
    while (rows->next()) {
        const QString tableName = rows->getString(QStringLiteral("TABLE_NAME"));
        TableMetadata *table = tables.findExact(tableName);
        if (!table) {
            continue;
        }
        finished.row(tableName);
        table->addColumn(oracleColumn(*rows, withVirtualFlag));
    }
    finished.end();
}

// The owner's tables that no pattern excludes, announced to the listener; the number excluded.
int discoverOracleTables(db::Connection &connection, const QString &owner, const QStringList &patterns,
                         TableMap &tables, SchemaExtractor::SchemaExtractionListener *listener) {
    int excluded = 0;
    const auto rows = runDictionaryQuery(connection, ORACLE_TABLES, {owner}, 0);
    QList<TableMetadata> kept;
    while (rows->next()) {
        const QString name = rows->getString(QStringLiteral("TABLE_NAME"));
        if (SchemaExtractor::isExcluded(name, patterns)) {
            ++excluded;
            continue;
        }
        TableMetadata table(owner, name);
        table.setEstimatedRowCount(rows->getLong(QStringLiteral("NUM_ROWS")));
        kept.append(table);
    }
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const TableMetadata &table = tables.add(kept[i]);
        if (listener) {
            listener->onProgress(I18n::get(STAGE_DISCOVERING), static_cast<int>(i + 1), static_cast<int>(kept.size()),
                                 table.getTableName());
            listener->onTableDiscovered(table);
        }
    }
    return excluded;
}

// Columns from ALL_TAB_COLS, or from ALL_TAB_COLUMNS (without the virtual flag) where that view is refused.
void readOracleColumns(db::Connection &connection, const QString &owner, TableMap &tables,
                       SchemaExtractor::SchemaExtractionListener *listener, int timeout) {
    try {
        readOracleBulkColumns(connection, owner, tables, listener, ORACLE_BULK_COLUMNS, true, timeout);
    } catch (const db::DbError &error) {
        qCWarning(logMetadata).noquote()
            << QStringLiteral("ALL_TAB_COLS bulk query failed, falling back to ALL_TAB_COLUMNS: %1").arg(error.message());
        // A query that broke off midway may have filled some tables already.
        for (TableMetadata &table : tables.tables()) {
            table.columns().clear();
        }
        readOracleBulkColumns(connection, owner, tables, listener, ORACLE_BULK_COLUMNS_FALLBACK, false, timeout);
    }
}

// Primary-key columns; returns every constraint's table (upper-cased constraint name to table name), which
// the foreign keys refer to.
QHash<QString, QString> readOraclePrimaryKeys(db::Connection &connection, const QString &owner, TableMap &tables,
                                              SchemaExtractor::SchemaExtractionListener *listener, int timeout) {
    QHash<QString, QString> constraintTables;
    try {
        const auto rows = runDictionaryQuery(connection, ORACLE_BULK_KEYS, {owner}, timeout);
        FinishedTables finished(listener, STAGE_CONSTRAINTS, tables.size(), tables);
        while (rows->next()) {
            const QString constraint = rows->getString(QStringLiteral("CONSTRAINT_NAME"));
            const QString tableName = rows->getString(QStringLiteral("TABLE_NAME"));
            if (constraint.isNull() || tableName.isNull()) {
                continue;
            }
            constraintTables.insert(constraint.toUpper(), tableName);
            TableMetadata *table = tables.findExact(tableName);
            if (!table) {
                continue;
            }
            finished.row(tableName);
            if (rows->getString(QStringLiteral("CONSTRAINT_TYPE")).compare(QLatin1String("P"), Qt::CaseInsensitive) ==
                0) {
                table->addPrimaryKey(rows->getString(QStringLiteral("COLUMN_NAME")));
            }
        }
        finished.end();
    } catch (const db::DbError &error) {
        qCWarning(logMetadata).noquote()
            << QStringLiteral("Could not bulk extract PKs via ALL_CONSTRAINTS: %1").arg(error.message());
    }
    return constraintTables;
}

void readOracleForeignKeys(db::Connection &connection, const QString &owner, TableMap &tables,
                           const QHash<QString, QString> &constraintTables,
                           SchemaExtractor::SchemaExtractionListener *listener, int timeout) {
    try {
        const auto rows = runDictionaryQuery(connection, ORACLE_BULK_FOREIGN_KEYS, {owner}, timeout);
        FinishedTables finished(listener, STAGE_CONSTRAINTS, tables.size(), tables);
        while (rows->next()) {
            const QString tableName = rows->getString(QStringLiteral("TABLE_NAME"));
            TableMetadata *table = tables.findExact(tableName);
            if (!table) {
                continue;
            }
            finished.row(tableName);
            const QString referenced =
                constraintTables.value(rows->getString(QStringLiteral("R_CONSTRAINT_NAME")).toUpper());
            if (!referenced.isNull()) {
                const QString column = rows->getString(QStringLiteral("COLUMN_NAME"));
                table->putForeignKeyReference(column, referenced);
                const QString referencedColumn = rows->getString(QStringLiteral("R_COLUMN_NAME"));
                if (!referencedColumn.isNull())
                    table->addForeignKeyColumn(rows->getString(QStringLiteral("CONSTRAINT_NAME")), column, referenced,
                                               referencedColumn);
            }
        }
        finished.end();
    } catch (const db::DbError &error) {
        qCWarning(logMetadata).noquote() << QStringLiteral("Could not bulk extract FKs: %1").arg(error.message());
    }
}

void readOracleIndexes(db::Connection &connection, const QString &owner, TableMap &tables, int timeout) {
    try {
        const auto rows = runDictionaryQuery(connection, ORACLE_BULK_INDEXES, {owner}, timeout);
        QHash<QString, qsizetype> indexPositions; // table + index → position in the table's list
        while (rows->next()) {
            const QString tableName = rows->getString(QStringLiteral("TABLE_NAME"));
            TableMetadata *table = tables.findExact(tableName);
            if (!table) {
                continue;
            }
            const QString indexName = rows->getString(QStringLiteral("INDEX_NAME"));
            const QString key = tableName + QChar(0) + indexName;
            auto position = indexPositions.constFind(key);
            if (position == indexPositions.constEnd()) {
                const bool unique = rows->getString(QStringLiteral("UNIQUENESS"))
                                        .compare(QLatin1String("UNIQUE"), Qt::CaseInsensitive) == 0;
                table->addIndex(IndexMetadata(indexName, tableName, unique));
                position = indexPositions.insert(key, table->getIndexes().size() - 1);
            }
            table->indexes()[position.value()].addColumn(rows->getString(QStringLiteral("COLUMN_NAME")));
        }
    } catch (const db::DbError &error) {
        qCWarning(logMetadata).noquote() << QStringLiteral("Could not bulk extract Indexes: %1").arg(error.message());
    }
}

// The whole owner is read with one query per dictionary view, not one per table. Columns are required;
// keys and indexes that cannot be read leave a warning and the tables without them.
QList<TableMetadata> extractOracle(db::Connection &connection, const QString &owner, const QStringList &patterns,
                                   SchemaExtractor::SchemaExtractionListener *listener) {
    TableMap tables;
    const int excluded = discoverOracleTables(connection, owner, patterns, tables, listener);
    ConsoleLogger::info(QStringLiteral("Oracle Dictionary: Found %1 tables (Excluded %2 tables). Fetching column "
                                       "metadata...")
                            .arg(tables.size())
                            .arg(excluded));
    const int timeout = SchemaExtractor::DICTIONARY_QUERY_TIMEOUT_SECONDS;
    readOracleColumns(connection, owner, tables, listener, timeout);
    if (listener) {
        listener->onProgress(I18n::get(STAGE_CONSTRAINTS), 0, tables.size(), QString());
    }
    const QHash<QString, QString> constraintTables = readOraclePrimaryKeys(connection, owner, tables, listener, timeout);
    if (listener) {
        listener->onProgress(I18n::get(STAGE_CONSTRAINTS), 0, tables.size(), QString());
    }
    readOracleForeignKeys(connection, owner, tables, constraintTables, listener, timeout);
    readOracleIndexes(connection, owner, tables, timeout);
    return tables.tables();
}

bool readsAsGenerated(const QString &defaultValue) {
    const QString lower = defaultValue.trimmed().toLower();
    return lower.startsWith(QLatin1String("generated always as")) || lower.startsWith(QLatin1String("as (")) ||
           lower.startsWith(QLatin1String("as("));
}

// Position of IS_GENERATEDCOLUMN in a column listing; -1 for a listing without it, which is tolerated.
int generatedColumnOf(db::ResultSet &rows) {
    try {
        return rows.findColumn(QStringLiteral("IS_GENERATEDCOLUMN"));
    } catch (const db::DbError &) {
        return -1;
    }
}

void addColumnRow(db::ResultSet &rows, int generatedColumn, TableMetadata &table) {
    const QString defaultValue = rows.getString(QStringLiteral("COLUMN_DEF"));
    ColumnMetadata column(rows.getString(QStringLiteral("COLUMN_NAME")), rows.getString(QStringLiteral("TYPE_NAME")),
                          rows.getInt(QStringLiteral("DATA_TYPE")), rows.getInt(QStringLiteral("COLUMN_SIZE")),
                          rows.getInt(QStringLiteral("DECIMAL_DIGITS")),
                          rows.getInt(QStringLiteral("NULLABLE")) == db::SqlType::COLUMN_NULLABLE, defaultValue,
                          rows.getString(QStringLiteral("REMARKS")));
    const bool flagged = generatedColumn > 0 &&
                         rows.getString(generatedColumn).compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
    column.setVirtualColumn(flagged || readsAsGenerated(defaultValue));
    table.addColumn(column);
}

void addPrimaryKeyRow(db::ResultSet &rows, TableMetadata &table) {
    const QString column = rows.getString(QStringLiteral("COLUMN_NAME"));
    if (!column.isNull()) {
        table.addPrimaryKey(column);
    }
}

void addForeignKeyRow(db::ResultSet &rows, TableMetadata &table) {
    const QString column = rows.getString(QStringLiteral("FKCOLUMN_NAME"));
    const QString parent = rows.getString(QStringLiteral("PKTABLE_NAME"));
    if (!column.isNull() && !parent.isNull()) {
        table.putForeignKeyReference(column, parent);
        const QString parentColumn = rows.getString(QStringLiteral("PKCOLUMN_NAME"));
        if (!parentColumn.isNull()) {
            table.addForeignKeyColumn(rows.getString(QStringLiteral("FK_NAME")), column, parent, parentColumn);
        }
    }
}

// Index rows are grouped by upper-cased index name in order of first appearance. `positions` holds, per
// table, where each index already sits in the table's list. The index named like the table's only
// primary-key column is left out.
void addIndexRow(db::ResultSet &rows, TableMetadata &table, QHash<QString, qsizetype> &positions) {
    const QString indexName = rows.getString(QStringLiteral("INDEX_NAME"));
    if (indexName.isNull()) {
        return;
    }
    if (table.getPrimaryKeys().size() == 1 && indexName.compare(table.getPrimaryKeys().first(), Qt::CaseInsensitive) == 0) {
        return;
    }
    const QString column = rows.getString(QStringLiteral("COLUMN_NAME"));
    if (column.isNull()) {
        return;
    }
    const QString key = indexName.toUpper();
    auto position = positions.constFind(key);
    if (position == positions.constEnd()) {
        const bool unique = !rows.getBoolean(QStringLiteral("NON_UNIQUE"));
        table.addIndex(IndexMetadata(indexName, table.getTableName(), unique));
        position = positions.insert(key, table.getIndexes().size() - 1);
    }
    table.indexes()[position.value()].addColumn(column);
}

void readGenericColumns(db::Connection &connection, const QString &catalog, const QString &schema,
                        TableMetadata &table) {
    const auto rows = connection.getColumns(catalog, schema, table.getTableName(), QStringLiteral("%"));
    const int generatedColumn = generatedColumnOf(*rows);
    while (rows->next()) {
        // The table name is a search pattern, in which "_" and "%" match other tables too.
        if (rows->getString(QStringLiteral("TABLE_NAME")) != table.getTableName()) {
            continue;
        }
        addColumnRow(*rows, generatedColumn, table);
    }
}

void readGenericPrimaryKeys(db::Connection &connection, const QString &catalog, const QString &schema,
                            TableMetadata &table) {
    const auto rows = connection.getPrimaryKeys(catalog, schema, table.getTableName());
    while (rows->next()) {
        addPrimaryKeyRow(*rows, table);
    }
}

void readGenericForeignKeys(db::Connection &connection, const QString &catalog, const QString &schema,
                            TableMetadata &table) {
    const auto rows = connection.getImportedKeys(catalog, schema, table.getTableName());
    while (rows->next()) {
        addForeignKeyRow(*rows, table);
    }
}

void readGenericIndexes(db::Connection &connection, const QString &catalog, const QString &schema,
                        TableMetadata &table) {
    const auto rows = connection.getIndexInfo(catalog, schema, table.getTableName(), false, false);
    QHash<QString, qsizetype> positions;
    while (rows->next()) {
        addIndexRow(*rows, table, positions);
    }
}

template <typename Reading>
void guarded(const char *what, const TableMetadata &table, Reading reading) {
    try {
        reading();
    } catch (const db::DbError &error) {
        qCWarning(logMetadata).noquote()
            << QStringLiteral("Failed to extract %1 for table %2: %3")
                   .arg(QLatin1String(what), table.getTableName(), error.message());
    }
}

// The index listing names an expression where an index key is not a plain column ("lower((name)::text)").
// Such an index cannot be re-created from column names, so it is left out, as the Oracle path leaves out
// function-based indexes.
void dropExpressionIndexes(TableMetadata &table) {
    if (table.getColumns().isEmpty()) {
        return; // columns unknown: nothing to judge by
    }
    QList<IndexMetadata> kept;
    for (const IndexMetadata &index : table.getIndexes()) {
        bool plain = true;
        for (const QString &column : index.getColumns()) {
            bool known = false;
            for (const ColumnMetadata &candidate : table.getColumns()) {
                known = known || candidate.getName() == column;
            }
            plain = plain && known;
        }
        if (plain) {
            kept.append(index);
        } else {
            qCDebug(logMetadata).noquote() << QStringLiteral("Index %1 of table %2 is on an expression; left out")
                                                  .arg(index.getName(), table.getTableName());
        }
    }
    table.setIndexes(kept);
}

void readGenericTable(db::Connection &connection, const QString &catalog, const QString &schema, TableMetadata &table) {
    guarded("columns", table, [&] { readGenericColumns(connection, catalog, schema, table); });
    guarded("primary keys", table, [&] { readGenericPrimaryKeys(connection, catalog, schema, table); });
    guarded("foreign keys", table, [&] { readGenericForeignKeys(connection, catalog, schema, table); });
    guarded("indexes", table, [&] { readGenericIndexes(connection, catalog, schema, table); });
    dropExpressionIndexes(table);
}

void readRowEstimates(db::Connection &connection, const ConnectionConfig &config, const QString &schema,
                      TableMap &tables) {
    QString sql;
    QString parameter;
    if (config.getDatabaseType() == DatabaseType::POSTGRESQL && !schema.isNull()) {
        sql = POSTGRES_ROW_ESTIMATES;
        parameter = schema;
    } else if (config.getDatabaseType() == DatabaseType::MYSQL && !config.getDatabaseName().isNull()) {
        sql = MYSQL_ROW_ESTIMATES;
        parameter = config.getDatabaseName();
    } else {
        return;
    }
    try {
        auto statement = connection.prepareStatement(sql);
        statement->setString(1, parameter);
        const auto rows = statement->executeQuery();
        while (rows->next()) {
            if (TableMetadata *table = tables.find(rows->getString(1))) {
                table->setEstimatedRowCount(rows->getLong(2));
            }
        }
    } catch (const db::DbError &error) {
        // Estimates are a nicety: without them the tables show 0 rows. Nothing reaches the console.
        qCDebug(logMetadata).noquote() << QStringLiteral("Row estimates unavailable: %1").arg(error.message());
    }
}

void readParentTables(db::Connection &connection, const ConnectionConfig &config, const QString &schema,
                      TableMap &tables) {
    if (config.getDatabaseType() != DatabaseType::POSTGRESQL || schema.isNull()) return;
    try {
        auto statement = connection.prepareStatement(POSTGRES_PARENT_TABLES);
        statement->setString(1, schema);
        const auto rows = statement->executeQuery();
        while (rows->next()) {
            if (TableMetadata *table = tables.findExact(rows->getString(1))) {
                table->setParentTables(table->getParentTables() + QStringList{rows->getString(2)});
            }
        }
    } catch (const db::DbError &error) {
        qCWarning(logMetadata).noquote() << QStringLiteral("Could not read the tables' parents: %1").arg(error.message());
    }
}

// One schema-wide listing, or nothing when the driver or the server refuses it.
std::unique_ptr<db::ResultSet> schemaListing(db::Connection &connection, db::SchemaListings::Kind kind,
                                             const QString &catalog, const QString &schema, const QStringList &only) {
    db::SchemaListings *listings = db::SchemaListings::of(connection);
    if (!listings) {
        return nullptr;
    }
    try {
        return listings->getSchemaListing(kind, catalog, schema, only);
    } catch (const db::DbError &error) {
        qCDebug(logMetadata).noquote() << QStringLiteral("Schema-wide metadata listing refused, reading table by "
                                                         "table: %1")
                                              .arg(error.message());
        return nullptr;
    }
}

void reportStage(SchemaExtractor::SchemaExtractionListener *listener, const QString &stageKey, TableMap &tables) {
    if (!listener) {
        return;
    }
    const QString stage = I18n::get(stageKey);
    const int total = tables.size();
    int count = 0;
    for (const TableMetadata &table : tables.tables()) {
        listener->onProgress(stage, ++count, total, table.getTableName());
        listener->onTableUpdated(table);
    }
}

// One kind of metadata for every table: from the schema-wide listing where the driver gives one, else
// table by table with each table's failure logged and that part left empty.
template <typename AddRow, typename PerTable>
void readKind(db::Connection &connection, db::SchemaListings::Kind kind, const QString &catalog,
              const QString &schema, const QStringList &only, TableMap &tables, const char *what, AddRow addRow,
              PerTable perTable) {
    std::unique_ptr<db::ResultSet> rows;
    try {
        rows = schemaListing(connection, kind, catalog, schema, only);
        if (rows) {
            const QString tableColumn = kind == db::SchemaListings::Kind::ImportedKeys
                                            ? QStringLiteral("FKTABLE_NAME")
                                            : QStringLiteral("TABLE_NAME");
            while (rows->next()) {
                if (TableMetadata *table = tables.findExact(rows->getString(tableColumn))) {
                    addRow(*rows, *table);
                }
            }
            return;
        }
    } catch (const db::DbError &error) {
        // Rows already applied would be applied twice below: start that kind afresh.
        qCDebug(logMetadata).noquote()
            << QStringLiteral("Schema-wide %1 listing failed, reading table by table: %2").arg(QLatin1String(what),
                                                                                               error.message());
    }
    for (TableMetadata &table : tables.tables()) {
        guarded(what, table, [&] { perTable(table); });
    }
}

// The whole schema in one catalogue query per kind. False, with nothing read, when the driver has no
// schema-wide column listing; the caller then reads table by table.
bool extractGenericInBulk(db::Connection &connection, const QString &catalog, const QString &schema,
                          const QStringList &only, TableMap &tables,
                          SchemaExtractor::SchemaExtractionListener *listener) {
    using Kind = db::SchemaListings::Kind;
    const auto columns = schemaListing(connection, Kind::Columns, catalog, schema, only);
    if (!columns) {
        return false;
    }
    if (listener) {
        const QString stage = I18n::get(STAGE_DISCOVERING);
        int count = 0;
        for (const TableMetadata &table : tables.tables()) {
            listener->onProgress(stage, ++count, tables.size(), table.getTableName());
            listener->onTableDiscovered(table);
        }
    }
    const int generatedColumn = generatedColumnOf(*columns);
    while (columns->next()) {
        if (TableMetadata *table = tables.findExact(columns->getString(QStringLiteral("TABLE_NAME")))) {
            addColumnRow(*columns, generatedColumn, *table);
        }
    }
    reportStage(listener, STAGE_COLUMNS, tables);

    readKind(
        connection, Kind::PrimaryKeys, catalog, schema, only, tables, "primary keys",
        [](db::ResultSet &rows, TableMetadata &table) { addPrimaryKeyRow(rows, table); },
        [&](TableMetadata &table) {
            table.setPrimaryKeys({});
            readGenericPrimaryKeys(connection, catalog, schema, table);
        });
    readKind(
        connection, Kind::ImportedKeys, catalog, schema, only, tables, "foreign keys",
        [](db::ResultSet &rows, TableMetadata &table) { addForeignKeyRow(rows, table); },
        [&](TableMetadata &table) {
            table.setForeignKeyReferences({});
            readGenericForeignKeys(connection, catalog, schema, table);
        });
    reportStage(listener, STAGE_CONSTRAINTS, tables);

    QHash<QString, QHash<QString, qsizetype>> indexPositions; // per table
    readKind(
        connection, Kind::IndexInfo, catalog, schema, only, tables, "indexes",
        [&](db::ResultSet &rows, TableMetadata &table) {
            addIndexRow(rows, table, indexPositions[table.getTableName()]);
        },
        [&](TableMetadata &table) {
            table.setIndexes({});
            readGenericIndexes(connection, catalog, schema, table);
        });
    for (TableMetadata &table : tables.tables()) {
        dropExpressionIndexes(table);
    }
    reportStage(listener, STAGE_STRUCTURE, tables);
    return true;
}

QList<TableMetadata> extractGeneric(db::Connection &connection, const ConnectionConfig &config, const QString &catalog,
                                    const QString &schema, const QStringList &patterns, const QStringList &only,
                                    SchemaExtractor::SchemaExtractionListener *listener) {
    TableMap tables;
    {
        const QSet<QString> wanted(only.cbegin(), only.cend());
        // PostgreSQL lists a partitioned table apart from the ordinary ones.
        QStringList types{QStringLiteral("TABLE")};
        if (config.getDatabaseType() == DatabaseType::POSTGRESQL) types << QStringLiteral("PARTITIONED TABLE");
        const auto rows = connection.getTables(catalog, schema, QStringLiteral("%"), types);
        while (rows->next()) {
            const QString name = rows->getString(QStringLiteral("TABLE_NAME"));
            if (SchemaExtractor::isExcluded(name, patterns) || (!wanted.isEmpty() && !wanted.contains(name))) {
                continue;
            }
            const QString tableSchema = rows->getString(QStringLiteral("TABLE_SCHEM"));
            // The schema is a search pattern too: "my_app" also lists "myXapp".
            if (!schema.isNull() && !tableSchema.isEmpty() && tableSchema.compare(schema, Qt::CaseInsensitive) != 0) {
                continue;
            }
            tables.add(TableMetadata(tableSchema.isNull() ? schema : tableSchema, name));
        }
    }
    readRowEstimates(connection, config, schema, tables);
    readParentTables(connection, config, schema, tables);
    if (tables.size() == 0) {
        return {};
    }
    if (extractGenericInBulk(connection, catalog, schema, only, tables, listener)) {
        return tables.tables();
    }

    QList<TableMetadata> result;
    const int total = tables.size();
    int count = 0;
    for (TableMetadata &table : tables.tables()) {
        ++count;
        if (listener) {
            listener->onProgress(I18n::get(STAGE_STRUCTURE), count, total, table.getTableName());
        }
        readGenericTable(connection, catalog, schema, table);
        result.append(table);
        if (listener) {
            listener->onTableDiscovered(table);
        }
    }
    return result;
}

// Whole-name wildcard match: "*" any run (also none), "?" exactly one character.
bool wildcardMatches(QStringView pattern, QStringView name) {
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype starP = -1;
    qsizetype starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
        ++p;
    }
    return p == pattern.size();
}

} // namespace

QStringList SchemaExtractor::parsePatterns(const QString &text) {
    static const QRegularExpression SEPARATORS(QStringLiteral("[,;\\s]+"));
    if (text.trimmed().isEmpty()) {
        return {};
    }
    QStringList patterns;
    for (const QString &piece : text.split(SEPARATORS, Qt::SkipEmptyParts)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty()) {
            patterns.append(trimmed);
        }
    }
    return patterns;
}

bool SchemaExtractor::isExcluded(const QString &tableName, const QStringList &patterns) {
    if (tableName.isNull()) {
        return true;
    }
    const QString upper = tableName.toUpper();
    if (upper.startsWith(QLatin1String("BIN$")) || upper.startsWith(QLatin1String("SYS_")) ||
        (upper.startsWith(QLatin1String("SYS")) && upper.contains(QLatin1Char('$')))) {
        return true;
    }
    for (const QString &pattern : patterns) {
        const QString wanted = pattern.trimmed().toUpper();
        if (!wanted.isEmpty() && wildcardMatches(wanted, upper)) {
            return true;
        }
    }
    return false;
}

int SchemaExtractor::oracleTypeCode(const QString &typeName) {
    if (typeName.isNull()) {
        return db::SqlType::OTHER;
    }
    const QString upper = typeName.toUpper();
    if (upper.contains(QLatin1String("VARCHAR"))) {
        return db::SqlType::VARCHAR;
    }
    if (upper.contains(QLatin1String("CHAR"))) {
        return db::SqlType::CHAR;
    }
    if (upper.contains(QLatin1String("NUMBER"))) {
        return db::SqlType::NUMERIC;
    }
    if (upper.contains(QLatin1String("DATE")) || upper.contains(QLatin1String("TIMESTAMP"))) {
        return db::SqlType::TIMESTAMP;
    }
    if (upper.contains(QLatin1String("CLOB"))) {
        return db::SqlType::CLOB;
    }
    if (upper.contains(QLatin1String("BLOB"))) {
        return db::SqlType::BLOB;
    }
    if (upper.contains(QLatin1String("FLOAT"))) {
        return db::SqlType::FLOAT;
    }
    return db::SqlType::OTHER;
}

QList<TableMetadata> SchemaExtractor::extractTables(db::Connection &connection, const ConnectionConfig &config,
                                                    const QString &exclusionText, SchemaExtractionListener *listener,
                                                    const QStringList &onlyTables) {
    QElapsedTimer timer;
    timer.start();
    const QString schema = normalizedSchema(config);
    const QStringList patterns = parsePatterns(exclusionText);
    ConsoleLogger::info(QStringLiteral("Scanning schema [%1] (Excluding patterns: %2)...")
                            .arg(schema.isNull() ? QStringLiteral("DEFAULT") : schema,
                                 exclusionText.isEmpty() ? QStringLiteral("none") : exclusionText));
    QList<TableMetadata> tables;
    if (isOracle(config) && !schema.isNull()) {
        tables = extractOracle(connection, schema, patterns, listener);
        if (!onlyTables.isEmpty()) {
            const QSet<QString> wanted(onlyTables.cbegin(), onlyTables.cend());
            tables.removeIf([&](const TableMetadata &table) { return !wanted.contains(table.getTableName()); });
        }
    } else {
        tables = extractGeneric(connection, config, connection.getCatalog(), schema, patterns, onlyTables, listener);
    }
    ConsoleLogger::success(QStringLiteral("Discovered %1 tables in %2 ms")
                               .arg(tables.size())
                               .arg(QLocale(QLocale::English).toString(timer.elapsed())));
    return tables;
}

void SchemaExtractor::refreshTableColumnsAndMetadata(db::Connection &connection, const ConnectionConfig &config,
                                                     TableMetadata &table) {
    const QString schema = normalizedSchema(config);
    table.columns().clear();
    table.setPrimaryKeys({});
    table.setForeignKeyReferences({});
    table.setIndexes({});
    if (!isOracle(config) || schema.isNull()) {
        readGenericTable(connection, connection.getCatalog(), schema, table);
        return;
    }

    // The table's name as the dictionary stores it: upper-casing it would miss "MyTable".
    const QStringList parameters = {schema, table.getTableName()};
    try {
        const auto rows = runDictionaryQuery(connection, ORACLE_TABLE_COLUMNS, parameters, 0);
        while (rows->next()) {
            table.addColumn(oracleColumn(*rows, true));
        }
    } catch (const db::DbError &error) {
        qCDebug(logMetadata).noquote()
            << QStringLiteral("ALL_TAB_COLS query failed, falling back to ALL_TAB_COLUMNS: %1").arg(error.message());
        table.columns().clear();
        const auto rows = runDictionaryQuery(connection, ORACLE_TABLE_COLUMNS_FALLBACK, parameters, 0);
        while (rows->next()) {
            table.addColumn(oracleColumn(*rows, false));
        }
    }
    {
        const auto rows = runDictionaryQuery(connection, ORACLE_TABLE_KEYS, parameters, 0);
        while (rows->next()) {
            if (rows->getString(QStringLiteral("CONSTRAINT_TYPE")).compare(QLatin1String("P"), Qt::CaseInsensitive) ==
                0) {
                table.addPrimaryKey(rows->getString(QStringLiteral("COLUMN_NAME")));
            }
        }
    }
    {
        const auto rows = runDictionaryQuery(connection, ORACLE_TABLE_FOREIGN_KEYS, parameters, 0);
        while (rows->next()) {
            const QString parent = rows->getString(QStringLiteral("PK_TABLE"));
            if (!parent.isNull()) {
                const QString column = rows->getString(QStringLiteral("COLUMN_NAME"));
                table.putForeignKeyReference(column, parent);
                const QString parentColumn = rows->getString(QStringLiteral("R_COLUMN_NAME"));
                if (!parentColumn.isNull())
                    table.addForeignKeyColumn(rows->getString(QStringLiteral("CONSTRAINT_NAME")), column, parent,
                                              parentColumn);
            }
        }
    }
    {
        const auto rows = runDictionaryQuery(connection, ORACLE_TABLE_INDEXES, parameters, 0);
        QHash<QString, qsizetype> positions;
        while (rows->next()) {
            const QString indexName = rows->getString(QStringLiteral("INDEX_NAME"));
            const QString key = indexName.toUpper();
            auto position = positions.constFind(key);
            if (position == positions.constEnd()) {
                const bool unique = rows->getString(QStringLiteral("UNIQUENESS"))
                                        .compare(QLatin1String("UNIQUE"), Qt::CaseInsensitive) == 0;
                table.addIndex(IndexMetadata(indexName, table.getTableName(), unique));
                position = positions.insert(key, table.getIndexes().size() - 1);
            }
            table.indexes()[position.value()].addColumn(rows->getString(QStringLiteral("COLUMN_NAME")));
        }
    }
}

} // namespace palvorenth
