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

QString withIndexes(const QString &ddl, const DatabaseDialect &dialect, const TableMetadata &table,
                    const QString &schema) {
    const QStringList indexes =
        table.getIndexes().isEmpty() ? QStringList() : dialect.generateCreateIndexDdl(table, schema);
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
// indexes, then the foreign keys it adds after the data (PostgreSQL). Null when the dialect gives none.
QString nativeIndexesAndKeys(db::Connection &connection, const DatabaseDialect &dialect, const TableMetadata &table,
                             const QString &schema) {
    // Where the native definition carries its indexes, their own definitions would only repeat it.
    if (dialect.nativeTableDdlCarriesIndexes()) return {};
    const std::optional<QList<DatabaseDialect::IndexDefinition>> indexes =
        dialect.extractIndexDdl(connection, schema, table.getTableName());
    if (!indexes) {
        return {};
    }
    QString text;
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
    if (table && !DatabaseDialect::isMissingDdl(native.ddl)) {
        native.afterTable = nativeIndexesAndKeys(connection, dialect, *table, schema);
    }
    return native;
}

QString SourceDdlPreview::compose(const NativeText &native, const ConnectionConfig &source, const QString &name,
                                  const QString &type, const TableMetadata *table) {
    const std::optional<DatabaseType> engine = source.getDatabaseType();
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(engine);
    const QString schema = source.getSchemaName();
    QString ddl = native.ddl;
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
    if (!native.afterTable.isNull()) {
        return ddl + native.afterTable;
    }
    return table ? withIndexes(ddl, dialect, *table, schema) : ddl;
}

QString SourceDdlPreview::build(db::Connection &connection, const ConnectionConfig &source, const QString &name,
                                const QString &type, const TableMetadata *table) {
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(source.getDatabaseType());
    NativeText native;
    try {
        native = readNative(connection, dialect, source.getSchemaName(), name, type, table);
    } catch (const std::exception &e) {
        // The generated definition below still tells the user what the table looks like.
        qCDebug(logDialect).noquote() << "Native DDL of" << type << name << "failed:" << e.what();
        native = NativeText{};
    }
    return compose(native, source, name, type, table);
}

QString SourceDdlPreview::generated(const ConnectionConfig &source, const TableMetadata &table) {
    return compose(NativeText{}, source, table.getTableName(), QStringLiteral("TABLE"), &table);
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
