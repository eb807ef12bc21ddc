/*
 * Turns the failures of a copy run into a profile that repeats the unfinished work and an HTML
 * report. write() is the main path: it picks the tables through failedTableNames() and
 * withReferencingTables(), lets buildRerunProfile() fill the profile from baseProfile() and the
 * run's own settings, then saves both files in targetFolder(). What the setters stored is read
 * along that path, so they have to be called before write(). The task configuration is held by
 * reference and must outlive this object.
 */
#include "engine/RerunProfileWriter.h"

#include "engine/CopyTaskConfig.h"
#include "engine/ErrorReportGenerator.h"
#include "io/AtomicFileWriter.h"
#include "io/UniqueFile.h"
#include "logging/Log.h"
#include "model/ProfileError.h"
#include "profile/FullProfileConfig.h"
#include "profile/ProfileXmlManager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>

namespace palvorenth {

RerunProfileWriter::RerunProfileWriter(const CopyTaskConfig &config, std::function<void(const QString &)> announce)
    : m_config(config), m_announce(std::move(announce)) {}

// The set tells whether a name was seen, the list keeps the order: failures of A (TABLE_DDL), B
// (TABLE_ROWS) and A (TABLE_DATA) give A, B. Other types, such as FOREIGN_KEYS, add no name, and
// write() relies on that to recognise a run that owes only keys.
QStringList RerunProfileWriter::failedTableNames(const QList<FailedObjectEntry> &failures) {
    // A set beside the list: a profile may name hundreds of thousands of tables.
    QStringList names;
    QSet<QString> seen;
    for (const FailedObjectEntry &entry : failures) {
        const QString &type = entry.getObjectType();
        if ((type == QLatin1String("TABLE_DATA") || type == QLatin1String("TABLE_DDL") ||
             type == QLatin1String("TABLE_ROWS")) &&
            !seen.contains(entry.getObjectName())) {
            seen.insert(entry.getObjectName());
            names << entry.getObjectName();
        }
    }
    return names;
}

// Works on UTF-16 units, so a character stored as a surrogate pair becomes two underscores;
// "Sales/EU 1" becomes "Sales_EU_1". Different names can give the same result ("a b" and "a_b"),
// so this alone does not keep two files apart.
QString RerunProfileWriter::safeFileName(const QString &name) {
    QString out = name;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                          u == '.' || u == '-';
        if (!keep)
            c = QLatin1Char('_');
    }
    return out;
}

// Copies the origin profile where the run has one; otherwise makes one from the task's two
// connections. The name set here also ends up in the names of the files written.
FullProfileConfig RerunProfileWriter::baseProfile() const {
    if (m_config.getOriginProfile())
        return *m_config.getOriginProfile();
    FullProfileConfig profile;
    profile.setProfileName(QStringLiteral("Replication Task"));
    profile.setSourceConfig(m_config.getSourceConfig());
    profile.setTargetConfig(m_config.getTargetConfig());
    // A new profile names no engine (or the default one); the rerun must reach the same engine as this run.
    profile.setDatabaseType(m_config.getTargetConfig().getDatabaseType());
    return profile;
}

// Settings come from two places: connections, engine, VARCHAR semantics, rules, dependents and row
// error mode from the base profile; structure, data, jobs and conflict mode from the run's
// configuration. The tables are taken as given, so referencing tables have to be among them
// already.
FullProfileConfig RerunProfileWriter::buildRerunProfile(const QStringList &tables) const {
    const FullProfileConfig base = baseProfile();
    FullProfileConfig rerun;
    rerun.setProfileName(QStringLiteral("[Rerun] ") + base.getProfileName());
    rerun.setDescription(
        QStringLiteral("Auto-generated Rerun Profile for %1 failed/remaining tables").arg(tables.size()));
    rerun.setSourceConfig(base.getSourceConfig());
    rerun.setTargetConfig(base.getTargetConfig());
    rerun.setDatabaseType(base.getDatabaseType());
    rerun.setVarcharSemantics(base.getVarcharSemantics());
    rerun.setRuleProfile(base.getRuleProfile());
    // Skip mode keeps the target's own rows, so its rerun does too; after drop-and-recreate the tables hold
    // only what the run copied, and emptying them keeps their definitions, indexes and keys.
    const ConflictMode mode = m_config.getConflictMode();
    rerun.setConflictMode(mode == ConflictMode::SKIP_EXISTING ? ConflictMode::SKIP_EXISTING
                                                              : ConflictMode::TRUNCATE_ONLY);
    rerun.setCopyStructure(m_config.isCopySchemaStructures());
    rerun.setCopyData(m_config.isCopyData());
    rerun.setAllowDependents(base.isAllowDependents());
    rerun.setRowErrorMode(base.getRowErrorMode());
    rerun.setJobs(m_config.getJobs());
    // Only tables of this rerun are listed as created, whether by this run or an earlier one, so
    // that a rerun of a rerun still knows them.
    QStringList created;
    const QStringList createdEarlierList = m_config.getTablesCreatedEarlier();
    const QSet<QString> createdEarlier(createdEarlierList.cbegin(), createdEarlierList.cend());
    for (const QString &table : tables) {
        if (m_createdByRun.contains(table) || createdEarlier.contains(table))
            created.append(table);
    }
    rerun.setTablesCreatedEarlier(created);
    // The earlier list grows by the run's selected tables, failed ones included, without repeats:
    // earlier A, B and selected B, C give A, B, C.
    QStringList copied = m_config.getTablesCopiedEarlier();
    QSet<QString> copiedSet(copied.cbegin(), copied.cend());
    for (const TableMetadata &table : m_config.getSelectedTables().value_or(QList<TableMetadata>())) {
        if (!copiedSet.contains(table.getTableName())) {
            copiedSet.insert(table.getTableName());
            copied.append(table.getTableName());
        }
    }
    rerun.setTablesCopiedEarlier(copied);
    rerun.setCopyViews(false);
    rerun.setCopySequences(false);
    rerun.setCopyTriggers(false);
    rerun.setCopyRoutines(false);
    rerun.setSelectedTableNames(tables);
    return rerun;
}

// The stamp comes from the run's start, not from the clock, so the files of all tables of one run
// carry the same time.
QString RerunProfileWriter::rejectFilePath(const QString &table, qint64 executionStartTime) const {
    const QString stamp =
        QDateTime::fromMSecsSinceEpoch(executionStartTime).toString(QStringLiteral("yyyyMMdd_HHmmss"));
    return QDir(targetFolder())
        .filePath(safeFileName(baseProfile().getProfileName()) + QStringLiteral("_rejects_") + safeFileName(table) +
                  QLatin1Char('_') + stamp + QStringLiteral(".csv"));
}

// The order of the tests matters. A keys-only rerun has structure on and skip mode, so without the
// first test it would be described as adding rows. A data-only rerun may carry TRUNCATE_ONLY from
// buildRerunProfile(), so the structure test must come before the one that announces emptying.
QString RerunProfileWriter::whatTheRerunDoes(const FullProfileConfig &rerun) {
    // The first names, then how many more: a line of a hundred thousand names tells nobody anything.
    constexpr qsizetype NAMED = 50;
    const QStringList names = rerun.getSelectedTableNames();
    QString tables = names.mid(0, NAMED).join(QStringLiteral(", "));
    // With 120 names the text shows the first 50 and ends in " and 70 more (120 tables)".
    if (names.size() > NAMED)
        tables += QStringLiteral(" and %1 more (%2 tables)").arg(names.size() - NAMED).arg(names.size());
    if (!rerun.isCopyData())
        return QStringLiteral("The rerun profile copies no rows and empties nothing: it adds and validates the foreign "
                              "keys and builds the missing indexes of these tables: %1")
            .arg(tables);
    if (!rerun.isCopyStructure())
        return QStringLiteral("The rerun profile adds the rows of these tables to what the target holds, creating and "
                              "emptying nothing: %1")
            .arg(tables);
    if (rerun.getConflictMode() == ConflictMode::TRUNCATE_ONLY)
        return QStringLiteral("The rerun profile empties these tables on the target before copying them again: %1")
            .arg(tables);
    return QStringLiteral("The rerun profile keeps the rows the target holds in these tables and adds the copied "
                          "rows to them (rows this run already copied may be refused as duplicates): %1")
        .arg(tables);
}

QString RerunProfileWriter::targetFolder() const {
    const QString origin = m_config.getOriginProfileFile();
    if (!origin.isEmpty()) {
        const QFileInfo info(origin);
        const QString parent = info.absolutePath();
        if (!info.path().isEmpty() && !parent.isEmpty())
            return parent;
    }
    return QDir::home().filePath(QStringLiteral("Documents/Palvorenth"));
}

QStringList RerunProfileWriter::withReferencingTables(const QStringList &failed) const {
    // Only where the rerun empties its tables: a table of this run that references one of them would
    // otherwise stop the rerun (or, allowed, be emptied by it without being reloaded).
    if (m_config.getConflictMode() == ConflictMode::SKIP_EXISTING || !m_config.isCopySchemaStructures())
        return failed;
    const QList<TableMetadata> selected = m_config.getSelectedTables().value_or(QList<TableMetadata>());
    QStringList tables = failed;
    QSet<QString> inRerun(failed.cbegin(), failed.cend());
    // Passes repeat until one adds nothing, since a table added late can pull in one already
    // passed over. With A failed and the selection C (references B), B (references A), the first
    // pass adds B, the second C, the third nothing: A, B, C. Tables already in the set are
    // skipped, so cycles end too.
    for (bool grew = true; grew;) {
        grew = false;
        for (const TableMetadata &table : selected) {
            if (inRerun.contains(table.getTableName()))
                continue;
            for (const auto &reference : table.getForeignKeyReferences()) {
                if (!inRerun.contains(reference.second))
                    continue;
                inRerun.insert(table.getTableName());
                tables.append(table.getTableName());
                grew = true;
                break;
            }
        }
    }
    return tables;
}

// Each call reads the clock, so two calls can give different paths: ask once and keep the answer.
// Neither the file nor its folder is created here.
QString RerunProfileWriter::recoveryScriptPath() const {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    return QFileInfo(QDir(targetFolder())
                         .filePath(safeFileName(baseProfile().getProfileName()) + QStringLiteral("_recovery_") + stamp +
                                   QStringLiteral(".sql")))
        .absoluteFilePath();
}

// Works out what is owed, then writes the profile, then the report. When every table was copied
// and only warnings about the target are left, the report is written alone; when the only failures
// are of other kinds, such as a view, and there are no such warnings, nothing is written.
RerunProfileWriter::Result RerunProfileWriter::write(const QList<FailedObjectEntry> &failures, qint64 copiedRows,
                                                     qint64 executionStartTime) const {
    Result result;
    const QStringList failed = failedTableNames(failures);
    // Every table copied, but the keys not added or validated: the rerun owes only those (and the indexes of
    // the tables this run created), and copies no row.
    const bool keysOnly = failed.isEmpty() && std::any_of(failures.begin(), failures.end(), [](const auto &entry) {
                              return entry.getObjectType() == QLatin1String("FOREIGN_KEYS");
                          });
    // Warnings about the target's constraints and triggers are reported even when every table was copied.
    const bool targetWarnings = !m_recoveryScriptFile.isEmpty() || !m_notRevalidated.isEmpty() || !m_orphans.isEmpty();
    if (failed.isEmpty() && !keysOnly && !targetWarnings)
        return result;
    QStringList tables = failed.isEmpty() ? QStringList() : withReferencingTables(failed);
    // A FOREIGN_KEYS failure is not traced to a table here, so all selected tables go into the
    // rerun.
    if (keysOnly) {
        for (const TableMetadata &table : m_config.getSelectedTables().value_or(QList<TableMetadata>()))
            if (!tables.contains(table.getTableName()))
                tables.append(table.getTableName());
    }
    try {
        const FullProfileConfig base = baseProfile();
        FullProfileConfig rerun = buildRerunProfile(tables);
        // Overrides what buildRerunProfile() took from the run: skip mode so that nothing is
        // emptied, structure on for the keys and indexes, data off so that no row is copied again.
        if (keysOnly) {
            rerun.setConflictMode(ConflictMode::SKIP_EXISTING);
            rerun.setCopyStructure(true);
            rerun.setCopyData(false);
        }
        const QString folder = targetFolder();
        if (!QDir().mkpath(folder))
            throw std::runtime_error(("Cannot create folder " + folder).toStdString());
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
        const QString safeName = safeFileName(base.getProfileName());

        QString profilePath;
        // No tables means that only warnings are left: profilePath then stays null, and the report
        // gets no rerun profile to name.
        if (!tables.isEmpty()) {
            // A name of its own: a run of the same second keeps its rerun profile and report.
            profilePath = UniqueFile::reserve(
                QDir(folder).filePath(safeName + QStringLiteral("_rerun_") + stamp + QStringLiteral(".quorel")));
            // Refers to the origin's stored passwords where they are the run's, instead of storing them again.
            ProfileXmlManager::saveProfile(&rerun, profilePath, m_config.getOriginProfileFile());
            // Set as soon as the profile is saved: if the report fails afterwards, the result
            // still names the profile.
            result.rerunProfileFile = profilePath;
            m_announce(QStringLiteral("💾 Auto-generated Rerun Profile saved to: %1").arg(profilePath));
            m_announce(whatTheRerunDoes(rerun));
            qCInfo(logEngine).noquote() << "Successfully auto-generated Rerun Profile at:" << profilePath;
        }

        // A start time of 0 gives a duration of 0 instead of the time since 1970. Whole seconds
        // only: 65,900 ms count as 65.
        const qint64 seconds =
            executionStartTime == 0 ? 0 : (QDateTime::currentMSecsSinceEpoch() - executionStartTime) / 1000;
        ErrorReportGenerator::ReportData data;
        data.profileName = base.getProfileName();
        data.copiedRows = copiedRows;
        data.totalTables = static_cast<int>(m_config.getSelectedTables().value_or(QList<TableMetadata>()).size());
        data.failureCount = static_cast<int>(failures.size());
        data.duration = ErrorReportGenerator::formatDuration(seconds);
        data.failures = failures;
        data.rerunProfileFile = profilePath;
        data.foreignKeyOrphans = m_orphans;
        data.outcome = m_outcome;
        // The run's own count replaces the size of the selection, which is 0 when the task holds
        // no selection.
        if (m_outcome)
            data.totalTables = m_outcome->tablesTotal;
        data.recoveryScriptFile = m_recoveryScriptFile;
        data.constraintsNotRevalidated = m_notRevalidated;
        const QString reportPath = UniqueFile::reserve(
            QDir(folder).filePath(safeName + QStringLiteral("_error_report_") + stamp + QStringLiteral(".html")));
        // It holds the values of failing rows: the owner's only, like the profile.
        AtomicFileWriter::write(reportPath, ErrorReportGenerator::generateHtmlReport(data).toUtf8(),
                                AtomicFileWriter::Access::OwnerOnly);
        result.errorReportFile = reportPath;
        m_announce(QStringLiteral("📊 Error Summary HTML Report saved to: %1").arg(reportPath));
        qCInfo(logEngine).noquote() << "Successfully generated Error Report at:" << reportPath;
    } catch (const std::exception &e) {
        const QString message = dynamic_cast<const ProfileError *>(&e) ? static_cast<const ProfileError &>(e).message()
                                                                       : QString::fromUtf8(e.what());
        qCCritical(logEngine).noquote() << "Failed to auto-generate Rerun Profile or Error Report:" << message;
        m_announce(QStringLiteral("Warning: Could not auto-generate Rerun Profile: %1").arg(message));
    }
    return result;
}

} // namespace palvorenth
