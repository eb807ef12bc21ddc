#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace palvorenth {

// The last profile files the user saved or opened, newest first, kept in
// ~/.palvorenth/recent_profiles.xml. No operation raises: a damaged list reads as empty and is replaced
// by the next change.
class RecentProfileManager {
public:
    static constexpr int MAX_RECENT = 10;
    // A list file larger than this is treated as damaged rather than parsed.
    static constexpr qint64 MAX_FILE_SIZE = 4 * 1024 * 1024;

    class RecentEntry {
    public:
        // An invalid lastUsed becomes the current time.
        RecentEntry(const QString &name, const QString &filePath, const QString &dbType,
                    const QDateTime &lastUsed = QDateTime());

        const QString &getName() const { return m_name; }
        const QString &getFilePath() const { return m_filePath; }
        // ORACLE, POSTGRESQL, MYSQL, SQL_SERVER, or MULTI for a profile without an engine.
        const QString &getDbType() const { return m_dbType; }
        const QDateTime &getLastUsed() const { return m_lastUsed; }
        // yyyy-MM-dd HH:mm
        QString getFormattedDate() const;

    private:
        QString m_name;
        QString m_filePath;
        QString m_dbType;
        QDateTime m_lastUsed;
    };

    // The stored entries whose files still exist, in stored order. Does not rewrite the list file.
    static QList<RecentEntry> getRecentProfiles();
    // Puts the file at the top (paths compared without regard to case) with the current time.
    static void addRecentProfile(const QString &name, const QString &filePath, const QString &dbType);
    static void removeRecentProfile(const QString &filePath);

    // ~/.palvorenth/recent_profiles.xml; creates the folder when it is missing.
    static QString storageFilePath();
};

} // namespace palvorenth
