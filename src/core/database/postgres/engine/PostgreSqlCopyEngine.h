#pragma once

#include "engine/AbstractCopyEngine.h"

namespace palvorenth {

class PostgresDialect;

// The copy run with PostgreSql as target.
class PostgreSqlCopyEngine : public AbstractCopyEngine {
public:
    PostgreSqlCopyEngine(const CopyTaskConfig &config, ProgressCallback progressListener,
                         std::shared_ptr<ErrorResolutionHandler> errorResolutionHandler)
        : PostgreSqlCopyEngine(config, std::move(progressListener), std::move(errorResolutionHandler),
                               CopyRunServices::standard()) {}
    PostgreSqlCopyEngine(const CopyTaskConfig &config, ProgressCallback progressListener,
                         std::shared_ptr<ErrorResolutionHandler> errorResolutionHandler, CopyRunServices services);

    QString getEngineName() const override { return QStringLiteral("PostgreSqlCopyEngine"); }

protected:
    // Table definitions name types of their own schema (domains) without the schema; the target session
    // looks for them in the target schema first. Function bodies are not checked at creation.
    void configureSession(db::Connection &target, const DatabaseDialect &targetDialect) override;
    // A trigger disabled on the source is disabled on the target too. PostgreSQL keeps that state apart
    // from the trigger's definition, so it is read from the source catalogue.
    void copyTriggers(db::Connection &source, db::Connection &target, const DatabaseDialect &sourceDialect,
                      const DatabaseDialect &targetDialect, int &completedActions) override;
    // The source schema's own types (enums, domains, composites) come first, so that tables and routines
    // using them can be created.
    void preExecutePipeline(db::Connection &source, db::Connection &target, const DatabaseDialect &sourceDialect,
                            const DatabaseDialect &targetDialect) override;

private:
    // Creates the types missing on the target; an existing one is left alone, with a warning when its
    // definition differs.
    void copyUserTypes(db::Connection &source, db::Connection &target, const PostgresDialect &dialect);
};

} // namespace palvorenth
