// What "children follow parents" costs: a child table of N rows (1,000,000 by default) whose rows point at a
// parent of N/10 rows; the rule keeps half of the parents (by year) and names no column of the child. Off,
// the child is copied whole; children, only the rows whose parent is copied. For each choice, taking turns
// run by run: the time the source needs to deliver the child's rows under the choice's query (read to the
// end, nothing written), and the whole copy run. Medians at the end, and the extra cost of the semi-join
// per child row read.
#include "BenchServer.h"
#include "database/common/dialect/DatabaseDialectFactory.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "engine/CopyEngineFactory.h"
#include "engine/CopyRunServices.h"
#include "engine/CopyTaskConfig.h"
#include "metadata/SchemaExtractor.h"
#include "rule/FilterRuleProfile.h"
#include "rule/RuleEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

using namespace palvorenth;
using namespace palvorenth::bench;

namespace {

// Both names are dropped and created again at the start of a run, so anything else kept in schemas
// with these names is lost. The child query, the metadata read and the copy task all take the
// names from here.
const QString SOURCE = QStringLiteral("fk_bench_src");
const QString TARGET = QStringLiteral("fk_bench_tgt");

// Leaves both schemas empty whatever an earlier run left behind, so prepare can create its tables
// without a name clash.
void recreate(const Server &s, db::Connection &admin) {
    for (const QString &name : {SOURCE, TARGET}) {
        dropScratch(s.pg, admin, name);
        createScratch(s.pg, admin, name);
    }
}

// Loads the parents before the children, because the foreign key is already in place and each
// child insert needs its parent row to exist.
void prepare(const Server &s, db::Connection &admin, int rows) {
    recreate(s, admin);
    // At least one parent, because the child insert takes a remainder by this number: 1,000,000
    // rows give 100,000 parents, 5 rows give 1 and not 0.
    const int parents = std::max(1, rows / 10);
    exec(admin,
         QStringLiteral("CREATE TABLE %1.parent (id INT PRIMARY KEY, yr INT NOT NULL, name VARCHAR(40))").arg(SOURCE));
    exec(admin, QStringLiteral("CREATE TABLE %1.child (id INT PRIMARY KEY, parent_id INT NOT NULL, amount INT, "
                               "note VARCHAR(40), CONSTRAINT child_parent FOREIGN KEY (parent_id) REFERENCES "
                               "%1.parent (id))")
                    .arg(SOURCE));
    // An index on the key, as a schema that joins along it would have.
    exec(admin, QStringLiteral("CREATE INDEX child_parent_ix ON %1.child (parent_id)").arg(SOURCE));
    // PostgreSQL produces the numbers with a function, MariaDB with a table of its Sequence engine
    // whose name holds the upper bound. The %1 left in the text is filled separately for parents
    // and children.
    const QString series = s.pg ? QStringLiteral("generate_series(1, %1) n") : QStringLiteral("seq_1_to_%1 q");
    const QString n = s.pg ? QStringLiteral("n") : QStringLiteral("q.seq");
    // Odd ids get the year 2026 and even ids 2025, so a rule on 2026 keeps every second parent.
    exec(admin, QStringLiteral("INSERT INTO %1.parent SELECT %2, 2025 + %2 % 2, CONCAT('parent ', %2) FROM %3")
                    .arg(SOURCE, n, series.arg(parents)));
    // The remainder plus 1 stays within 1 to the number of parents, so the key always finds a row.
    // With 100,000 parents, child 1 points at parent 8 (2025, left out by the rule) and child 2 at
    // parent 15 (2026, kept).
    exec(admin, QStringLiteral("INSERT INTO %1.child SELECT %2, 1 + (%2 * 7) % %3, %2 % 1000, CONCAT('child ', %2) "
                               "FROM %4")
                    .arg(SOURCE, n)
                    .arg(parents)
                    .arg(series.arg(rows)));
    // Refreshes the planner's statistics after the load; without it the first timed queries could
    // be planned on stale row counts.
    exec(admin, s.pg ? QStringLiteral("ANALYZE %1.parent, %1.child").arg(SOURCE)
                     : QStringLiteral("ANALYZE TABLE %1.parent, %1.child").arg(SOURCE));
}

// The condition names a column that only the parent has, so the child can lose rows only through
// the follow mode. Each call builds a new profile, so the read and the copy share no rule state.
std::shared_ptr<FilterRuleProfile> rules(FollowKeysMode mode) {
    auto profile = std::make_shared<FilterRuleProfile>();
    profile->addCondition(
        RuleCondition(QStringLiteral("yr"), RuleCondition::Operator::EQUALS, QStringLiteral("2026"), 1));
    profile->setFollowKeys(mode);
    return profile;
}

// The child's query under the choice, exactly as the copy runs it, read to the end.
double readChild(const Server &s, const QList<TableMetadata> &tables, FollowKeysMode mode, qint64 &rows,
                 QString &query) {
    // A MariaDB server is served by the MySQL dialect here.
    const DatabaseDialect &dialect =
        DatabaseDialectFactory::getDialect(s.pg ? DatabaseType::POSTGRESQL : DatabaseType::MYSQL);
    RuleEngine engine(rules(mode), &dialect);
    // The engine gets the whole table list before it evaluates the child, since the parent and its
    // rule lie outside the child's own metadata.
    engine.followKeysAmong(SOURCE, tables);
    // Doesn't rely on the order of the extracted tables, but does rely on the schema holding just
    // the two that prepare creates.
    const TableMetadata &child = tables[0].getTableName() == QLatin1String("child") ? tables[0] : tables[1];
    query = engine.evaluateTable(child).getSelectQuery(&dialect, SOURCE, child);
    // Connecting happens before the clock starts; preparing, executing and fetching are all timed.
    auto connection = open(configFor(s, SOURCE));
    connection->setReadOnly(true);
    QElapsedTimer timer;
    timer.start();
    auto statement = connection->prepareStatement(query);
    statement->setFetchSize(1000);
    auto result = statement->executeQuery();
    rows = 0;
    while (result->next())
        ++rows;
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// A failed copy shows up in the outcome text. Both results are written from the progress callback
// and keep the caller's values if no final event comes.
double runEngine(const Server &s, const QList<TableMetadata> &tables, FollowKeysMode mode, qint64 &copied,
                 QString &outcome) {
    CopyTaskConfig task;
    task.setSourceConfig(configFor(s, SOURCE));
    task.setTargetConfig(configFor(s, TARGET));
    // Lets each run start over on a target that the previous run has filled.
    task.setConflictMode(ConflictMode::DROP_AND_RECREATE);
    task.setCopyViews(false);
    task.setCopySequences(false);
    task.setCopyTriggers(false);
    task.setCopyProcedures(false);
    task.setRuleProfile(rules(mode));
    task.setSelectedTables(tables);
    // The engine gets a pointer to the task, which is declared first and so outlives it.
    auto engine = CopyEngineFactory::createEngine(
        &task,
        [&](const CopyProgressEvent &e) {
            if (e.getType() == CopyProgressEvent::EventType::COMPLETED ||
                e.getType() == CopyProgressEvent::EventType::FAILED) {
                outcome = e.getMessage();
                copied = e.getOverallCopiedRows();
            }
        },
        nullptr, CopyRunServices::standard());
    QElapsedTimer timer;
    timer.start();
    engine->run();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // Anything but "mariadb" as the first argument, or no argument, means PostgreSQL. The second
    // is the number of child rows, the third the number of runs, at least 1.
    const bool pg = argc < 2 || QString::fromLatin1(argv[1]) != QLatin1String("mariadb");
    const int rows = argc >= 3 ? std::atoi(argv[2]) : 1000000;
    const int runs = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 3;
    const Server server = serverFromEnvironment(pg);
    if (server.host.isEmpty()) {
        std::fprintf(stderr, "%sHOST is not set: start the test servers and source their env.sh\n",
                     pg ? "PALVORENTH_PG_" : "PALVORENTH_MARIADB_");
        return 2;
    }
    try {
        // Opened without naming a schema, since this connection drops and creates the schemas
        // itself.
        auto admin = open(configFor(server, QString()));
        std::printf("preparing %d child rows and %d parent rows on %s...\n", rows, std::max(1, rows / 10),
                    pg ? "PostgreSQL" : "MariaDB");
        prepare(server, *admin, rows);
        QList<TableMetadata> tables;
        {
            // The metadata is read once, outside the timings, and reused by both modes in every
            // run.
            auto source = open(configFor(server, SOURCE));
            tables = SchemaExtractor::extractTables(*source, configFor(server, SOURCE));
        }
        std::vector<double> readOff, readChildren, runOff, runChildren;
        qint64 offRows = 0, childrenRows = 0;
        for (int run = 1; run <= runs; ++run) {
            // Alternating the modes within a run spreads slow drift, such as a warming server
            // cache, over both.
            for (const FollowKeysMode mode : {FollowKeysMode::OFF, FollowKeysMode::CHILDREN}) {
                qint64 read = 0, copied = 0;
                QString query, outcome;
                const double readSeconds = readChild(server, tables, mode, read, query);
                const double runSeconds = runEngine(server, tables, mode, copied, outcome);
                // The query depends only on the mode and the metadata, so printing it in the first
                // run is enough.
                if (run == 1)
                    std::printf("%s child query: %s\n", qPrintable(followKeysModeOption(mode)), qPrintable(query));
                std::printf(
                    "run %d %-8s: child read %lld rows in %.2f s = %.0f rows/s | copy run %lld rows in %.2f s (%s)\n",
                    run, qPrintable(followKeysModeOption(mode)), static_cast<long long>(read), readSeconds,
                    static_cast<double>(read) / readSeconds, static_cast<long long>(copied), runSeconds,
                    qPrintable(outcome.left(60)));
                std::fflush(stdout);
                (mode == FollowKeysMode::OFF ? readOff : readChildren).push_back(readSeconds);
                (mode == FollowKeysMode::OFF ? runOff : runChildren).push_back(runSeconds);
                (mode == FollowKeysMode::OFF ? offRows : childrenRows) = read;
            }
        }
        const double off = median(readOff), children = median(readChildren);
        // The cost per row divides by all child rows, not by the rows delivered, because the
        // semi-join has to judge the dropped rows too. For 1,000,000 rows, 2.00 s off and 2.50 s
        // with children print as 2.00 us, 2.50 us, +0.50 us and x1.25.
        std::printf("medians of %d runs: child read off %.2f s (%lld rows), children %.2f s (%lld rows); "
                    "per child row scanned: off %.2f us, children %.2f us (+%.2f us, x%.2f); "
                    "copy run off %.2f s, children %.2f s\n",
                    runs, off, static_cast<long long>(offRows), children, static_cast<long long>(childrenRows),
                    off / rows * 1e6, children / rows * 1e6, (children - off) / rows * 1e6, children / off,
                    median(runOff), median(runChildren));
        recreate(server, *admin);
        for (const QString &name : {SOURCE, TARGET})
            dropScratch(pg, *admin, name);
    } catch (const std::exception &e) {
        // An error skips the final drops, so the schemas stay on the server until the next start
        // recreates them.
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
