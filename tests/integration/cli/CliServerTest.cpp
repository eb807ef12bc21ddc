#include "integration/cli/CliServerTest.h"

#include "db/ConnectRequest.h"
#include "db/DriverManager.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "model/ConnectionConfig.h"

#include <QCoreApplication>

namespace palvorenth::test {

void CliServerTest::SetUp() {
    m_pg = QString::fromLatin1(GetParam()) == QLatin1String("postgres");
    m_server = m_pg ? TestServerEnv::postgres() : TestServerEnv::mariadb();
    if (!m_server) {
        GTEST_SKIP() << TestServerEnv::skipReason(m_pg ? "PALVORENTH_PG" : "PALVORENTH_MARIADB").toStdString();
    }
    const QString suffix = QString::number(QCoreApplication::applicationPid());
    m_source = m_prefix + QStringLiteral("_src_") + suffix;
    m_target = m_prefix + QStringLiteral("_dst_") + suffix;
    m_admin = connect();
    dropSchemas();
    for (const QString &schema : {m_source, m_target}) {
        exec((m_pg ? QStringLiteral("CREATE SCHEMA %1") : QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4"))
                 .arg(schema));
    }
    m_profile = m_dir.filePath(QStringLiteral("task.quorel"));
}

void CliServerTest::TearDown() {
    if (m_admin)
        dropSchemas();
}

std::unique_ptr<db::Connection> CliServerTest::connect() const {
    const ConnectionConfig config(m_pg ? DatabaseType::POSTGRESQL : DatabaseType::MYSQL, m_server->host, m_server->port,
                                  m_server->database, QString(), m_server->user, m_server->password);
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
        exec((m_pg ? QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE") : QStringLiteral("DROP DATABASE IF EXISTS %1"))
                 .arg(schema));
    }
}

QProcessEnvironment CliServerTest::runnerEnvironment(const QString &password) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString secret = password.isNull() ? m_server->password : password;
    env.insert(QStringLiteral("PALVORENTH_SOURCE_PASSWORD"), secret);
    env.insert(QStringLiteral("PALVORENTH_TARGET_PASSWORD"), secret);
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    return env;
}

QStringList CliServerTest::initConnectionArguments() const {
    // A MariaDB schema is the database the connection opens.
    const auto database = [&](const QString &schema) { return m_pg ? m_server->database : schema; };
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
            database(m_target),
            QStringLiteral("--target-schema"),
            m_target};
}

} // namespace palvorenth::test
