/*
 * Counts how a run's tables ended and words the result for people to read. tally() first gathers
 * the names of tables with a failure of their own, then puts each distinct table of the run into
 * one of done, failed and not finished, so the three add up to tablesTotal. figuresText() and
 * kindText() only word values that are already set.
 */
#include "engine/CopyRunOutcome.h"

#include <QLocale>

namespace palvorenth {

namespace {
QString grouped(qint64 value) {
    // The locale is fixed so that the text does not vary with the machine's settings: 1995050
    // gives 1,995,050.
    return QLocale(QLocale::English).toString(value);
}

// A table copied with refused rows (TABLE_ROWS) failed too: not all its rows are there.
bool isTableFailure(const FailedObjectEntry &entry) {
    return entry.getObjectType() == QLatin1String("TABLE_DATA") ||
           entry.getObjectType() == QLatin1String("TABLE_DDL") || entry.getObjectType() == QLatin1String("TABLE_ROWS");
}
} // namespace

QString CopyRunOutcome::figuresText() const {
    QString tables = QStringLiteral("Tables: %1 of %2 done").arg(tablesDone).arg(tablesTotal);
    if (tablesFailed > 0) {
        tables += QStringLiteral(", %1 failed (%2 before any data)").arg(tablesFailed).arg(tablesRefusedBeforeData);
    }
    if (tablesNotFinished > 0)
        tables += QStringLiteral(", %1 not finished").arg(tablesNotFinished);
    return tables + QStringLiteral(". Rows: %1 copied, %2 refused.").arg(grouped(rowsCopied), grouped(rowsRefused));
}

QString CopyRunOutcome::kindText(Kind kind) {
    switch (kind) {
    case Kind::COMPLETED:
        return QStringLiteral("completed");
    case Kind::COMPLETED_WITH_FAILURES:
        return QStringLiteral("completed with failures");
    case Kind::CANCELLED:
        return QStringLiteral("cancelled");
    case Kind::STOPPED_BY_ERROR:
        return QStringLiteral("stopped by an error");
    case Kind::NOTHING_SELECTED:
        return QStringLiteral("nothing selected");
    }
    return QString();
}

CopyRunOutcome CopyRunOutcome::tally(Kind kind, const QStringList &tables, const QList<FailedObjectEntry> &failures,
                                     const QSet<QString> &done, const QSet<QString> &unfinished,
                                     const QSet<QString> &partlyLoaded, qint64 rowsCopied, qint64 rowsRefused) {
    CopyRunOutcome outcome;
    outcome.kind = kind;
    outcome.rowsCopied = rowsCopied;
    outcome.rowsRefused = rowsRefused;
    // Counts entries, not tables: a table with a TABLE_DDL and a TABLE_DATA entry adds 2 here but
    // 1 to tablesFailed.
    outcome.failureCount = static_cast<int>(failures.size());
    QSet<QString> failed;
    for (const FailedObjectEntry &entry : failures) {
        if (isTableFailure(entry))
            failed.insert(entry.getObjectName());
    }
    QSet<QString> counted;
    for (const QString &table : tables) {
        if (counted.contains(table))
            continue;
        counted.insert(table);
        ++outcome.tablesTotal;
        // Tested before failed, so a table that is in both sets counts as not finished. With A
        // done, a TABLE_DDL failure for B and C unfinished, the result is 1 of 3 done, 1 failed (1
        // before any data) and 1 not finished.
        if (unfinished.contains(table)) {
            ++outcome.tablesNotFinished;
        } else if (failed.contains(table)) {
            ++outcome.tablesFailed;
            if (!partlyLoaded.contains(table))
                ++outcome.tablesRefusedBeforeData;
        } else if (done.contains(table)) {
            ++outcome.tablesDone;
        } else {
            // A table in none of the sets still has to count, or the parts would fall short of the
            // total.
            ++outcome.tablesNotFinished;
        }
    }
    return outcome;
}

} // namespace palvorenth
