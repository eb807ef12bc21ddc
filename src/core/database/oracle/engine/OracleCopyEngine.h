#pragma once

#include "engine/AbstractCopyEngine.h"

namespace palvorenth {

// The copy run with Oracle as target.
class OracleCopyEngine : public AbstractCopyEngine {
public:
    OracleCopyEngine(const CopyTaskConfig &config, ProgressCallback progressListener,
                     std::shared_ptr<ErrorResolutionHandler> errorResolutionHandler)
        : OracleCopyEngine(config, std::move(progressListener), std::move(errorResolutionHandler),
                           CopyRunServices::standard()) {}
    OracleCopyEngine(const CopyTaskConfig &config, ProgressCallback progressListener,
                     std::shared_ptr<ErrorResolutionHandler> errorResolutionHandler, CopyRunServices services);

    QString getEngineName() const override { return QStringLiteral("OracleCopyEngine"); }

    // Keeps a date or timestamp inside the years the target accepts (-4712 to 9999, no year 0), with a
    // warning per adjusted value; every other value is left as it is.
    static void clampDate(db::Value &value, const QString &columnName);

protected:
    // Character lengths in created tables follow the task's length semantics.
    void configureSession(db::Connection &target, const DatabaseDialect &targetDialect) override;
    QString adjustCreateTableDdl(const QString &ddl) const override;
    void sanitizeValueForTarget(const DatabaseDialect &targetDialect, db::Value &value,
                                const ColumnMetadata &column) override;
};

} // namespace palvorenth
