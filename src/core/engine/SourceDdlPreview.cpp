#include "engine/SourceDdlPreview.h"

#include "database/common/cleaner/DdlCleaner.h"
#include "database/common/dialect/DatabaseDialect.h"
#include "database/common/dialect/DatabaseDialectFactory.h"
#include "db/Connection.h"
#include "logging/Log.h"

#include <exception>
#include <optional>

namespace palvorenth {

namespace {

bool isTable(const QString &type) {
    return type.compare(QLatin1String("TABLE"), Qt::CaseInsensitive) == 0;
}

// The indexes a run builds from the table's metadata after creating the table from its generated
// definition: every index with columns except the primary key's, which that definition already holds.
QStringList generatedIndexes(const DatabaseDialect &dialect, const TableMetadata &table, const QString &schema) {
    QStringList statements;
    for (const IndexMetadata &index : table.getIndexes()) {
        if (index.getColumns().isEmpty() || table.isPrimaryKeyIndex(index))
            continue;
        QStringList columns;
        for (const QString &column : index.getColumns())
            columns << dialect.quoteIdentifier(column);
        statements << QStringLiteral("CREATE ") + (index.isUnique() ? QStringLiteral("UNIQUE ") : QString()) +
                          dialect.indexTargetClause(schema, index.getName()) + QStringLiteral(" ON ") +
                          dialect.qualify(schema, table.getTableName()) + QStringLiteral(" (") +
                          columns.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return statements;
}

QString withIndexes(const QString &ddl, const DatabaseDialect &dialect, const TableMetadata &table,
                    const QString &schema) {
    const QStringList indexes = generatedIndexes(dialect, table, schema);
    if (indexes.isEmpty()) {
        return ddl;
    }
    QString text = ddl + QStringLiteral("\n\n-- Table Indexes (%1)\n").arg(indexes.size());
    for (const QString &statement : indexes) {
        text += statement + QStringLiteral(";\n");
    }
    return text;
}

// The text as a client can run it: terminated, and where the engine's client needs it (MySQL, MariaDB)
// with a DELIMITER pair around routine and trigger bodies, whose inner ";" would otherwise end the
// statement early.
QString runnableText(const QString &ddl, const DatabaseDialect &dialect, const QString &type) {
    const QString kind = type.toUpper();
    const bool body = kind == QLatin1String("TRIGGER") || kind == QLatin1String("PROCEDURE") ||
                      kind == QLatin1String("FUNCTION") || kind == QLatin1String("ROUTINE");
    if (dialect.scriptDelimitsBodies() && body) {
        return QStringLiteral("DELIMITER ;;\n") + ddl + QStringLiteral("\n;;\nDELIMITER ;");
    }
    return ddl.trimmed().endsWith(QLatin1Char(';')) ? ddl : ddl + QLatin1Char(';');
}

// What the run adds after the table's rows when the dialect gives its own index definitions: those
// indexes, then the foreign keys it adds after the data (PostgreSQL). Empty where the native definition
// carries its indexes, null when the dialect gives none (they are then written from the table's metadata).
QString nativeIndexesAndKeys(db::Connection &connection, const DatabaseDialect &dialect, const TableMetadata &table,
                             const QString &schema) {
    // Where the native definition carries its indexes, their own definitions would only repeat it.
    if (dialect.nativeTableDdlCarriesIndexes())
        return QStringLiteral("");
    const std::optional<QList<DatabaseDialect::IndexDefinition>> indexes =
        dialect.extractIndexDdl(connection, schema, table.getTableName());
    if (!indexes) {
        return {};
    }
    // Not null: a table without secondary indexes has none, and those behind its constraints come with
    // its definition.
    QString text = QStringLiteral("");
    if (!indexes->isEmpty()) {
        text += QStringLiteral("\n\n-- Table Indexes (%1)\n").arg(indexes->size());
        for (const DatabaseDialect::IndexDefinition &index : *indexes) {
            text += index.ddl + QLatin1Char('\n');
        }
    }
    if (dialect.addsForeignKeysAfterData()) {
        const QList<DatabaseDialect::ForeignKey> keys =
            dialect.extractForeignKeys(connection, schema, table.getTableName());
        if (!keys.isEmpty()) {
            text += QStringLiteral("\n-- Foreign Keys (%1, added after the data)\n").arg(keys.size());
            for (const DatabaseDialect::ForeignKey &key : keys) {
                text += QStringLiteral("ALTER TABLE ") + dialect.qualify(schema, table.getTableName()) +
                        QStringLiteral(" ADD CONSTRAINT ") + dialect.quoteIdentifier(key.name) + QLatin1Char(' ') +
                        key.definition + QStringLiteral(";\n");
            }
        }
    }
    return text;
}

} // namespace

SourceDdlPreview::NativeText SourceDdlPreview::readNative(db::Connection &connection, const DatabaseDialect &dialect,
                                                          const QString &schema, const QString &name,
                                                          const QString &type, const TableMetadata *table) {
    NativeText native;
    native.ddl = dialect.extractObjectDdl(connection, schema, name, type);
    // Without a table, or when the definition is missing, the catalogue is not asked for indexes
    // and afterTable stays null.
    if (table && !DatabaseDialect::isMissingDdl(native.ddl)) {
        native.afterTable = nativeIndexesAndKeys(connection, dialect, *table, schema);
    }
    return native;
}

QString SourceDdlPreview::compose(const NativeText &native, const ConnectionConfig &source, const QString &name,
                                  const QString &type, const TableMetadata *table) {
    return composeFor(native, source, source.getSchemaName(), false, name, type, table);
}

QString SourceDdlPreview::compose(const NativeText &native, const ConnectionConfig &source, const QString &targetSchema,
                                  const QString &name, const QString &type, const TableMetadata *table) {
    return composeFor(native, source, targetSchema, true, name, type, table);
}

QString SourceDdlPreview::composeFor(const NativeText &native, const ConnectionConfig &source,
                                     const QString &targetSchema, bool selectSchema, const QString &name,
                                     const QString &type, const TableMetadata *table) {
    const std::optional<DatabaseType> engine = source.getDatabaseType();
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(engine);
    const QString sourceSchema = source.getSchemaName();
    const QString schema = targetSchema.trimmed().isEmpty() ? sourceSchema : targetSchema;
    // The native texts name the source schema; the run writes them into the target's, as here.
    const auto forTarget = [&](const QString &text) {
        return text.isNull() || schema == sourceSchema ? text
                                                       : DdlCleaner::adaptSchema(text, sourceSchema, schema, engine);
    };
    QString ddl = DatabaseDialect::isMissingDdl(native.ddl) ? native.ddl : forTarget(native.ddl);
    if (ddl.trimmed().isEmpty() && table) {
        try {
            ddl = dialect.generateCreateTableDdl(*table, schema);
        } catch (const std::exception &e) {
            qCDebug(logDialect).noquote() << "Generated DDL failed for" << name << ":" << e.what();
            ddl.clear();
        }
    }
    if (ddl.trimmed().isEmpty()) {
        return noDefinitionText(type, name);
    }
    if (ddl.startsWith(QStringLiteral("--"))) {
        return ddl;
    }
    ddl = runnableText(DdlCleaner::cleanDdl(ddl, engine), dialect, type);
    // Definitions that name no schema are run in the target's, as the run does; a schema given only by the
    // connection (none in the profile) stays the client's own.
    if (const QString use = dialect.useSchemaSql(targetSchema);
        selectSchema && !use.isNull() && !native.ddl.trimmed().isEmpty())
        ddl = use + QStringLiteral(";\n") + ddl;
    if (!native.afterTable.isNull()) {
        return ddl + forTarget(native.afterTable);
    }
    return table ? withIndexes(ddl, dialect, *table, schema) : ddl;
}

QString SourceDdlPreview::build(db::Connection &connection, const ConnectionConfig &source, const QString &name,
                                const QString &type, const TableMetadata *table) {
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(source.getDatabaseType());
    return composeFor(readOrNothing(connection, dialect, source, name, type, table), source, source.getSchemaName(),
                      false, name, type, table);
}

QString SourceDdlPreview::build(db::Connection &connection, const ConnectionConfig &source, const QString &targetSchema,
                                const QString &name, const QString &type, const TableMetadata *table) {
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(source.getDatabaseType());
    return compose(readOrNothing(connection, dialect, source, name, type, table), source, targetSchema, name, type,
                   table);
}

SourceDdlPreview::NativeText SourceDdlPreview::readOrNothing(db::Connection &connection, const DatabaseDialect &dialect,
                                                             const ConnectionConfig &source, const QString &name,
                                                             const QString &type, const TableMetadata *table) {
    NativeText native;
    try {
        native = readNative(connection, dialect, source.getSchemaName(), name, type, table);
    } catch (const std::exception &e) {
        // The generated definition still tells the user what the table looks like.
        qCDebug(logDialect).noquote() << "Native DDL of" << type << name << "failed:" << e.what();
        native = NativeText{};
    }
    return native;
}

QString SourceDdlPreview::generated(const ConnectionConfig &source, const TableMetadata &table) {
    // The null afterTable makes compose take the indexes from the table's metadata as well.
    return compose(NativeText{}, source, table.getTableName(), QStringLiteral("TABLE"), &table);
}

QString SourceDdlPreview::generated(const ConnectionConfig &source, const QString &targetSchema,
                                    const TableMetadata &table) {
    return compose(NativeText{}, source, targetSchema, table.getTableName(), QStringLiteral("TABLE"), &table);
}

QString SourceDdlPreview::noDefinitionText(const QString &type, const QString &name) {
    return QStringLiteral("-- No DDL definition returned by database dialect for %1 %2").arg(type, name);
}

QString SourceDdlPreview::forDisplay(const QString &text, const QString &type, const DatabaseType &engine,
                                     std::optional<VarcharSemantics> semantics) {
    if (!DatabaseDialectFactory::getDialect(engine).hasCharacterLengthSemantics() || !isTable(type) ||
        text.startsWith(QStringLiteral("--"))) {
        return text;
    }
    return DdlCleaner::applyVarcharSemantics(text, semantics, engine);
}

} // namespace palvorenth
