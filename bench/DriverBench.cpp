// Inserts rows of a 10-column table through each driver in committed batches, reads them back with a
// fetch size, and prints rows per second and peak memory; psql's \copy of the same rows is the bar.
// Servers come from the same environment variables as the integration tests.
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/DriverManager.h"
#include "db/SqlType.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace palvorenth;
using namespace palvorenth::db;

namespace {

// One test server as read from the environment. The fields are filled by position in server(), so
// their order here must match the initializer there.
struct Server {
    QString host, user, password, database, odbcDriver;
    int port = 0;
    bool present = false;
};

// The prefix comes without a trailing underscore because each suffix brings its own:
// "PALVORENTH_PG" + "_HOST". Unset variables read as empty strings.
Server server(const char *prefix) {
    auto get = [&](const char *s) { return qEnvironmentVariable((QByteArray(prefix) + s).constData()); };
    Server v{get("_HOST"),         get("_USER"), get("_PASSWORD"), get("_DATABASE"), get("_ODBC_DRIVER"),
             get("_PORT").toInt(), false};
    // A missing or non-numeric port becomes 0 through toInt(), so such a server counts as absent
    // and main skips it instead of trying to connect.
    v.present = !v.host.isEmpty() && v.port > 0;
    return v;
}

// Peak resident memory since the last reset, in MB (Linux: VmHWM, reset through clear_refs).
void resetPeak() {
    // Writing 5 sets the high-water mark back to the memory resident now, not to zero, so whatever
    // the process still holds from earlier phases stays in the next peak.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}
double peakMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The kernel gives the figure in kB after the six characters of the label: "VmHWM:   204800
    // kB" yields 204800 / 1024 = 200 MB. The result is 0 if the file can't be opened or has no
    // such line.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// CPU seconds this process has used (user and system).
double cpuSeconds() {
    rusage u{};
    // RUSAGE_SELF covers all threads of this process but neither the database server nor the psql
    // child, so the figure is the client side's cost alone.
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Row i's values, the same for every driver and for the CSV of the bar.
void rowValues(qint64 i, std::vector<Value> &out, QByteArray &bin) {
    // The caller passes out with at least 10 elements, since they are assigned by index, and bin
    // as a scratch buffer reused from row to row. The 16 bytes count up from i * 31 and wrap at
    // 256: row 1 gives 31 to 46, row 8 starts at 248 and passes 255 to 0 at its ninth byte.
    bin.resize(16);
    for (int b = 0; b < 16; ++b)
        bin[b] = static_cast<char>((i * 31 + b) & 0xff);
    out[0] = Value::fromInt(i);
    out[1] = Value::fromInt(static_cast<qint32>(i % 100000));
    out[2] = Value::text(QStringLiteral("customer name %1").arg(i));
    // This text contains a comma, which is why the CSV has to quote it. Row 1000 gives "street 23,
    // district 8".
    out[3] = Value::text(QStringLiteral("street %1, district %2").arg(i % 977).arg(i % 31));
    // The fraction is padded to four digits to fit the column's scale of 4: row 7 gives 7.0007 and
    // row 1234567 gives 234567.4567.
    out[4] = Value::decimal(QStringLiteral("%1.%2").arg(i % 1000000).arg(i % 10000, 4, 10, QLatin1Char('0')));
    // Each part is kept in a range that is valid whatever the others are; days stop at 28 so that
    // February works. Row 100 gives 2020-05-17 04:40:41 with 100 in the fraction field.
    out[5] = Value::timestamp(
        {{2020 + static_cast<int>(i % 5), static_cast<qint8>(1 + i % 12), static_cast<qint8>(1 + i % 28)},
         {static_cast<qint8>(i % 24), static_cast<qint8>(i % 60), static_cast<qint8>(i % 59),
          static_cast<qint32>(i % 1000000)}});
    out[6] = Value::fromBool(i % 2 == 0);
    out[7] = Value::bytes(bin);
    // From row 2148 on the product no longer fits 32 bits, so the column must be BIGINT.
    out[8] = Value::fromInt(i * 1000003);
    out[9] = Value::text(QStringLiteral("code-%1").arg(i % 5000));
}

// Rates are rows per second and peaks are MB. The peaks are taken per phase, and peak is the
// larger of the two.
struct Result {
    double insertRate = 0, readRate = 0, peak = 0, insertPeak = 0, readPeak = 0;
    double insertCpu = 0, readCpu = 0; // this process's CPU time as a share of the phase's wall time
    qint64 readRows = 0;
};

// Runs one driver through both phases on a single connection: creates scope.bench, inserts the
// rows, reads them all back and drops the table. scope must already exist as a schema or database.
// Errors are thrown to main, which goes on with the next driver.
Result runDriver(const ConnectRequest &request, bool postgres, const QString &scope, qint64 rows) {
    Result r;
    auto c = DriverManager::getConnection(request);
    const QString table = scope + QStringLiteral(".bench");
    // Both drivers of a server use the same table name, and a run that threw before its final DROP
    // leaves the table behind; without this the next CREATE would fail.
    c->createStatement()->execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
    c->createStatement()->execute(
        QStringLiteral("CREATE TABLE %1 (id BIGINT PRIMARY KEY, n2 INT, t1 VARCHAR(100), t2 VARCHAR(100), amount %2, "
                       "ts %3, flag BOOLEAN, bin %4, n3 BIGINT, t3 VARCHAR(50))")
            .arg(table, postgres ? QStringLiteral("NUMERIC(18,4)") : QStringLiteral("DECIMAL(18,4)"),
                 postgres ? QStringLiteral("TIMESTAMP(6)") : QStringLiteral("DATETIME(6)"),
                 postgres ? QStringLiteral("BYTEA") : QStringLiteral("VARBINARY(16)")));
    // Connecting and creating the table stay out of the insert phase's peak and timing.
    resetPeak();
    c->setAutoCommit(false);
    auto ins = c->prepareStatement(
        QStringLiteral(
            "INSERT INTO %1 (id, n2, t1, t2, amount, ts, flag, bin, n3, t3) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(table));
    std::vector<Value> values(10);
    QByteArray bin;
    QElapsedTimer timer;
    // The CPU reading is taken right before the timer starts so that both cover the same span.
    // That span includes building the values in rowValues, not just the driver's work.
    double cpu = cpuSeconds();
    timer.start();
    for (qint64 i = 1; i <= rows; ++i) {
        rowValues(i, values, bin);
        // Parameters are numbered from 1, the vector from 0.
        for (int p = 0; p < 10; ++p)
            ins->setObject(p + 1, values[static_cast<size_t>(p)]);
        ins->addBatch();
        // The second condition sends the last, partial batch: 2500 rows go out at 1000, 2000 and
        // 2500. A multiple of 1000 meets both conditions at once and is still sent once.
        if (i % 1000 == 0 || i == rows) {
            ins->executeBatch();
            c->commit();
        }
    }
    // elapsed() is in milliseconds, hence the factor 1000: 1,000,000 rows in 4000 ms are 250,000
    // rows/s. qMax avoids dividing by zero when a tiny run takes less than 1 ms.
    r.insertRate = rows * 1000.0 / qMax<qint64>(1, timer.elapsed());
    // CPU seconds over wall milliseconds: 2 s of CPU in 4000 ms give 0.5, printed as 50%. A driver
    // working on several threads can exceed 1.
    r.insertCpu = (cpuSeconds() - cpu) * 1000.0 / qMax<qint64>(1, timer.elapsed());
    c->setAutoCommit(true);
    ins->close();
    r.insertPeak = peakMb();
    // The insert peak has to be read before this reset, which starts the read phase's own
    // measurement.
    resetPeak();
    auto sel =
        c->prepareStatement(QStringLiteral("SELECT id, n2, t1, t2, amount, ts, flag, bin, n3, t3 FROM %1").arg(table));
    sel->setFetchSize(1000);
    cpu = cpuSeconds();
    timer.restart();
    auto rs = sel->executeQuery();
    // Counts the non-null values rather than summing them. Calling getValue on every column makes
    // the read phase include fetching each value, and the count must come to 10 per row because
    // rowValues produces no nulls.
    qint64 checksum = 0;
    while (rs->next()) {
        ++r.readRows;
        for (int p = 1; p <= 10; ++p)
            checksum += rs->getValue(p).kind() == Value::Kind::Null ? 0 : 1;
    }
    r.readRate = r.readRows * 1000.0 / qMax<qint64>(1, timer.elapsed());
    r.readCpu = (cpuSeconds() - cpu) * 1000.0 / qMax<qint64>(1, timer.elapsed());
    rs->close();
    r.readPeak = peakMb();
    r.peak = qMax(r.insertPeak, r.readPeak);
    // This prints a warning and does not fail the run; the row count is what main checks for
    // failure.
    if (checksum != r.readRows * 10)
        std::fprintf(stderr, "unexpected nulls in the read-back\n");
    c->createStatement()->execute(QStringLiteral("DROP TABLE %1").arg(table));
    return r;
}

// Measures the bar: writes the rows to a CSV file, then times psql loading it into a table of its
// own in scope. Returns rows per second, or 0 if the file can't be opened or the copy fails, and
// main then leaves out the ratio.
double psqlCopyBar(const Server &pg, const QString &scope, qint64 rows) {
    const QString csv = QStringLiteral("/tmp/palvorenth-bench-%1.csv").arg(::getpid());
    {
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        // Declared after the file, the stream is destroyed first, so at the end of this block it
        // flushes into a file that is still open. The block must close before psql starts, or psql
        // could read an incomplete CSV.
        QTextStream out(&f);
        std::vector<Value> v(10);
        QByteArray bin;
        for (qint64 i = 1; i <= rows; ++i) {
            rowValues(i, v, bin);
            // The \x prefix introduces PostgreSQL's hex form of BYTEA; CSV format doesn't treat
            // the backslash as an escape, so it arrives unchanged.
            out << v[0].toString() << ',' << v[1].toString() << ",\"" << v[2].toString() << "\",\"" << v[3].toString()
                << "\"," << v[4].toString() << ',' << v[5].toString() << ',' << (v[6].toBool() ? "t" : "f") << ",\\x"
                << v[7].toString() << ',' << v[8].toString() << ',' << v[9].toString() << '\n';
        }
    }
    // Runs one command in a new psql process and waits without a time limit. The password goes
    // through PGPASSWORD, which keeps it off the command line and avoids a prompt; -X keeps a
    // user's psqlrc from changing the behaviour.
    auto runPsql = [&](const QString &command) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), pg.password);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("psql"),
                {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                 QStringLiteral("-h"), pg.host, QStringLiteral("-p"), QString::number(pg.port), QStringLiteral("-U"),
                 pg.user, QStringLiteral("-d"), pg.database, QStringLiteral("-c"), command});
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            std::fprintf(stderr, "psql: %s\n", p.readAllStandardError().constData());
        return p.exitCode() == 0;
    };
    const QString table = scope + QStringLiteral(".bench_copy");
    runPsql(
        QStringLiteral(
            "CREATE TABLE %1 (id BIGINT PRIMARY KEY, n2 INT, t1 VARCHAR(100), t2 VARCHAR(100), amount NUMERIC(18,4), "
            "ts TIMESTAMP(6), flag BOOLEAN, bin BYTEA, n3 BIGINT, t3 VARCHAR(50))")
            .arg(table));
    QElapsedTimer timer;
    timer.start();
    // The time includes psql's start and login, but not writing the CSV or creating the table. The
    // whole load is one COPY, unlike the drivers' commit per 1000 rows.
    const bool ok = runPsql(QStringLiteral("\\copy %1 FROM '%2' WITH (FORMAT csv)").arg(table, csv));
    const double rate = ok ? rows * 1000.0 / qMax<qint64>(1, timer.elapsed()) : 0;
    runPsql(QStringLiteral("DROP TABLE %1").arg(table));
    QFile::remove(csv);
    return rate;
}

} // namespace

int main(int argc, char **argv) {
    qint64 rows = 1'000'000;
    if (argc > 1)
        rows = QByteArray(argv[1]).toLongLong();
    const Server pg = server("PALVORENTH_PG");
    const Server maria = server("PALVORENTH_MARIADB");
    if (!pg.present && !maria.present) {
        std::fprintf(stderr, "Set PALVORENTH_PG_* and/or PALVORENTH_MARIADB_* (source the test servers' env.sh).\n");
        return 2;
    }
    // The process id keeps simultaneous runs apart on the same server. The name serves as a schema
    // on PostgreSQL and as a database on MariaDB.
    const QString scope = QStringLiteral("acc_bench_%1").arg(::getpid());
    std::printf("%lld rows of 10 columns, batches of 1000 with a commit each, read back with fetch size 1000\n\n",
                static_cast<long long>(rows));
    double bar = 0;
    if (pg.present) {
        auto admin = DriverManager::getConnection(
            DatabaseType(DatabaseType::POSTGRESQL).buildConnectionUrl(pg.host, pg.port, pg.database), pg.user,
            pg.password);
        admin->createStatement()->execute(QStringLiteral("CREATE SCHEMA %1").arg(scope));
        bar = psqlCopyBar(pg, scope, rows);
        std::printf("%-26s insert %10.0f rows/s\n\n", "psql \\copy (the bar)", bar);
    }
    if (maria.present) {
        auto admin = DriverManager::getConnection(
            DatabaseType(DatabaseType::MYSQL).buildConnectionUrl(maria.host, maria.port, maria.database), maria.user,
            maria.password);
        admin->createStatement()->execute(QStringLiteral("CREATE DATABASE %1").arg(scope));
    }
    struct Pair {
        const char *name;
        const Server *server;
        DatabaseType engine;
        const char *driver;
        bool odbc;
    };
    const Pair pairs[] = {{"libpq -> PostgreSQL", &pg, DatabaseType::POSTGRESQL, "libpq", false},
                          {"Connector/C -> MariaDB", &maria, DatabaseType::MYSQL, "mariadb", false},
                          {"ODBC -> PostgreSQL", &pg, DatabaseType::POSTGRESQL, "odbc", true},
                          {"ODBC -> MariaDB", &maria, DatabaseType::MYSQL, "odbc", true}};
    int failures = 0;
    for (const Pair &p : pairs) {
        // A missing server or ODBC driver name is a skip, not a failure, and doesn't affect the
        // exit code.
        if (!p.server->present || (p.odbc && p.server->odbcDriver.isEmpty()))
            continue;
        ConnectRequest request;
        // The MariaDB connection opens the scratch database itself, while PostgreSQL connects to
        // the test database and reaches the scratch schema through the qualified table name.
        request.url = p.engine.buildConnectionUrl(p.server->host, p.server->port,
                                                  p.engine == DatabaseType::POSTGRESQL ? p.server->database : scope);
        request.user = p.server->user;
        request.password = p.server->password;
        request.driverId = QString::fromLatin1(p.driver);
        request.odbcDriverName = p.server->odbcDriver;
        try {
            const Result r = runDriver(request, p.engine == DatabaseType::POSTGRESQL, scope, rows);
            std::printf("%-26s insert %10.0f rows/s   read %10.0f rows/s   peak RSS %7.1f MB (insert %.1f, read %.1f)",
                        p.name, r.insertRate, r.readRate, r.peak, r.insertPeak, r.readPeak);
            // The bar comes from PostgreSQL, yet the MariaDB lines are set against it too whenever
            // it was measured.
            if (bar > 0)
                std::printf("   insert/bar %.2f", r.insertRate / bar);
            std::printf("   client CPU insert %.0f%% read %.0f%%", r.insertCpu * 100, r.readCpu * 100);
            std::printf("\n");
            std::fflush(stdout);
            if (r.readRows != rows) {
                std::fprintf(stderr, "%s read %lld rows, expected %lld\n", p.name, static_cast<long long>(r.readRows),
                             static_cast<long long>(rows));
                ++failures;
            }
        } catch (const DbError &e) {
            // Catching inside the loop lets the remaining drivers run, and the scratch schemas
            // still get dropped below.
            std::fprintf(stderr, "%s failed: %s (%s)\n", p.name, qPrintable(e.message()), qPrintable(e.sqlState()));
            ++failures;
        }
    }
    if (pg.present) {
        auto admin = DriverManager::getConnection(
            DatabaseType(DatabaseType::POSTGRESQL).buildConnectionUrl(pg.host, pg.port, pg.database), pg.user,
            pg.password);
        // CASCADE also removes tables that a failed driver run left in the schema.
        admin->createStatement()->execute(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(scope));
    }
    if (maria.present) {
        auto admin = DriverManager::getConnection(
            DatabaseType(DatabaseType::MYSQL).buildConnectionUrl(maria.host, maria.port, maria.database), maria.user,
            maria.password);
        admin->createStatement()->execute(QStringLiteral("DROP DATABASE %1").arg(scope));
    }
    // Exit code 1 means that a driver threw or read back the wrong number of rows; 2, above, means
    // that no server was configured.
    return failures ? 1 : 0;
}
