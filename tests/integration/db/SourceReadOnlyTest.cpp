// The source side's connections are read-only in a way the server enforces: a write that arrives through
// them, as a statement of its own or hidden in a read, is refused by PostgreSQL and MariaDB themselves.
#include "db/Connection.h"
#include "db/ConnectionManager.h"
#include "db/DbError.h"
#include "db/DriverManager.h"
#include "db/ResultSet.h"
#include "model/ConnectionConfig.h"
#include "support/TestServerEnv.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace palvorenth {
namespace {

// Runs one set of checks against PostgreSQL and MariaDB, with the parameter string choosing the
// server. SetUp fills a two-row table through a "TargetPool" connection, the test then tries to
// change that table through a "SourcePool" connection, and rows() counts what is left through the
// target pool again. TearDown drops the table and closes the pools, so the next parameter starts
// with fresh connections.
class SourceReadOnlyTest : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        m_pg = QByteArray(GetParam()) == "postgres";
        m_server = m_pg ? test::TestServerEnv::postgres() : test::TestServerEnv::mariadb();
        // A skip returns from SetUp with m_server still empty. GoogleTest calls TearDown even
        // then, which is why TearDown tests m_server before it connects.
        if (!m_server)
            GTEST_SKIP()
                << test::TestServerEnv::skipReason(m_pg ? "PALVORENTH_PG" : "PALVORENTH_MARIADB").toStdString();
        m_config = ConnectionConfig(m_pg ? DatabaseType::POSTGRESQL : DatabaseType::MYSQL, m_server->host,
                                    m_server->port, m_server->database, QString(), m_server->user, m_server->password);
        // The process id keeps two runs against one server from dropping each other's table.
        m_table = QStringLiteral("ro_victim_%1").arg(QCoreApplication::applicationPid());
        auto admin = ConnectionManager::getConnection(m_config, QStringLiteral("TargetPool"), false);
        admin->createStatement()->executeUpdate(QStringLiteral("DROP TABLE IF EXISTS %1").arg(m_table));
        admin->createStatement()->executeUpdate(QStringLiteral("CREATE TABLE %1 (id INT)").arg(m_table));
        admin->createStatement()->executeUpdate(QStringLiteral("INSERT INTO %1 VALUES (1), (2)").arg(m_table));
        admin->close();
    }
    void TearDown() override {
        if (!m_server)
            return;
        auto admin = ConnectionManager::getConnection(m_config, QStringLiteral("TargetPool"), false);
        admin->createStatement()->executeUpdate(QStringLiteral("DROP TABLE IF EXISTS %1").arg(m_table));
        admin->close();
        ConnectionManager::closeAllPools();
    }
    // Counts through the target pool, so the result does not depend on the connection under test.
    qint64 rows() const {
        auto admin = ConnectionManager::getConnection(m_config, QStringLiteral("TargetPool"), false);
        auto rs = admin->createStatement()->executeQuery(QStringLiteral("SELECT COUNT(*) FROM %1").arg(m_table));
        rs->next();
        const qint64 n = rs->getLong(1);
        admin->close();
        return n;
    }

    bool m_pg = true;
    std::optional<test::TestServer> m_server;
    ConnectionConfig m_config;
    QString m_table;
};

TEST_P(SourceReadOnlyTest, WritesThroughASourceConnectionAreRefusedByTheServer) {
    auto source = ConnectionManager::getConnection(m_config, QStringLiteral("SourcePool"));
    EXPECT_TRUE(source->isReadOnly());
    EXPECT_TRUE(source->isReadOnlyEnforcedByServer());
    // Either statement taken alone would show in the final count: the DELETE would leave 0 rows,
    // the INSERT 3.
    const QString writes[] = {QStringLiteral("DELETE FROM %1").arg(m_table),
                              QStringLiteral("INSERT INTO %1 VALUES (3)").arg(m_table)};
    for (const QString &sql : writes) {
        SCOPED_TRACE(sql.toStdString());
        try {
            source->createStatement()->executeUpdate(sql);
            ADD_FAILURE() << "the server took a write on a source connection";
        } catch (const db::DbError &e) {
            // 25006: read-only SQL transaction (both servers).
            EXPECT_EQ(e.sqlState(), QStringLiteral("25006")) << e.message().toStdString();
        }
        // MariaDB refuses already when preparing, PostgreSQL when executing.
        EXPECT_THROW(source->prepareStatement(sql)->executeUpdate(), db::DbError);
    }
    // Of the two servers only PostgreSQL accepts a DELETE inside a WITH, so this part is not run
    // on MariaDB.
    if (m_pg) {
        // A write hidden in a read that goes through the cursor (a fetch size in auto-commit mode: BEGIN,
        // DECLARE, FETCH ... COMMIT) is refused too.
        auto hidden = source->prepareStatement(
            QStringLiteral("WITH gone AS (DELETE FROM %1 RETURNING id) SELECT * FROM gone").arg(m_table));
        hidden->setFetchSize(100);
        // The loop stands inside the expectation because the refusal may come from executeQuery or
        // only from a later fetch.
        EXPECT_THROW(
            {
                auto rs = hidden->executeQuery();
                while (rs->next()) {
                }
            },
            db::DbError);
        // The cursor road still reads.
        auto read = source->prepareStatement(QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(m_table));
        // With two rows and a fetch size of 1, one fetch cannot return everything, so a count of 2
        // shows that reading goes on past the first batch. It also shows that the connection is
        // usable after the refusal above.
        read->setFetchSize(1);
        auto rs = read->executeQuery();
        int seen = 0;
        while (rs->next())
            ++seen;
        EXPECT_EQ(seen, 2);
    }
    source->close();
    EXPECT_EQ(rows(), 2);
}

// The parameter string becomes the last part of the test's name. SetUp compares it with "postgres"
// and takes any other value as MariaDB.
INSTANTIATE_TEST_SUITE_P(Servers, SourceReadOnlyTest, ::testing::Values("postgres", "mariadb"),
                         [](const auto &info) { return std::string(info.param); });

} // namespace
} // namespace palvorenth
