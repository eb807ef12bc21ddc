#include "logging/ConsoleLogger.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QTime>
#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

namespace palvorenth {

namespace {

#ifdef Q_OS_WIN
constexpr auto LINE_END = "\r\n";
#else
constexpr auto LINE_END = "\n";
#endif

// Shared between the listener list and every delivery or replay in flight: removing a listener clears
// `active`, which each of them checks right before calling it.
template <typename Listener> struct Registration {
    Registration(ConsoleLogger::ListenerId id, Listener listener) : id(id), listener(std::move(listener)) {}
    const ConsoleLogger::ListenerId id;
    const Listener listener;
    std::atomic<bool> active{true};
};

template <typename Listener> using Registrations = QList<std::shared_ptr<Registration<Listener>>>;

struct Delivery {
    QString line;
    ConsoleLogger::LogRecord record;
};

struct LoggerState {
    QMutex mutex; // guards everything below
    QString textHistory;
    std::deque<ConsoleLogger::LogRecord> records;
    Registrations<ConsoleLogger::TextListener> textListeners;
    Registrations<ConsoleLogger::RecordListener> recordListeners;
    ConsoleLogger::ListenerId nextId = 1;
    // Entries recorded but not yet handed to the listeners, oldest first.
    std::deque<Delivery> pending;
    // Held while listeners are called from the pending queue, so that deliveries from several threads
    // (no event loop) never interleave; recursive because a listener may log, which delivers again.
    QRecursiveMutex deliveryMutex;
};

LoggerState &state() {
    static LoggerState instance;
    return instance;
}

// A listener's failure is its own business: it never reaches the caller or the other listeners.
template <typename Listener, typename Value>
void callQuietly(const Registration<Listener> &registration, const Value &value) {
    if (!registration.active.load()) {
        return;
    }
    try {
        registration.listener(value);
    } catch (...) {
    }
}

template <typename Listener> void removeById(Registrations<Listener> &list, ConsoleLogger::ListenerId id) {
    list.removeIf([id](const std::shared_ptr<Registration<Listener>> &r) {
        if (r->id != id) {
            return false;
        }
        r->active.store(false);
        return true;
    });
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
    bool queued = false;
    {
        QMutexLocker lock(&s.mutex);
        const QString timestamp = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
        const QString line = formatLine(timestamp, level, message);
        s.textHistory += line;
        LogRecord record{timestamp, level, message.isNull() ? QStringLiteral("null") : message, line};
        if (s.records.size() >= MAX_HISTORY) {
            s.records.pop_front();
        }
        s.records.push_back(record);
        // Appended under the lock, so deliveries keep the order of recording.
        s.pending.push_back({line, std::move(record)});
        QCoreApplication *app = QCoreApplication::instance();
        if (app && !QCoreApplication::closingDown()) {
            QMetaObject::invokeMethod(
                app, [] { deliverPending(); }, Qt::QueuedConnection);
            queued = true;
        }
    }
    if (!queued) {
        deliverPending();
    }
}

void ConsoleLogger::deliverPending() {
    LoggerState &s = state();
    QMutexLocker<QRecursiveMutex> delivering(&s.deliveryMutex);
    for (;;) {
        std::optional<Delivery> next;
        Registrations<TextListener> textListeners;
        Registrations<RecordListener> recordListeners;
        {
            QMutexLocker lock(&s.mutex);
            if (s.pending.empty()) {
                return;
            }
            next.emplace(std::move(s.pending.front()));
            s.pending.pop_front();
            // Copies, so that listeners may come and go while they are called.
            textListeners = s.textListeners;
            recordListeners = s.recordListeners;
        }
        for (const auto &r : std::as_const(textListeners)) {
            callQuietly(*r, next->line);
        }
        for (const auto &r : std::as_const(recordListeners)) {
            callQuietly(*r, next->record);
        }
    }
}

ConsoleLogger::ListenerId ConsoleLogger::addListener(TextListener listener) {
    LoggerState &s = state();
    std::shared_ptr<Registration<TextListener>> registration;
    QString history;
    {
        QMutexLocker lock(&s.mutex);
        registration = std::make_shared<Registration<TextListener>>(s.nextId++, std::move(listener));
        s.textListeners.append(registration);
        history = s.textHistory;
    }
    // Outside the lock: the listener may log, or add a listener, while it is replayed to.
    if (!history.isEmpty()) {
        callQuietly(*registration, history);
    }
    return registration->id;
}

void ConsoleLogger::removeListener(ListenerId id) {
    LoggerState &s = state();
    QMutexLocker lock(&s.mutex);
    removeById(s.textListeners, id);
}

ConsoleLogger::ListenerId ConsoleLogger::addRecordListener(RecordListener listener) {
    LoggerState &s = state();
    std::shared_ptr<Registration<RecordListener>> registration;
    std::deque<LogRecord> records;
    {
        QMutexLocker lock(&s.mutex);
        registration = std::make_shared<Registration<RecordListener>>(s.nextId++, std::move(listener));
        s.recordListeners.append(registration);
        records = s.records;
    }
    for (const LogRecord &record : records) {
        callQuietly(*registration, record);
    }
    return registration->id;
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
