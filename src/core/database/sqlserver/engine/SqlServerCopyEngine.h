#pragma once

#include "engine/AbstractCopyEngine.h"

namespace palvorenth {

// The copy run with SqlServer as target.
class SqlServerCopyEngine : public AbstractCopyEngine {
public:
    SqlServerCopyEngine(const CopyTaskConfig &config, ProgressCallback progressListener,
                   std::shared_ptr<ErrorResolutionHandler> errorResolutionHandler)
        : SqlServerCopyEngine(config, std::move(progressListener), std::move(errorResolutionHandler),
                         CopyRunServices::standard()) {}
    SqlServerCopyEngine(const CopyTaskConfig &config, ProgressCallback progressListener,
                   std::shared_ptr<ErrorResolutionHandler> errorResolutionHandler, CopyRunServices services);

    QString getEngineName() const override { return QStringLiteral("SqlServerCopyEngine"); }

protected:
    // SQL Server names an index bare: it lives in its table, which the ON clause qualifies. The same form
    // as the dialect's drop statement, so an index present on the target is replaced.
    QString generateIndexTargetClause(const DatabaseDialect &targetDialect, const QString &targetSchema,
                                      const QString &indexName) const override;
    void inspectVirtualColumns(db::Connection &source, db::Connection &target, const DatabaseDialect &sourceDialect,
                               const DatabaseDialect &targetDialect, TableMetadata &table,
                               const QString &sourceSchema, const QString &targetSchema) override;
};

} // namespace palvorenth
