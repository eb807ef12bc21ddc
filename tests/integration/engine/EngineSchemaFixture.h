#pragma once

#include "db/ConnectRequest.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/DriverManager.h"
#include "db/Statement.h"
#include "model/ConnectionConfig.h"
#include "profile/InMemoryCredentialStore.h"
#include "profile/ProfileXmlManager.h"
#include "support/TestServerEnv.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>

namespace palvorenth::test {

// The ground of a copy-engine test on one engine's test server: a source and a target schema of the
// test's own (MariaDB: databases), made empty by start() and dropped after the test (kept when
// PALVORENTH_KEEP_TEST_SCHEMAS is set, to look at them), an administrator connection, a folder for the
// task's files and an in-memory credential store. start() skips the test, saying why, where the server's
// variables are not set; the caller returns when IsSkipped(). Base is ::testing::Test or a TestWithParam.
template <typename Base> class EngineSchemaFixture : public Base {
protected:
    // Schemas are named PREFIX_src_PID and PREFIX_tgt_PID.
    void start(DatabaseType type, const QString &prefix) {
        m_type = type;
        m_server = isPg() ? TestServerEnv::postgres() : TestServerEnv::mariadb();
        if (!m_server)
            GTEST_SKIP() << TestServerEnv::skipReason(isPg() ? "PALVORENTH_PG" : "PALVORENTH_MARIADB").toStdString();
        const qint64 pid = QCoreApplication::applicationPid();
        m_source = QStringLiteral("%1_src_%2").arg(prefix).arg(pid);
        m_target = QStringLiteral("%1_tgt_%2").arg(prefix).arg(pid);
        ProfileXmlManager::setCredentialStore(std::make_shared<InMemoryCredentialStore>());
        m_admin = open(config(QString()));
        dropSchemas();
        for (const QString &s : {m_source, m_target})
            exec((isPg() ? QStringLiteral("CREATE SCHEMA %1")
                         : QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4"))
                     .arg(s));
    }
    void TearDown() override {
        if (m_admin && !qEnvironmentVariableIsSet("PALVORENTH_KEEP_TEST_SCHEMAS"))
            dropSchemas();
        m_admin.reset();
        ProfileXmlManager::setCredentialStore(nullptr);
    }

    bool isPg() const { return m_type == DatabaseType::POSTGRESQL; }

    // The connection to a schema of the server (none: the server's test database).
    ConnectionConfig config(const QString &schema) const {
        return ConnectionConfig(m_type, m_server->host, m_server->port,
                                isPg() || schema.isEmpty() ? m_server->database : schema, schema, m_server->user,
                                m_server->password);
    }
    std::unique_ptr<db::Connection> open(const ConnectionConfig &c) const {
        db::ConnectRequest request;
        request.url = c.getEffectiveConnectionUrl();
        request.user = c.getUsername();
        request.password = c.getPassword();
        return db::DriverManager::getConnection(request);
    }
    // A failing statement fails the test with the server's message and the statement's start.
    void exec(const QString &sql) {
        try {
            m_admin->createStatement()->execute(sql);
        } catch (const db::DbError &e) {
            throw std::runtime_error((e.message() + QStringLiteral(" in ") + sql.left(300)).toStdString());
        }
    }
    void dropSchemas() {
        for (const QString &s : {m_source, m_target})
            exec(isPg() ? QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(s)
                        : QStringLiteral("DROP DATABASE IF EXISTS %1").arg(s));
    }

    DatabaseType m_type = DatabaseType::POSTGRESQL;
    std::optional<TestServer> m_server;
    QString m_source;
    QString m_target;
    std::unique_ptr<db::Connection> m_admin;
    QTemporaryDir m_folder;
};

} // namespace palvorenth::test
