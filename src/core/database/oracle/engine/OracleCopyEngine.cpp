/*
 * Adapts a copy run to an Oracle target at three points: the session, the table DDL and the single
 * values. The configured length semantics are applied twice, as a session setting and as a rewrite
 * of each CREATE TABLE text handed in, so the DDL rewrite does not depend on the session statement
 * succeeding. Values pass through one by one and are replaced in place when their year is outside
 * what Oracle stores.
 */
#include "database/oracle/engine/OracleCopyEngine.h"

#include "database/common/cleaner/DdlCleaner.h"
#include "database/common/dialect/DatabaseDialect.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Statement.h"
#include "db/Value.h"
#include "logging/Log.h"
#include "metadata/ColumnMetadata.h"

namespace palvorenth {

namespace {

// Year 0 needs its own test because it lies inside the numeric range: -4712 and -1 pass, while
// -4713 and 0 are rejected.
bool tooEarly(qint32 year) {
    return year < -4712 || year == 0;
}

} // namespace

OracleCopyEngine::OracleCopyEngine(const CopyTaskConfig &config, ProgressCallback progressListener,
                                   std::shared_ptr<ErrorResolutionHandler> errorResolutionHandler,
                                   CopyRunServices services)
    : AbstractCopyEngine(config, std::move(progressListener), std::move(errorResolutionHandler), std::move(services)) {}

void OracleCopyEngine::configureSession(db::Connection &target, const DatabaseDialect &) {
    const VarcharSemantics semantics = getConfig().getVarcharSemantics();
    // AS_IS leaves the session with the semantics it already has.
    if (semantics == VarcharSemantics::AS_IS)
        return;
    try {
        target.createStatement()->execute(
            QStringLiteral("ALTER SESSION SET NLS_LENGTH_SEMANTICS = '%1'").arg(semantics.name()));
        emitLog(QStringLiteral("Configured Target Oracle session: NLS_LENGTH_SEMANTICS = %1").arg(semantics.name()));
    } catch (const db::DbError &e) {
        // A refused setting is only logged and the run goes on, since adjustCreateTableDdl still
        // applies the same semantics to the DDL text.
        qCWarning(logEngine).noquote()
            << QStringLiteral("Could not set NLS_LENGTH_SEMANTICS on target Oracle: %1").arg(e.message());
    }
}

QString OracleCopyEngine::adjustCreateTableDdl(const QString &ddl) const {
    return DdlCleaner::applyVarcharSemantics(ddl, getConfig().getVarcharSemantics());
}

void OracleCopyEngine::sanitizeValueForTarget(const DatabaseDialect &, db::Value &value, const ColumnMetadata &column) {
    clampDate(value, column.getName());
}

void OracleCopyEngine::clampDate(db::Value &value, const QString &columnName) {
    if (value.kind() == db::Value::Kind::Timestamp) {
        db::Value::Timestamp stamp = value.toTimestamp();
        const qint32 year = stamp.date.year;
        if (year > 9999) {
            qCWarning(logEngine).noquote()
                << QStringLiteral("Date year %1 exceeds Oracle max year 9999 for column %2. Clamping to 9999-12-31 "
                                  "23:59:59.")
                       .arg(year)
                       .arg(columnName);
            // The microseconds of the source survive the clamp: 12000-05-01 10:00:00.250000
            // becomes 9999-12-31 23:59:59.250000.
            value = db::Value::timestamp({{9999, 12, 31}, {23, 59, 59, stamp.time.microsecond}});
        } else if (tooEarly(year)) {
            qCWarning(logEngine).noquote()
                << QStringLiteral("Date year %1 is out of Oracle valid range (-4712 to 9999, non-zero) for column %2. "
                                  "Adjusting to 0001-01-01.")
                       .arg(year)
                       .arg(columnName);
            value = db::Value::timestamp({{1, 1, 1}, {0, 0, 0, 0}});
        }
    } else if (value.kind() == db::Value::Kind::Date) {
        // A plain date follows the same limits without a time part, so year 10000 gives 9999-12-31
        // and year 0 gives 0001-01-01. Values of other kinds fall through both branches untouched.
        const qint32 year = value.toDate().year;
        if (year > 9999) {
            qCWarning(logEngine).noquote()
                << QStringLiteral("Date year %1 exceeds Oracle max year 9999 for column %2. Clamping to 9999-12-31.")
                       .arg(year)
                       .arg(columnName);
            value = db::Value::date({9999, 12, 31});
        } else if (tooEarly(year)) {
            qCWarning(logEngine).noquote()
                << QStringLiteral("Date year %1 is out of Oracle valid range for column %2. Adjusting to 0001-01-01.")
                       .arg(year)
                       .arg(columnName);
            value = db::Value::date({1, 1, 1});
        }
    }
}

} // namespace palvorenth
