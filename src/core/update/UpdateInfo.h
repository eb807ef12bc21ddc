#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

namespace palvorenth {

// The version document the update server publishes: one JSON object. Keys the program does not know are
// ignored and missing keys keep their defaults. A text key whose value is JSON null counts as absent.
class UpdateInfo {
public:
    static const QString DEFAULT_APP_NAME;
    static const QString DEFAULT_LATEST_VERSION;
    static const QString DEFAULT_RELEASE_NOTES_URL;
    static const QString DEFAULT_DOWNLOAD_URL;
    // The package kinds looked up in `downloads`.
    static const QStringList DOWNLOAD_KEYS;

    UpdateInfo() = default;

    // Reads a parsed document; values of the wrong JSON type keep the key's default.
    static UpdateInfo fromJson(const QJsonObject &document);

    const QString &getAppName() const { return m_appName; }
    // Null when the document says null.
    const QString &getLatestVersion() const { return m_latestVersion; }
    const QString &getReleaseDate() const { return m_releaseDate; }
    const QString &getTitle() const { return m_title; }
    const QString &getDescription() const { return m_description; }
    const QString &getReleaseNotesUrl() const { return m_releaseNotesUrl; }
    const QString &getDownloadUrl() const { return m_downloadUrl; }
    const QMap<QString, QString> &getDownloads() const { return m_downloads; }

    void setLatestVersion(const QString &version) { m_latestVersion = version; }
    void setTitle(const QString &title) { m_title = title; }
    void setDescription(const QString &description) { m_description = description; }
    void setReleaseNotesUrl(const QString &url) { m_releaseNotesUrl = url; }
    void setDownloadUrl(const QString &url) { m_downloadUrl = url; }
    void setDownloads(const QMap<QString, QString> &downloads) { m_downloads = downloads; }

    // Whether the document's version is newer than the given one: a leading "v" is dropped, the versions
    // are split at "." and "-", and segments are compared as numbers (digits only; missing or empty is 0).
    bool isNewerThan(const QString &currentVersion) const;
    static bool isNewer(const QString &candidate, const QString &current);

    // The download address for this machine, or for the named system and processor (lower case not needed).
    QString getRecommendedDownloadUrl() const;
    QString getRecommendedDownloadUrl(const QString &osName, const QString &architecture) const;
    // The system name in the usual "Windows" / "Mac OS X" / "Linux" form.
    static QString currentOsName();

private:
    QString m_appName = DEFAULT_APP_NAME;
    QString m_latestVersion = DEFAULT_LATEST_VERSION;
    QString m_releaseDate = QStringLiteral("");
    QString m_title = QStringLiteral("");
    QString m_description = QStringLiteral("");
    QString m_releaseNotesUrl = DEFAULT_RELEASE_NOTES_URL;
    QString m_downloadUrl = DEFAULT_DOWNLOAD_URL;
    QMap<QString, QString> m_downloads;
};

} // namespace palvorenth
