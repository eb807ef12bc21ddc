#pragma once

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

    // Where the rows of a table that the target refused are written, beside the report: the profile's
    // safe name, "_rejects_", the table's safe name and the run's start time.
    QString rejectFilePath(const QString &table, qint64 executionStartTime) const;

    // Table names of TABLE_DATA, TABLE_DDL and TABLE_ROWS (rows refused) failures, in order of first
    // failure, without repeats.
    static QStringList failedTableNames(const QList<FailedObjectEntry> &failures);
    // Every character other than ASCII letters, digits, "_", "." and "-" replaced by "_".
    static QString safeFileName(const QString &name);
    FullProfileConfig buildRerunProfile(const QStringList &tables) const;
    QString targetFolder() const;

private:
    FullProfileConfig baseProfile() const;

    const CopyTaskConfig &m_config;
    QList<ForeignKeyOrphans> m_orphans;
    std::function<void(const QString &)> m_announce;
};

} // namespace palvorenth
