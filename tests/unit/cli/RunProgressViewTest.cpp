#include "cli/RunProgressView.h"

#include "cli/Terminal.h"
#include "support/QtPrinters.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

namespace palvorenth::cli {
namespace {

using Type = CopyProgressEvent::EventType;
constexpr qint64 UNKNOWN_ROWS = RunProgressView::UNKNOWN;

// A run's events on a clock the test moves by hand, with every status line the view draws.
class DrivenProgress {
public:
    explicit DrivenProgress(QHash<QString, qint64> expected, int width = 79, int tablesAtOnce = 1)
        : m_view(
              true, std::move(expected), [this] { return m_nowMs; },
              [this](const QString &line) { m_lines.append(line); }, width, tablesAtOnce) {}

    void at(qint64 ms) { m_nowMs = ms; }
    void tableStarted(const QString &table, int index, int count, qint64 overallRows) {
        m_view.onEvent(event(Type::TABLE_STARTED, table, index, count, 0, overallRows));
    }
    void progress(const QString &table, int index, int count, qint64 tableRows, qint64 overallRows) {
        m_view.onEvent(event(Type::TABLE_PROGRESS, table, index, count, tableRows, overallRows));
    }
    void completed(const QString &table, int index, int count, qint64 tableRows, qint64 overallRows) {
        m_view.onEvent(event(Type::TABLE_COMPLETED, table, index, count, tableRows, overallRows));
    }
    void refresh() { m_view.refresh(); }
    void ended() {
        m_view.onEvent(CopyProgressEvent(Type::COMPLETED, QString(), 0, 0, 0, -1, 0, QStringLiteral("done"), nullptr));
    }
    QString lastLine() const { return m_lines.value(m_lines.size() - 1); }
    const QStringList &lines() const { return m_lines; }

private:
    static CopyProgressEvent event(Type type, const QString &table, int index, int count, qint64 tableRows,
                                   qint64 overallRows) {
        return CopyProgressEvent(type, table, index, count, tableRows, -1, overallRows, QString(), nullptr,
                                 static_cast<double>(index - 1) / count, QString(), {});
    }

    qint64 m_nowMs = 0;
    QStringList m_lines;
    RunProgressView m_view;
};

// The remaining time, in seconds, that a status line shows; -1 when it shows none.
int remainingSeconds(const QString &line) {
    static const QRegularExpression pattern(QStringLiteral("~(\\d+):(\\d\\d):(\\d\\d) left"));
    const auto match = pattern.match(line);
    if (!match.hasMatch())
        return -1;
    return match.captured(1).toInt() * 3600 + match.captured(2).toInt() * 60 + match.captured(3).toInt();
}

TEST(RunProgressViewTest, RemainingTimeComesFromTheMeasuredRateAndCountsDown) {
    // Two tables of known size: the remaining time covers both, from the rate of the data phase so far.
    DrivenProgress run({{QStringLiteral("orders"), 10'000}, {QStringLiteral("lines"), 30'000}});
    run.at(0);
    run.tableStarted(QStringLiteral("orders"), 1, 2, 0);
    run.at(500);
    run.progress(QStringLiteral("orders"), 1, 2, 1'000, 1'000);
    EXPECT_EQ(remainingSeconds(run.lastLine()), -1)
        << "no rate before a second of copying: " << run.lastLine().toStdString();
    EXPECT_TRUE(run.lastLine().contains(QStringLiteral("1,000/10,000 rows"))) << run.lastLine().toStdString();

    run.at(1'000);
    run.progress(QStringLiteral("orders"), 1, 2, 2'000, 2'000); // 2,000 rows/s; 38,000 rows to go
    EXPECT_EQ(remainingSeconds(run.lastLine()), 19) << run.lastLine().toStdString();
    EXPECT_TRUE(run.lastLine().contains(QStringLiteral("2,000 rows/s"))) << run.lastLine().toStdString();

    run.at(5'000);
    run.tableStarted(QStringLiteral("lines"), 2, 2, 10'000); // 2,000 rows/s; 30,000 to go
    EXPECT_EQ(remainingSeconds(run.lastLine()), 15) << run.lastLine().toStdString();
    EXPECT_TRUE(run.lastLine().startsWith(QStringLiteral("[ 50%] lines (2/2)"))) << run.lastLine().toStdString();

    run.at(10'000);
    run.progress(QStringLiteral("lines"), 2, 2, 20'000, 30'000); // 3,000 rows/s; 10,000 to go
    EXPECT_EQ(remainingSeconds(run.lastLine()), 3) << run.lastLine().toStdString();

    // Batches closer together than a tenth of a second are not drawn; the next one is.
    const qsizetype drawn = run.lines().size();
    run.at(10'050);
    run.progress(QStringLiteral("lines"), 2, 2, 20'100, 30'100);
    EXPECT_EQ(run.lines().size(), drawn);
    run.at(10'150);
    run.progress(QStringLiteral("lines"), 2, 2, 20'200, 30'200);
    EXPECT_EQ(run.lines().size(), drawn + 1);
}

TEST(RunProgressViewTest, UnknownCountsShowRowsOnlyOrTheTablesOwnRemainingTime) {
    // A filtered table nobody counted: its rows without a total, and no remaining time for the run.
    DrivenProgress filtered({{QStringLiteral("cases"), RunProgressView::UNKNOWN}});
    filtered.tableStarted(QStringLiteral("cases"), 1, 1, 0);
    filtered.at(2'000);
    filtered.progress(QStringLiteral("cases"), 1, 1, 4'000, 4'000);
    EXPECT_TRUE(filtered.lastLine().contains(QStringLiteral("cases (1/1) 4,000 rows")))
        << filtered.lastLine().toStdString();
    EXPECT_EQ(remainingSeconds(filtered.lastLine()), -1) << filtered.lastLine().toStdString();

    // A known table before an unknown one: the remaining time is the current table's, and says so.
    DrivenProgress mixed({{QStringLiteral("known"), 6'000}, {QStringLiteral("cases"), RunProgressView::UNKNOWN}});
    mixed.tableStarted(QStringLiteral("known"), 1, 2, 0);
    mixed.at(2'000);
    mixed.progress(QStringLiteral("known"), 1, 2, 2'000, 2'000); // 1,000 rows/s
    EXPECT_TRUE(mixed.lastLine().contains(QStringLiteral("table ~00:00:04 left"))) << mixed.lastLine().toStdString();
}

TEST(RunProgressViewTest, EveryLineFitsItsWidthAndAnEightyColumnOneKeepsTheFigures) {
    const QString table = QStringLiteral("bulk_rows_with_a_rather_long_table_name_for_the_status_line");
    for (const int width : {79, 60, 40}) {
        DrivenProgress run({{table, 2'000'000}}, width);
        run.tableStarted(table, 1, 1, 0);
        run.at(1'500);
        run.progress(table, 1, 1, 600'000, 600'000);
        ASSERT_FALSE(run.lines().isEmpty());
        for (const QString &line : run.lines()) {
            EXPECT_LE(line.size(), width) << line.toStdString();
        }
        EXPECT_TRUE(run.lastLine().startsWith(QStringLiteral("[ 30%] bulk_rows_"))) << run.lastLine().toStdString();
        if (width == 79) {
            // The name is shortened; the position, the rows and the remaining time (400,000 rows/s) stay.
            EXPECT_TRUE(run.lastLine().contains(QStringLiteral("… (1/1) 600,000/2,000,000 rows")))
                << run.lastLine().toStdString();
            EXPECT_EQ(remainingSeconds(run.lastLine()), 4) << run.lastLine().toStdString();
        }
    }
}

// With four workers, four tables at once: the line names each with its rows (and, where there is room, its
// own rate and expected count), folds to the width, and counts the tables that no longer fit.
TEST(RunProgressViewTest, SeveralWorkersShowEveryTableInProgressWithItsRows) {
    const QStringList names{QStringLiteral("customer_accounts"), QStringLiteral("order_lines"),
                            QStringLiteral("invoices"), QStringLiteral("payment_transactions")};
    const qint64 rows[] = {12'000, 3'000, 45'000, 700};
    const auto drive = [&](int width, int tables) {
        QStringList tableNames = names.mid(0, tables);
        for (int i = static_cast<int>(tableNames.size()); i < tables; ++i)
            tableNames << QStringLiteral("extra_table_%1").arg(i);
        QHash<QString, qint64> expected;
        for (const QString &name : tableNames)
            expected.insert(name, 100'000);
        auto run = std::make_unique<DrivenProgress>(expected, width, tables);
        for (int i = 0; i < tables; ++i) {
            run->at(i);
            run->tableStarted(tableNames[i], i + 1, tables, 0);
        }
        run->at(2'000);
        qint64 overall = 0;
        for (int i = 0; i < tables; ++i) {
            overall += rows[i % 4];
            run->progress(tableNames[i], i + 1, tables, rows[i % 4], overall);
        }
        return run;
    };

    const auto wide = drive(200, 4);
    EXPECT_TRUE(wide->lastLine().startsWith(QStringLiteral("[ 15%] 4 tables: "))) << wide->lastLine().toStdString();
    for (int i = 0; i < 4; ++i) {
        const QRegularExpression part(QStringLiteral("%1 %2/100,000 \\(\\d[\\d,]*/s\\)")
                                          .arg(names[i], QRegularExpression::escape(QLocale().toString(rows[i]))));
        EXPECT_TRUE(part.match(wide->lastLine()).hasMatch()) << names[i].toStdString() << "\n"
                                                             << wide->lastLine().toStdString();
    }
    // Each table's own rate: the first one's 12,000 rows over its two seconds.
    EXPECT_TRUE(wide->lastLine().contains(QStringLiteral("customer_accounts 12,000/100,000 (6,000/s)")))
        << wide->lastLine().toStdString();

    for (const int width : {100, 79}) {
        const auto narrow = drive(width, 4);
        for (const QString &line : narrow->lines())
            EXPECT_LE(Terminal::displayWidth(line), width) << line.toStdString();
        // Every table named, by its name's start where the names must be shortened, with its rows.
        for (int i = 0; i < 4; ++i) {
            const QRegularExpression part(QStringLiteral("%1\\S* %2\\b")
                                              .arg(QRegularExpression::escape(names[i].left(3)),
                                                   QRegularExpression::escape(QLocale().toString(rows[i]))));
            EXPECT_TRUE(part.match(narrow->lastLine()).hasMatch()) << names[i].toStdString() << "\n"
                                                                   << narrow->lastLine().toStdString();
        }
    }

    // Sixteen workers on 80 columns: the tables that do not fit are counted.
    const auto many = drive(79, 16);
    EXPECT_LE(Terminal::displayWidth(many->lastLine()), 79) << many->lastLine().toStdString();
    EXPECT_TRUE(many->lastLine().contains(QStringLiteral(" more"))) << many->lastLine().toStdString();
    EXPECT_TRUE(many->lastLine().startsWith(QStringLiteral("[ 15%] 16 tables: cust")))
        << many->lastLine().toStdString();

    // Down to one table in progress: the one-table line again.
    const auto ending = drive(79, 2);
    ending->at(3'000);
    ending->completed(names[0], 1, 2, 100'000, 103'000);
    ending->at(3'200);
    ending->progress(names[1], 2, 2, 3'000, 103'000);
    EXPECT_TRUE(ending->lastLine().startsWith(QStringLiteral("[ 52%] order_lines (2/2) 3,000/100,000 rows")))
        << ending->lastLine().toStdString();
}

// A batch that came too soon after the previous one to be drawn reaches the line at the next refresh, as
// does the time going on while nothing arrives; once the run has ended, nothing is drawn.
TEST(RunProgressViewTest, RefreshBringsAThrottledBatchAndTheElapsedTimeToTheLine) {
    DrivenProgress run({{QStringLiteral("orders"), 10'000}});
    run.tableStarted(QStringLiteral("orders"), 1, 1, 0);
    run.at(1'000);
    run.progress(QStringLiteral("orders"), 1, 1, 1'000, 1'000);
    run.at(1'050);
    run.progress(QStringLiteral("orders"), 1, 1, 2'000, 2'000);
    ASSERT_TRUE(run.lastLine().contains(QStringLiteral("1,000/10,000 rows"))) << run.lastLine().toStdString();
    const qsizetype drawn = run.lines().size();
    run.refresh();
    EXPECT_TRUE(run.lastLine().contains(QStringLiteral("2,000/10,000 rows"))) << run.lastLine().toStdString();
    run.refresh();
    EXPECT_EQ(run.lines().size(), drawn + 1) << "an unchanged line is not drawn again";
    run.at(3'000);
    run.refresh();
    EXPECT_TRUE(run.lastLine().contains(QStringLiteral("00:00:03"))) << run.lastLine().toStdString();

    run.ended();
    const qsizetype atTheEnd = run.lines().size();
    run.at(9'000);
    run.refresh();
    EXPECT_EQ(run.lines().size(), atTheEnd);
}

} // namespace
} // namespace palvorenth::cli

namespace palvorenth::cli {
namespace {

// The percentage: the tables before the current one, then the current one's rows over its size.
TEST(RunProgressViewTest, PercentageMovesWithTheRowsOfTheCurrentTable) {
    DrivenProgress run(
        {{QStringLiteral("a"), 100}, {QStringLiteral("b"), 10'000}, {QStringLiteral("c"), UNKNOWN_ROWS}});
    const struct {
        const char *table;
        int index;
        qint64 rows;
        const char *percent;
    } steps[] = {
        {"a", 1, 0, "[  0%]"},     {"a", 1, 50, "[ 17%]"},     {"b", 2, 0, "[ 33%]"},
        {"b", 2, 5'000, "[ 50%]"}, {"b", 2, 10'000, "[ 67%]"}, {"b", 2, 12'000, "[ 67%]"}, // an estimate too low
        {"c", 3, 0, "[ 67%]"},     {"c", 3, 9'000, "[ 67%]"}, // size unknown: the table counts once it is done
    };
    qint64 overall = 0;
    for (const auto &step : steps) {
        const QString table = QString::fromLatin1(step.table);
        run.at(overall); // a redraw for each step
        if (step.rows == 0)
            run.tableStarted(table, step.index, 3, overall);
        else
            run.progress(table, step.index, 3, step.rows, overall + step.rows);
        overall += 1000;
        EXPECT_TRUE(run.lastLine().startsWith(QString::fromLatin1(step.percent)))
            << step.table << " at " << step.rows << ": " << run.lastLine().toStdString();
    }
}

} // namespace
} // namespace palvorenth::cli
