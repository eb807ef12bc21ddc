#include "engine/RerunProfileWriter.h"

#include "io/AtomicFileWriter.h"
#include "engine/CopyTaskConfig.h"
#include "engine/ErrorReportGenerator.h"
#include "profile/ProfileXmlManager.h"
#include "logging/Log.h"
#include "profile/FullProfileConfig.h"
#include "model/ProfileError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace palvorenth {

RerunProfileWriter::RerunProfileWriter(const CopyTaskConfig &config, std::function<void(const QString &)> announce)
    : m_config(config), m_announce(std::move(announce)) {}

QStringList RerunProfileWriter::failedTableNames(const QList<FailedObjectEntry> &failures) {
    QStringList names;
    for (const FailedObjectEntry &entry : failures) {
        const QString &type = entry.getObjectType();
        if ((type == QLatin1String("TABLE_DATA") || type == QLatin1String("TABLE_DDL")) &&
            !names.contains(entry.getObjectName()))
            names << entry.getObjectName();
    }
    return names;
}

QString RerunProfileWriter::safeFileName(const QString &name) {
    QString out = name;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                          u == '.' || u == '-';
        if (!keep) c = QLatin1Char('_');
    }
    return out;
}

FullProfileConfig RerunProfileWriter::baseProfile() const {
    if (m_config.getOriginProfile()) return *m_config.getOriginProfile();
    FullProfileConfig profile;
    profile.setProfileName(QStringLiteral("Replication Task"));
    profile.setSourceConfig(m_config.getSourceConfig());
    profile.setTargetConfig(m_config.getTargetConfig());
    // A new profile names no engine (or the default one); the rerun must reach the same engine as this run.
    profile.setDatabaseType(m_config.getTargetConfig().getDatabaseType());
    return profile;
}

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
    rerun.setConflictMode(ConflictMode::TRUNCATE_ONLY);
    rerun.setCopyStructure(true);
    rerun.setCopyData(true);
    rerun.setCopyViews(false);
    rerun.setCopySequences(false);
    rerun.setCopyTriggers(false);
    rerun.setCopyRoutines(false);
    rerun.setSelectedTableNames(tables);
    return rerun;
}

QString RerunProfileWriter::targetFolder() const {
    const QString origin = m_config.getOriginProfileFile();
    if (!origin.isEmpty()) {
        const QFileInfo info(origin);
        const QString parent = info.absolutePath();
        if (!info.path().isEmpty() && !parent.isEmpty()) return parent;
    }
    return QDir::home().filePath(QStringLiteral("Documents/Palvorenth"));
}

RerunProfileWriter::Result RerunProfileWriter::write(const QList<FailedObjectEntry> &failures, qint64 copiedRows,
                                                     qint64 executionStartTime) const {
    Result result;
    const QStringList tables = failedTableNames(failures);
    // Keys over orphan rows get a report of their own even when every table copied: nothing to rerun.
    if (tables.isEmpty() && m_orphans.isEmpty()) return result;
    try {
        const FullProfileConfig base = baseProfile();
        const QString folder = targetFolder();
        if (!QDir().mkpath(folder)) throw std::runtime_error(("Cannot create folder " + folder).toStdString());
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
        const QString safeName = safeFileName(base.getProfileName());

        QString profilePath;
        if (!tables.isEmpty()) {
            const FullProfileConfig rerun = buildRerunProfile(tables);
            profilePath = QFileInfo(QDir(folder).filePath(safeName + QStringLiteral("_rerun_") + stamp +
                                                          QStringLiteral(".quorel")))
                              .absoluteFilePath();
            ProfileXmlManager::saveProfile(&rerun, profilePath);
            result.rerunProfileFile = profilePath;
            m_announce(QStringLiteral("💾 Auto-generated Rerun Profile saved to: %1").arg(profilePath));
            qCInfo(logEngine).noquote() << "Successfully auto-generated Rerun Profile at:" << profilePath;
        }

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
        const QString reportPath = QFileInfo(QDir(folder).filePath(safeName + QStringLiteral("_error_report_") + stamp +
                                                                   QStringLiteral(".html")))
                                       .absoluteFilePath();
        AtomicFileWriter::write(reportPath, ErrorReportGenerator::generateHtmlReport(data).toUtf8());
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
