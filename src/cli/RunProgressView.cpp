#include "cli/RunProgressView.h"

#include "cli/Terminal.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <utility>

namespace palvorenth::cli {

using Type = CopyProgressEvent::EventType;
using Colour = Terminal::Colour;

namespace {

// Redraws closer together than this only flicker; a new table is always shown at once.
constexpr qint64 REDRAW_INTERVAL_MS = 100;

QElapsedTimer steadyClock() {
    QElapsedTimer clock;
    clock.start();
    return clock;
}

} // namespace

RunProgressView::RunProgressView(bool toStderr, QHash<QString, qint64> expectedRows, int tablesAtOnce)
    : m_toStderr(toStderr), m_live(Terminal::instance().stderrIsTerminal()),
      m_clock([clock = steadyClock()] { return clock.elapsed(); }),
      m_status([](const QString &line) { Terminal::instance().status(line); }),
      // One column short of the width: a line that fills the last column wraps on some terminals.
      m_width([] { return Terminal::instance().columns() - 1; }), m_startMs(m_clock()), m_ledger(tablesAtOnce) {
    for (auto it = expectedRows.constBegin(); it != expectedRows.constEnd(); ++it)
        m_ledger.expect(it.key(), it.value());
}

RunProgressView::RunProgressView(bool toStderr, QHash<QString, qint64> expectedRows, Clock clock, StatusSink status,
                                 int width, int tablesAtOnce)
    : m_toStderr(toStderr), m_live(true), m_clock(std::move(clock)), m_status(std::move(status)),
      m_width([width] { return width; }), m_startMs(m_clock()), m_ledger(tablesAtOnce) {
    for (auto it = expectedRows.constBegin(); it != expectedRows.constEnd(); ++it)
        m_ledger.expect(it.key(), it.value());
}

QString RunProgressView::formatSeconds(qint64 seconds) {
    return RunEstimate::formatSeconds(seconds);
}

RunProgressView::Figures RunProgressView::figures(const CopyProgressEvent &event) const {
    Figures f;
    f.fraction = event.getOverallProgress();
    f.table = event.getCurrentTable();
    f.tableIndex = event.getCurrentTableIndex();
    f.tableCount = event.getTotalTables();
    f.action = event.getCurrentAction();
    const qint64 nowMs = m_clock() - m_startMs;
    const bool copying = event.getType() == Type::TABLE_STARTED || event.getType() == Type::TABLE_PROGRESS;
    if (copying) {
        if (const RunTableStatus *status = m_ledger.table(f.table)) {
            f.tableRows = status->rowsCopied;
            f.tableExpected = status->rowsExpected;
        }
        // The tables before this one are done; this one counts by its rows over its size where that is known,
        // so that the figure moves within a long table instead of jumping when it starts.
        if (f.tableCount > 0 && f.tableIndex >= 1) {
            const double within =
                f.tableExpected > 0
                    ? std::min(1.0, static_cast<double>(f.tableRows) / static_cast<double>(f.tableExpected))
                    : 0.0;
            f.fraction = (f.tableIndex - 1 + within) / f.tableCount;
        }
    }
    const RunEstimate estimate = m_ledger.estimate(nowMs, copying ? f.table : QString());
    f.elapsedSeconds = estimate.elapsedSeconds;
    f.rowsPerSecond = estimate.rowsPerSecond;
    f.remainingSeconds = estimate.remainingSeconds;
    f.remainingOfTableOnly = estimate.remainingOfTableOnly;
    return f;
}

QString RunProgressView::statusLine(const Figures &f, int width) {
    const QLocale locale;
    // A negative fraction means the progress is unknown. 0.256 is shown as [ 26%], padded to three
    // places so that the text after it does not shift.
    const QString percent =
        f.fraction >= 0 ? QStringLiteral("[%1%]").arg(qRound(f.fraction * 100), 3) : QStringLiteral("[ ... ]");
    QString subject;
    QString position; // kept when the name is shortened
    QString rows;
    if (!f.table.isEmpty()) {
        position = QStringLiteral(" (%1/%2)").arg(f.tableIndex).arg(f.tableCount);
        subject = f.table + position;
        if (f.tableExpected > 0) {
            rows = QStringLiteral("%1/%2 rows").arg(locale.toString(f.tableRows), locale.toString(f.tableExpected));
        } else if (f.tableRows > 0 || f.tableExpected == 0) {
            // An expected count of 0 is known and prints "0 rows" at once, while an unknown count
            // prints nothing until rows arrive.
            rows = QStringLiteral("%1 rows").arg(locale.toString(f.tableRows));
        }
    } else {
        subject = f.action;
    }
    const QString rate =
        f.rowsPerSecond > 0 ? QStringLiteral("%1 rows/s").arg(locale.toString(qRound64(f.rowsPerSecond))) : QString();
    const QString elapsed = formatSeconds(f.elapsedSeconds);
    QString remaining;
    if (f.remainingSeconds != UNKNOWN) {
        remaining = QStringLiteral("~%1 left").arg(formatSeconds(f.remainingSeconds));
        if (f.remainingOfTableOnly) {
            remaining = QStringLiteral("table ") + remaining;
        }
    }

    // Most important last to go: the fraction, the table, its rows, the remaining time; then the rate and the
    // elapsed time are dropped, and finally the table's name is shortened.
    const auto compose = [&](bool withElapsed, bool withRate, const QString &name) {
        QStringList parts;
        QString head = name.isEmpty() ? percent : percent + QLatin1Char(' ') + name;
        if (!rows.isEmpty()) {
            head += QLatin1Char(' ') + rows;
        }
        parts << head;
        if (withRate && !rate.isEmpty())
            parts << rate;
        if (withElapsed)
            parts << elapsed;
        if (!remaining.isEmpty())
            parts << remaining;
        return parts.join(QStringLiteral(" · "));
    };
    // Tried from the fullest to the shortest: the elapsed time goes first, then the rate as well.
    // The first line that fits is used.
    const std::pair<bool, bool> choices[] = {{true, true}, {false, true}, {false, false}};
    for (const auto &[withElapsed, withRate] : choices) {
        const QString line = compose(withElapsed, withRate, subject);
        // Measured in terminal columns, not characters, since some characters take two columns.
        if (Terminal::displayWidth(line) <= width) {
            return line;
        }
    }
    // Room for the name: what the line takes without it, and the blank before it.
    const QString name = position.isEmpty() ? subject : f.table;
    // With a width of 79 and 50 columns taken by the rest, 28 are left for the name. Without a
    // position, compose() gets an empty name and leaves out the blank, which is why one column is
    // taken off here.
    const int spare = width - Terminal::displayWidth(compose(false, false, position)) - 1;
    // Under 8 columns a shortened name would say too little, so the whole line is cut to the width
    // instead.
    if (spare >= 8) {
        return compose(false, false, Terminal::fitToWidth(name, spare) + position);
    }
    return Terminal::fitToWidth(compose(false, false, subject), width);
}

RunProgressView::ActiveFigures RunProgressView::activeFigures() const {
    ActiveFigures f;
    const qint64 nowMs = m_clock() - m_startMs;
    const QList<RunTableStatus> &tables = m_ledger.tables();
    // Ended tables count whole; a table in progress by its rows over its size where that is known.
    double done = 0;
    for (const RunTableStatus &status : tables) {
        if (status.hasEnded()) {
            done += 1;
        } else if (status.isInProgress()) {
            if (status.rowsExpected > 0)
                done +=
                    std::min(1.0, static_cast<double>(status.rowsCopied) / static_cast<double>(status.rowsExpected));
            f.tables.append(
                {status.table, status.rowsCopied, status.rowsExpected, status.rowsPerSecond(nowMs), status.startedMs});
        }
    }
    if (!tables.isEmpty())
        f.fraction = done / static_cast<double>(tables.size());
    // In the order they started: a table keeps its place on the line while it is copied.
    std::stable_sort(f.tables.begin(), f.tables.end(),
                     [](const ActiveTable &a, const ActiveTable &b) { return a.startedMs < b.startedMs; });
    const RunEstimate estimate = m_ledger.estimate(nowMs);
    f.elapsedSeconds = estimate.elapsedSeconds;
    f.remainingSeconds = estimate.remainingSeconds;
    return f;
}

QString RunProgressView::activeTablesLine(const ActiveFigures &f, int width) {
    const QLocale locale;
    const QString percent =
        f.fraction >= 0 ? QStringLiteral("[%1%]").arg(qRound(f.fraction * 100), 3) : QStringLiteral("[ ... ]");
    const QString head = QStringLiteral("%1 %2 tables:").arg(percent).arg(f.tables.size());
    const QString elapsed = formatSeconds(f.elapsedSeconds);
    const QString remaining =
        f.remainingSeconds != UNKNOWN ? QStringLiteral("~%1 left").arg(formatSeconds(f.remainingSeconds)) : QString();
    // detail 2: rows of the expected count and the table's own rate; 1: without the rate; 0: the rows only.
    const auto figuresOf = [&locale](const ActiveTable &table, int detail) {
        QString text = locale.toString(table.rows);
        if (detail >= 1 && table.expected > 0)
            text += QLatin1Char('/') + locale.toString(table.expected);
        if (detail >= 2 && table.rowsPerSecond > 0)
            text += QStringLiteral(" (%1/s)").arg(locale.toString(qRound64(table.rowsPerSecond)));
        return text;
    };
    // shown: how many tables are named (the others are counted as "+N more"); nameWidth: columns each name
    // may take, or -1 for whole names.
    const auto compose = [&](int detail, bool withElapsed, bool withRemaining, qsizetype shown, int nameWidth) {
        QStringList parts;
        for (qsizetype i = 0; i < shown; ++i) {
            const ActiveTable &table = f.tables[i];
            const QString name = nameWidth < 0 ? table.name : Terminal::fitToWidth(table.name, nameWidth);
            parts << name + QLatin1Char(' ') + figuresOf(table, detail);
        }
        if (shown < f.tables.size())
            parts << QStringLiteral("+%1 more").arg(f.tables.size() - shown);
        if (withElapsed)
            parts << elapsed;
        if (withRemaining && !remaining.isEmpty())
            parts << remaining;
        return head + QLatin1Char(' ') + parts.join(QStringLiteral(" · "));
    };
    // Least important first to go: the elapsed time, the tables' rates, their expected counts, the remaining
    // time; then the names are shortened alike, and last the tables that still do not fit are only counted.
    const struct {
        int detail;
        bool withElapsed;
        bool withRemaining;
    } choices[] = {{2, true, true}, {2, false, true}, {1, false, true}, {0, false, true}, {0, false, false}};
    for (const auto &choice : choices) {
        const QString line = compose(choice.detail, choice.withElapsed, choice.withRemaining, f.tables.size(), -1);
        if (Terminal::displayWidth(line) <= width)
            return line;
    }
    constexpr int SHORTEST_NAME = 6;
    for (qsizetype shown = f.tables.size(); shown > 0; --shown) {
        const int withoutNames = Terminal::displayWidth(compose(0, false, false, shown, 0));
        const int nameWidth = static_cast<int>((width - withoutNames) / shown);
        if (nameWidth >= SHORTEST_NAME)
            return compose(0, false, false, shown, nameWidth);
    }
    return Terminal::fitToWidth(compose(0, false, false, 0, 0), width);
}

QString RunProgressView::currentStatusLine() const {
    if (m_ledger.tablesInProgress() > 1)
        return activeTablesLine(activeFigures(), m_width());
    return statusLine(figures(*m_lastStep), m_width());
}

void RunProgressView::writeLine(const QString &text, int colour) {
    Terminal &term = Terminal::instance();
    const QString painted = term.paint(text, static_cast<Colour>(colour), m_toStderr);
    if (m_toStderr) {
        term.err(painted);
    } else {
        term.out(painted);
    }
}

void RunProgressView::onFailure(const FailedObjectEntry &entry) {
    // Under the engine's own line about the failure: where it happened and the database's SQLSTATE.
    QStringList details;
    if (!entry.locationText().isEmpty())
        details.append(entry.locationText());
    if (!entry.getErrorCode().isEmpty())
        details.append(QStringLiteral("SQLSTATE ") + entry.getErrorCode());
    if (!details.isEmpty()) {
        std::lock_guard lock(m_mutex);
        writeLine(QStringLiteral("   ") + details.join(QStringLiteral("; ")), static_cast<int>(Colour::GREY));
    }
}

void RunProgressView::onEvent(const CopyProgressEvent &event) {
    std::lock_guard lock(m_mutex);
    const RunTableStatus *before = m_ledger.table(event.getCurrentTable());
    const bool hadRows = before && before->rowsCopied > 0;
    const int inProgressBefore = m_ledger.tablesInProgress();
    m_ledger.offer(event, m_clock() - m_startMs);
    // A table's first rows and a change in the tables in progress are drawn at once, however close together.
    const RunTableStatus *after = m_ledger.table(event.getCurrentTable());
    const bool drawAtOnce =
        (!hadRows && after && after->rowsCopied > 0) || m_ledger.tablesInProgress() != inProgressBefore;
    const QString message = event.getMessage();
    switch (event.getType()) {
    case Type::TABLE_PROGRESS:
        break; // only the live line shows batches
    case Type::LOG_MESSAGE: {
        Colour colour = Colour::NONE;
        if (message.contains(QStringLiteral("❌")) || message.startsWith(QStringLiteral("Warning"))) {
            colour = Colour::RED;
        } else if (message.contains(QStringLiteral("💾")) || message.contains(QStringLiteral("📊"))) {
            colour = Colour::CYAN;
        }
        writeLine(message, static_cast<int>(colour));
        break;
    }
    case Type::TABLE_COMPLETED:
    case Type::COMPLETED:
        writeLine(message, static_cast<int>(Colour::GREEN));
        break;
    case Type::FAILED:
        writeLine(message, static_cast<int>(Colour::RED));
        break;
    case Type::STARTED:
    case Type::SCHEMA_STEP:
    case Type::DATA_STEP:
        writeLine(message, static_cast<int>(Colour::BLUE));
        break;
    default:
        writeLine(message, static_cast<int>(Colour::NONE));
    }
    const bool final = event.getType() == Type::COMPLETED || event.getType() == Type::FAILED;
    if (final)
        m_ended = true;
    if (!m_live || final) {
        return;
    }
    // A log line says nothing about progress: the status line under it keeps the last step's figures.
    if (event.getType() != Type::LOG_MESSAGE || !m_lastStep) {
        m_lastStep = event;
    }
    const qint64 now = m_clock() - m_startMs;
    if (event.getType() == Type::TABLE_PROGRESS && !drawAtOnce && now - m_lastDrawMs < REDRAW_INTERVAL_MS) {
        return;
    }
    draw(now);
}

void RunProgressView::draw(qint64 nowMs) {
    m_lastDrawMs = nowMs;
    m_lastLine = currentStatusLine();
    m_status(m_lastLine);
}

void RunProgressView::refresh() {
    std::lock_guard lock(m_mutex);
    if (!m_live || m_ended || !m_lastStep)
        return;
    if (currentStatusLine() != m_lastLine)
        draw(m_clock() - m_startMs);
}

} // namespace palvorenth::cli
