#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <optional>

namespace palvorenth::ui {

// DDL texts of the schema step keyed by "TYPE:NAME" (a table under "TABLE:" and its name). Background
// extractions and the UI thread use it at the same time.
class DdlCache {
public:
    static QString keyOf(const QString &type, const QString &name) { return type + QLatin1Char(':') + name; }

    std::optional<QString> get(const QString &key) const {
        QMutexLocker lock(&m_mutex);
        const auto found = m_texts.constFind(key);
        return found == m_texts.constEnd() ? std::nullopt : std::optional<QString>(*found);
    }
    void put(const QString &key, const QString &text) {
        QMutexLocker lock(&m_mutex);
        m_texts.insert(key, text);
    }
    void remove(const QString &key) {
        QMutexLocker lock(&m_mutex);
        m_texts.remove(key);
    }
    void removePrefix(const QString &prefix) {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_texts.begin(); it != m_texts.end();) {
            it = it.key().startsWith(prefix) ? m_texts.erase(it) : std::next(it);
        }
    }
    void clear() {
        QMutexLocker lock(&m_mutex);
        m_texts.clear();
    }
    int size() const {
        QMutexLocker lock(&m_mutex);
        return static_cast<int>(m_texts.size());
    }

private:
    mutable QMutex m_mutex;
    QHash<QString, QString> m_texts;
};

} // namespace palvorenth::ui
