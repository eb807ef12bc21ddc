#pragma once

#include "engine/CopyRunOutcome.h"
#include "model/ConstraintNotRevalidated.h"
#include "model/FailedObjectEntry.h"
#include "model/ForeignKeyOrphans.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace palvorenth {

class CopyTaskConfig;
class FullProfileConfig;

// After a run with failed tables: writes a rerun profile for the failed and unfinished tables and the HTML
// failure report next to the origin profile (or under Documents/Palvorenth), and announces both. The rerun
// keeps the run's conflict mode, except that drop-and-recreate becomes truncate (the tables are the run's own
// by then), and says which tables it will empty; it carries what the run still owed the target: the tables
// the run created (their indexes and keys) and the tables it copied (what those keys may reference).
class RerunProfileWriter {
public:
    struct Result {
        QString rerunProfileFile; // null when not written
        QString errorReportFile;  // null when not written
    };

    RerunProfileWriter(const CopyTaskConfig &config, std::function<void(const QString &)> announce);

    // Never raises: a failure is logged and announced as a warning; what was written before it stays.
    Result write(const QList<FailedObjectEntry> &failures, qint64 copiedRows, qint64 executionStartTime) const;
    // Foreign keys left with orphan rows, listed as warnings in the report.
    void setForeignKeyOrphans(const QList<ForeignKeyOrphans> &orphans) { m_orphans = orphans; }
    // The run's figures, shown in the report as every front end shows them.
    void setOutcome(const CopyRunOutcome &outcome) { m_outcome = outcome; }
    // Tables this run created on the target: a rerun builds their indexes and keys as for its own.
    void setTablesCreatedByRun(const QSet<QString> &tables) { m_createdByRun = tables; }
    // The target's recovery script (null when none is kept) and the constraints that could not be checked
    // again: named in the report, which is written for them even when no table failed.
    void setTargetRestore(const QString &recoveryScriptFile, const QList<ConstraintNotRevalidated> &notRevalidated) {
        m_recoveryScriptFile = recoveryScriptFile;
        m_notRevalidated = notRevalidated;
    }
    // Where this run keeps the script that restores the target's triggers and constraints: in the folder
    // of the report, named after the profile and the moment asked.
    QString recoveryScriptPath() const;

    // Where the rows of a table that the target refused are written, beside the report: the profile's
    // safe name, "_rejects_", the table's safe name and the run's start time.
    QString rejectFilePath(const QString &table, qint64 executionStartTime) const;

    // Table names of TABLE_DATA, TABLE_DDL and TABLE_ROWS (rows refused) failures, in order of first
    // failure, without repeats.
    static QStringList failedTableNames(const QList<FailedObjectEntry> &failures);
    // Every character other than ASCII letters, digits, "_", "." and "-" replaced by "_".
    static QString safeFileName(const QString &name);
    FullProfileConfig buildRerunProfile(const QStringList &tables) const;
    // The failed tables and, where the rerun empties its tables, the tables of this run whose foreign keys
    // reference them (directly or through each other), in the run's order after the failed ones.
    QStringList withReferencingTables(const QStringList &failed) const;
    QString targetFolder() const;
    // The line that tells the user what running the rerun profile will do to the target.
    static QString whatTheRerunDoes(const FullProfileConfig &rerun);

private:
    FullProfileConfig baseProfile() const;

    const CopyTaskConfig &m_config;
    QList<ForeignKeyOrphans> m_orphans;
    std::optional<CopyRunOutcome> m_outcome;
    QSet<QString> m_createdByRun;
    QString m_recoveryScriptFile;
    QList<ConstraintNotRevalidated> m_notRevalidated;
    std::function<void(const QString &)> m_announce;
};

} // namespace palvorenth
