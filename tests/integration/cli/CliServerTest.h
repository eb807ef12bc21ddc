#pragma once

#include "db/Connection.h"
#include "integration/cli/CliProcess.h"
#include "support/TestServerEnv.h"

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace palvorenth::test {

// The ground of a runner test on one engine ("postgres" or "mariadb", the test's parameter): a source and
// a target schema of its own on the test server (MariaDB: databases), made empty before the test and
// dropped after it, an administrator connection, a folder of its own for the profile and the environment
// the runner is started with. Skips, saying why, where the server's variables are not set; a subclass's
// SetUp calls this one first and returns when the test is skipped.
class CliServerTest : public ::testing::TestWithParam<const char *> {
public:
    // An administrator connection to `server` (PostgreSQL when `pg`, else MariaDB), on its test database.
    static std::unique_ptr<db::Connection> connectTo(const TestServer &server, bool pg);

protected:
    // Schemas are named PREFIX_src_PID and PREFIX_dst_PID.
    explicit CliServerTest(const QString &prefix)
        : CliServerTest(prefix + QStringLiteral("_src_"), prefix + QStringLiteral("_dst_")) {}
    // Schemas are named SOURCEPID and TARGETPID, as they are written: any character may be in them.
    CliServerTest(QString source, QString target) : m_sourceStem(std::move(source)), m_targetStem(std::move(target)) {}

    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<db::Connection> connect() const;
    void exec(const QString &sql);
    // The first column of the first row, as a number; -1 when there is no row.
    qint64 count(const QString &sql);
    void dropSchemas();
    // A source table customers (customer_id, name) with one row per name, numbered from 1.
    void createSourceCustomers(const QStringList &names);
    // A name as the engine's SQL must spell it to keep its case and any character in it.
    QString quote(const QString &name) const;
    // The runner's environment: both passwords (the server's unless given), this test's HOME, and no session
    // bus, so that the credential store is unavailable at once instead of waiting for one.
    QProcessEnvironment runnerEnvironment(const QString &password = QString()) const;
    // The runner with that environment, to its end.
    CliResult cli(const QStringList &arguments, const QString &password = QString()) const;
    // `init PROFILE --force` with the engine and both sides' addresses, schemas and user on this server, to
    // this test's target schema unless another is given; the test adds the tables, rules and options.
    QStringList initConnectionArguments(const QString &targetSchema = QString()) const;
    // The profile file's text as it is on disk; empty when there is none.
    QString profileText() const;
    void writeProfile(const QString &text) const;

    bool m_pg = false;
    std::optional<TestServer> m_server;
    QString m_source;
    QString m_target;
    std::unique_ptr<db::Connection> m_admin;
    QTemporaryDir m_dir;
    QString m_profile;

private:
    QString m_sourceStem;
    QString m_targetStem;
};

} // namespace palvorenth::test
