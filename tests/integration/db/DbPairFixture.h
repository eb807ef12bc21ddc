#pragma once

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/DriverManager.h"
#include "support/db/TestServers.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>

namespace palvorenth::test {

// One driver talking to one server: the shared suite runs against each.
struct DbPair {
    const char *name;
    DatabaseType::Value engine;
    const char *driverId;
    bool odbc;
};

inline void PrintTo(const DbPair &pair, std::ostream *os) {
    *os << pair.name;
}

// Gives each test its own scope: a schema in the test database on PostgreSQL, a database on MariaDB,
// dropped afterwards. Tables are written scope-qualified through q().
class DbPairTest : public ::testing::TestWithParam<DbPair> {
protected:
    void SetUp() override;
    void TearDown() override;

    DatabaseType engine() const { return GetParam().engine; }
    bool isPostgres() const { return engine() == DatabaseType::POSTGRESQL; }
    // The request that opens a connection through the pair's driver to `database` (default: the scope's).
    db::ConnectRequest request(const QString &database = QString()) const;
    std::unique_ptr<db::Connection> connect(const QString &database = QString()) const;
    // A connection through the engine's own driver, for setting up and checking.
    std::unique_ptr<db::Connection> admin() const;
    QString q(const QString &table) const { return m_scope + QLatin1Char('.') + table; }
    const QString &scope() const { return m_scope; }
    // Catalog and schema arguments that name the scope in the metadata listings.
    QString catalogArg() const { return isPostgres() ? QString() : m_scope; }
    QString schemaArg() const { return isPostgres() ? m_scope : QString(); }
    void exec(db::Connection &c, const QString &sql) const { c.createStatement()->execute(sql); }
    qint64 count(db::Connection &c, const QString &table) const;
    // Engine-specific spellings.
    QString sql(const char *postgres, const char *mariadb) const {
        return QString::fromUtf8(isPostgres() ? postgres : mariadb);
    }

    ServerSettings m_server;
    QString m_scope;
    QString m_odbcDriver;
};

} // namespace palvorenth::test
