/*
 * Runs the SQL Server and Oracle dialects against live servers over ODBC and skips a test when its
 * server is not configured. Both tests clear leftovers, create their objects, check the listings
 * and extract definitions, then clean up again. The SQL Server test replays its modules into a
 * second schema and compares the views, while the Oracle test stays in the user's own schema and
 * runs two definitions over the objects they came from.
 */
#include "database/common/cleaner/DdlCleaner.h"
#include "database/oracle/dialect/OracleDialect.h"
#include "database/sqlserver/dialect/SqlServerDialect.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/DriverManager.h"
#include "support/DialectPrinters.h"
#include "support/QtPrinters.h"
#include "support/TestServerEnv.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace palvorenth;
using Obj = DatabaseDialect::SchemaObject;

// Oracle and SQL Server run only where an address is given by hand (PALVORENTH_ORACLE_* and
// PALVORENTH_MSSQL_*: HOST, PORT, USER, PASSWORD, DATABASE and ODBC_DRIVER); no script starts them.
namespace {

// Returns null and fills why when the address or the ODBC driver is missing. A configured server
// that refuses the connection is not skipped: the error from getConnection leaves this function
// and fails the test.
std::unique_ptr<db::Connection> connectOrSkipReason(DatabaseType::Value engine, const char *prefix, std::string &why) {
    const auto server =
        engine == DatabaseType::ORACLE ? test::TestServerEnv::oracle() : test::TestServerEnv::sqlServer();
    if (!server || server->odbcDriver.isEmpty()) {
        why = std::string(prefix) + "_HOST/PORT/USER/ODBC_DRIVER are not set: no server of this engine to test "
                                    "against (optional; no script starts one)";
        return nullptr;
    }
    db::ConnectRequest request;
    request.url = DatabaseType(engine).buildConnectionUrl(server->host, server->port, server->database);
    request.user = server->user;
    request.password = server->password;
    request.driverId = "odbc";
    request.odbcDriverName = server->odbcDriver;
    return db::DriverManager::getConnection(request);
}

void run(db::Connection &connection, const QString &sql) {
    connection.createStatement()->execute(sql);
}

// Gives one string for each row, its columns joined by '|', so that results from two schemas can
// be compared directly.
QStringList rows(db::Connection &connection, const QString &sql) {
    QStringList values;
    auto result = connection.createStatement()->executeQuery(sql);
    while (result->next()) {
        QStringList row;
        for (int i = 1; i <= result->getColumnCount(); ++i) {
            row << result->getString(i);
        }
        values << row.join('|');
    }
    return values;
}

TEST(SqlServerDialectServer, ListsAndReplaysModulesIntoAnotherSchema) {
    std::string why;
    const auto conn = connectOrSkipReason(DatabaseType::SQL_SERVER, "PALVORENTH_MSSQL", why);
    if (!conn) {
        GTEST_SKIP() << why;
    }
    const QString s = QStringLiteral("dia_src_%1").arg(getpid());
    const QString d = QStringLiteral("dia_dst_%1").arg(getpid());
    const SqlServerDialect dialect;
    // Runs before the fixture is built, against leftovers under the same process id, and again at
    // the end. The schema is dropped last because SQL Server refuses to drop one that still holds
    // objects. The trigger needs no line of its own, as it goes with its table.
    const auto cleanup = [&] {
        for (const QString sql :
             {"DROP VIEW IF EXISTS %1.v_big", "DROP VIEW IF EXISTS %1.v_totals",
              "DROP PROCEDURE IF EXISTS %1.bump_items", "DROP FUNCTION IF EXISTS %1.calc_total",
              "DROP SEQUENCE IF EXISTS %1.used_seq", "DROP TABLE IF EXISTS %1.items", "DROP SCHEMA IF EXISTS %1"}) {
            for (const QString &schema : {s, d}) {
                // Errors are caught for each statement and schema, so an object that cannot be
                // dropped does not stop the remaining drops.
                try {
                    run(*conn, QString(sql).arg(schema));
                } catch (const db::DbError &) {
                }
            }
        }
    };
    cleanup();
    for (const QString &schema : {s, d}) {
        // Every statement is sent by itself: SQL Server wants CREATE SCHEMA, VIEW, TRIGGER,
        // FUNCTION and PROCEDURE each at the start of a batch.
        run(*conn, "CREATE SCHEMA " + schema);
        run(*conn,
            "CREATE TABLE " + schema + ".items (id int PRIMARY KEY, qty int, price decimal(10,2), note varchar(40))");
    }
    run(*conn, "CREATE SEQUENCE " + s + ".used_seq START WITH 100");
    run(*conn, "CREATE VIEW " + s + ".v_totals AS SELECT id, qty * price AS total FROM " + s + ".items");
    run(*conn, "CREATE VIEW " + s + ".v_big AS SELECT id, total FROM " + s + ".v_totals WHERE total > 10");
    // SQL Server has no BEFORE trigger, so this one updates the rows after they are stored and
    // finds them by joining the inserted rows on id.
    run(*conn, "CREATE TRIGGER " + s + ".trg_items_note ON " + s +
                   ".items AFTER INSERT AS UPDATE i SET note = 'fired' "
                   "FROM " +
                   s + ".items i JOIN inserted n ON n.id = i.id");
    run(*conn, "CREATE FUNCTION " + s + ".calc_total(@a int, @b int) RETURNS int AS BEGIN RETURN @a * @b END");
    run(*conn, "CREATE PROCEDURE " + s + ".bump_items @delta int AS UPDATE " + s + ".items SET qty = qty + @delta");
    run(*conn, "INSERT INTO " + s + ".items (id, qty, price) VALUES (1, 2, 3.50), (2, 10, 4.00)");

    // The list is compared without sorting, so the dialect itself must return the views in name
    // order. The same holds for the routines below.
    EXPECT_EQ(dialect.listDetailedViews(*conn, s), (QList<Obj>{{"v_big", "VIEW"}, {"v_totals", "VIEW"}}));
    EXPECT_EQ(dialect.listSequences(*conn, s), QStringList{"used_seq"});
    EXPECT_EQ(dialect.listTriggers(*conn, s), QStringList{"trg_items_note"});
    EXPECT_EQ(dialect.listDetailedRoutines(*conn, s),
              (QList<Obj>{{"bump_items", "PROCEDURE"}, {"calc_total", "FUNCTION"}}));
    // The dialect is expected to give no definition for a table here, only the text that
    // isMissingDdl recognises.
    EXPECT_TRUE(DatabaseDialect::isMissingDdl(dialect.extractObjectDdl(*conn, s, "items", "TABLE")));

    const std::optional<DatabaseType> mssql = DatabaseType(DatabaseType::SQL_SERVER);
    // v_totals is replayed before v_big, which reads it. The trigger comes before the rows are
    // copied into the target, so that the copy sets it off.
    for (const auto &[name, kind] : std::vector<std::pair<QString, QString>>{{"calc_total", "ROUTINE"},
                                                                             {"bump_items", "ROUTINE"},
                                                                             {"v_totals", "VIEW"},
                                                                             {"v_big", "VIEW"},
                                                                             {"trg_items_note", "TRIGGER"}}) {
        const QString ddl = dialect.extractObjectDdl(*conn, s, name, kind);
        ASSERT_FALSE(DatabaseDialect::isMissingDdl(ddl)) << name.toStdString();
        // No drops are sent first, unlike in a replay that clears the old object itself:
        // ensureCreateOrReplace makes the text replace an existing object.
        const QString text = DdlCleaner::cleanForExecution(
            DdlCleaner::ensureCreateOrReplace(DdlCleaner::adaptSchema(ddl, s, d, mssql), mssql), kind, mssql);
        EXPECT_NO_THROW(run(*conn, text)) << text.toStdString();
    }
    // NULL is written as the note on purpose. The source rows already say "fired", so copying them
    // would hide a trigger that did not work in the target.
    run(*conn, "INSERT INTO " + d + ".items SELECT id, qty, price, NULL FROM " + s + ".items");
    // The totals are 2 * 3.50 = 7 and 10 * 4.00 = 40, so both views should show only id 2.
    EXPECT_EQ(rows(*conn, "SELECT * FROM " + d + ".v_big ORDER BY id"),
              rows(*conn, "SELECT * FROM " + s + ".v_big ORDER BY id"));
    EXPECT_EQ(rows(*conn, "SELECT note FROM " + d + ".items WHERE id = 1"), QStringList{"fired"});
    cleanup();
}

TEST(OracleDialectServer, ListsAndExtractsObjectsOfTheUsersSchema) {
    std::string why;
    const auto conn = connectOrSkipReason(DatabaseType::ORACLE, "PALVORENTH_ORACLE", why);
    if (!conn) {
        GTEST_SKIP() << why;
    }
    // There is no separate schema here, so the prefix with the process id keeps the objects apart
    // from others of the user. It is in upper case because Oracle stores unquoted names that way,
    // and the lookups below must match the stored form.
    const QString p = QStringLiteral("DIA_%1_").arg(getpid());
    const QString owner = conn->getUserName().toUpper();
    const OracleDialect dialect;
    // These statements have no IF EXISTS, so on a fresh schema each of them fails and the error is
    // swallowed. Dropping the package removes its body too, and PURGE keeps the table out of the
    // recycle bin.
    const auto cleanup = [&] {
        for (const QString sql : {"DROP VIEW %1V_TOTALS", "DROP PACKAGE %1PKG", "DROP PROCEDURE %1BUMP",
                                  "DROP SEQUENCE %1SEQ", "DROP TABLE %1ITEMS PURGE"}) {
            try {
                run(*conn, QString(sql).arg(p));
            } catch (const db::DbError &) {
            }
        }
    };
    cleanup();
    run(*conn, "CREATE TABLE " + p + "ITEMS (ID NUMBER PRIMARY KEY, QTY NUMBER)");
    run(*conn, "CREATE SEQUENCE " + p + "SEQ START WITH 5");
    run(*conn, "CREATE VIEW " + p + "V_TOTALS AS SELECT ID, QTY * 2 AS TOTAL FROM " + p + "ITEMS");
    // The semicolon after END belongs to the PL/SQL block and has to reach the server with it.
    run(*conn, "CREATE PROCEDURE " + p + "BUMP AS BEGIN UPDATE " + p + "ITEMS SET QTY = QTY + 1; END;");
    run(*conn, "CREATE PACKAGE " + p + "PKG AS FUNCTION F RETURN NUMBER; END;");
    run(*conn, "CREATE PACKAGE BODY " + p + "PKG AS FUNCTION F RETURN NUMBER IS BEGIN RETURN 1; END; END;");

    // The user's schema may hold other objects, so the listings are searched for the test's own
    // names and not compared as a whole.
    EXPECT_TRUE(dialect.listViews(*conn, owner).contains(p + "V_TOTALS"));
    EXPECT_TRUE(dialect.listSequences(*conn, owner).contains(p + "SEQ"));
    EXPECT_TRUE(dialect.listDetailedRoutines(*conn, owner).contains(Obj(p + "PKG", "PACKAGE")));
    EXPECT_FALSE(dialect.databaseCharset(*conn).isEmpty());

    const QString view = dialect.extractObjectDdl(*conn, owner, p + "V_TOTALS", "VIEW");
    EXPECT_TRUE(view.contains("VIEW")) << view.toStdString();
    // Asked for only as ROUTINE, the name must be recognised as a package, and the text must
    // contain the body as well as the specification.
    const QString package = dialect.extractObjectDdl(*conn, owner, p + "PKG", "ROUTINE");
    EXPECT_TRUE(package.contains("PACKAGE BODY")) << package.toStdString();
    const QString procedure = dialect.extractObjectDdl(*conn, owner, p + "BUMP", "ROUTINE");
    EXPECT_TRUE(procedure.contains("PROCEDURE")) << procedure.toStdString();
    // The view still exists, so a plain CREATE would fail and the text must be turned into a
    // replacing one first. The procedure on the next line goes without that step, so its text must
    // replace the old object as it stands.
    EXPECT_NO_THROW(run(*conn, DdlCleaner::cleanForExecution(DdlCleaner::ensureCreateOrReplace(view), "VIEW")));
    EXPECT_NO_THROW(run(*conn, DdlCleaner::cleanForExecution(procedure, "ROUTINE")));
    EXPECT_EQ(dialect.extractObjectDdl(*conn, owner, p + "NO_SEQ", "SEQUENCE"),
              "-- DDL not extracted for SEQUENCE " + p + "NO_SEQ");
    cleanup();
}

} // namespace
