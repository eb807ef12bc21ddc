/*
 * Stores the recently used profile files as an XML list under the user's home folder. Reading
 * parses the list into entries and leaves out those whose file is gone. Adding and removing both
 * start from that same read, change the result in memory and write the whole list back, so a
 * change also drops vanished files from disk. Nothing is cached between calls, and problems with
 * reading or writing the list are logged instead of being returned to the caller.
 */
#include "profile/RecentProfileManager.h"

#include "io/IsoLocalDateTime.h"
#include "io/XmlText.h"
#include "logging/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace palvorenth {

namespace {

bool samePath(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// QSaveFile collects the output in a temporary file and replaces the old list only on commit(), so
// each early return below leaves the previous list as it was.
void writeList(const QList<RecentProfileManager::RecentEntry> &entries) {
    const QString path = RecentProfileManager::storageFilePath();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(logProfile).noquote() << "Failed to write recent profiles:" << file.errorString();
        return;
    }
    QXmlStreamWriter writer(&file);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(4);
    writer.writeStartDocument(QStringLiteral("1.0"));
    writer.writeStartElement(QStringLiteral("RecentProfiles"));
    for (const auto &entry : entries) {
        // A path XML cannot carry could never be matched again; such an entry is not kept.
        if (!XmlText::isValid(entry.getFilePath())) {
            continue;
        }
        writer.writeEmptyElement(QStringLiteral("Profile"));
        writer.writeAttribute(QStringLiteral("name"), XmlText::stripInvalid(entry.getName()));
        writer.writeAttribute(QStringLiteral("path"), entry.getFilePath());
        writer.writeAttribute(QStringLiteral("dbType"), XmlText::stripInvalid(entry.getDbType()));
        writer.writeAttribute(QStringLiteral("lastUsed"), IsoLocalDateTime::format(entry.getLastUsed()));
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    // Has to be tested before commit(), which would otherwise put a broken document in place of
    // the old list.
    if (writer.hasError()) {
        file.cancelWriting();
        qCWarning(logProfile).noquote() << "Failed to write recent profiles:"
                                        << "a name or path holds characters XML cannot carry";
        return;
    }
    if (!file.commit()) {
        qCWarning(logProfile).noquote() << "Failed to write recent profiles:" << file.errorString();
    }
}

} // namespace

RecentProfileManager::RecentEntry::RecentEntry(const QString &name, const QString &filePath, const QString &dbType,
                                               const QDateTime &lastUsed)
    : m_name(name), m_filePath(filePath), m_dbType(dbType),
      m_lastUsed(lastUsed.isValid() ? lastUsed : QDateTime::currentDateTime()) {}

QString RecentProfileManager::RecentEntry::getFormattedDate() const {
    return m_lastUsed.isValid() ? m_lastUsed.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

QString RecentProfileManager::storageFilePath() {
    const QString folder = QDir::home().filePath(QStringLiteral(".palvorenth"));
    // Reads come through here too, so the folder may be created before there is a list to store in
    // it.
    if (!QFileInfo(folder).isDir()) {
        QDir().mkpath(folder);
    }
    return QDir(folder).filePath(QStringLiteral("recent_profiles.xml"));
}

QList<RecentProfileManager::RecentEntry> RecentProfileManager::getRecentProfiles() {
    QList<RecentEntry> entries;
    QFile file(storageFilePath());
    if (!file.exists()) {
        return entries;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(logProfile).noquote() << "Failed to read recent profiles:" << file.errorString();
        return entries;
    }
    // Tested before parsing, so an oversized file costs no more than opening it; exactly 4194304
    // bytes is still accepted.
    if (file.size() > MAX_FILE_SIZE) {
        qCWarning(logProfile).noquote() << "Failed to read recent profiles: the file is" << file.size()
                                        << "bytes, more than a recent list can be";
        return entries;
    }
    // A stream reader: entries are taken as they come, and a fault further on keeps those read before it.
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() != QLatin1String("Profile")) {
            continue;
        }
        const QXmlStreamAttributes attributes = reader.attributes();
        const QString path = attributes.value(QLatin1String("path")).toString();
        RecentEntry entry(attributes.value(QLatin1String("name")).toString(), path,
                          attributes.value(QLatin1String("dbType")).toString(),
                          IsoLocalDateTime::parse(attributes.value(QLatin1String("lastUsed")).toString()));
        // An entry without a path attribute has an empty path and is dropped along with those
        // whose file no longer exists.
        if (!path.isEmpty() && QFileInfo::exists(path)) {
            entries.append(entry);
        }
    }
    if (reader.hasError()) {
        qCWarning(logProfile).noquote() << "Failed to read recent profiles:" << reader.errorString();
    }
    return entries;
}

void RecentProfileManager::addRecentProfile(const QString &name, const QString &filePath, const QString &dbType) {
    // Trimming serves this test alone; the path is stored as it was passed.
    if (filePath.trimmed().isEmpty()) {
        return;
    }
    QList<RecentEntry> entries = getRecentProfiles();
    // Removing the old entry first gives a path one place in the list: with A, B, C stored, adding
    // b leaves b, A, C.
    entries.removeIf([&filePath](const RecentEntry &entry) { return samePath(entry.getFilePath(), filePath); });
    entries.prepend(RecentEntry(name, filePath, dbType));
    // With ten entries stored and a new path the list reaches eleven, and the last one falls off.
    // Position decides this; lastUsed is not compared.
    entries = entries.mid(0, MAX_RECENT);
    writeList(entries);
}

void RecentProfileManager::removeRecentProfile(const QString &filePath) {
    // Only a null path is turned away. An empty one matches no entry, since the read drops empty
    // paths, but the list is still rewritten.
    if (filePath.isNull()) {
        return;
    }
    QList<RecentEntry> entries = getRecentProfiles();
    entries.removeIf([&filePath](const RecentEntry &entry) { return samePath(entry.getFilePath(), filePath); });
    writeList(entries);
}

} // namespace palvorenth
