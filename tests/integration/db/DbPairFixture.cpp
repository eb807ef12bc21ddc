/*
 * Gives each parameterised driver test a scope of its own and removes it afterwards. SetUp picks
 * the server by engine, skips if the server or its ODBC driver is missing, and creates the scope
 * through admin(), which does not use the pair's driver. Tests then open their connections with
 * connect(), which passes on what request() builds from the pair.
 */
#include "DbPairFixture.h"

namespace palvorenth::test {

void DbPairTest::SetUp() {
    QString why;
    const auto settings = isPostgres() ? TestServers::postgres(&why) : TestServers::mariadb(&why);
    if (!settings)
        GTEST_SKIP() << why.toStdString();
    m_server = *settings;
    if (GetParam().odbc) {
        m_odbcDriver = m_server.odbcDriver;
        if (m_odbcDriver.isEmpty())
            GTEST_SKIP() << (isPostgres() ? "PALVORENTH_PG_ODBC_DRIVER" : "PALVORENTH_MARIADB_ODBC_DRIVER")
                         << " is not set: no ODBC driver registered for this server";
    }
    // Set only after the last skip, because TearDown takes a non-empty name as the sign that there
    // is something to drop.
    m_scope = TestServers::uniqueName(QStringLiteral("acc_"));
    auto a = admin();
    exec(*a, isPostgres() ? QStringLiteral("CREATE SCHEMA %1").arg(m_scope)
                          : QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(m_scope));
}

void DbPairTest::TearDown() {
    if (m_scope.isEmpty())
        return;
    try {
        auto a = admin();
        exec(*a, isPostgres() ? QStringLiteral("DROP SCHEMA %1 CASCADE").arg(m_scope)
                              : QStringLiteral("DROP DATABASE %1").arg(m_scope));
    } catch (const db::DbError &e) {
        // A failed drop is reported with the scope's name, so that the leftover can be found and
        // removed by hand.
        ADD_FAILURE() << "dropping " << m_scope.toStdString() << ": " << e.message().toStdString();
    }
}

db::ConnectRequest DbPairTest::request(const QString &database) const {
    db::ConnectRequest r;
    // On PostgreSQL the scope is a schema inside the test database, so the connection goes to that
    // database; on MariaDB the scope is itself the database to connect to.
    const QString db = !database.isEmpty() ? database : (isPostgres() ? m_server.database : m_scope);
    r.url = TestServers::url(engine(), m_server, db);
    r.user = m_server.user;
    r.password = m_server.password;
    r.driverId = QString::fromLatin1(GetParam().driverId);
    r.odbcDriverName = m_odbcDriver;
    return r;
}

std::unique_ptr<db::Connection> DbPairTest::connect(const QString &database) const {
    return db::DriverManager::getConnection(request(database));
}

std::unique_ptr<db::Connection> DbPairTest::admin() const {
    return db::DriverManager::getConnection(TestServers::url(engine(), m_server, m_server.database), m_server.user,
                                            m_server.password);
}

qint64 DbPairTest::count(db::Connection &c, const QString &table) const {
    auto rs = c.createStatement()->executeQuery(QStringLiteral("SELECT COUNT(*) FROM %1").arg(q(table)));
    EXPECT_TRUE(rs->next());
    return rs->getLong(1);
}

} // namespace palvorenth::test
