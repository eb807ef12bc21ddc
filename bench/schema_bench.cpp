// Big schemas: builds a schema of N tables (5 columns, a primary key, a foreign key to the previous table,
// one index each, no rows) on the test server and times, in turns, as many runs as asked:
//   read   the schema read the desktop program and the runner make (SchemaExtractor::extractTables);
//   copy   a structure-only copy run with the copy engine into an empty schema;
//   tools  the server's own dump piped into its client (pg_dump -n | psql into an empty database;
//          mariadb-dump --no-data | mariadb into an empty database).
// Prints each run, then the medians and the ratio copy/tools.
//
//   schema_bench postgres|mariadb [tables] [runs]
//
// Reads the server from PALVORENTH_PG_* or PALVORENTH_MARIADB_* (scripts/test-servers.sh). Works in the
// schemas (MariaDB: databases) big_bench_src and big_bench_tgt and the database big_bench_tool, which it
// drops and recreates, and drops at the end.
#include "BenchServer.h"
#include "db/DbError.h"
#include "db/DriverManager.h"
#include "engine/CopyEngineFactory.h"
#include "engine/CopyTaskConfig.h"
#include "metadata/SchemaExtractor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace palvorenth;
using namespace palvorenth::bench;

namespace {

// These names go into SQL and shell commands unquoted, so they must remain plain lower-case
// identifiers.
const QString SOURCE = QStringLiteral("big_bench_src");
const QString TARGET = QStringLiteral("big_bench_tgt");
// A database on both engines: pg_dump -n restores a schema under its own name, so on PostgreSQL
// the copy cannot share a database with the source.
const QString TOOL_DATABASE = QStringLiteral("big_bench_tool");

QProcessEnvironment toolEnvironment(const Server &s) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Each client family reads its own variable. Every process of a pipeline inherits it, so
    // neither the dump nor the client asks for a password.
    environment.insert(s.pg ? QStringLiteral("PGPASSWORD") : QStringLiteral("MYSQL_PWD"), s.password);
    return environment;
}

QString psql(const Server &s, const QString &database) {
    return QStringLiteral("psql -X -q -v ON_ERROR_STOP=1 -h %1 -p %2 -U %3 -d %4")
        .arg(s.host, s.port, s.user, database);
}

QString mariadb(const Server &s) {
    return QStringLiteral("mariadb -h %1 -P %2 -u %3").arg(s.host, s.port, s.user);
}

// Runs a shell pipeline and returns its wall time in seconds (negative when it failed).
double runShell(const Server &s, const QString &pipeline, const QByteArray &input = QByteArray()) {
    QProcess shell;
    shell.setProcessEnvironment(toolEnvironment(s));
    shell.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    shell.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    shell.start(QStringLiteral("/bin/bash"),
                {QStringLiteral("-o"), QStringLiteral("pipefail"), QStringLiteral("-c"), pipeline});
    shell.waitForStarted(-1);
    if (!input.isEmpty())
        shell.write(input);
    shell.closeWriteChannel();
    shell.waitForFinished(-1);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0) {
        std::printf("pipeline failed (exit %d): %s\n", shell.exitCode(), qPrintable(pipeline));
        return -1;
    }
    return seconds;
}

// The source schema as one script, run by the server's client (fast to build, not timed).
QByteArray sourceScript(const Server &s, int tables) {
    QByteArray script;
    const char *timestamp = s.pg ? "timestamp" : "datetime";
    for (int i = 1; i <= tables; ++i) {
        // PostgreSQL takes the script in transactions of 500 tables, so that it does not log each table's
        // commit and one transaction does not run out of lock slots.
        if (s.pg && i % 500 == 1)
            script += i == 1 ? "BEGIN;\n" : "COMMIT;\nBEGIN;\n";
        const QByteArray name = QByteArrayLiteral("t") + QByteArray::number(i).rightJustified(5, '0');
        const QByteArray previous = QByteArrayLiteral("t") + QByteArray::number(i - 1).rightJustified(5, '0');
        script += "CREATE TABLE " + SOURCE.toUtf8() + "." + name +
                  " (id int PRIMARY KEY, prev_id int, name varchar(40) "
                  "NOT NULL, amount numeric(10,2), created " +
                  timestamp;
        if (i > 1)
            script += ", CONSTRAINT fk_" + name + " FOREIGN KEY (prev_id) REFERENCES " + SOURCE.toUtf8() + "." +
                      previous + " (id)";
        script += ");\nCREATE INDEX ix_" + name + "_name ON " + SOURCE.toUtf8() + "." + name + " (name);\n";
    }
    if (s.pg)
        script += "COMMIT;\n";
    return script;
}

// On PostgreSQL the tables go 500 at a time first: one DROP SCHEMA of 10,000 tables runs out of lock slots.
void dropSchema(const Server &s, db::Connection &admin, const QString &name) {
    if (!s.pg) {
        exec(admin, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
        return;
    }
    for (;;) {
        auto rows = admin.createStatement()->executeQuery(
            QStringLiteral("SELECT quote_ident(tablename) FROM pg_tables WHERE schemaname = '%1' LIMIT 500").arg(name));
        QStringList tables;
        while (rows->next())
            tables << name + QLatin1Char('.') + rows->getString(1);
        rows.reset();
        if (tables.isEmpty())
            break;
        exec(admin, QStringLiteral("DROP TABLE IF EXISTS %1 CASCADE").arg(tables.join(QStringLiteral(", "))));
    }
    exec(admin, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(name));
}

void dropAll(const Server &s, db::Connection &admin) {
    for (const QString &name : {SOURCE, TARGET})
        dropSchema(s, admin, name);
    exec(admin, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(TOOL_DATABASE));
}

void recreate(const Server &s, db::Connection &admin, const QString &name) {
    dropSchema(s, admin, name);
    createScratch(s.pg, admin, name);
}

bool prepare(const Server &s, db::Connection &admin, int tables) {
    dropAll(s, admin);
    recreate(s, admin, SOURCE);
    // The script qualifies its table names, so on PostgreSQL the configured database is enough; on
    // MariaDB the source database is also the default one.
    const QString client = s.pg ? psql(s, s.database) : mariadb(s) + QStringLiteral(" ") + SOURCE;
    return runShell(s, client, sourceScript(s, tables)) >= 0;
}

double readSchema(const Server &s, int &found) {
    const ConnectionConfig config = configFor(s, SOURCE);
    auto connection = open(config);
    QElapsedTimer timer;
    // Started after the connection is open, so login time stays out of the read figure.
    timer.start();
    const QList<TableMetadata> tables = SchemaExtractor::extractTables(*connection, config);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    found = static_cast<int>(tables.size());
    return seconds;
}

// Where a structure copy spends its time: the run's own phase messages with the time each came.
struct Phases {
    QElapsedTimer clock;
    QList<std::pair<QString, double>> marks;
    void mark(const QString &name) {
        for (const auto &m : std::as_const(marks))
            if (m.first == name)
                return;
        marks.append({name, static_cast<double>(clock.nsecsElapsed()) / 1e9});
    }
    QString text() const {
        QStringList parts;
        for (qsizetype i = 0; i + 1 < marks.size(); ++i)
            parts << QStringLiteral("%1 %2").arg(marks[i].first).arg(marks[i + 1].second - marks[i].second, 0, 'f', 2);
        return parts.join(QStringLiteral(", "));
    }
};

QString phaseOf(const CopyProgressEvent &e) {
    using Type = CopyProgressEvent::EventType;
    const QString message = e.getMessage();
    if (e.getType() == Type::STARTED)
        return QStringLiteral("start");
    if (e.getType() == Type::SCHEMA_STEP)
        return QStringLiteral("definitions");
    if (e.getType() == Type::COMPLETED || e.getType() == Type::FAILED)
        return QStringLiteral("end");
    if (message.startsWith(QLatin1String("Disabling ")))
        return QStringLiteral("constraints");
    if (message.startsWith(QLatin1String("Creating foreign keys")))
        return QStringLiteral("foreign keys");
    if (message.startsWith(QLatin1String("Checking foreign keys")))
        return QStringLiteral("orphan checks");
    return QString();
}

double copyStructure(const Server &s, db::Connection &admin, QString &outcome, Phases &phases) {
    recreate(s, admin, TARGET);
    CopyTaskConfig task;
    task.setSourceConfig(configFor(s, SOURCE));
    task.setTargetConfig(configFor(s, TARGET));
    task.setConflictMode(ConflictMode::DROP_AND_RECREATE);
    task.setCopySchemaStructures(true);
    task.setCopyData(false);
    task.setCopyViews(false);
    task.setCopySequences(false);
    task.setCopyTriggers(false);
    task.setCopyProcedures(false);
    {
        auto source = open(task.getSourceConfig());
        task.setSelectedTables(SchemaExtractor::extractTables(*source, task.getSourceConfig()));
    }
    auto engine = CopyEngineFactory::createEngine(&task, [&](const CopyProgressEvent &e) {
        const QString phase = phaseOf(e);
        if (!phase.isEmpty())
            phases.mark(phase);
        if (e.getType() == CopyProgressEvent::EventType::COMPLETED ||
            e.getType() == CopyProgressEvent::EventType::FAILED) {
            outcome = e.getMessage();
            const QList<FailedObjectEntry> failures = e.getFailedObjects();
            if (!failures.isEmpty())
                outcome += QStringLiteral(" (%1 failures, first: %2: %3)")
                               .arg(failures.size())
                               .arg(failures.first().getObjectName(), failures.first().getErrorMessage());
        }
    });
    QElapsedTimer timer;
    timer.start();
    phases.clock.start();
    engine->run();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

double copyWithTools(const Server &s, db::Connection &admin) {
    exec(admin, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(TOOL_DATABASE));
    exec(admin, QStringLiteral("CREATE DATABASE %1").arg(TOOL_DATABASE));
    QString pipeline;
    if (s.pg) {
        pipeline =
            QStringLiteral("pg_dump -h %1 -p %2 -U %3 -n %4 %5 | ").arg(s.host, s.port, s.user, SOURCE, s.database) +
            psql(s, TOOL_DATABASE);
    } else {
        pipeline = QStringLiteral("mariadb-dump -h %1 -P %2 -u %3 --no-data %4 | %5 %6")
                       .arg(s.host, s.port, s.user, SOURCE, mariadb(s), TOOL_DATABASE);
    }
    return runShell(s, pipeline);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const bool pg = argc < 2 || QString::fromLatin1(argv[1]) != QLatin1String("mariadb");
    const int tables = argc >= 3 ? std::max(2, std::atoi(argv[2])) : 1000;
    const int runs = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 3;
    const QString prefix = pg ? QStringLiteral("PALVORENTH_PG_") : QStringLiteral("PALVORENTH_MARIADB_");
    const Server server = serverFromEnvironment(pg);
    if (server.host.isEmpty()) {
        std::fprintf(stderr, "%sHOST is not set: start the test servers and source their env.sh\n", qPrintable(prefix));
        return 2;
    }
    try {
        auto admin = open(configFor(server, QString()));
        std::printf("building %d tables on %s...\n", tables, pg ? "PostgreSQL" : "MariaDB");
        std::fflush(stdout);
        if (!prepare(server, *admin, tables))
            return 1;
        std::vector<double> reads, copies, tools, ratios;
        for (int run = 1; run <= runs; ++run) {
            int found = 0;
            const double read = readSchema(server, found);
            QString outcome;
            Phases phases;
            const double copy = copyStructure(server, *admin, outcome, phases);
            const double tool = copyWithTools(server, *admin);
            std::printf("run %d: read %d tables %.2f s | structure copy %.2f s (%s) | tools %.2f s | copy/tools %.2f\n",
                        run, found, read, copy, qPrintable(outcome), tool, tool > 0 ? copy / tool : 0.0);
            std::printf("       phases: %s\n", qPrintable(phases.text()));
            std::fflush(stdout);
            reads.push_back(read);
            copies.push_back(copy);
            tools.push_back(tool);
            if (tool > 0)
                ratios.push_back(copy / tool);
        }
        std::printf("median of %d runs, %d tables: read %.2f s, structure copy %.2f s, tools %.2f s, copy/tools %.2f\n",
                    runs, tables, median(reads), median(copies), median(tools), ratios.empty() ? 0.0 : median(ratios));
        dropAll(server, *admin);
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "benchmark failed: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
