// Verifies a copied table of 1,000,000 rows and 10 columns against the time of the copy itself: copies the
// table with the copy engine (whole, or with half of the rows selected by a rule), verifies the equal copy,
// then deletes 3 target rows, changes one and inserts 2 and verifies again (the narrowing down to the six
// keys). Prints each phase's seconds, rows per second and the peak resident memory of this process during
// it; then the medians and the ratio verify/copy.
//
//   verify_bench postgres|mariadb [rows] [runs] [filtered]
//
// Reads the server from PALVORENTH_PG_* or PALVORENTH_MARIADB_* (scripts/test-servers.sh). Works in the
// schemas (MariaDB: databases) ver_bench_src and ver_bench_tgt, which it drops and recreates, and drops at
// the end.
#include "BenchServer.h"
#include "db/ConnectRequest.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/DriverManager.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "engine/CopyEngineFactory.h"
#include "engine/CopyTaskConfig.h"
#include "engine/verify/CopyVerifier.h"
#include "metadata/SchemaExtractor.h"
#include "rule/FilterRuleProfile.h"
#include "rule/RuleCondition.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace palvorenth;
using namespace palvorenth::bench;

namespace {

// Creates and fills only the source table; the target schema stays empty until the copy engine
// builds the table there. Ids run from 1 to rows without gaps, which the edits in main rely on
// when they pick keys.
void prepare(const Server &s, db::Connection &admin, int rows) {
    for (const char *name : {"ver_bench_src", "ver_bench_tgt"}) {
        dropScratch(s.pg, admin, QString::fromLatin1(name));
        createScratch(s.pg, admin, QString::fromLatin1(name));
    }
    // Six fractional digits on MariaDB match the microseconds that a PostgreSQL timestamp holds.
    const QString ts = s.pg ? QStringLiteral("TIMESTAMP") : QStringLiteral("DATETIME(6)");
    exec(admin,
         QStringLiteral("CREATE TABLE ver_bench_src.t (id BIGINT PRIMARY KEY, c1 INT, c2 VARCHAR(40), "
                        "c3 DECIMAL(12,2), c4 %1, c5 DATE, c6 DOUBLE PRECISION, c7 VARCHAR(100), c8 BOOLEAN, c9 INT)")
             .arg(ts));
    if (s.pg) {
        // QString::arg does not turn %% into %, so the replace does it before the server sees the
        // text. Row 10 becomes c1 0, 'name 10', 12.50, ten seconds past midnight on 2024-01-01,
        // 2000-01-11, 10/7 as a double, NULL, false and 10. Every tenth c7 is NULL and the others
        // hold non-ASCII text, so the comparison meets both.
        exec(admin, QStringLiteral("INSERT INTO ver_bench_src.t SELECT g, g %% 2, 'name ' || g, g * 1.25, TIMESTAMP "
                                   "'2024-01-01' + g * INTERVAL '1 second', "
                                   "DATE '2000-01-01' + (g %% 9000), g / 7.0, CASE WHEN g %% 10 = 0 THEN NULL ELSE "
                                   "'ข้อความ ' || md5(g::text) END, "
                                   "g %% 3 = 0, g %% 1000 FROM generate_series(1, %1) g")
                        .arg(rows)
                        .replace(QStringLiteral("%%"), QStringLiteral("%")));
    } else {
        // MariaDB caps the steps of a recursive query, and the sequence below needs one step per
        // row. The setting belongs to the session, so the insert must run on this same connection.
        exec(admin, QStringLiteral("SET SESSION max_recursive_iterations = 100000000"));
        exec(
            admin,
            QStringLiteral(
                "INSERT INTO ver_bench_src.t WITH RECURSIVE seq(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM seq WHERE "
                "g < %1) "
                "SELECT g, g MOD 2, CONCAT('name ', g), g * 1.25, TIMESTAMP '2024-01-01 00:00:00' + INTERVAL g SECOND, "
                "DATE '2000-01-01' + INTERVAL (g MOD 9000) DAY, g / 7.0, IF(g MOD 10 = 0, NULL, CONCAT('ข้อความ ', "
                "MD5(g))), "
                "g MOD 3 = 0, g MOD 1000 FROM seq")
                .arg(rows));
    }
    // PostgreSQL refuses VACUUM inside a transaction block, so the admin connection must not have
    // one open here.
    exec(admin,
         s.pg ? QStringLiteral("VACUUM ANALYZE ver_bench_src.t") : QStringLiteral("ANALYZE TABLE ver_bench_src.t"));
}

// Call it after prepare, because it reads the table list from the live source schema. The same
// task then drives both the copy and the verification, so both work under the same rule.
CopyTaskConfig taskFor(const Server &s, bool filtered) {
    CopyTaskConfig task;
    task.setSourceConfig(configFor(s, QStringLiteral("ver_bench_src")));
    task.setTargetConfig(configFor(s, QStringLiteral("ver_bench_tgt")));
    // Each run's copy replaces the target table, which also wipes the edits the previous run made
    // to it.
    task.setConflictMode(ConflictMode::DROP_AND_RECREATE);
    task.setCopyViews(false);
    task.setCopySequences(false);
    task.setCopyTriggers(false);
    task.setCopyProcedures(false);
    auto rules = std::make_shared<FilterRuleProfile>();
    if (filtered) {
        // c1 is the id modulo 2, so this keeps the odd ids, half of the table. Unfiltered runs
        // still get a profile, one without conditions.
        rules->addCondition(
            RuleCondition(QStringLiteral("c1"), RuleCondition::Operator::EQUALS, QStringLiteral("1"), 1));
    }
    task.setRuleProfile(rules);
    auto source = open(task.getSourceConfig());
    task.setSelectedTables(SchemaExtractor::extractTables(*source, task.getSourceConfig()));
    return task;
}

// A failed copy ends in the printed outcome, and the benchmark goes on to verify whatever reached
// the target. The copied count comes from the final event and otherwise keeps the caller's value.
double runCopy(CopyTaskConfig &task, qint64 &copied) {
    QString outcome;
    auto engine = CopyEngineFactory::createEngine(
        &task,
        [&](const CopyProgressEvent &e) {
            if (e.getType() == CopyProgressEvent::EventType::COMPLETED ||
                e.getType() == CopyProgressEvent::EventType::FAILED) {
                outcome = e.getMessage();
                copied = e.getOverallCopiedRows();
            }
        },
        nullptr);
    QElapsedTimer timer;
    timer.start();
    engine->run();
    std::printf("copy outcome: %s\n", qPrintable(outcome));
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// Times the whole verification, including the building of the verifier. The schema has a single
// table, so the first entry is the one wanted; for an empty list, value(0) gives a default result
// where an index would be out of range.
double runVerify(const CopyTaskConfig &task, TableVerification &result) {
    QElapsedTimer timer;
    timer.start();
    const QList<TableVerification> results = CopyVerifier(task).verifyAll();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    result = results.value(0);
    return seconds;
}

QString describe(const TableVerification &r) {
    QString text = QStringLiteral("%1, %2 source rows, %3 target rows, %4 missing, %5 extra, %6 different")
                       .arg(TableVerification::outcomeName(r.outcome))
                       .arg(r.sourceRows)
                       .arg(r.targetRows)
                       .arg(r.missing)
                       .arg(r.extra)
                       .arg(r.different);
    // The error text is added only when there is one, so a normal result stays short.
    if (!r.error.isEmpty())
        text += QStringLiteral(" (") + r.error + QLatin1Char(')');
    return text;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const bool pg = argc < 2 || QString::fromLatin1(argv[1]) != QLatin1String("mariadb");
    const int rows = argc >= 3 ? std::atoi(argv[2]) : 1000000;
    const int runs = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 1;
    // Only the exact word in fourth place turns the rule on, so rows and runs must be given before
    // it.
    const bool filtered = argc >= 5 && QString::fromLatin1(argv[4]) == QLatin1String("filtered");
    const QString prefix = pg ? QStringLiteral("PALVORENTH_PG_") : QStringLiteral("PALVORENTH_MARIADB_");
    const Server server = serverFromEnvironment(pg);
    if (server.host.isEmpty()) {
        std::fprintf(stderr, "%sHOST is not set: start the test servers and source their env.sh\n", qPrintable(prefix));
        return 2;
    }
    try {
        auto admin = open(configFor(server, QString()));
        std::printf("preparing %d rows on %s%s...\n", rows, pg ? "PostgreSQL" : "MariaDB",
                    filtered ? " (half selected by a rule)" : "");
        prepare(server, *admin, rows);
        std::vector<double> copySeconds, equalSeconds, narrowSeconds;
        double copyPeak = 0, equalPeak = 0, narrowPeak = 0;
        for (int run = 1; run <= runs; ++run) {
            // Built anew for each run, outside the timed phases.
            CopyTaskConfig task = taskFor(server, filtered);
            qint64 copied = 0;
            // Resetting before each phase and reading right after it ties the peak to that phase.
            // Without the reset, a large copy would hide the verifier's own use.
            resetPeak();
            const double copy = runCopy(task, copied);
            copyPeak = std::max(copyPeak, peakMegabytes());

            TableVerification result;
            resetPeak();
            const double equal = runVerify(task, result);
            equalPeak = std::max(equalPeak, peakMegabytes());
            std::printf("run %d verify of the copy: %s\n", run, qPrintable(describe(result)));

            // 3 rows gone, 1 changed, 2 added, spread over the key range.
            const qint64 last = filtered ? (rows / 2) * 2 - 1 : rows;
            // In a filtered run the target holds only odd ids, so the keys must be odd to hit a
            // row. With 1,000,000 rows these are 1, 500,001 and 999,999; unfiltered they are 1,
            // 500,000 and 1,000,000.
            exec(*admin, QStringLiteral("DELETE FROM ver_bench_tgt.t WHERE id IN (1, %1, %2)")
                             .arg(filtered ? (rows / 4) * 2 + 1 : rows / 2)
                             .arg(last));
            // 777 is odd and so is present in a filtered copy. The table needs at least 778 rows,
            // or the update of an unfiltered run finds nothing to change.
            exec(*admin,
                 QStringLiteral("UPDATE ver_bench_tgt.t SET c2 = 'changed' WHERE id = %1").arg(filtered ? 777 : 778));
            // Ids past the end of the source, 1,000,010 and 1,000,020 for 1,000,000 rows, have no
            // partner there. Setting c1 to 1 makes them meet the rule of a filtered run as well.
            // Together the edits make 3 missing, 1 different and 2 extra rows.
            exec(*admin, QStringLiteral("INSERT INTO ver_bench_tgt.t (id, c1) VALUES (%1, 1), (%2, 1)")
                             .arg(rows + 10)
                             .arg(rows + 20));
            resetPeak();
            const double narrow = runVerify(task, result);
            narrowPeak = std::max(narrowPeak, peakMegabytes());
            std::printf("run %d verify after 6 changes: %s\n", run, qPrintable(describe(result)));
            // The verify speed is also based on the copied rows, so it compares directly with the
            // copy speed. A copy of 10 s and a verification of 4 s give a ratio of 0.40.
            std::printf("run %d copy %lld rows in %.2f s = %.0f rows/s | verify equal %.2f s = %.0f rows/s | "
                        "verify with 6 changes %.2f s | ratio verify/copy %.2f and %.2f\n",
                        run, static_cast<long long>(copied), copy, static_cast<double>(copied) / copy, equal,
                        static_cast<double>(copied) / equal, narrow, equal / copy, narrow / copy);
            std::fflush(stdout);
            copySeconds.push_back(copy);
            equalSeconds.push_back(equal);
            narrowSeconds.push_back(narrow);
        }
        // These ratios divide one median by another, so they can differ from the median of the
        // ratios printed per run.
        std::printf("median of %d runs: copy %.2f s, verify equal %.2f s (ratio %.2f), verify with 6 changes %.2f s "
                    "(ratio %.2f)\n",
                    runs, median(copySeconds), median(equalSeconds), median(equalSeconds) / median(copySeconds),
                    median(narrowSeconds), median(narrowSeconds) / median(copySeconds));
        // Peaks are the highest over all runs, not medians.
        std::printf("peak memory: copy %.0f MB, verify equal %.0f MB, verify with 6 changes %.0f MB\n", copyPeak,
                    equalPeak, narrowPeak);
        for (const char *name : {"ver_bench_src", "ver_bench_tgt"})
            dropScratch(pg, *admin, QString::fromLatin1(name));
    } catch (const db::DbError &e) {
        // The drops above are skipped on an error; the next start clears both schemas before it
        // builds anything.
        std::fprintf(stderr, "benchmark failed: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
