/*
 * Reads a schema's tables with their columns, keys and indexes, from the engine's own dictionary
 * where its reader offers one and from the generic metadata listings otherwise. On the generic
 * path the table names go into a TableMap first; one schema-wide listing per kind then fills them,
 * or a reading table by table where there is no such column listing. Both variants use the same
 * row functions, which only add to a table, so a repeated reading has to start from emptied parts.
 * Primary keys must be read before indexes, and columns before expression indexes are dropped,
 * because the later step looks at the earlier one's result.
 */
#include "metadata/SchemaExtractor.h"

#include "database/oracle/metadata/OracleCatalogReader.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/SchemaListings.h"
#include "db/SqlType.h"
#include "i18n/I18n.h"
#include "logging/ConsoleLogger.h"
#include "logging/Log.h"
#include "metadata/CatalogReader.h"
#include "metadata/CatalogReaderFactory.h"
#include "metadata/ExtractionStage.h"
#include "metadata/TableMap.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

namespace palvorenth {

namespace {

const CatalogReader &readerOf(const ConnectionConfig &config) {
    return CatalogReaderFactory::forEngine(config.getDatabaseType());
}

// A blank schema name becomes a null string, never an empty one: the callers test isNull to tell
// "no schema given" from a real name.
QString normalizedSchema(const ConnectionConfig &config) {
    const QString schema = config.getSchemaName().trimmed();
    if (schema.isEmpty()) {
        return QString();
    }
    return readerOf(config).catalogueSchema(schema);
}

// Recognises a computed column by the start of its default text, ignoring case and outer blanks:
// "AS (price * qty)" counts, a quoted literal such as "'as (x)'" does not.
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
    // The position is -1 where the listing has no such column, and the test for above 0 keeps that
    // value away from getString. The default text is then the only sign of a computed column.
    const bool flagged =
        generatedColumn > 0 && rows.getString(generatedColumn).compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
    column.setVirtualColumn(flagged || readsAsGenerated(defaultValue));
    table.addColumn(column);
}

// Key columns are added in the order of the listing's rows; a row without a column name is
// skipped.
void addPrimaryKeyRow(db::ResultSet &rows, TableMetadata &table) {
    const QString column = rows.getString(QStringLiteral("COLUMN_NAME"));
    if (!column.isNull()) {
        table.addPrimaryKey(column);
    }
}

// Handles one column of a key per call, so a key over two columns arrives as two rows with the
// same FK_NAME. The link from column to parent table is kept even where the parent's column is
// null; only the column pair is then left out.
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
    // Relies on the primary keys being filled in already. With a key of ID alone, an index called
    // "id" is skipped; with a key of two columns nothing is skipped here.
    if (table.getPrimaryKeys().size() == 1 &&
        indexName.compare(table.getPrimaryKeys().first(), Qt::CaseInsensitive) == 0) {
        return;
    }
    const QString column = rows.getString(QStringLiteral("COLUMN_NAME"));
    if (column.isNull()) {
        return;
    }
    // Rows "IX_A"/X and "ix_a"/Y end up as one index named "IX_A" with the columns X and Y. Name
    // and uniqueness come from the first row seen; later rows only add their column.
    const QString key = indexName.toUpper();
    auto position = positions.constFind(key);
    if (position == positions.constEnd()) {
        const bool unique = !rows.getBoolean(QStringLiteral("NON_UNIQUE"));
        table.addIndex(IndexMetadata(indexName, table.getTableName(), unique));
        // A list position is stored rather than a pointer, since adding further indexes may move
        // the list's elements. The iterator is renewed from the insert, so the line below works
        // for new and known indexes alike.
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
    // Fresh for each call, as the listing covers one table and the caller passes a table without
    // indexes.
    QHash<QString, qsizetype> positions;
    while (rows->next()) {
        addIndexRow(*rows, table, positions);
    }
}

// Runs one part of a table's reading and turns a DbError into a warning, so that the next part
// still gets its turn. Rows added before the failure stay in the table; exceptions of other types
// pass through.
template <typename Reading> void guarded(const char *what, const TableMetadata &table, Reading reading) {
    try {
        reading();
    } catch (const db::DbError &error) {
        qCWarning(logMetadata).noquote() << QStringLiteral("Failed to extract %1 for table %2: %3")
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
        // Each key column has to equal a column name exactly, case included. For a table with id
        // and name, an index on id and "lower(name)" fails at its second key and is dropped whole,
        // not shortened to id.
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

// The order counts: the index step compares names with the primary key, and the final filter needs
// both the columns and the complete indexes. If the columns could not be read and the list is
// empty, that filter keeps every index.
void readGenericTable(db::Connection &connection, const QString &catalog, const QString &schema, TableMetadata &table) {
    guarded("columns", table, [&] { readGenericColumns(connection, catalog, schema, table); });
    guarded("primary keys", table, [&] { readGenericPrimaryKeys(connection, catalog, schema, table); });
    guarded("foreign keys", table, [&] { readGenericForeignKeys(connection, catalog, schema, table); });
    guarded("indexes", table, [&] { readGenericIndexes(connection, catalog, schema, table); });
    dropExpressionIndexes(table);
}

void readRowEstimates(db::Connection &connection, const ConnectionConfig &config, const QString &schema,
                      TableMap &tables) {
    const std::optional<CatalogReader::RowEstimateQuery> query = readerOf(config).rowEstimates(config, schema);
    if (!query)
        return;
    try {
        auto statement = connection.prepareStatement(query->sql);
        statement->setString(1, query->parameter);
        const auto rows = statement->executeQuery();
        while (rows->next()) {
            // The query may return tables that the exclusion patterns or the wanted names left
            // out; those are not in the map and their rows are ignored.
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
    const QString sql = readerOf(config).parentTablesSql();
    // The query's one parameter is the schema, so without a schema there is nothing to bind and
    // the parents stay unread.
    if (sql.isNull() || schema.isNull())
        return;
    try {
        auto statement = connection.prepareStatement(sql);
        statement->setString(1, schema);
        const auto rows = statement->executeQuery();
        while (rows->next()) {
            if (TableMetadata *table = tables.findExact(rows->getString(1))) {
                // Appends, so that the query's row order survives: rows (c, a) and (c, b) give c
                // the parents a, b in that order.
                table->setParentTables(table->getParentTables() + QStringList{rows->getString(2)});
            }
        }
    } catch (const db::DbError &error) {
        qCWarning(logMetadata).noquote()
            << QStringLiteral("Could not read the tables' parents: %1").arg(error.message());
    }
}

// One schema-wide listing, or nothing when the driver or the server refuses it.
std::unique_ptr<db::ResultSet> schemaListing(db::Connection &connection, db::SchemaListings::Kind kind,
                                             const QString &catalog, const QString &schema, const QStringList &only) {
    db::SchemaListings *listings = db::SchemaListings::of(connection);
    if (!listings) {
        return nullptr;
    }
    // Guards only the opening of the listing. A DbError raised while the rows are read goes to the
    // caller, which is why readKind has a catch of its own.
    try {
        return listings->getSchemaListing(kind, catalog, schema, only);
    } catch (const db::DbError &error) {
        qCDebug(logMetadata).noquote() << QStringLiteral("Schema-wide metadata listing refused, reading table by "
                                                         "table: %1")
                                              .arg(error.message());
        return nullptr;
    }
}

// Goes through all tables once a stage is complete, since a schema-wide listing gives no moment at
// which a single table is finished. The count starts at 1, so three tables report 1, 2 and 3 of 3.
// A null listener is allowed.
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
void readKind(db::Connection &connection, db::SchemaListings::Kind kind, const QString &catalog, const QString &schema,
              const QStringList &only, TableMap &tables, const char *what, AddRow addRow, PerTable perTable) {
    std::unique_ptr<db::ResultSet> rows;
    try {
        rows = schemaListing(connection, kind, catalog, schema, only);
        if (rows) {
            // A foreign-key row names two tables; the one to fill is the table that holds the key,
            // not the one it refers to.
            const QString tableColumn = kind == db::SchemaListings::Kind::ImportedKeys ? QStringLiteral("FKTABLE_NAME")
                                                                                       : QStringLiteral("TABLE_NAME");
            while (rows->next()) {
                // The listing can hold rows of tables that were filtered out earlier. Only tables
                // in the map are filled, so the exclusions need no second check here.
                if (TableMetadata *table = tables.findExact(rows->getString(tableColumn))) {
                    addRow(*rows, *table);
                }
            }
            // A listing without rows is a full answer too: the schema has none of this kind, and
            // reading table by table would only repeat the question.
            return;
        }
    } catch (const db::DbError &error) {
        // Rows already applied would be applied twice below: start that kind afresh.
        qCDebug(logMetadata).noquote() << QStringLiteral("Schema-wide %1 listing failed, reading table by table: %2")
                                              .arg(QLatin1String(what), error.message());
    }
    // Reached when there was no listing or when it broke off midway. In the second case tables may
    // hold part of the rows, so perTable has to empty its kind before it reads.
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
    // The column listing decides for the whole bulk path. It is opened before the listener hears
    // anything, so that after a false the caller can report every table from the start without
    // announcing it twice.
    const auto columns = schemaListing(connection, Kind::Columns, catalog, schema, only);
    if (!columns) {
        return false;
    }
    // At this point the tables carry names, estimates and parents but no columns yet; the later
    // stages send them again through onTableUpdated.
    if (listener) {
        const QString stage = I18n::get(ExtractionStage::DISCOVERING);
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
    reportStage(listener, ExtractionStage::COLUMNS, tables);

    readKind(
        connection, Kind::PrimaryKeys, catalog, schema, only, tables, "primary keys",
        [](db::ResultSet &rows, TableMetadata &table) { addPrimaryKeyRow(rows, table); },
        [&](TableMetadata &table) {
            // Drops what a broken schema-wide listing may have added, as the reading below would
            // append the same key columns again.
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
    reportStage(listener, ExtractionStage::CONSTRAINTS, tables);

    // Kept apart by table, because two tables may have an index of the same name and a shared
    // position would point into the wrong list.
    QHash<QString, QHash<QString, qsizetype>> indexPositions; // per table
    readKind(
        connection, Kind::IndexInfo, catalog, schema, only, tables, "indexes",
        [&](db::ResultSet &rows, TableMetadata &table) {
            addIndexRow(rows, table, indexPositions[table.getTableName()]);
        },
        [&](TableMetadata &table) {
            // The positions collected above no longer fit the emptied list; they do no harm, since
            // readGenericIndexes keeps its own.
            table.setIndexes({});
            readGenericIndexes(connection, catalog, schema, table);
        });
    // Waits until the index kind is complete: an index is judged by all its key columns, and while
    // rows still arrive its list may be partial.
    for (TableMetadata &table : tables.tables()) {
        dropExpressionIndexes(table);
    }
    reportStage(listener, ExtractionStage::STRUCTURE, tables);
    return true;
}

QList<TableMetadata> extractGeneric(db::Connection &connection, const ConnectionConfig &config, const QString &catalog,
                                    const QString &schema, const QStringList &patterns, const QStringList &only,
                                    SchemaExtractor::SchemaExtractionListener *listener) {
    TableMap tables;
    {
        // An empty set means no restriction. Otherwise names must match exactly, case included,
        // and a wanted table is still left out when an exclusion pattern hits it.
        const QSet<QString> wanted(only.cbegin(), only.cend());
        const QStringList types = readerOf(config).tableTypes();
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
            // Where the listing reports a null schema, the requested one is recorded instead,
            // which may itself be null.
            tables.add(TableMetadata(tableSchema.isNull() ? schema : tableSchema, name));
        }
    }
    // Estimates and parents are looked up by table name in the finished map, and they come before
    // the columns so that the listener sees them from its first onTableDiscovered.
    readRowEstimates(connection, config, schema, tables);
    readParentTables(connection, config, schema, tables);
    if (tables.size() == 0) {
        return {};
    }
    if (extractGenericInBulk(connection, catalog, schema, only, tables, listener)) {
        return tables.tables();
    }

    // Table-by-table reading. Progress is announced before a table is read and the discovery after
    // it, so here, unlike in the bulk path, the listener gets each table already filled.
    QList<TableMetadata> result;
    const int total = tables.size();
    int count = 0;
    for (TableMetadata &table : tables.tables()) {
        ++count;
        if (listener) {
            listener->onProgress(I18n::get(ExtractionStage::STRUCTURE), count, total, table.getTableName());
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
    // Walks both texts once and remembers only the last "*". On a mismatch that star takes one
    // more character and matching resumes behind it. For "A*B" and "AXBB" the star first takes
    // nothing, then "X", which matches the first B but leaves one over, then "XB", and the final B
    // fits.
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
    // Stars left at the end match nothing, so "LOG*" also accepts "LOG"; any other leftover means
    // the name was too short.
    while (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
        ++p;
    }
    return p == pattern.size();
}

} // namespace

// Splits at any run of commas, semicolons and white space: "TMP_*, LOG?;OLD" gives three patterns.
// Order and duplicates are kept, and blank text gives an empty list.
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
    // These names are excluded whatever the patterns say. "SYS_LOG" and "SYSTEM$A" go, while
    // "SYSTEM_LOG" stays: it has no "$" and does not begin with "SYS_".
    if (upper.startsWith(QLatin1String("BIN$")) || upper.startsWith(QLatin1String("SYS_")) ||
        (upper.startsWith(QLatin1String("SYS")) && upper.contains(QLatin1Char('$')))) {
        return true;
    }
    for (const QString &pattern : patterns) {
        // Both sides are upper-cased, so case never matters. The pattern covers the whole name:
        // "tmp" excludes TMP but not TMP_A, which takes "tmp*".
        const QString wanted = pattern.trimmed().toUpper();
        if (!wanted.isEmpty() && wildcardMatches(wanted, upper)) {
            return true;
        }
    }
    return false;
}

int SchemaExtractor::oracleTypeCode(const QString &typeName) {
    return OracleCatalogReader::typeCode(typeName);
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
    // An empty list from the engine's reader is still an answer; only an empty optional leads to
    // the generic listings.
    if (std::optional<QList<TableMetadata>> own =
            readerOf(config).extractTables(connection, schema, patterns, listener)) {
        tables = std::move(*own);
        // The engine's reader is not told about onlyTables, so its list is narrowed afterwards,
        // whereas extractGeneric filters while it lists.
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
    // The reading below only adds, so old entries would otherwise appear twice. Because they are
    // cleared first, a part whose reading fails does not get its former content back. Name, row
    // estimate and parents are not touched here.
    table.columns().clear();
    table.setPrimaryKeys({});
    table.setForeignKeyReferences({});
    table.setIndexes({});
    if (!readerOf(config).refreshTable(connection, schema, table))
        readGenericTable(connection, connection.getCatalog(), schema, table);
}

} // namespace palvorenth
