/*
 * Formats Qt's log messages as single text lines and writes them to one stream. An install call
 * sets the stream, the colour choice and the filter rules, then registers handleMessage with Qt.
 * From then on each message that passes the filters is formatted by formatLine on the logging
 * thread and written under a mutex. Stream and colours are process-wide, so a second install
 * replaces the first.
 */
#include "logging/DiagnosticLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLoggingCategory>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <unistd.h>

namespace palvorenth {

namespace {

constexpr qsizetype COMPONENT_WIDTH = 24;

FILE *g_stream = stdout;
bool g_colours = false;

const char *levelName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return "DEBUG";
    case QtInfoMsg:
        return "INFO";
    case QtWarningMsg:
        return "WARN";
    case QtCriticalMsg:
        return "ERROR";
    case QtFatalMsg:
        return "FATAL";
    }
    return "INFO";
}

const char *levelColour(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return "\033[36m";
    case QtInfoMsg:
        return "\033[32m";
    case QtWarningMsg:
        return "\033[33m";
    default:
        return "\033[31m";
    }
}

// A thread's object name wins over the "main" label, which the application object's thread gets
// only when unnamed. Other threads show their id in hexadecimal.
QString currentThreadName() {
    QThread *thread = QThread::currentThread();
    if (thread && !thread->objectName().isEmpty()) {
        return thread->objectName();
    }
    const QCoreApplication *app = QCoreApplication::instance();
    if (thread && app && thread == app->thread()) {
        return QStringLiteral("main");
    }
    return QStringLiteral("thread-%1").arg(reinterpret_cast<quintptr>(QThread::currentThreadId()), 0, 16);
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    static QMutex mutex;
    const QString component = QString::fromLatin1(context.category ? context.category : "default");
    const QByteArray line =
        DiagnosticLog::formatLine(type, currentThreadName(), component, message, g_colours).toUtf8() + '\n';
    // Formatting is done before the lock, so threads wait only for the write. The flush matters
    // for a fatal message, after which Qt ends the program.
    QMutexLocker lock(&mutex);
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), g_stream);
    std::fflush(g_stream);
}

} // namespace

void DiagnosticLog::install() {
    install(stdout, isatty(fileno(stdout)) != 0);
}

void DiagnosticLog::install(FILE *stream, bool colours) {
    g_stream = stream;
    g_colours = colours;
    QLoggingCategory::setFilterRules(filterRules());
    qInstallMessageHandler(handleMessage);
}

QString DiagnosticLog::filterRules() {
    // Later rules override earlier ones, so the order runs from general to specific.
    return QStringLiteral("*.debug=false\n"
                          "palvorenth.*.debug=true\n"
                          "palvorenth.db.pool.debug=false\n"
                          "palvorenth.db.pool.info=false\n");
}

QString DiagnosticLog::shortenComponent(const QString &component) {
    if (component.size() <= COMPONENT_WIDTH) {
        return component;
    }
    // Abbreviate leading segments to their first letter until it fits, like a.b.ConnectionManager.
    QStringList parts = component.split(QLatin1Char('.'));
    // The last segment is never abbreviated: "network.client.ConnectionPool" (29 characters)
    // becomes "n.client.ConnectionPool" (23) and the loop stops. A name still too long afterwards
    // loses its front.
    for (qsizetype i = 0; i + 1 < parts.size() && parts.join(QLatin1Char('.')).size() > COMPONENT_WIDTH; ++i) {
        parts[i] = parts[i].left(1);
    }
    const QString joined = parts.join(QLatin1Char('.'));
    return joined.size() <= COMPONENT_WIDTH ? joined : joined.right(COMPONENT_WIDTH);
}

QString DiagnosticLog::formatLine(QtMsgType type, const QString &threadName, const QString &component,
                                  const QString &message, bool colours) {
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    const QString level = QString::fromLatin1(levelName(type)).leftJustified(5);
    const QString name = shortenComponent(component);
    if (!colours) {
        return QStringLiteral("%1 %2 [%3] %4 - %5").arg(time, level, threadName, name, message);
    }
    const QString reset = QStringLiteral("\033[0m");
    // One arg call fills all places in a single pass, so a "%1" inside the message stays as it is.
    return QStringLiteral("%1 %2%3%4 [\033[35m%5%4] \033[34m%6%4 - %7")
        .arg(time, QString::fromLatin1(levelColour(type)), level, reset, threadName, name, message);
}

} // namespace palvorenth
