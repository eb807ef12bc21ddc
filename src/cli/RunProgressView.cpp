#include "cli/RunProgressView.h"

#include "cli/Terminal.h"

#include <QLocale>

namespace palvorenth::cli {

using Type = CopyProgressEvent::EventType;
using Colour = Terminal::Colour;

RunProgressView::RunProgressView(bool toStderr)
    : m_toStderr(toStderr), m_live(Terminal::instance().stderrIsTerminal()) {
    m_clock.start();
}

QString RunProgressView::formatSeconds(qint64 seconds) {
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString RunProgressView::statusLine(const CopyProgressEvent &event, qint64 elapsedMs) {
    const QLocale locale;
    const double fraction = event.getOverallProgress();
    QString line = fraction >= 0 ? QStringLiteral("[%1%] ").arg(qRound(fraction * 100), 3) : QStringLiteral("[ ... ] ");
    if (!event.getCurrentTable().isEmpty()) {
        line += QStringLiteral("%1 (%2/%3) ").arg(event.getCurrentTable()).arg(event.getCurrentTableIndex()).arg(
            event.getTotalTables());
        if (event.getType() == Type::TABLE_PROGRESS || event.getType() == Type::TABLE_STARTED) {
            line += QStringLiteral("%1/%2 rows ")
                        .arg(locale.toString(event.getCurrentTableCopiedRows()),
                             locale.toString(event.getCurrentTableTotalRows()));
        }
    } else if (!event.getCurrentAction().isEmpty()) {
        line += event.getCurrentAction() + QLatin1Char(' ');
    }
    const qint64 elapsedSeconds = elapsedMs / 1000;
    const double rate = elapsedMs > 0 ? event.getOverallCopiedRows() * 1000.0 / static_cast<double>(elapsedMs) : 0;
    line += QStringLiteral("· %1 rows/s · elapsed %2").arg(locale.toString(qRound64(rate)), formatSeconds(elapsedSeconds));
    if (fraction > 0.01 && fraction < 1.0) {
        const auto remaining = static_cast<qint64>(static_cast<double>(elapsedSeconds) * (1.0 - fraction) / fraction);
        line += QStringLiteral(" · remaining ~%1").arg(formatSeconds(remaining));
    }
    return line;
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

void RunProgressView::onEvent(const CopyProgressEvent &event) {
    std::lock_guard lock(m_mutex);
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
        writeLine(message, static_cast<int>(Colour::GREEN));
        break;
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
    if (m_live && !final) {
        Terminal::instance().status(statusLine(event, m_clock.elapsed()));
    }
}

} // namespace palvorenth::cli
