/*
 * Supplies the SQL Server parts of a copy run whose general course lies in AbstractCopyEngine: how
 * an index is named in a statement, and how computed columns are found. Both are overrides that
 * keep no state of their own.
 */
#include "database/sqlserver/engine/SqlServerCopyEngine.h"

#include "database/common/dialect/DatabaseDialect.h"
#include "engine/VirtualColumnInspector.h"

namespace palvorenth {

SqlServerCopyEngine::SqlServerCopyEngine(const CopyTaskConfig &config, ProgressCallback progressListener,
                               std::shared_ptr<ErrorResolutionHandler> errorResolutionHandler,
                               CopyRunServices services)
    : AbstractCopyEngine(config, std::move(progressListener), std::move(errorResolutionHandler), std::move(services)) {}

QString SqlServerCopyEngine::generateIndexTargetClause(const DatabaseDialect &targetDialect, const QString &,
                                                       const QString &indexName) const {
    // With brackets as the quotes, ix_a becomes INDEX [ix_a].
    return QStringLiteral("INDEX ") + targetDialect.quoteIdentifier(indexName);
}

void SqlServerCopyEngine::inspectVirtualColumns(db::Connection &, db::Connection &target, const DatabaseDialect &,
                                                const DatabaseDialect &, TableMetadata &table,
                                                const QString &sourceSchema, const QString &targetSchema) {
    // The catalogue is read on the target connection; the source connection and both dialects go
    // unused. The first placeholder is compared with a schema name and the second with a table
    // name, so their order has to fit what the inspector binds. The join to sys.tables leaves out
    // columns of views.
    VirtualColumnInspector::inspect(
        target, table, sourceSchema, targetSchema,
        {QStringLiteral("SELECT c.name FROM sys.computed_columns cc JOIN sys.columns c ON cc.object_id = c.object_id AND "
                        "cc.column_id = c.column_id JOIN sys.tables t ON c.object_id = t.object_id JOIN sys.schemas s "
                        "ON t.schema_id = s.schema_id WHERE s.name = ? AND t.name = ?"),
         VirtualColumnInspector::NameCase::Unchanged, QStringLiteral("name"),
         QStringLiteral("Detected SQL Server computed column: %1.%2"),
         QStringLiteral("Failed to check SQL Server computed columns dynamically: %1")});
}

} // namespace palvorenth
