#pragma once

#include "model/ConstraintNotRevalidated.h"
#include "model/FailedObjectEntry.h"
#include "model/ForeignKeyOrphans.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace palvorenth {

class CopyTaskConfig;
class FullProfileConfig;

// After a run with failed tables: writes a rerun profile for the failed and unfinished tables and the HTML
// failure report next to the origin profile (or under Documents/Palvorenth), and announces both.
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
    // The target's recovery script (null when none is kept) and the constraints that could not be checked
    // again: named in the report, which is written for them even when no table failed.
    void setTargetRestore(const QString &recoveryScriptFile, const QList<ConstraintNotRevalidated> &notRevalidated) {
        m_recoveryScriptFile = recoveryScriptFile;
        m_notRevalidated = notRevalidated;
    }
    // Where this run keeps the script that restores the target's triggers and constraints: in the folder
    // of the report, named after the profile and the moment asked.
    QString recoveryScriptPath() const;

    // Table names of TABLE_DATA and TABLE_DDL failures, in order of first failure, without repeats.
    static QStringList failedTableNames(const QList<FailedObjectEntry> &failures);
    // Every character other than ASCII letters, digits, "_", "." and "-" replaced by "_".
    static QString safeFileName(const QString &name);
    FullProfileConfig buildRerunProfile(const QStringList &tables) const;
    QString targetFolder() const;

private:
    FullProfileConfig baseProfile() const;

    const CopyTaskConfig &m_config;
    QList<ForeignKeyOrphans> m_orphans;
    QString m_recoveryScriptFile;
    QList<ConstraintNotRevalidated> m_notRevalidated;
    std::function<void(const QString &)> m_announce;
};

} // namespace palvorenth
