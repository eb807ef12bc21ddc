/*
 * Writes whole lines and one redrawable status line, and measures text in terminal columns. A
 * single instance holds a mutex and the flag that a status line is showing; each writer takes the
 * mutex, erases a shown status first and keeps the flag in step. The measuring functions are
 * static, use no shared state and rest on codePointWidth.
 */
#include "cli/Terminal.h"

#include <QList>
#include <QStringView>
#include <algorithm>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace palvorenth::cli {

namespace {

int codePointWidth(char32_t c) {
    const QChar::Category category = QChar::category(c);
    // Tested before the wide ranges, so a combining mark inside one of them still counts as 0.
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing || category == QChar::Other_Format) {
        return 0;
    }
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
                      (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
                      (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

} // namespace

Terminal &Terminal::instance() {
    static Terminal terminal;
    return terminal;
}

// Whether each stream is a terminal is asked once and kept for the life of the process.
Terminal::Terminal()
    : m_stdoutTty(isatty(STDOUT_FILENO) != 0), m_stderrTty(isatty(STDERR_FILENO) != 0),
      m_stdinTty(isatty(STDIN_FILENO) != 0) {}

// The caller must hold m_mutex, which is not recursive, so this must not lock it again.
void Terminal::writeErrLocked(const QByteArray &bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void Terminal::out(const QString &text) {
    std::lock_guard lock(m_mutex);
    // The status is on standard error but may share the screen with standard output. The sequence
    // returns to column one and erases the row, so the result does not land behind the status
    // text.
    if (m_statusShown) {
        writeErrLocked("\r\033[2K");
        m_statusShown = false;
    }
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void Terminal::err(const QString &text) {
    std::lock_guard lock(m_mutex);
    QByteArray bytes;
    if (m_statusShown) {
        bytes += "\r\033[2K";
        m_statusShown = false;
    }
    writeErrLocked(bytes + text.toUtf8() + '\n');
}

void Terminal::status(const QString &text) {
    if (!m_stderrTty) {
        return;
    }
    std::lock_guard lock(m_mutex);
    // No line break follows, so the cursor stays on the row that the next erase clears.
    writeErrLocked("\r\033[2K" + text.toUtf8());
    m_statusShown = true;
}

void Terminal::clearStatus() {
    std::lock_guard lock(m_mutex);
    if (m_statusShown) {
        writeErrLocked("\r\033[2K");
        m_statusShown = false;
    }
}

QString Terminal::paint(const QString &text, Colour colour, bool forStderr) const {
    if (colour == Colour::NONE || !(forStderr ? m_stderrTty : m_stdoutTty)) {
        return text;
    }
    // Indexed by the order of Colour: YELLOW is 3 and gives "33". A new colour needs its code at
    // the same position.
    static const char *const CODES[] = {"", "31", "32", "33", "34", "36", "90", "1"};
    // Both values go in with one arg call, so a %1 inside the text stays as it is.
    return QStringLiteral("\033[%1m%2\033[0m").arg(QLatin1String(CODES[static_cast<int>(colour)]), text);
}

int Terminal::columns() const {
    winsize size{};
    if (m_stderrTty && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

int Terminal::displayWidth(const QString &text) {
    int width = 0;
    for (const char32_t c : QStringView(text).toUcs4()) {
        width += codePointWidth(c);
    }
    return width;
}

QString Terminal::padRight(const QString &text, int width) {
    return text + QString(std::max(0, width - displayWidth(text)), QLatin1Char(' '));
}

QString Terminal::padLeft(const QString &text, int width) {
    return QString(std::max(0, width - displayWidth(text)), QLatin1Char(' ')) + text;
}

QString Terminal::fitToWidth(const QString &text, int width) {
    if (displayWidth(text) <= width) {
        return text;
    }
    if (width <= 0) {
        return QString();
    }
    QString kept;
    int used = 0;
    for (const char32_t c : QStringView(text).toUcs4()) {
        const int w = codePointWidth(c);
        // One column is kept for the "…": "abcdef" at width 4 becomes "abc…". A wide character
        // that would cross the limit is left out whole, so the result can be a column short.
        if (used + w > width - 1) {
            break;
        }
        kept += QString::fromUcs4(&c, 1);
        used += w;
    }
    return kept + QStringLiteral("…");
}

} // namespace palvorenth::cli
