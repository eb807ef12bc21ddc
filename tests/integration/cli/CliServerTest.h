#pragma once

#include "db/Connection.h"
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
protected:
    // Schemas are named PREFIX_src_PID and PREFIX_dst_PID.
    explicit CliServerTest(QString prefix) : m_prefix(std::move(prefix)) {}

    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<db::Connection> connect() const;
    void exec(const QString &sql);
    // The first column of the first row, as a number; -1 when there is no row.
    qint64 count(const QString &sql);
    void dropSchemas();
    // The runner's environment: both passwords (the server's unless given), this test's HOME, and no session
    // bus, so that the credential store is unavailable at once instead of waiting for one.
    QProcessEnvironment runnerEnvironment(const QString &password = QString()) const;
    // `init PROFILE --force` with the engine and both sides' addresses, schemas and user on this server;
    // the test adds the tables, rules and options.
    QStringList initConnectionArguments() const;

    bool m_pg = false;
    std::optional<TestServer> m_server;
    QString m_source;
    QString m_target;
    std::unique_ptr<db::Connection> m_admin;
    QTemporaryDir m_dir;
    QString m_profile;

private:
    QString m_prefix;
};

} // namespace palvorenth::test
