// `ddl` prints what a run writes into the target: its output, fed to the server's own client, must build
// in an empty target schema the same objects the source holds, under the target's name.
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "integration/cli/CliServerTest.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace palvorenth;
using palvorenth::test::CliResult;

namespace {

// One schema object that `ddl` is asked for: `type` is passed as the --type value and `name` as
// the object's name. Both point at string literals, so copying the struct into a list is cheap and
// leaves no lifetime to manage.
struct Object {
    const char *type;
    const char *name;
};

// Builds a source schema suited to the server under test, then gives the test its two tools: `run`
// starts the server's own client programs, and `described` turns a schema into text that can be
// compared with another schema's.
class CliDdlReplayTest : public test::CliServerTest {
protected:
    CliDdlReplayTest() : CliServerTest(QStringLiteral("ddl")) {}

    void SetUp() override {
        CliServerTest::SetUp();
        // A skip raised in the base SetUp returns only from that function, so without this check
        // the code below would go on to create tables.
        if (IsSkipped())
            return;
        m_client = QStandardPaths::findExecutable(m_pg ? QStringLiteral("psql") : QStringLiteral("mariadb"));
        if (m_client.isEmpty())
            GTEST_SKIP() << "the server's own client is not installed";
        m_pg ? createPostgresSource() : createMariaDbSource();
    }

    // Keys of every kind on the tables (a primary key, a unique constraint, a unique index that backs no
    // constraint, a secondary index, a foreign key), a generated column, and objects over the tables.
    void createPostgresSource() {
        const QString s = m_source;
        exec(QStringLiteral("CREATE TABLE %1.parent (id INT PRIMARY KEY, code VARCHAR(10) UNIQUE, name TEXT)").arg(s));
        // The keys carry no names here, so PostgreSQL derives them. pg_dump prints those names, so
        // the replayed table must end up with the same ones to compare equal.
        exec(QStringLiteral("CREATE TABLE %1.child (pid INT NOT NULL REFERENCES %1.parent (id), line INT NOT NULL, "
                            "qty INT, total INT GENERATED ALWAYS AS (qty * 2) STORED, PRIMARY KEY (pid, line))")
                 .arg(s));
        exec(QStringLiteral("CREATE INDEX child_qty ON %1.child (qty)").arg(s));
        exec(QStringLiteral("CREATE UNIQUE INDEX child_qty_line ON %1.child (qty, line)").arg(s));
        // A start other than the default 1 makes a lost START clause show up in the comparison.
        exec(QStringLiteral("CREATE SEQUENCE %1.ticket START 5").arg(s));
        exec(QStringLiteral(
                 "CREATE VIEW %1.lines AS SELECT p.id, c.qty FROM %1.parent p JOIN %1.child c ON c.pid = p.id")
                 .arg(s));
        exec(QStringLiteral("CREATE FUNCTION %1.twice(x INT) RETURNS INT LANGUAGE sql AS $$ SELECT x * 2 $$").arg(s));
        // The test replays in this order, so an object must come after whatever it refers to:
        // parent before child for the foreign key, both tables before the view.
        m_objects = {
            {"TABLE", "parent"}, {"TABLE", "child"}, {"SEQUENCE", "ticket"}, {"VIEW", "lines"}, {"FUNCTION", "twice"}};
    }

    void createMariaDbSource() {
        const QString s = m_source;
        exec(QStringLiteral("CREATE TABLE %1.parent (id INT PRIMARY KEY, code VARCHAR(10) UNIQUE, name TEXT)").arg(s));
        exec(QStringLiteral(
                 "CREATE TABLE %1.child (pid INT NOT NULL, line INT NOT NULL, qty INT, total INT AS (qty * 2) "
                 "STORED, PRIMARY KEY (pid, line), KEY child_qty (qty), UNIQUE KEY child_qty_line (qty, line), "
                 "CONSTRAINT child_parent FOREIGN KEY (pid) REFERENCES %1.parent (id))")
                 .arg(s));
        exec(QStringLiteral(
                 "CREATE VIEW %1.lines AS SELECT p.id, c.qty FROM %1.parent p JOIN %1.child c ON c.pid = p.id")
                 .arg(s));
        // The body holds semicolons of its own, at which the mariadb client would split the
        // statement unless the printed script changes the delimiter. The trigger below tests the
        // same.
        exec(QStringLiteral("CREATE PROCEDURE %1.touch() BEGIN SELECT 1; SELECT 2; END").arg(s));
        exec(QStringLiteral("CREATE TRIGGER %1.child_in BEFORE INSERT ON %1.child FOR EACH ROW BEGIN "
                            "SET NEW.qty = IFNULL(NEW.qty, 0); SET NEW.line = NEW.line; END")
                 .arg(s));
        m_objects = {{"TABLE", "parent"},
                     {"TABLE", "child"},
                     {"VIEW", "lines"},
                     {"PROCEDURE", "touch"},
                     {"TRIGGER", "child_in"}};
    }

    // A program with the runner's environment and the server's password for its own clients.
    CliResult run(const QString &program, const QStringList &arguments, const QString &input = QString()) const {
        // Each client reads only its own variable, PGPASSWORD for PostgreSQL's tools and MYSQL_PWD
        // for MariaDB's, so setting both needs no branch and keeps the password off the command
        // line.
        QProcessEnvironment env = runnerEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), m_server->password);
        env.insert(QStringLiteral("MYSQL_PWD"), m_server->password);
        return test::CliProcess::run(program, arguments, env, input);
    }

    QStringList clientArguments() const {
        if (m_pg)
            return {
                // -X keeps a personal psqlrc from changing the session. ON_ERROR_STOP=1 matters
                // most: without it psql carries on after a failed statement in a script and still
                // exits 0, so the replay's exit code would prove nothing.
                QStringLiteral("-h"), m_server->host,       QStringLiteral("-p"), QString::number(m_server->port),
                QStringLiteral("-U"), m_server->user,       QStringLiteral("-d"), m_server->database,
                QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1")};
        // No default database is given, so the script itself has to say which schema each object
        // goes into.
        return {QStringLiteral("-h"), m_server->host, QStringLiteral("-P"), QString::number(m_server->port),
                QStringLiteral("-u"), m_server->user};
    }

    // The profile selects just the two tables; the test asks for the other objects by name and
    // --type.
    void init() const {
        const CliResult init =
            cli(initConnectionArguments() + QStringList{QStringLiteral("--name"), QStringLiteral("ddl replay"),
                                                        QStringLiteral("--tables"), QStringLiteral("parent,child")});
        ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    }

    // The schema's objects as the server describes them, with the schema's own name taken out.
    QString described(const QString &schema) const {
        if (m_pg) {
            const QString dump = QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
            const CliResult out = run(dump, {QStringLiteral("-h"), m_server->host, QStringLiteral("-p"),
                                             QString::number(m_server->port), QStringLiteral("-U"), m_server->user,
                                             QStringLiteral("-d"), m_server->database, QStringLiteral("--schema-only"),
                                             QStringLiteral("--no-owner"), QStringLiteral("-n"), schema});
            EXPECT_EQ(out.exitCode, 0) << out.err.toStdString();
            // Each dump carries a random \restrict key of its own.
            static const QRegularExpression restrictKey(QStringLiteral("^\\\\(un)?restrict .*$"),
                                                        QRegularExpression::MultilineOption);
            // The copy is needed because `out` is const and remove() edits in place. With schemas
            // named src and dst, src.lines and dst.lines both become SCHEMA.lines.
            return QString(out.out).remove(restrictKey).replace(schema, QStringLiteral("SCHEMA"));
        }
        QString text;
        // Repeats the names from createMariaDbSource: an object added there is compared only if it
        // is added here too. The pg_dump branch needs no such list, since it covers the whole
        // schema.
        const char *const shows[][2] = {{"TABLE", "parent"},
                                        {"TABLE", "child"},
                                        {"VIEW", "lines"},
                                        {"PROCEDURE", "touch"},
                                        {"TRIGGER", "child_in"}};
        for (const auto &[kind, name] : shows) {
            auto rows = m_admin->createStatement()->executeQuery(
                QStringLiteral("SHOW CREATE %1 %2.%3")
                    .arg(QString::fromLatin1(kind), schema, QString::fromLatin1(name)));
            // The definition's column: the second for tables and views, the third for routines and triggers.
            const int column =
                QLatin1String(kind) == QLatin1String("TABLE") || QLatin1String(kind) == QLatin1String("VIEW") ? 2 : 3;
            EXPECT_TRUE(rows->next()) << kind << " " << name << " missing in " << schema.toStdString();
            text += rows->getString(column) + QLatin1Char('\n');
        }
        return text.replace(schema, QStringLiteral("SCHEMA"));
    }

    QString m_client;
    QList<Object> m_objects;
};

TEST_P(CliDdlReplayTest, OutputReplayedIntoAnEmptyTargetBuildsTheSourcesObjects) {
    init();
    QString script;
    for (const Object &object : m_objects) {
        const CliResult ddl = cli({QStringLiteral("ddl"), m_profile, QString::fromLatin1(object.name),
                                   QStringLiteral("--type"), QString::fromLatin1(object.type)});
        ASSERT_EQ(ddl.exitCode, 0) << object.name << ": " << ddl.err.toStdString() << ddl.out.toStdString();
        // The added line break makes each object's DDL start on a line of its own.
        script += ddl.out + QLatin1Char('\n');
    }
    // Named for the target only; no index that a key of the table definition already made.
    EXPECT_FALSE(script.contains(m_source)) << script.toStdString();
    // PRIMARY is MariaDB's name for a primary key's index; parent_pkey and parent_code_key are the
    // names PostgreSQL gives the indexes behind parent's unnamed keys. The checks run on both
    // servers, and the other server's names simply don't occur.
    EXPECT_FALSE(script.contains(QStringLiteral("INDEX `PRIMARY`"), Qt::CaseInsensitive)) << script.toStdString();
    EXPECT_FALSE(script.contains(QStringLiteral("INDEX parent_pkey"))) << script.toStdString();
    EXPECT_FALSE(script.contains(QStringLiteral("INDEX parent_code_key"))) << script.toStdString();

    const CliResult replay = run(m_client, clientArguments(), script);
    ASSERT_EQ(replay.exitCode, 0) << replay.err.toStdString() << "\n" << script.toStdString();
    // A clean exit shows only that the statements ran; comparing descriptions also catches a
    // column, key or index that was dropped or altered on the way.
    EXPECT_EQ(described(m_target), described(m_source)) << script.toStdString();
}

// With no name generator the instances are numbered, so a test ending in /0 ran with postgres and
// /1 with mariadb.
INSTANTIATE_TEST_SUITE_P(Servers, CliDdlReplayTest, ::testing::Values("postgres", "mariadb"));

} // namespace
