#pragma once

#include "engine/AbstractCopyEngine.h"

namespace palvorenth {

// The copy run with MySql as target.
class MySqlCopyEngine : public AbstractCopyEngine {
public:
    MySqlCopyEngine(const CopyTaskConfig &config, ProgressCallback progressListener,
                   std::shared_ptr<ErrorResolutionHandler> errorResolutionHandler)
        : MySqlCopyEngine(config, std::move(progressListener), std::move(errorResolutionHandler),
                         CopyRunServices::standard()) {}
    MySqlCopyEngine(const CopyTaskConfig &config, ProgressCallback progressListener,
                   std::shared_ptr<ErrorResolutionHandler> errorResolutionHandler, CopyRunServices services);

    QString getEngineName() const override { return QStringLiteral("MySqlCopyEngine"); }

protected:
    // Tables on the target carry their foreign keys, so dropping or truncating a parent table that a child
    // still references is refused while the checks are on. The session therefore starts with the checks
    // off, before the table definitions are prepared.
    void configureSession(db::Connection &target, const DatabaseDialect &targetDialect) override;
    void disableConstraints(db::Connection &target, const DatabaseDialect &targetDialect, const QString &targetSchema,
                            const QList<TableMetadata> &tables) override;
    void enableConstraints(db::Connection &target, const DatabaseDialect &targetDialect, const QString &targetSchema,
                           const QList<TableMetadata> &tables) override;
    QString generateIndexTargetClause(const DatabaseDialect &targetDialect, const QString &targetSchema,
                                      const QString &indexName) const override;
    // UNIQUE_CHECKS off only while loading a table this run created and has not loaded into: an empty table
    // whose unique indexes nothing else fills. Into any other table, InnoDB could admit duplicates unnoticed.
    void prepareSessionForLoad(db::Connection &target, const TableMetadata &table) override;
    void inspectVirtualColumns(db::Connection &source, db::Connection &target, const DatabaseDialect &sourceDialect,
                               const DatabaseDialect &targetDialect, TableMetadata &table,
                               const QString &sourceSchema, const QString &targetSchema) override;
};

} // namespace palvorenth
