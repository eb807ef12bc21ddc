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
    // UNIQUE_CHECKS off only while loading a table this run created and has not loaded into: an empty table
    // whose unique indexes nothing else fills. Into any other table, InnoDB could admit duplicates unnoticed.
    void prepareSessionForLoad(db::Connection &target, const TableMetadata &table) override;
    // Notes the databases of a side that names no schema (its address names the database).
    void preExecutePipeline(db::Connection &source, db::Connection &target, const DatabaseDialect &sourceDialect,
                            const DatabaseDialect &targetDialect) override;
    // The server's definitions name a database wherever they refer to an object by it (a sequence in a
    // default, a trigger's own name): a side without a schema stands for its connection's database, so
    // that those names move to the target's database too, and nothing lands in the source's.
    QString adaptNativeTableDdl(const QString &ddl, const QString &sourceSchema,
                                const QString &targetSchema) const override;

private:
    QString m_sourceDatabase;
    QString m_targetDatabase;
};

} // namespace palvorenth
