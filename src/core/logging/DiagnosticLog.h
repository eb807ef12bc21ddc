#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdio>

namespace palvorenth {

// The developer log on standard output: "yyyy-MM-dd HH:mm:ss.SSS LEVEL [thread] component - message".
class DiagnosticLog {
public:
    // Installs the message handler and the thresholds (own components debug, connection pool warning,
    // everything else info). Colours are used only when standard output is a terminal.
    static void install();
    static void install(FILE *stream, bool colours);

    // One formatted line without its line end; exposed for tests.
    static QString formatLine(QtMsgType type, const QString &threadName, const QString &component,
                              const QString &message, bool colours);
    // The component name cut to about 24 characters, keeping its last, most telling segments.
    static QString shortenComponent(const QString &component);
    // The filter rules behind the thresholds.
    static QString filterRules();
};

} // namespace palvorenth
