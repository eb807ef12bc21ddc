// The engines no test server runs: each server says who it is through its own query, and the guard
// compares server, database and the schema as the engine resolves the name.
#include "engine/TargetSchemaGuard.h"

#include "model/ConnectionConfig.h"
#include "support/ScriptedConnection.h"

#include <gtest/gtest.h>

using namespace palvorenth;
using palvorenth::test::ScriptedConnection;

namespace {

// Every connection here is scripted: an answer is registered under the exact query text, so the
// SQL below has to match what the guard sends. The helpers pair such a connection with a
// ConnectionConfig that carries the schema as the user typed it. ensureDistinct takes one pair for
// the source and one for the target, ensureSchemaExists takes the target pair alone. A refusal is
// seen as an exception and a pass as no throw, so nothing is read back from the guard itself.
const QString ORACLE_WHO =
    QStringLiteral("SELECT SYS_CONTEXT('USERENV', 'SERVER_HOST'), SYS_CONTEXT('USERENV', 'DB_UNIQUE_NAME'), "
                   "SYS_CONTEXT('USERENV', 'CON_NAME'), SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA') FROM DUAL");
// SCHEMA_NAME() without an argument gives the caller's default schema, which is what a blank
// schema in the config has to resolve to.
const QString SQLSERVER_WHO = QStringLiteral("SELECT @@SERVERNAME, DB_NAME(), SCHEMA_NAME()");

// The second column is ORCL for every caller, so two Oracle sides can differ only in host,
// container and current schema.
std::unique_ptr<ScriptedConnection> oracle(const char *host, const char *pdb, const char *currentSchema) {
    auto c = std::make_unique<ScriptedConnection>(DatabaseType::ORACLE);
    c->answer(ORACLE_WHO, {"HOST", "DB", "CON", "SCHEMA"},
              {{ScriptedConnection::text(host), ScriptedConnection::text("ORCL"), ScriptedConnection::text(pdb),
                ScriptedConnection::text(currentSchema)}});
    return c;
}

// The default schema is fixed to dbo, so the case with a blank target schema must come out equal
// to a typed "dbo".
std::unique_ptr<ScriptedConnection> sqlServer(const char *server, const char *database) {
    auto c = std::make_unique<ScriptedConnection>(DatabaseType::SQL_SERVER);
    c->answer(
        SQLSERVER_WHO, {"S", "D", "C"},
        {{ScriptedConnection::text(server), ScriptedConnection::text(database), ScriptedConnection::text("dbo")}});
    return c;
}

// Port, database and user are the same for both engines; only type, host and schema tell two
// configs apart.
ConnectionConfig config(DatabaseType type, const char *host, const char *schema) {
    return ConnectionConfig(type, QString::fromLatin1(host), 1521, QStringLiteral("db"), QString::fromLatin1(schema),
                            QStringLiteral("u"), QString());
}

} // namespace

TEST(TargetSchemaGuardTest, SameSchemaOfTheSameServerIsRefusedHoweverItIsAddressed) {
    // The cases own their connections through unique_ptr and so cannot be copied; the loop below
    // has to take them by reference.
    const struct {
        const char *label;
        DatabaseType type;
        std::unique_ptr<ScriptedConnection> source;
        std::unique_ptr<ScriptedConnection> target;
        const char *sourceSchema;
        const char *targetSchema;
        bool refused;
    } cases[] = {
        {"Oracle: typed case folds", DatabaseType::ORACLE, oracle("db1", "PDB1", "APP"), oracle("db1", "PDB1", "APP"),
         "app", "APP", true},
        {"Oracle: blank schema is the login's", DatabaseType::ORACLE, oracle("db1", "PDB1", "APP"),
         oracle("db1", "PDB1", "APP"), "APP", "", true},
        {"Oracle: other schema", DatabaseType::ORACLE, oracle("db1", "PDB1", "APP"), oracle("db1", "PDB1", "APP"),
         "APP", "APP_COPY", false},
        {"Oracle: other pluggable database", DatabaseType::ORACLE, oracle("db1", "PDB1", "APP"),
         oracle("db1", "PDB2", "APP"), "APP", "APP", false},
        {"Oracle: other host", DatabaseType::ORACLE, oracle("db1", "PDB1", "APP"), oracle("db2", "PDB1", "APP"), "APP",
         "APP", false},
        {"SQL Server: same instance and database", DatabaseType::SQL_SERVER, sqlServer("SQL1\\INST", "Shop"),
         sqlServer("SQL1\\INST", "Shop"), "Sales", "sales", true},
        {"SQL Server: blank schema is dbo", DatabaseType::SQL_SERVER, sqlServer("SQL1", "Shop"),
         sqlServer("SQL1", "Shop"), "dbo", "", true},
        {"SQL Server: other database", DatabaseType::SQL_SERVER, sqlServer("SQL1", "Shop"),
         sqlServer("SQL1", "ShopCopy"), "dbo", "dbo", false},
    };
    for (const auto &c : cases) {
        // The addresses differ on purpose: only the servers' answers decide.
        const ConnectionConfig from = config(c.type, "localhost", c.sourceSchema);
        const ConnectionConfig to = config(c.type, "127.0.0.1", c.targetSchema);
        // In the first case both sides report db1, ORCL and PDB1, and "app" folds to APP, so the
        // call must throw. In the third the server is the same but APP and APP_COPY stay apart, so
        // it must not.
        if (c.refused) {
            EXPECT_THROW(TargetSchemaGuard::ensureDistinct(*c.source, from, *c.target, to), TargetIsSourceError)
                << c.label;
        } else {
            EXPECT_NO_THROW(TargetSchemaGuard::ensureDistinct(*c.source, from, *c.target, to)) << c.label;
        }
    }
}

TEST(TargetSchemaGuardTest, MissingSchemaIsNamed) {
    ScriptedConnection target(DatabaseType::ORACLE);
    const QString sql = QStringLiteral("SELECT 1 FROM ALL_USERS WHERE USERNAME = ?");
    // Answers are registered per bound value: the typed "app" must arrive as APP, the way Oracle
    // stores unquoted names.
    target.answer(sql, {QStringLiteral("APP")}, {"X"}, {{ScriptedConnection::number(1)}});
    target.answer(sql, {QStringLiteral("NOPE")}, {"X"}, {});
    EXPECT_NO_THROW(TargetSchemaGuard::ensureSchemaExists(target, config(DatabaseType::ORACLE, "h", "app")));
    try {
        TargetSchemaGuard::ensureSchemaExists(target, config(DatabaseType::ORACLE, "h", "nope"));
        // Reached only if nothing was thrown. EXPECT_THROW would not give access to the message,
        // which is checked below.
        FAIL() << "a missing schema must be refused";
    } catch (const MissingTargetSchemaError &e) {
        // The message quotes the name as typed, not the folded NOPE used for the lookup.
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("\"nope\" does not exist"))) << e.what();
    }
}
