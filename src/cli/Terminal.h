#pragma once

#include <QString>
#include <mutex>

namespace palvorenth::cli {

// Where the runner writes: standard output for results, standard error for diagnostics and progress.
// Colours and redrawn status lines only when the stream is a terminal. Safe to call from any thread.
class Terminal {
public:
    enum class Colour { NONE, RED, GREEN, YELLOW, BLUE, CYAN, GREY, BOLD };

    static Terminal &instance();

    bool stdoutIsTerminal() const { return m_stdoutTty; }
    bool stderrIsTerminal() const { return m_stderrTty; }
    bool stdinIsTerminal() const { return m_stdinTty; }

    void out(const QString &text); // a line on standard output
    void err(const QString &text); // a line on standard error
    // A status line on standard error that the next call replaces (terminals only).
    void status(const QString &text);
    void clearStatus();

    QString paint(const QString &text, Colour colour, bool forStderr = true) const;

    // Columns of the terminal on standard error now (it may have been resized); 80 when unknown.
    int columns() const;
    // Columns a text takes on a terminal: wide East Asian characters take two, combining marks none.
    static int displayWidth(const QString &text);
    // The text followed (padRight) or preceded (padLeft) by blanks up to width columns, by display width:
    // a Thai or Chinese name lines up like a Latin one. A longer text is kept whole.
    static QString padRight(const QString &text, int width);
    static QString padLeft(const QString &text, int width);
    // The text cut to at most width columns, ending in "…" when cut.
    static QString fitToWidth(const QString &text, int width);

private:
    Terminal();
    void writeErrLocked(const QByteArray &bytes);

    std::mutex m_mutex;
    bool m_stdoutTty;
    bool m_stderrTty;
    bool m_stdinTty;
    bool m_statusShown = false;
};

} // namespace palvorenth::cli
