/*
 * Turns the version document into an UpdateInfo, compares version texts and picks a download
 * address. fromJson starts from an object filled with defaults and overwrites only what the
 * document supplies in a usable form. Versions are cut into segments and compared position by
 * position as numbers. The download choice maps system and processor to package keys in order of
 * preference and ends at the general download address.
 */
#include "update/UpdateInfo.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <QSysInfo>
#include <algorithm>

namespace palvorenth {

// The member defaults in the class copy these constants, so an UpdateInfo must not be built before
// they are initialised, for instance as a static object of another source file.
const QString UpdateInfo::DEFAULT_APP_NAME = QStringLiteral("Palvorenth");
const QString UpdateInfo::DEFAULT_LATEST_VERSION = QStringLiteral("2.0.0");
const QString UpdateInfo::DEFAULT_RELEASE_NOTES_URL = QStringLiteral("https://palvorenth.app/download#release-notes");
const QString UpdateInfo::DEFAULT_DOWNLOAD_URL = QStringLiteral("https://palvorenth.app/download");
const QStringList UpdateInfo::DOWNLOAD_KEYS = {QStringLiteral("macos_arm64"),  QStringLiteral("macos_x64"),
                                               QStringLiteral("windows_exe"),  QStringLiteral("windows_msi"),
                                               QStringLiteral("windows_zip"),  QStringLiteral("linux_deb"),
                                               QStringLiteral("universal_jar")};

namespace {

// A text value; null stays null (absent), another type keeps the default.
void readText(const QJsonObject &document, const char *key, QString &target) {
    // A missing key gives an undefined value, which is neither string nor null, so the default
    // stays.
    const QJsonValue value = document.value(QLatin1String(key));
    if (value.isString()) {
        target = value.toString();
    } else if (value.isNull()) {
        // A null string, not merely an empty one: isNewer tests for null to recognise an absent
        // version.
        target = QString();
    }
}

// "v2.1.0-3" becomes 2, 1, 0, 3. Trimming comes first so that a leading blank cannot hide the v.
QStringList segmentsOf(const QString &version) {
    QString text = version.trimmed();
    if (text.startsWith(QLatin1Char('v'), Qt::CaseInsensitive)) {
        text.remove(0, 1);
    }
    static const QRegularExpression separators(QStringLiteral("[.-]"));
    return text.split(separators);
}

// Digits only; an empty or overlong result reads as 0.
qulonglong numberOf(const QStringList &segments, qsizetype index) {
    // A shorter version is padded with zeros, which makes 2.1 equal to 2.1.0.
    if (index >= segments.size()) {
        return 0;
    }
    QString digits;
    // Other characters are dropped, not treated as an end: "1b2" reads as 12.
    for (const QChar c : segments.at(index)) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits.append(c);
        }
    }
    bool ok = false;
    const qulonglong number = digits.toULongLong(&ok);
    return ok ? number : 0;
}

} // namespace

UpdateInfo UpdateInfo::fromJson(const QJsonObject &document) {
    UpdateInfo info;
    readText(document, "appName", info.m_appName);
    readText(document, "latestVersion", info.m_latestVersion);
    readText(document, "releaseDate", info.m_releaseDate);
    readText(document, "title", info.m_title);
    readText(document, "description", info.m_description);
    readText(document, "releaseNotesUrl", info.m_releaseNotesUrl);
    readText(document, "downloadUrl", info.m_downloadUrl);
    // A missing key or another type gives an empty object; the map then stays empty and the
    // general address is recommended.
    const QJsonObject downloads = document.value(QLatin1String("downloads")).toObject();
    for (auto it = downloads.begin(); it != downloads.end(); ++it) {
        if (it.value().isString()) {
            info.m_downloads.insert(it.key(), it.value().toString());
        }
    }
    return info;
}

bool UpdateInfo::isNewer(const QString &candidate, const QString &current) {
    if (candidate.isNull() || current.isNull()) {
        return false;
    }
    const QStringList mine = segmentsOf(candidate);
    const QStringList theirs = segmentsOf(current);
    const qsizetype positions = std::max(mine.size(), theirs.size());
    // The first difference decides: for 2.10.0 against 2.9.5 the first segments match, then 10 > 9
    // gives true, although "10" sorts before "9" as text.
    for (qsizetype i = 0; i < positions; ++i) {
        const qulonglong a = numberOf(mine, i);
        const qulonglong b = numberOf(theirs, i);
        if (a != b) {
            return a > b;
        }
    }
    return false;
}

bool UpdateInfo::isNewerThan(const QString &currentVersion) const {
    return isNewer(m_latestVersion, currentVersion);
}

// The names must keep the parts "mac", "win" and "nux" that getRecommendedDownloadUrl searches
// for; another kernel name can end at the universal package.
QString UpdateInfo::currentOsName() {
#if defined(Q_OS_MACOS)
    return QStringLiteral("Mac OS X");
#elif defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("Linux");
#else
    return QSysInfo::kernelType();
#endif
}

QString UpdateInfo::getRecommendedDownloadUrl() const {
    return getRecommendedDownloadUrl(currentOsName(), QSysInfo::currentCpuArchitecture());
}

QString UpdateInfo::getRecommendedDownloadUrl(const QString &osName, const QString &architecture) const {
    if (m_downloads.isEmpty()) {
        return m_downloadUrl;
    }
    const QString os = osName.toLower();
    const QString arch = architecture.toLower();
    QStringList tried;
    if (os.contains(QLatin1String("mac"))) {
        // Both spellings are tested because "aarch64" does not contain "arm".
        const bool arm = arch.contains(QLatin1String("aarch64")) || arch.contains(QLatin1String("arm"));
        // Just the one matching package is tried; if it is absent, the general address is used and
        // not the package for the other processor.
        tried = {arm ? QStringLiteral("macos_arm64") : QStringLiteral("macos_x64")};
    } else if (os.contains(QLatin1String("win"))) {
        tried = {QStringLiteral("windows_exe"), QStringLiteral("windows_msi"), QStringLiteral("windows_zip")};
    } else if (os.contains(QLatin1String("nix")) || os.contains(QLatin1String("nux")) ||
               os.contains(QLatin1String("aix"))) {
        tried = {QStringLiteral("linux_deb"), QStringLiteral("universal_jar")};
    } else {
        tried = {QStringLiteral("universal_jar")};
    }
    for (const QString &key : tried) {
        // A missing key gives an empty string, so absent and empty entries are both passed over
        // and the next key is tried.
        const QString url = m_downloads.value(key);
        if (!url.isEmpty()) {
            return url;
        }
    }
    return m_downloadUrl;
}

} // namespace palvorenth
