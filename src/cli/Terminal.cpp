#include "cli/Terminal.h"

#include <cstdio>
#include <unistd.h>

namespace palvorenth::cli {

Terminal &Terminal::instance() {
    static Terminal terminal;
    return terminal;
}

Terminal::Terminal()
    : m_stdoutTty(isatty(STDOUT_FILENO) != 0), m_stderrTty(isatty(STDERR_FILENO) != 0),
      m_stdinTty(isatty(STDIN_FILENO) != 0) {}

void Terminal::writeErrLocked(const QByteArray &bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void Terminal::out(const QString &text) {
    std::lock_guard lock(m_mutex);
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
    static const char *const CODES[] = {"", "31", "32", "33", "34", "36", "90", "1"};
    return QStringLiteral("\033[%1m%2\033[0m").arg(QLatin1String(CODES[static_cast<int>(colour)]), text);
}

} // namespace palvorenth::cli
