#include "logging/ConsoleLogger.h"

#include <QCoreApplication>
#include <deque>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QTime>
#include <utility>

namespace palvorenth {

namespace {

#ifdef Q_OS_WIN
constexpr auto LINE_END = "\r\n";
#else
constexpr auto LINE_END = "\n";
#endif

template <typename Listener> struct Registration {
    ConsoleLogger::ListenerId id;
    Listener listener;
};

struct LoggerState {
    QMutex mutex;
    QString textHistory;
    std::deque<ConsoleLogger::LogRecord> records;
    QList<Registration<ConsoleLogger::TextListener>> textListeners;
    QList<Registration<ConsoleLogger::RecordListener>> recordListeners;
    ConsoleLogger::ListenerId nextId = 1;
};

LoggerState &state() {
    static LoggerState instance;
    return instance;
}

// A listener's failure is its own business: it never reaches the caller or the other listeners.
template <typename Listener, typename Value> void callQuietly(const Listener &listener, const Value &value) {
    try {
        listener(value);
    } catch (...) {
    }
}

template <typename Listener> void removeById(QList<Registration<Listener>> &list, ConsoleLogger::ListenerId id) {
    list.removeIf([id](const Registration<Listener> &r) { return r.id == id; });
}

} // namespace

QString ConsoleLogger::levelName(Level level) {
    switch (level) {
    case Level::INFO:
        return QStringLiteral("INFO");
    case Level::SUCCESS:
        return QStringLiteral("SUCCESS");
    case Level::WARN:
        return QStringLiteral("WARN");
    case Level::ERROR:
        return QStringLiteral("ERROR");
    case Level::ACTION:
        return QStringLiteral("ACTION");
    }
    return QStringLiteral("INFO");
}

QString ConsoleLogger::formatLine(const QString &timestamp, Level level, const QString &message) {
    const QString text = message.isNull() ? QStringLiteral("null") : message;
    return QStringLiteral("[%1] [%2] %3").arg(timestamp, levelName(level).leftJustified(7), text) +
           QLatin1String(LINE_END);
}

void ConsoleLogger::log(Level level, const QString &message) {
    LoggerState &s = state();
    QMutexLocker lock(&s.mutex);
    const QString timestamp = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    const QString line = formatLine(timestamp, level, message);
    s.textHistory += line;
    LogRecord record{timestamp, level, message.isNull() ? QStringLiteral("null") : message, line};
    if (s.records.size() >= MAX_HISTORY) {
        s.records.pop_front();
    }
    s.records.push_back(record);

    // Deliver from copies of the listener lists, so that listeners may come and go meanwhile.
    auto deliver = [textListeners = s.textListeners, recordListeners = s.recordListeners, line, record] {
        for (const auto &r : textListeners) {
            callQuietly(r.listener, line);
        }
        for (const auto &r : recordListeners) {
            callQuietly(r.listener, record);
        }
    };
    QCoreApplication *app = QCoreApplication::instance();
    if (app && !QCoreApplication::closingDown()) {
        // Queued under the lock, so deliveries keep the order of recording.
        QMetaObject::invokeMethod(app, std::move(deliver), Qt::QueuedConnection);
    } else {
        deliver();
    }
}

ConsoleLogger::ListenerId ConsoleLogger::addListener(TextListener listener) {
    LoggerState &s = state();
    QMutexLocker lock(&s.mutex);
    const ListenerId id = s.nextId++;
    s.textListeners.append({id, listener});
    if (!s.textHistory.isEmpty()) {
        callQuietly(listener, s.textHistory);
    }
    return id;
}

void ConsoleLogger::removeListener(ListenerId id) {
    LoggerState &s = state();
    QMutexLocker lock(&s.mutex);
    removeById(s.textListeners, id);
}

ConsoleLogger::ListenerId ConsoleLogger::addRecordListener(RecordListener listener) {
    LoggerState &s = state();
    QMutexLocker lock(&s.mutex);
    const ListenerId id = s.nextId++;
    s.recordListeners.append({id, listener});
    for (const LogRecord &record : std::as_const(s.records)) {
        callQuietly(listener, record);
    }
    return id;
}

void ConsoleLogger::removeRecordListener(ListenerId id) {
    LoggerState &s = state();
    QMutexLocker lock(&s.mutex);
    removeById(s.recordListeners, id);
}

void ConsoleLogger::clear() {
    LoggerState &s = state();
    QMutexLocker lock(&s.mutex);
    s.textHistory.clear();
    s.records.clear();
}

QString ConsoleLogger::getHistory() {
    LoggerState &s = state();
    QMutexLocker lock(&s.mutex);
    return s.textHistory;
}

QList<ConsoleLogger::LogRecord> ConsoleLogger::getRecords() {
    LoggerState &s = state();
    QMutexLocker lock(&s.mutex);
    return QList<LogRecord>(s.records.begin(), s.records.end());
}

} // namespace palvorenth
