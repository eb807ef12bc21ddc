/*
 * Turns the progress calls of a schema read into one throttled, redrawn status line. The clock
 * started on construction times the redraws, statusText builds the text, and destruction erases
 * the line if one was drawn.
 */
#include "cli/SchemaReadStatus.h"

#include "cli/Terminal.h"

#include <QLocale>

namespace palvorenth::cli {

SchemaReadStatus::SchemaReadStatus() {
    m_clock.start();
}

SchemaReadStatus::~SchemaReadStatus() {
    if (m_lastDrawMs >= 0) {
        Terminal::instance().clearStatus();
    }
}

QString SchemaReadStatus::statusText(const QString &stage, int current, int total, const QString &currentName,
                                     int width) {
    const QLocale locale;
    QString head = stage;
    if (total > 0) {
        head += QStringLiteral(" %1/%2").arg(locale.toString(current), locale.toString(total));
    }
    if (currentName.isEmpty()) {
        return Terminal::fitToWidth(head, width);
    }
    // The 2 is the width of ": ". With width 79 and a head of 40 columns, 37 are left for the
    // name.
    const int spare = width - Terminal::displayWidth(head) - 2;
    if (spare < 8) {
        return Terminal::fitToWidth(head, width);
    }
    return head + QStringLiteral(": ") + Terminal::fitToWidth(currentName, spare);
}

void SchemaReadStatus::onProgress(const QString &stage, int current, int total, const QString &currentName) {
    Terminal &term = Terminal::instance();
    if (!term.stderrIsTerminal()) {
        return;
    }
    const qint64 now = m_clock.elapsed();
    // A call whose current has reached total skips the throttle, and so does one with total 0.
    if (m_lastDrawMs >= 0 && now - m_lastDrawMs < REDRAW_INTERVAL_MS && current < total) {
        return;
    }
    m_lastDrawMs = now;
    // One column stays free so that the text does not wrap, since the erase clears a single row.
    term.status(statusText(stage, current, total, currentName, term.columns() - 1));
}

} // namespace palvorenth::cli
