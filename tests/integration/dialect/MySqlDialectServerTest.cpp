/*
 * Checks on a live MariaDB server that MySqlDialect lists a database's objects and extracts
 * definitions that work when run in another database. For each test SetUp builds a filled source
 * database and an empty target beside it over one connection, and TearDown drops both. The replay
 * test reads a definition from the source, passes it through DdlCleaner and runs it in the target,
 * then compares query results from the two databases.
 */
#include "database/common/cleaner/DdlCleaner.h"
#include "database/mysql/dialect/MySqlDialect.h"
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

namespace {

// A fixture database on the MariaDB test server with definer-bearing views, a trigger and routines, and
// an empty database beside it into which the extracted definitions are replayed the way the copy engine
// replays them.
class MySqlDialectServer : public testing::Test {
protected:
    void SetUp() override {
        const auto server = test::TestServerEnv::mariadb();
        // After this skip m_conn is still null, which is how TearDown knows that there is nothing
        // to drop.
        if (!server) {
            GTEST_SKIP() << test::TestServerEnv::skipReason("PALVORENTH_MARIADB").toStdString();
        }
        db::ConnectRequest request;
        request.url =
            DatabaseType(DatabaseType::MYSQL).buildConnectionUrl(server->host, server->port, server->database);
        request.user = server->user;
        request.password = server->password;
        m_conn = db::DriverManager::getConnection(request);
        // The counter separates the tests of one process and the process id separates processes:
        // the second test of process 4711 gets dia_msrc_4711_2 and dia_mdst_4711_2.
        static int counter = 0;
        const QString suffix = QStringLiteral("%1_%2").arg(getpid()).arg(++counter);
        m_src = "dia_msrc_" + suffix;
        m_dst = "dia_mdst_" + suffix;
        const QString s = m_src;
        // The order matters: v_big reads v_totals, which reads items, so each must exist before
        // the next. The trigger comes before the INSERT, so the source rows already hold the notes
        // "fired 1" to "fired 3".
        for (const QString &sql : QStringList{
                 "CREATE DATABASE " + s, "CREATE DATABASE " + m_dst,
                 "CREATE TABLE " + s + ".items (id int PRIMARY KEY, qty int, price decimal(10,2), note varchar(40))",
                 "CREATE DEFINER = CURRENT_USER SQL SECURITY DEFINER VIEW " + s +
                     ".v_totals AS SELECT id, qty * price AS total FROM " + s + ".items",
                 "CREATE ALGORITHM = MERGE VIEW " + s + ".v_big AS SELECT id, total FROM " + s +
                     ".v_totals WHERE total > 10",
                 "CREATE TRIGGER " + s + ".trg_items_note BEFORE INSERT ON " + s +
                     ".items FOR EACH ROW SET NEW.note = CONCAT('fired ', NEW.id)",
                 "CREATE DEFINER = CURRENT_USER FUNCTION " + s +
                     ".calc_total(a int, b int) RETURNS int DETERMINISTIC RETURN a * b",
                 "CREATE PROCEDURE " + s + ".bump_items(delta int) UPDATE " + s + ".items SET qty = qty + delta",
                 "INSERT INTO " + s + ".items (id, qty, price) VALUES (1, 2, 3.50), (2, 10, 4.00), (3, 1, 1.00)"}) {
            run(sql);
        }
    }

    void TearDown() override {
        if (!m_conn) {
            return;
        }
        for (const QString &database : {m_src, m_dst}) {
            // Each drop has its own try, so a failure on the first database does not keep the
            // second from being dropped, and no DbError leaves TearDown.
            try {
                run("DROP DATABASE IF EXISTS " + database);
            } catch (const db::DbError &) {
            }
        }
    }

    void run(const QString &sql) { m_conn->createStatement()->execute(sql); }

    // Turns each row into one string with its columns joined by '|', such as "1|3|fired 1", so a
    // whole result can be compared as a list. Column numbers start at 1.
    QStringList rows(const QString &sql) {
        QStringList values;
        auto result = m_conn->createStatement()->executeQuery(sql);
        while (result->next()) {
            QStringList row;
            for (int i = 1; i <= result->getColumnCount(); ++i) {
                row << result->getString(i);
            }
            values << row.join('|');
        }
        return values;
    }

    // What the copy engine does on a MySQL target: the target database made current, the old object
    // dropped, the definition adapted, tidied and cleaned into one executable text.
    void replay(const QString &ddl, const QString &kind, const QStringList &drops) {
        // A failed ASSERT returns from replay only: the test is marked as failed, but the calling
        // test body goes on with its next line.
        ASSERT_FALSE(DatabaseDialect::isMissingDdl(ddl)) << ddl.toStdString();
        const std::optional<DatabaseType> mysql = DatabaseType(DatabaseType::MYSQL);
        // Extracted text can name its object without a database, as in CREATE FUNCTION
        // `calc_total`. Such an object is created in the current database, so the target must be
        // made current before the text runs.
        m_conn->setCatalog(m_dst);
        for (const QString &drop : drops) {
            run(drop);
        }
        // The calls work from the inside out: the source name is first replaced by the target
        // name, the result is tidied, and last it is made executable for its kind.
        const QString text = DdlCleaner::cleanForExecution(
            DdlCleaner::cleanDdl(DdlCleaner::adaptSchema(ddl, m_src, m_dst, mysql), mysql), kind, mysql);
        ASSERT_NO_THROW(run(text)) << text.toStdString();
    }

    MySqlDialect m_dialect;
    std::unique_ptr<db::Connection> m_conn;
    QString m_src;
    QString m_dst;
};

TEST_F(MySqlDialectServer, ListingsGiveTheCatalogueObjects) {
    // One trivial prepared statement is tried first, so a driver that cannot prepare leads to a
    // skip instead of a failure in every listing.
    try {
        m_conn->prepareStatement("SELECT 1")->executeQuery();
    } catch (const db::DbError &error) {
        GTEST_SKIP() << "prepared statements fail on this MariaDB driver (" << error.message().toStdString()
                     << "), and every catalogue listing is one";
    }
    QStringList views = m_dialect.listViews(*m_conn, m_src);
    // Sorted here, so the test does not depend on the order in which the server returns the views.
    views.sort();
    EXPECT_EQ(views, (QStringList{"v_big", "v_totals"}));
    // The blanks around the name check that the listing trims it. A trigger is expected with its
    // table in front.
    EXPECT_EQ(m_dialect.listTriggers(*m_conn, " " + m_src + " "), QStringList{"items.trg_items_note"});
    QList<Obj> routines = m_dialect.listDetailedRoutines(*m_conn, m_src);
    std::sort(routines.begin(), routines.end(), [](const Obj &a, const Obj &b) { return a.getName() < b.getName(); });
    EXPECT_EQ(routines, (QList<Obj>{{"bump_items", "PROCEDURE"}, {"calc_total", "FUNCTION"}}));
    EXPECT_TRUE(m_dialect.listSequences(*m_conn, m_src).isEmpty());

    // A blank schema reads the connection's current database.
    m_conn->setCatalog(m_src);
    EXPECT_EQ(m_dialect.listTriggers(*m_conn, ""), QStringList{"items.trg_items_note"});
    // The routine's kind is looked up: a function is shown with SHOW CREATE FUNCTION.
    EXPECT_TRUE(m_dialect.extractObjectDdl(*m_conn, m_src, "calc_total", "ROUTINE").contains("RETURNS int"));
    EXPECT_TRUE(m_dialect.extractObjectDdl(*m_conn, m_src, "bump_items", "ROUTINE").contains("PROCEDURE"));
}

TEST_F(MySqlDialectServer, ExtractedDefinitionsCarryNoDefinerAndFallBackWhenMissing) {
    // The view was created with a definer, and the extracted text must drop that account but keep
    // the SQL SECURITY clause. The equals sign in the second check tells the two apart, since both
    // contain the word DEFINER.
    const QString view = m_dialect.extractObjectDdl(*m_conn, m_src, "v_totals", "VIEW");
    EXPECT_TRUE(view.contains("SQL SECURITY DEFINER")) << view.toStdString();
    EXPECT_FALSE(view.contains("DEFINER=")) << view.toStdString();
    const QString function = m_dialect.extractObjectDdl(*m_conn, m_src, "calc_total", "FUNCTION");
    // The two blanks after CREATE are what remains where the definer clause stood between CREATE
    // and FUNCTION.
    EXPECT_TRUE(function.startsWith("CREATE  FUNCTION `calc_total`")) << function.toStdString();
    EXPECT_TRUE(m_dialect.extractObjectDdl(*m_conn, m_src, "items", "TABLE").startsWith("CREATE TABLE `items`"));

    // The cases differ: a name that does not exist, a function asked for as a procedure, a view
    // asked for as a sequence, and a routine whose kind cannot be looked up. Each must return the
    // comment text and not throw.
    for (const auto &[name, kind] : std::vector<std::pair<QString, QString>>{
             {"no_view", "VIEW"}, {"calc_total", "PROCEDURE"}, {"v_big", "SEQUENCE"}, {"no_routine", "ROUTINE"}}) {
        EXPECT_EQ(m_dialect.extractObjectDdl(*m_conn, m_src, name, kind),
                  "-- DDL not extracted for " + kind + " " + name);
    }
}

TEST_F(MySqlDialectServer, ReplayedDefinitionsRecreateObjectsThatBehaveTheSame) {
    const QString s = m_src;
    const QString d = m_dst;
    // The table and its rows are put in place by hand before the trigger is replayed, so the notes
    // of rows 1 to 3 are copied from the source.
    run("CREATE TABLE " + d + ".items (id int PRIMARY KEY, qty int, price decimal(10,2), note varchar(40))");
    run("INSERT INTO " + d + ".items SELECT * FROM " + s + ".items");

    replay(m_dialect.extractObjectDdl(*m_conn, s, "calc_total", "FUNCTION"), "ROUTINE",
           {"DROP FUNCTION IF EXISTS `" + d + "`.`calc_total`"});
    replay(m_dialect.extractObjectDdl(*m_conn, s, "bump_items", "PROCEDURE"), "ROUTINE",
           {"DROP PROCEDURE IF EXISTS `" + d + "`.`bump_items`"});
    // v_totals goes first because the server refuses to create v_big while the view it reads is
    // missing.
    for (const QString view : {"v_totals", "v_big"}) {
        replay(m_dialect.extractObjectDdl(*m_conn, s, view, "VIEW"), "VIEW",
               {"DROP VIEW IF EXISTS `" + d + "`.`" + view + "`"});
    }
    replay(m_dialect.extractObjectDdl(*m_conn, s, "trg_items_note", "TRIGGER"), "TRIGGER",
           {"DROP TRIGGER IF EXISTS `" + d + "`.`trg_items_note`"});

    // The totals are 2 * 3.50 = 7, 10 * 4.00 = 40 and 1 * 1.00 = 1, so v_big holds only id 2. The
    // function call gives 12.
    for (const QString query : {"SELECT * FROM %1.v_big ORDER BY id", "SELECT * FROM %1.v_totals ORDER BY id",
                                "SELECT %1.calc_total(3, 4)"}) {
        // The comparison must come before bump_items, which changes the target's rows only.
        EXPECT_EQ(rows(QString(query).arg(d)), rows(QString(query).arg(s))) << query.toStdString();
    }
    run("CALL " + d + ".bump_items(1)");
    run("INSERT INTO " + d + ".items (id, qty, price) VALUES (4, 1, 1)");
    // The quantities 2, 10 and 1 each grew by one through the replayed procedure. Row 4 was
    // inserted afterwards, so it keeps 1, and its note can only come from the replayed trigger.
    EXPECT_EQ(rows("SELECT id, qty, note FROM " + d + ".items ORDER BY id"),
              (QStringList{"1|3|fired 1", "2|11|fired 2", "3|2|fired 3", "4|1|fired 4"}));
    // The view now reads the target's own table.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM " + d + ".v_totals"), QStringList{"4"});
}

} // namespace
