/*
 * Reads tables, columns, keys and indexes from Oracle's ALL_ dictionary views, either for a whole
 * owner at once or for one table. The bulk path first fills a table map, and the later readers
 * look each row's table up in it and drop rows of tables it does not hold, so discovery has to
 * come first. Primary keys are read before foreign keys because that step also builds the
 * constraint-to-table map the foreign keys are resolved with. Both paths send their queries
 * through the same helper and build columns the same way, but they differ in which failures they
 * tolerate.
 */
#include "database/oracle/metadata/OracleCatalogReader.h"

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/SqlType.h"
#include "i18n/I18n.h"
#include "logging/ConsoleLogger.h"
#include "logging/Log.h"
#include "metadata/ExtractionStage.h"
#include "metadata/TableMap.h"

#include <QHash>

namespace palvorenth {

namespace {

// The owner is compared exactly as bound, here and in the queries below, so it must be spelled as
// the dictionary stores it. NUM_ROWS comes from the optimiser statistics and is therefore an
// estimate, not a count.
const QString ORACLE_TABLES =
    QStringLiteral("SELECT TABLE_NAME, NUM_ROWS FROM ALL_TABLES WHERE OWNER = ? ORDER BY TABLE_NAME");
// ALL_TAB_COLS also lists hidden columns, which the filter removes. The order matters twice:
// TABLE_NAME keeps the rows of a table together for FinishedTables, and COLUMN_ID gives the
// columns in their declared order.
const QString ORACLE_BULK_COLUMNS = QStringLiteral(
    "SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE, VIRTUAL_COLUMN "
    "FROM ALL_TAB_COLS WHERE OWNER = ? AND HIDDEN_COLUMN = 'NO' ORDER BY TABLE_NAME, COLUMN_ID");
// This view has no VIRTUAL_COLUMN, so its rows must be read with the virtual flag switched off.
const QString ORACLE_BULK_COLUMNS_FALLBACK =
    QStringLiteral("SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE FROM "
                   "ALL_TAB_COLUMNS WHERE OWNER = ? ORDER BY TABLE_NAME, COLUMN_ID");
// Unique constraints are fetched along with primary keys because a foreign key may refer to
// either.
const QString ORACLE_BULK_KEYS = QStringLiteral(
    "SELECT cons.CONSTRAINT_NAME, cons.CONSTRAINT_TYPE, cols.TABLE_NAME, cols.COLUMN_NAME FROM ALL_CONSTRAINTS cons "
    "JOIN ALL_CONS_COLUMNS cols ON cons.CONSTRAINT_NAME = cols.CONSTRAINT_NAME AND cons.OWNER = cols.OWNER WHERE "
    "cons.OWNER = ? AND cons.CONSTRAINT_TYPE IN ('P', 'U') ORDER BY cols.TABLE_NAME");
// Joining on POSITION pairs the columns of a composite key: the second child column meets the
// second parent column instead of every parent column. The outer join keeps a foreign key whose
// parent columns are not visible, with a null R_COLUMN_NAME.
const QString ORACLE_BULK_FOREIGN_KEYS = QStringLiteral(
    "SELECT c.TABLE_NAME, a.COLUMN_NAME, c.R_CONSTRAINT_NAME, c.CONSTRAINT_NAME, rc.COLUMN_NAME AS R_COLUMN_NAME FROM "
    "ALL_CONSTRAINTS c JOIN ALL_CONS_COLUMNS a ON c.OWNER = a.OWNER AND c.CONSTRAINT_NAME = a.CONSTRAINT_NAME LEFT "
    "JOIN ALL_CONS_COLUMNS rc ON rc.OWNER = c.R_OWNER AND rc.CONSTRAINT_NAME = c.R_CONSTRAINT_NAME AND rc.POSITION = "
    "a.POSITION WHERE c.OWNER = ? AND c.CONSTRAINT_TYPE = 'R' ORDER BY c.TABLE_NAME, c.CONSTRAINT_NAME, a.POSITION");
// An index that carries the name of a primary key constraint is left out, as the key already
// stands for it; indexes named after unique constraints stay. The index type list also leaves out
// function-based indexes. Sorting by COLUMN_POSITION lets the reader append columns in index
// order.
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
// The extra join to ALL_CONSTRAINTS brings the parent's table name with each row, so a
// single-table read needs no constraint map.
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

// Reports each finished table of a query whose rows come grouped by table.
class FinishedTables {
public:
    // The map is held by reference and must outlive this object. The total is fixed here, so the
    // map should already hold the tables to be counted.
    FinishedTables(SchemaExtractor::SchemaExtractionListener *listener, const QString &stageKey, int total,
                   TableMap &tables)
        : m_listener(listener), m_stageKey(stageKey), m_total(total), m_tables(tables) {}

    // Call this before storing the row's data: a change of name means the previous table is
    // complete. For rows A, A, B the third call reports A, and B is reported only by end().
    void row(const QString &tableName) {
        if (!m_current.isNull() && m_current != tableName) {
            finish();
        }
        m_current = tableName;
    }
    // Must follow the last row, because no later name arrives to close the last table. With no
    // rows at all it reports nothing.
    void end() {
        if (!m_current.isNull()) {
            finish();
        }
        m_current.clear();
    }

private:
    void finish() {
        // Counts only tables that had rows in this query, so the progress can end below the total,
        // for example when some tables have no foreign key.
        ++m_completed;
        if (m_listener) {
            m_listener->onProgress(I18n::get(m_stageKey), m_completed, m_total, m_current);
            // The table is looked up again so that the listener gets its state after all rows of
            // this query were added.
            if (const TableMetadata *table = m_tables.findExact(m_current)) {
                m_listener->onTableUpdated(*table);
            }
        }
        // A null name marks that no table is open, which keeps end() from reporting the same table
        // twice.
        m_current = QString();
    }

    // May be null, in which case tables are counted but not reported.
    SchemaExtractor::SchemaExtractionListener *m_listener;
    QString m_stageKey;
    int m_total;
    TableMap &m_tables;
    QString m_current;
    int m_completed = 0;
};

// Runs one dictionary query with its parameters bound in list order and returns rows that own
// their statement. Errors of preparing or executing pass to the caller, and each caller decides
// whether they are fatal.
std::unique_ptr<db::ResultSet> runDictionaryQuery(db::Connection &connection, const QString &sql,
                                                  const QStringList &parameters, int timeoutSeconds) {
    auto statement = connection.prepareStatement(sql);
    statement->setFetchSize(SchemaExtractor::FETCH_SIZE);
    // Zero means that no timeout is set here, as for table discovery and the single-table queries.
    if (timeoutSeconds > 0) {
        statement->setQueryTimeout(timeoutSeconds);
    }
    for (int i = 0; i < parameters.size(); ++i) {
        // Statement parameters count from 1, the list from 0.
        statement->setString(i + 1, parameters[i]);
    }
    // The result is read after the statement object is gone; drivers keep the cursor alive on their own
    // connection, so hold the statement with the rows.
    struct Held : db::ResultSet {
        // The member order is deliberate: members are destroyed in reverse, so the rows go before
        // the statement they come from.
        std::unique_ptr<db::PreparedStatement> statement;
        std::unique_ptr<db::ResultSet> rows;
        bool next() override { return rows->next(); }
        int getColumnCount() const override { return rows->getColumnCount(); }
        QString getColumnName(int column) const override { return rows->getColumnName(column); }
        int getColumnType(int column) const override { return rows->getColumnType(column); }
        QString getColumnTypeName(int column) const override { return rows->getColumnTypeName(column); }
        const db::Value &getValue(int column) override { return rows->getValue(column); }
        // Closes only the rows; the statement is released when this holder is destroyed.
        void close() override { rows->close(); }
    };
    auto held = std::make_unique<Held>();
    // The query has to run before the move on the next line, which leaves the local pointer null.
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
    const bool nullable =
        rows.getString(QStringLiteral("NULLABLE")).compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
    // A positive precision wins over the byte length: NUMBER(10,2) has a DATA_LENGTH of 22 but
    // gets size 10 and scale 2. The length is used for types without a positive precision, so
    // VARCHAR2(50 BYTE) gets 50.
    ColumnMetadata column(rows.getString(QStringLiteral("COLUMN_NAME")), typeName,
                          OracleCatalogReader::typeCode(typeName), precision > 0 ? precision : length, scale, nullable,
                          QString(), QString());
    // The caller must pass false for the fallback queries, whose rows have no VIRTUAL_COLUMN to
    // ask for.
    if (withVirtualFlag) {
        column.setVirtualColumn(
            rows.getString(QStringLiteral("VIRTUAL_COLUMN")).compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0);
    }
    return column;
}

// Fills the columns of tables already in the map from one query over the whole owner. It catches
// nothing, so that readOracleColumns can switch to the other view.
void readOracleBulkColumns(db::Connection &connection, const QString &owner, TableMap &tables,
                           SchemaExtractor::SchemaExtractionListener *listener, const QString &sql,
                           bool withVirtualFlag, int timeoutSeconds) {
    const auto rows = runDictionaryQuery(connection, sql, {owner}, timeoutSeconds);
    FinishedTables finished(listener, ExtractionStage::COLUMNS, tables.size(), tables);
    while (rows->next()) {
        const QString tableName = rows->getString(QStringLiteral("TABLE_NAME"));
        TableMetadata *table = tables.findExact(tableName);
        // The column views also list the columns of views, and the owner may have excluded tables;
        // neither is in the map, so their rows are passed over.
        if (!table) {
            continue;
        }
        // Comes before addColumn so that the previous table is reported complete and without this
        // row.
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
    // The tables are gathered first because the progress needs the final total: with five tables
    // and two excluded, the listener sees 1 of 3 up to 3 of 3.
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
        // The listener gets the table as the map holds it. At this stage it has a name and a row
        // estimate but no columns yet.
        const TableMetadata &table = tables.add(kept[i]);
        if (listener) {
            listener->onProgress(I18n::get(ExtractionStage::DISCOVERING), static_cast<int>(i + 1),
                                 static_cast<int>(kept.size()), table.getTableName());
            listener->onTableDiscovered(table);
        }
    }
    return excluded;
}

// Columns from ALL_TAB_COLS, or from ALL_TAB_COLUMNS (without the virtual flag) where that view is refused.
void readOracleColumns(db::Connection &connection, const QString &owner, TableMap &tables,
                       SchemaExtractor::SchemaExtractionListener *listener, int timeout) {
    // Any database error leads to the fallback, a timeout as well as a refused view. The second
    // query is not guarded, so its failure ends the whole extraction.
    try {
        readOracleBulkColumns(connection, owner, tables, listener, ORACLE_BULK_COLUMNS, true, timeout);
    } catch (const db::DbError &error) {
        qCWarning(logMetadata).noquote() << QStringLiteral(
                                                "ALL_TAB_COLS bulk query failed, falling back to ALL_TAB_COLUMNS: %1")
                                                .arg(error.message());
        // A query that broke off midway may have filled some tables already.
        for (TableMetadata &table : tables.tables()) {
            // Without this, a table filled before the error would hold its columns twice after the
            // second query.
            table.columns().clear();
        }
        readOracleBulkColumns(connection, owner, tables, listener, ORACLE_BULK_COLUMNS_FALLBACK, false, timeout);
    }
}

// Primary-key columns; returns every constraint's table (upper-cased constraint name to table name), which
// the foreign keys refer to.
QHash<QString, QString> readOraclePrimaryKeys(db::Connection &connection, const QString &owner, TableMap &tables,
                                              SchemaExtractor::SchemaExtractionListener *listener, int timeout) {
    // Keys are upper-cased here and again at the lookup in readOracleForeignKeys; both sides have
    // to fold alike.
    QHash<QString, QString> constraintTables;
    try {
        const auto rows = runDictionaryQuery(connection, ORACLE_BULK_KEYS, {owner}, timeout);
        FinishedTables finished(listener, ExtractionStage::CONSTRAINTS, tables.size(), tables);
        while (rows->next()) {
            const QString constraint = rows->getString(QStringLiteral("CONSTRAINT_NAME"));
            const QString tableName = rows->getString(QStringLiteral("TABLE_NAME"));
            if (constraint.isNull() || tableName.isNull()) {
                continue;
            }
            // Recorded before the table lookup, so that a constraint of an excluded table is known
            // too. A foreign key from a kept table to an excluded one therefore still finds its
            // parent. A composite key inserts the same pair once per column, which changes
            // nothing.
            constraintTables.insert(constraint.toUpper(), tableName);
            TableMetadata *table = tables.findExact(tableName);
            if (!table) {
                continue;
            }
            finished.row(tableName);
            // Unique constraints serve only the map above; their columns are not added to the
            // table.
            if (rows->getString(QStringLiteral("CONSTRAINT_TYPE")).compare(QLatin1String("P"), Qt::CaseInsensitive) ==
                0) {
                table->addPrimaryKey(rows->getString(QStringLiteral("COLUMN_NAME")));
            }
        }
        finished.end();
    } catch (const db::DbError &error) {
        // What was read before the error is kept and returned. Foreign keys whose parent
        // constraint is absent from the map are then skipped by the next step.
        qCWarning(logMetadata).noquote()
            << QStringLiteral("Could not bulk extract PKs via ALL_CONSTRAINTS: %1").arg(error.message());
    }
    return constraintTables;
}

// Needs the constraint map from readOraclePrimaryKeys, which names the parent table behind each
// R_CONSTRAINT_NAME.
void readOracleForeignKeys(db::Connection &connection, const QString &owner, TableMap &tables,
                           const QHash<QString, QString> &constraintTables,
                           SchemaExtractor::SchemaExtractionListener *listener, int timeout) {
    try {
        const auto rows = runDictionaryQuery(connection, ORACLE_BULK_FOREIGN_KEYS, {owner}, timeout);
        FinishedTables finished(listener, ExtractionStage::CONSTRAINTS, tables.size(), tables);
        while (rows->next()) {
            const QString tableName = rows->getString(QStringLiteral("TABLE_NAME"));
            TableMetadata *table = tables.findExact(tableName);
            if (!table) {
                continue;
            }
            finished.row(tableName);
            const QString referenced =
                constraintTables.value(rows->getString(QStringLiteral("R_CONSTRAINT_NAME")).toUpper());
            // A name that is not in the map yields a null string, and the foreign key is left out.
            if (!referenced.isNull()) {
                const QString column = rows->getString(QStringLiteral("COLUMN_NAME"));
                // Two records are kept: the column with its parent table, and below it the column
                // pair under its constraint name. Only the second can tell the columns of a
                // composite key together, and it needs a visible parent column.
                table->putForeignKeyReference(column, referenced);
                const QString referencedColumn = rows->getString(QStringLiteral("R_COLUMN_NAME"));
                if (!referencedColumn.isNull()) {
                    table->addForeignKeyColumn(rows->getString(QStringLiteral("CONSTRAINT_NAME")), column, referenced,
                                               referencedColumn);
                }
            }
        }
        finished.end();
    } catch (const db::DbError &error) {
        qCWarning(logMetadata).noquote() << QStringLiteral("Could not bulk extract FKs: %1").arg(error.message());
    }
}

// Takes no listener, so indexes are not reported table by table and appear first in the finished
// list.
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
            // The null character separates the two names: without it, table "AB" with index "C"
            // and table "A" with index "BC" would share the key "ABC".
            const QString key = tableName + QChar(0) + indexName;
            auto position = indexPositions.constFind(key);
            // The first row of an index creates it and later rows only add columns. An index on
            // (A, B) gives two rows: the first creates it with A, the second finds its position
            // and appends B.
            if (position == indexPositions.constEnd()) {
                const bool unique = rows->getString(QStringLiteral("UNIQUENESS"))
                                        .compare(QLatin1String("UNIQUE"), Qt::CaseInsensitive) == 0;
                table->addIndex(IndexMetadata(indexName, tableName, unique));
                // A position is stored rather than a pointer, because the list may move its
                // elements when another index is added.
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
QList<TableMetadata> readOwner(db::Connection &connection, const QString &owner, const QStringList &patterns,
                               SchemaExtractor::SchemaExtractionListener *listener) {
    // Every step below works on this map, and the order of the calls matters: tables, then
    // columns, then primary keys, then the foreign keys that use their result.
    TableMap tables;
    const int excluded = discoverOracleTables(connection, owner, patterns, tables, listener);
    ConsoleLogger::info(QStringLiteral("Oracle Dictionary: Found %1 tables (Excluded %2 tables). Fetching column "
                                       "metadata...")
                            .arg(tables.size())
                            .arg(excluded));
    // Applies to the column, key and index queries; discovery has already run without a limit.
    const int timeout = SchemaExtractor::DICTIONARY_QUERY_TIMEOUT_SECONDS;
    readOracleColumns(connection, owner, tables, listener, timeout);
    if (listener) {
        // Announces the stage before the query starts, since the first finished table is reported
        // only after rows arrive.
        listener->onProgress(I18n::get(ExtractionStage::CONSTRAINTS), 0, tables.size(), QString());
    }
    const QHash<QString, QString> constraintTables =
        readOraclePrimaryKeys(connection, owner, tables, listener, timeout);
    if (listener) {
        // The counter goes back to 0 because foreign keys are a second pass over the same tables
        // in the same stage.
        listener->onProgress(I18n::get(ExtractionStage::CONSTRAINTS), 0, tables.size(), QString());
    }
    readOracleForeignKeys(connection, owner, tables, constraintTables, listener, timeout);
    readOracleIndexes(connection, owner, tables, timeout);
    return tables.tables();
}

} // namespace

// A null schema gives no result, which differs from the empty list of an owner without tables.
// Errors of discovery and of the column fallback pass to the caller.
std::optional<QList<TableMetadata>>
OracleCatalogReader::extractTables(db::Connection &connection, const QString &schema, const QStringList &patterns,
                                   SchemaExtractor::SchemaExtractionListener *listener) const {
    if (schema.isNull())
        return std::nullopt;
    return readOwner(connection, schema, patterns, listener);
}

// Returns false only for a null schema. Rows are added to the table as given, and nothing is
// cleared except its columns when the fallback is taken. Unlike the bulk path, a failing key or
// index query throws, with the parts read so far already in the table.
bool OracleCatalogReader::refreshTable(db::Connection &connection, const QString &schema, TableMetadata &table) const {
    if (schema.isNull())
        return false;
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
        // Drops the columns that the failed query may have added before it broke off, so that the
        // fallback does not repeat them.
        table.columns().clear();
        const auto rows = runDictionaryQuery(connection, ORACLE_TABLE_COLUMNS_FALLBACK, parameters, 0);
        while (rows->next()) {
            table.addColumn(oracleColumn(*rows, false));
        }
    }
    {
        // Each of these blocks ends the life of its rows and their statement before the next query
        // starts.
        const auto rows = runDictionaryQuery(connection, ORACLE_TABLE_KEYS, parameters, 0);
        while (rows->next()) {
            // The query also returns unique constraints, which are skipped here: no map of parent
            // tables is built for a single table.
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
            // PK_TABLE is null when the parent constraint is not visible to this login; such a
            // foreign key is left out.
            if (!parent.isNull()) {
                const QString column = rows->getString(QStringLiteral("COLUMN_NAME"));
                table.putForeignKeyReference(column, parent);
                const QString parentColumn = rows->getString(QStringLiteral("R_COLUMN_NAME"));
                // The column pair is recorded only when the parent column was found; the reference
                // to the table above stands either way.
                if (!parentColumn.isNull()) {
                    table.addForeignKeyColumn(rows->getString(QStringLiteral("CONSTRAINT_NAME")), column, parent,
                                              parentColumn);
                }
            }
        }
    }
    {
        const auto rows = runDictionaryQuery(connection, ORACLE_TABLE_INDEXES, parameters, 0);
        // All rows belong to one table, so the index name alone serves as the key, with the same
        // stored positions as in readOracleIndexes.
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
    return true;
}

// Matches by substring because DATA_TYPE can carry more than the bare name, as in "TIMESTAMP(6)
// WITH TIME ZONE". The first match wins, so the order of the tests is part of the result.
int OracleCatalogReader::typeCode(const QString &typeName) {
    if (typeName.isNull()) {
        return db::SqlType::OTHER;
    }
    const QString upper = typeName.toUpper();
    // Must come before the CHAR test, since VARCHAR2 and NVARCHAR2 contain "CHAR" as well.
    if (upper.contains(QLatin1String("VARCHAR"))) {
        return db::SqlType::VARCHAR;
    }
    if (upper.contains(QLatin1String("CHAR"))) {
        return db::SqlType::CHAR;
    }
    if (upper.contains(QLatin1String("NUMBER"))) {
        return db::SqlType::NUMERIC;
    }
    // An Oracle DATE holds a time of day too, so it is mapped to a timestamp; a plain date type
    // would lose the time.
    if (upper.contains(QLatin1String("DATE")) || upper.contains(QLatin1String("TIMESTAMP"))) {
        return db::SqlType::TIMESTAMP;
    }
    // Also takes NCLOB, which contains the same letters.
    if (upper.contains(QLatin1String("CLOB"))) {
        return db::SqlType::CLOB;
    }
    if (upper.contains(QLatin1String("BLOB"))) {
        return db::SqlType::BLOB;
    }
    // BINARY_FLOAT ends here as well, while BINARY_DOUBLE matches none of the tests.
    if (upper.contains(QLatin1String("FLOAT"))) {
        return db::SqlType::FLOAT;
    }
    // Types such as RAW, LONG or ROWID get the same code as a null type name.
    return db::SqlType::OTHER;
}

} // namespace palvorenth
