// Copies a table of 1,000,000 rows and 10 columns, half of them selected by a rule, from one schema to
// another on the test server: with the copy engine and with the engine's own tools piped together (psql
// \copy out into \copy in; mariadb-dump --where into mariadb), in turns, as many runs as asked (the load
// of a shared machine then falls on both alike). Prints each run, then the medians of rows per second,
// their ratio and the peak memory of both.
//
// On PostgreSQL a third pipe runs as well: the same psql pipe, but committing every 1000 rows as the engine
// does (one COPY per 1000 rows, fed through one psql session). It shows how much of the gap between the
// engine and the single-COPY pipe is the price of a commit per batch rather than of the engine.
//
//   copy_run_bench postgres|mariadb [rows] [runs] [odbc] [--jobs N]
//   copy_run_bench postgres|mariadb [rows] [runs] documents [MB] [--jobs N]
//
// --jobs N runs the engine with N workers (1 by default); the table is then cut into N key ranges.
//
// "documents" copies instead a table of [rows] rows (200 by default) that each hold one text of [MB]
// megabytes (20 by default), with the engine only, and prints the engine's peak resident memory: what a
// table of large documents costs in memory, which the batches' byte budget bounds.
//
// With "odbc" the engine reaches the server through ODBC (PALVORENTH_PG_ODBC_DRIVER or
// PALVORENTH_MARIADB_ODBC_DRIVER names the installed driver); the tools stay the same.
//
// Reads the server from PALVORENTH_PG_* or PALVORENTH_MARIADB_* (scripts/test-servers.sh). Works in the
// schemas eng_bench_src, eng_bench_tgt and eng_bench_tool, which it drops and recreates.
#include "BenchServer.h"
#include "db/DbError.h"
#include "db/DriverManager.h"
#include "engine/CopyEngineFactory.h"
#include "engine/CopyRunServices.h"
#include "engine/CopyTaskConfig.h"
#include "metadata/SchemaExtractor.h"
#include "rule/FilterRuleProfile.h"
#include "rule/RuleCondition.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace palvorenth;
using namespace palvorenth::bench;

namespace {

void prepare(const Server &s, db::Connection &admin, int rows) {
    for (const char *name : {"eng_bench_src", "eng_bench_tgt", "eng_bench_tool"}) {
        dropScratch(s.pg, admin, QString::fromLatin1(name));
        createScratch(s.pg, admin, QString::fromLatin1(name));
    }
    const QString table = QStringLiteral(
        "CREATE TABLE %1.t (id BIGINT PRIMARY KEY, c1 INT, c2 VARCHAR(40), c3 DECIMAL(12,2), c4 %2, c5 DATE, "
        "c6 DOUBLE PRECISION, c7 VARCHAR(100), c8 BOOLEAN, c9 INT)");
    const QString ts = s.pg ? QStringLiteral("TIMESTAMP") : QStringLiteral("DATETIME(6)");
    for (const char *name : {"eng_bench_src", "eng_bench_tgt", "eng_bench_tool"})
        exec(admin, table.arg(QString::fromLatin1(name), ts));
    if (s.pg) {
        exec(admin, QStringLiteral("INSERT INTO eng_bench_src.t SELECT g, g %% 2, 'name ' || g, g * 1.25, TIMESTAMP "
                                   "'2024-01-01' + g * INTERVAL '1 second', "
                                   "DATE '2000-01-01' + (g %% 9000), g / 7.0, CASE WHEN g %% 10 = 0 THEN NULL ELSE "
                                   "'ข้อความ ' || md5(g::text) END, "
                                   "g %% 3 = 0, g %% 1000 FROM generate_series(1, %1) g")
                        .arg(rows)
                        .replace(QStringLiteral("%%"), QStringLiteral("%")));
    } else {
        exec(admin, QStringLiteral("SET SESSION max_recursive_iterations = 100000000"));
        exec(
            admin,
            QStringLiteral(
                "INSERT INTO eng_bench_src.t WITH RECURSIVE seq(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM seq WHERE "
                "g < %1) "
                "SELECT g, g MOD 2, CONCAT('name ', g), g * 1.25, TIMESTAMP '2024-01-01 00:00:00' + INTERVAL g SECOND, "
                "DATE '2000-01-01' + INTERVAL (g MOD 9000) DAY, g / 7.0, IF(g MOD 10 = 0, NULL, CONCAT('ข้อความ ', "
                "MD5(g))), "
                "g MOD 3 = 0, g MOD 1000 FROM seq")
                .arg(rows));
    }
    // Whoever reads the fresh rows first would otherwise pay for setting their visibility hints (and the
    // engine goes first in each run); statistics give both the same plan.
    exec(admin,
         s.pg ? QStringLiteral("VACUUM ANALYZE eng_bench_src.t") : QStringLiteral("ANALYZE TABLE eng_bench_src.t"));
}

// The engine's workers (--jobs).
int g_jobs = 1;

double runEngine(const Server &s, qint64 &copied, bool filtered = true) {
    CopyTaskConfig task;
    task.setJobs(g_jobs);
    task.setSourceConfig(configFor(s, QStringLiteral("eng_bench_src")));
    task.setTargetConfig(configFor(s, QStringLiteral("eng_bench_tgt")));
    task.setConflictMode(ConflictMode::TRUNCATE_ONLY);
    task.setCopyViews(false);
    task.setCopySequences(false);
    task.setCopyTriggers(false);
    task.setCopyProcedures(false);
    auto rules = std::make_shared<FilterRuleProfile>();
    if (filtered)
        rules->addCondition(
            RuleCondition(QStringLiteral("c1"), RuleCondition::Operator::EQUALS, QStringLiteral("1"), 1));
    task.setRuleProfile(rules);
    {
        auto source = open(task.getSourceConfig());
        task.setSelectedTables(SchemaExtractor::extractTables(*source, task.getSourceConfig()));
    }
    std::printf("tables selected: %lld\n", static_cast<long long>(task.getSelectedTables()->size()));
    QString outcome;
    CopyRunServices services = CopyRunServices::standard();
    if (!s.odbcDriver.isEmpty()) {
        services.openConnection = [&s](const ConnectionConfig &config, const QString &, bool readOnly) {
            auto connection = open(config, s.odbcDriver);
            if (readOnly)
                connection->setReadOnly(true);
            return connection;
        };
        services.closeRunPools = [] {};
    }
    auto engine = CopyEngineFactory::createEngine(
        &task,
        [&](const CopyProgressEvent &e) {
            if (e.getType() == CopyProgressEvent::EventType::COMPLETED ||
                e.getType() == CopyProgressEvent::EventType::FAILED) {
                outcome = e.getMessage();
                copied = e.getOverallCopiedRows();
                for (const FailedObjectEntry &f : e.getFailedObjects())
                    outcome += QStringLiteral("\n  failed %1: %2").arg(f.getObjectName(), f.getErrorMessage());
            }
        },
        nullptr, std::move(services));
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer timer;
    timer.start();
    engine->run();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const auto cpu = [](const rusage &u) {
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    std::printf("engine outcome: %s\nengine process CPU: %.2f s\n", qPrintable(outcome), cpu(after) - cpu(before));
    return seconds;
}

// CPU time the whole machine spent busy so far (all processes, servers included), in core-seconds. On a
// machine the copy keeps busy the wall times of engine and tools swing with what else runs; their share
// of this is the work each costs.
double machineBusySeconds() {
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stat.readLine().simplified().split(' ');
    double busy = 0;
    for (qsizetype i = 1; i < fields.size(); ++i)
        if (i != 4 && i != 5)
            busy += fields[i].toDouble(); // all but idle and iowait
    return busy / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double runTools(const Server &s, double &peakMb, bool batched = false) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Each tool runs under GNU time, which appends its peak resident memory (KB) to one file.
    QTemporaryFile peaks;
    peaks.open();
    const bool timed = QFile::exists(QStringLiteral("/usr/bin/time"));
    const QString measured = timed ? QStringLiteral("/usr/bin/time -a -o %1 -f %M ").arg(peaks.fileName()) : QString();
    QString pipeline;
    if (s.pg) {
        environment.insert(QStringLiteral("PGPASSWORD"), s.password);
        const QString psql =
            measured + QStringLiteral("psql -X -q -h %1 -p %2 -U %3 -d %4").arg(s.host, s.port, s.user, s.database);
        const QString out =
            psql + QStringLiteral(" -c \"\\copy (SELECT * FROM eng_bench_src.t WHERE c1 = 1) to stdout\" | ");
        if (batched) {
            // A psql script may carry COPY data inline, ended by "\.": one COPY (one transaction) per 1000 rows.
            const QString split =
                measured +
                QStringLiteral("awk 'NR % 1000 == 1 { print \"COPY eng_bench_tool.t FROM stdin;\" } { print } "
                               "NR % 1000 == 0 { print \"\\\\.\" } END { if (NR % 1000) print \"\\\\.\" }' | ");
            pipeline = out + split + psql + QStringLiteral(" -v ON_ERROR_STOP=1");
        } else {
            pipeline = out + psql + QStringLiteral(" -c \"\\copy eng_bench_tool.t from stdin\"");
        }
    } else {
        environment.insert(QStringLiteral("MYSQL_PWD"), s.password);
        const QString login = QStringLiteral("-h %1 -P %2 -u %3").arg(s.host, s.port, s.user);
        pipeline =
            QStringLiteral("%2mariadb-dump %1 --no-create-info --skip-triggers --where='c1 = 1' eng_bench_src t | "
                           "%2mariadb %1 eng_bench_tool")
                .arg(login, measured);
    }
    QProcess shell;
    shell.setProcessEnvironment(environment);
    shell.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer timer;
    timer.start();
    shell.start(QStringLiteral("/bin/bash"),
                {QStringLiteral("-o"), QStringLiteral("pipefail"), QStringLiteral("-c"), pipeline});
    shell.waitForFinished(-1);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (shell.exitCode() != 0)
        std::printf("tool pipeline failed with exit code %d\n", shell.exitCode());
    // Not the children's rusage: that counts the forked copy of this process before it became the shell.
    peakMb = -1;
    for (const QByteArray &line : peaks.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            peakMb = std::max(peakMb, line.trimmed().toDouble() / 1024.0);
    return seconds;
}

} // namespace

// Rows of one large text each: the engine alone, its time and its peak memory.
int runDocuments(const Server &s, db::Connection &admin, int rows, int megabytes, int runs) {
    for (const char *name : {"eng_bench_src", "eng_bench_tgt"}) {
        dropScratch(s.pg, admin, QString::fromLatin1(name));
        createScratch(s.pg, admin, QString::fromLatin1(name));
    }
    exec(admin, QStringLiteral("CREATE TABLE eng_bench_src.docs (id INT PRIMARY KEY, title VARCHAR(40), doc %1)")
                    .arg(s.pg ? QStringLiteral("TEXT") : QStringLiteral("LONGTEXT")));
    // 32 hexadecimal digits repeated: the server stores them compressed, the client gets them whole.
    const int repeats = megabytes * 1024 * 1024 / 32;
    for (int id = 1; id <= rows; ++id)
        exec(admin, QStringLiteral("INSERT INTO eng_bench_src.docs VALUES (%1, 'document %1', REPEAT(MD5('%1'), %2))")
                        .arg(id)
                        .arg(repeats));
    std::printf("prepared %d rows of %d MB\n", rows, megabytes);
    double peak = 0;
    std::vector<double> seconds;
    for (int run = 1; run <= runs; ++run) {
        resetPeak();
        qint64 copied = 0;
        const double elapsed = runEngine(s, copied, false);
        const double runPeak = peakMegabytes();
        peak = std::max(peak, runPeak);
        seconds.push_back(elapsed);
        std::printf("run %d engine: %lld rows of %d MB in %.2f s = %.0f MB/s | peak resident memory %.0f MB\n", run,
                    static_cast<long long>(copied), megabytes, elapsed,
                    static_cast<double>(copied) * megabytes / elapsed, runPeak);
        std::fflush(stdout);
    }
    std::printf("median of %d runs: %.2f s; peak resident memory of the engine: %.0f MB\n", runs, median(seconds),
                peak);
    for (const char *name : {"eng_bench_src", "eng_bench_tgt"})
        dropScratch(s.pg, admin, QString::fromLatin1(name));
    return 0;
}

int main(int realArgc, char **realArgv) {
    QCoreApplication app(realArgc, realArgv);
    // --jobs N may stand anywhere; the other arguments keep their places.
    std::vector<char *> arguments;
    for (int i = 0; i < realArgc; ++i) {
        if (QString::fromLatin1(realArgv[i]) == QLatin1String("--jobs") && i + 1 < realArgc) {
            g_jobs = std::clamp(std::atoi(realArgv[++i]), 1, CopyTaskConfig::MAX_JOBS);
            continue;
        }
        arguments.push_back(realArgv[i]);
    }
    const int argc = static_cast<int>(arguments.size());
    char **argv = arguments.data();
    const bool pg = argc < 2 || QString::fromLatin1(argv[1]) != QLatin1String("mariadb");
    const bool documents = argc >= 5 && QString::fromLatin1(argv[4]) == QLatin1String("documents");
    const int rows = argc >= 3 ? std::atoi(argv[2]) : (documents ? 200 : 1000000);
    const int runs = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 1;
    const bool odbc = argc >= 5 && QString::fromLatin1(argv[4]) == QLatin1String("odbc");
    const int megabytes = documents && argc >= 6 ? std::max(1, std::atoi(argv[5])) : 20;
    const QString prefix = pg ? QStringLiteral("PALVORENTH_PG_") : QStringLiteral("PALVORENTH_MARIADB_");
    const Server server = serverFromEnvironment(pg, odbc);
    if (server.host.isEmpty()) {
        std::fprintf(stderr, "%sHOST is not set: start the test servers and source their env.sh\n", qPrintable(prefix));
        return 2;
    }
    if (odbc && server.odbcDriver.isEmpty()) {
        std::fprintf(stderr, "%sODBC_DRIVER is not set\n", qPrintable(prefix));
        return 2;
    }
    try {
        auto admin = open(configFor(server, QString()));
        if (documents)
            return runDocuments(server, *admin, rows, megabytes, runs);
        std::printf("preparing %d rows on %s%s...\n", rows, pg ? "PostgreSQL" : "MariaDB",
                    odbc ? " (engine through ODBC)" : "");
        prepare(server, *admin, rows);
        std::vector<double> engineRates, toolRates, ratios, batchedRates, batchedRatios;
        double enginePeak = 0;
        double toolPeak = -1;
        for (int run = 1; run <= runs; ++run) {
            // The engine truncates its own target; the tools' table is emptied here.
            exec(*admin, QStringLiteral("TRUNCATE TABLE eng_bench_tool.t"));
            resetPeak();
            qint64 copied = 0;
            const double busyBefore = machineBusySeconds();
            const double engineSeconds = runEngine(server, copied);
            const double busyAfterEngine = machineBusySeconds();
            enginePeak = std::max(enginePeak, peakMegabytes());
            double runPeak = -1;
            const double toolSeconds = runTools(server, runPeak);
            toolPeak = std::max(toolPeak, runPeak);
            const double busyAfterTools = machineBusySeconds();
            const auto toolTableRows = [&] {
                auto count =
                    admin->createStatement()->executeQuery(QStringLiteral("SELECT count(*) FROM eng_bench_tool.t"));
                count->next();
                return count->getLong(1);
            };
            const qint64 toolRows = toolTableRows();
            const double engineRate = static_cast<double>(copied) / engineSeconds;
            const double toolRate = static_cast<double>(toolRows) / toolSeconds;
            std::printf("run %d engine: %lld rows in %.2f s = %.0f rows/s | tools: %lld rows in %.2f s = %.0f rows/s | "
                        "ratio %.2f\n",
                        run, static_cast<long long>(copied), engineSeconds, engineRate,
                        static_cast<long long>(toolRows), toolSeconds, toolRate, engineRate / toolRate);
            std::printf("run %d machine CPU busy: engine %.2f core-s, tools %.2f core-s | ratio %.2f\n", run,
                        busyAfterEngine - busyBefore, busyAfterTools - busyAfterEngine,
                        (busyAfterTools - busyAfterEngine) / (busyAfterEngine - busyBefore));
            std::fflush(stdout);
            if (pg) {
                exec(*admin, QStringLiteral("TRUNCATE TABLE eng_bench_tool.t"));
                double batchedPeak = 0;
                const double batchedSeconds = runTools(server, batchedPeak, true);
                const qint64 batchedRows = toolTableRows();
                const double batchedRate = static_cast<double>(batchedRows) / batchedSeconds;
                std::printf("run %d tools committing every 1000 rows: %lld rows in %.2f s = %.0f rows/s | ratio %.2f\n",
                            run, static_cast<long long>(batchedRows), batchedSeconds, batchedRate,
                            engineRate / batchedRate);
                std::fflush(stdout);
                batchedRates.push_back(batchedRate);
                batchedRatios.push_back(engineRate / batchedRate);
            }
            engineRates.push_back(engineRate);
            toolRates.push_back(toolRate);
            ratios.push_back(engineRate / toolRate);
        }
        std::printf("median of %d runs: engine %.0f rows/s, tools %.0f rows/s, ratio engine/tools %.2f\n", runs,
                    median(engineRates), median(toolRates), median(ratios));
        if (pg)
            std::printf("median of %d runs: tools committing every 1000 rows %.0f rows/s, ratio engine/those %.2f\n",
                        runs, median(batchedRates), median(batchedRatios));
        if (toolPeak < 0)
            std::printf("peak memory: engine %.0f MB, tools unknown (no /usr/bin/time)\n", enginePeak);
        else
            std::printf("peak memory: engine %.0f MB, tools %.0f MB (largest tool process)\n", enginePeak, toolPeak);
        for (const char *name : {"eng_bench_src", "eng_bench_tgt", "eng_bench_tool"})
            dropScratch(pg, *admin, QString::fromLatin1(name));
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "benchmark failed: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
