/*
 * Prepares and cleans up a real database server for command-line runner tests, and builds the
 * runner's calls. SetUp picks the engine from the test parameter, and m_pg then decides the SQL
 * dialect, the quoting and the arguments everywhere else. The SQL helpers run through m_admin, so
 * they work only after SetUp has connected. The runner shares no connection with them: it gets the
 * server through arguments, the passwords through its environment and the profile through a path
 * in m_dir.
 */
#include "integration/cli/CliServerTest.h"

#include "db/ConnectRequest.h"
#include "db/DriverManager.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "model/ConnectionConfig.h"

#include <QCoreApplication>
#include <QFile>

namespace palvorenth::test {

void CliServerTest::SetUp() {
    m_pg = QString::fromLatin1(GetParam()) == QLatin1String("postgres");
    m_server = m_pg ? TestServerEnv::postgres() : TestServerEnv::mariadb();
    if (!m_server) {
        // Returns from SetUp at once, so m_admin stays null and a subclass must check IsSkipped()
        // before it runs any SQL.
        GTEST_SKIP() << TestServerEnv::skipReason(m_pg ? "PALVORENTH_PG" : "PALVORENTH_MARIADB").toStdString();
    }
    // The process id keeps test processes running at the same time on one server apart: stem
    // tmo_src_ in process 4711 gives tmo_src_4711.
    const QString suffix = QString::number(QCoreApplication::applicationPid());
    m_source = m_sourceStem + suffix;
    m_target = m_targetStem + suffix;
    m_admin = connect();
    // A process that died before TearDown may have left schemas under a reused id; CREATE would
    // fail on them.
    dropSchemas();
    for (const QString &schema : {m_source, m_target}) {
        exec((m_pg ? QStringLiteral("CREATE SCHEMA %1") : QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4"))
                 .arg(quote(schema)));
    }
    m_profile = m_dir.filePath(QStringLiteral("task.quorel"));
}

void CliServerTest::TearDown() {
    // TearDown also runs after a skipped SetUp, when there is no connection to drop with.
    if (m_admin)
        dropSchemas();
}

std::unique_ptr<db::Connection> CliServerTest::connect() const {
    return connectTo(*m_server, m_pg);
}

std::unique_ptr<db::Connection> CliServerTest::connectTo(const TestServer &server, bool pg) {
    // MariaDB goes by the MYSQL type here, though the runner's --engine argument calls it mariadb.
    const ConnectionConfig config(pg ? DatabaseType::POSTGRESQL : DatabaseType::MYSQL, server.host, server.port,
                                  server.database, QString(), server.user, server.password);
    db::ConnectRequest request;
    request.url = config.getEffectiveConnectionUrl();
    request.user = config.getUsername();
    request.password = config.getPassword();
    request.driverId = config.getDatabaseType()->getDriverName();
    return db::DriverManager::getConnection(request);
}

void CliServerTest::exec(const QString &sql) {
    m_admin->createStatement()->execute(sql);
}

qint64 CliServerTest::count(const QString &sql) {
    auto result = m_admin->createStatement()->executeQuery(sql);
    return result->next() ? result->getLong(1) : -1;
}

void CliServerTest::dropSchemas() {
    for (const QString &schema : {m_source, m_target}) {
        // PostgreSQL refuses to drop a schema that still holds tables unless told CASCADE; DROP
        // DATABASE takes the tables along by itself.
        exec((m_pg ? QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE") : QStringLiteral("DROP DATABASE IF EXISTS %1"))
                 .arg(quote(schema)));
    }
}

void CliServerTest::createSourceCustomers(const QStringList &names) {
    exec(QStringLiteral("CREATE TABLE %1.customers (customer_id INT PRIMARY KEY, name VARCHAR(100) NOT NULL)")
             .arg(m_source));
    QStringList rows;
    // The name is filled in last, so a %1 inside it stays as written.
    for (qsizetype i = 0; i < names.size(); ++i)
        rows << QStringLiteral("(%1, '%2')").arg(i + 1).arg(names[i]);
    exec(QStringLiteral("INSERT INTO %1.customers VALUES ").arg(m_source) + rows.join(QStringLiteral(", ")));
}

QString CliServerTest::quote(const QString &name) const {
    const QChar q = m_pg ? QLatin1Char('"') : QLatin1Char('`');
    // A quote character within the name is doubled: a"b becomes "a""b" on PostgreSQL.
    return q + QString(name).replace(q, QString(2, q)) + q;
}

QProcessEnvironment CliServerTest::runnerEnvironment(const QString &password) const {
    // Tests for null, not empty, so a test can pass an empty password on purpose.
    return CliProcess::environment(password.isNull() ? m_server->password : password, m_dir.path());
}

CliResult CliServerTest::cli(const QStringList &arguments, const QString &password) const {
    return CliProcess::runCli(arguments, runnerEnvironment(password));
}

QString CliServerTest::profileText() const {
    QFile file(m_profile);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void CliServerTest::writeProfile(const QString &text) const {
    QFile file(m_profile);
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

QStringList CliServerTest::initConnectionArguments(const QString &targetSchema) const {
    const QString target = targetSchema.isEmpty() ? m_target : targetSchema;
    // A MariaDB schema is the database the connection opens.
    const auto database = [&](const QString &schema) { return m_pg ? m_server->database : schema; };
    // No target port is given, so a test can append --target-port to send just that side through a
    // proxy.
    return {QStringLiteral("init"),
            m_profile,
            QStringLiteral("--force"),
            QStringLiteral("--engine"),
            m_pg ? QStringLiteral("postgresql") : QStringLiteral("mariadb"),
            QStringLiteral("--source-host"),
            m_server->host,
            QStringLiteral("--source-port"),
            QString::number(m_server->port),
            QStringLiteral("--source-database"),
            database(m_source),
            QStringLiteral("--source-schema"),
            m_source,
            QStringLiteral("--source-user"),
            m_server->user,
            QStringLiteral("--target-database"),
            database(target),
            QStringLiteral("--target-schema"),
            target};
}

} // namespace palvorenth::test
