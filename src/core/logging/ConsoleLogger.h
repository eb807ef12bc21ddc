#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace palvorenth {

// The in-application log that the user sees. Process-wide, callable from any thread; entries reach
// listeners on the UI thread, in the order they were recorded. Listeners are never called under the
// logger's lock, so a listener may log or add and remove listeners itself.
class ConsoleLogger {
public:
    enum class Level { INFO, SUCCESS, WARN, ERROR, ACTION };

    struct LogRecord {
        QString timestamp; // HH:mm:ss
        Level level;
        QString message;
        QString formattedText; // the whole line with its line end
        bool operator==(const LogRecord &) const = default;
    };

    using TextListener = std::function<void(const QString &)>;
    using RecordListener = std::function<void(const LogRecord &)>;
    // Identifies a registration, so that it can be removed again.
    using ListenerId = quint64;

    static constexpr int MAX_HISTORY = 1500;

    static void info(const QString &message) { log(Level::INFO, message); }
    static void success(const QString &message) { log(Level::SUCCESS, message); }
    static void warn(const QString &message) { log(Level::WARN, message); }
    static void error(const QString &message) { log(Level::ERROR, message); }
    static void action(const QString &message) { log(Level::ACTION, message); }
    static void log(Level level, const QString &message);

    // A new text listener is called at once with the whole text history, when there is any.
    // The replay runs on the caller's thread; an entry recorded meanwhile may reach the listener twice.
    static ListenerId addListener(TextListener listener);
    // Once this returns, the listener is never called again, not even for entries already queued.
    static void removeListener(ListenerId id);
    // A new record listener is called at once with every record of the record history, oldest first.
    static ListenerId addRecordListener(RecordListener listener);
    static void removeRecordListener(ListenerId id);

    // Delivers every entry still waiting for the UI thread, on the calling thread (which should be the UI
    // thread). For a program that ends without running its event loop, so that nothing logged is lost.
    static void deliverPending();

    static void clear();
    static QString getHistory();
    static QList<LogRecord> getRecords();

    static QString levelName(Level level);
    // "[HH:mm:ss] [LEVEL  ] message" and the platform's line end.
    static QString formatLine(const QString &timestamp, Level level, const QString &message);
};

} // namespace palvorenth
