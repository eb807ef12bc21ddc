// palvorenth-cli against the real test servers with profiles that used to destroy or lose data.
#include "db/ResultSet.h"
#include "integration/cli/CliServerTest.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace palvorenth;
using palvorenth::test::CliResult;

namespace {

class CliSafetyTest : public test::CliServerTest {
protected:
    // Names with both quote characters and the engine's own: anything that pastes them into SQL breaks.
    CliSafetyTest() : CliServerTest(QStringLiteral("safe src\"q'`"), QStringLiteral("safe_dst_")) {}

    QString src(const QString &table) const { return quote(m_source) + QLatin1Char('.') + quote(table); }
    QString dst(const QString &table) const { return quote(m_target) + QLatin1Char('.') + quote(table); }

    qint64 rowsIn(const QString &qualifiedTable) {
        return count(QStringLiteral("SELECT COUNT(*) FROM ") + qualifiedTable);
    }

    bool tableExists(const QString &schema, const QString &table) {
        auto statement = m_admin->prepareStatement(
            QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = ? AND table_name = ?"));
        statement->setString(1, schema);
        statement->setString(2, table);
        auto result = statement->executeQuery();
        return result->next() && result->getLong(1) == 1;
    }

    // A profile from the source schema to `targetSchema` on `targetHost` of the same server.
    CliResult init(const QString &tables, const QStringList &extra, const QString &targetSchema,
                   const QString &targetHost = QString()) const {
        return cli(initConnectionArguments(targetSchema) +
                   QStringList{QStringLiteral("--target-host"), targetHost.isEmpty() ? m_server->host : targetHost,
                               QStringLiteral("--tables"), tables} +
                   extra);
    }
};

} // namespace

// The same schema reached by another spelling of the server's address: the connection test, the dry run and
// the run all refuse it before anything on it changes.
TEST_P(CliSafetyTest, TargetThatIsTheSourceIsRefusedEverywhere) {
    exec(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY)").arg(src(QStringLiteral("keep"))));
    exec(QStringLiteral("INSERT INTO %1 VALUES (1), (2), (3)").arg(src(QStringLiteral("keep"))));
    // 127.1 is the same loopback address as 127.0.0.1, spelled otherwise.
    const QString sameServer = m_pg ? QStringLiteral("localhost") : QStringLiteral("127.1");
    const CliResult written = init(QStringLiteral("keep"), {}, m_source, sameServer);
    ASSERT_EQ(written.exitCode, 0) << written.all();

    for (const char *command : {"test", "dry-run", "run"}) {
        const CliResult refused = cli({QString::fromLatin1(command), m_profile});
        EXPECT_NE(refused.exitCode, 0) << command << ": " << refused.all();
        EXPECT_TRUE((refused.out + refused.err).contains(QStringLiteral("The target is the source")))
            << command << ": " << refused.all();
        // The server is named as a person reads it: a start time, not a count of seconds.
        if (m_pg) {
            EXPECT_TRUE((refused.out + refused.err)
                            .contains(QRegularExpression(
                                QStringLiteral("started at \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d(\\.\\d+)? UTC"))))
                << command << ": " << refused.all();
        }
        ASSERT_TRUE(tableExists(m_source, QStringLiteral("keep"))) << command;
        EXPECT_EQ(rowsIn(src(QStringLiteral("keep"))), 3) << command;
    }

    // The same server with another schema stays allowed.
    ASSERT_EQ(init(QStringLiteral("keep"), {}, m_target, sameServer).exitCode, 0);
    const CliResult test = cli({QStringLiteral("test"), m_profile});
    EXPECT_EQ(test.exitCode, 0) << test.all();
    const CliResult run = cli({QStringLiteral("run"), m_profile});
    EXPECT_EQ(run.exitCode, 0) << run.all();
    EXPECT_EQ(rowsIn(dst(QStringLiteral("keep"))), 3);
}

// A rule value that closes the quote and the query, then escapes the read-only session: the count runs as
// one prepared statement, so the rest never runs.
TEST_P(CliSafetyTest, DryRunCannotRunRuleTextAsStatements) {
    const QString table = QStringLiteral("it's\"t\"");
    exec(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, code VARCHAR(200))").arg(src(table)));
    exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'x'), (2, 'y')").arg(src(table)));
    exec(QStringLiteral("CREATE TABLE %1 (id INT)").arg(src(QStringLiteral("victim"))));
    const QString escape = m_pg ? QStringLiteral("COMMIT; BEGIN READ WRITE; DROP TABLE %1; COMMIT; --")
                                : QStringLiteral("COMMIT; SET SESSION TRANSACTION READ WRITE; DROP TABLE %1; --");
    const QString rule = QStringLiteral("CODE = 'x'); ") + escape.arg(src(QStringLiteral("victim")));
    ASSERT_EQ(init(table, {QStringLiteral("--rule"), rule}, m_target).exitCode, 0);

    const CliResult dryRun = cli({QStringLiteral("dry-run"), m_profile});
    EXPECT_TRUE(tableExists(m_source, QStringLiteral("victim"))) << dryRun.all();
    EXPECT_EQ(dryRun.exitCode, 1) << "the count is refused, not run: " << dryRun.all();
    EXPECT_TRUE(dryRun.out.contains(QStringLiteral("is not one SQL expression"))) << dryRun.all();
    const CliResult run = cli({QStringLiteral("run"), m_profile});
    EXPECT_TRUE(tableExists(m_source, QStringLiteral("victim"))) << run.all();
    EXPECT_TRUE((run.out + run.err).contains(QStringLiteral("is not one SQL expression"))) << run.all();

    // An ordinary rule is still counted.
    ASSERT_EQ(init(table, {QStringLiteral("--rule"), QStringLiteral("CODE = x")}, m_target).exitCode, 0);
    const CliResult plain = cli({QStringLiteral("dry-run"), m_profile});
    EXPECT_EQ(plain.exitCode, 0) << plain.all();
    EXPECT_TRUE(plain.out.contains(QStringLiteral("Verified 1 records"))) << plain.all();
}

// Rule values on a text column are compared as text: 007 is not 7, and a trailing backslash stays a character.
TEST_P(CliSafetyTest, RuleValuesOnTextColumnsCountAsText) {
    const QString table = QStringLiteral("codes");
    exec(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, code VARCHAR(20))").arg(src(table)));
    // One backslash after x: MariaDB reads a backslash in a literal as an escape, PostgreSQL does not.
    const QString backslash = m_pg ? QStringLiteral("'x\\'") : QStringLiteral("'x\\\\'");
    exec(QStringLiteral("INSERT INTO %1 VALUES (1, '7'), (2, '07'), (3, '007'), (4, %2), (5, 'x')")
             .arg(src(table), backslash));
    // Each matches exactly one row.
    for (const char *rule : {"CODE = 007", "CODE = x\\", "ID = 02", "CODE IN 007,8", "ID IN (02, 9)"}) {
        ASSERT_EQ(init(table, {QStringLiteral("--rule"), QString::fromLatin1(rule)}, m_target).exitCode, 0) << rule;
        const CliResult dryRun = cli({QStringLiteral("dry-run"), m_profile});
        EXPECT_EQ(dryRun.exitCode, 0) << rule << ": " << dryRun.all();
        EXPECT_TRUE(dryRun.out.contains(QStringLiteral("Verified 1 records"))) << rule << ": " << dryRun.all();
    }
}

// A text value keeps its trailing blanks, and a table whose name starts with a blank is selected as named.
TEST_P(CliSafetyTest, BlanksInValuesAndTableNamesAreKept) {
    const QString lead = QStringLiteral(" lead");
    exec(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, code VARCHAR(20))").arg(src(lead)));
    exec(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, code VARCHAR(20))").arg(src(QStringLiteral("lead"))));
    exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'ab'), (2, 'ab  '), (3, 'x')").arg(src(lead)));
    exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'ab')").arg(src(QStringLiteral("lead"))));
    const CliResult made =
        cli(initConnectionArguments() +
            QStringList{QStringLiteral("--table"), lead, QStringLiteral("--rule"), QStringLiteral("CODE = ab  ")});
    ASSERT_EQ(made.exitCode, 0) << made.all();
    EXPECT_TRUE(profileText().contains(QStringLiteral("value=\"ab  \""))) << profileText().toStdString();
    // The name reaches the statements whole: the rows counted are those of " lead", not of its twin "lead"
    // (which has no 'ab  ' and one 'ab').
    const CliResult counted = cli({QStringLiteral("dry-run"), m_profile});
    EXPECT_EQ(counted.exitCode, 0) << counted.all();
    EXPECT_TRUE(
        counted.out.contains(m_pg ? QStringLiteral("Verified 1 records") : QStringLiteral("Verified 2 records")))
        << counted.all();

    // The value's trailing blanks reach the source query: on PostgreSQL 'ab  ' is not 'ab'. (MariaDB's PAD
    // SPACE collations compare them as equal.)
    ASSERT_EQ(
        init(QStringLiteral("lead"), {QStringLiteral("--rule"), QStringLiteral("CODE = ab  ")}, m_target).exitCode, 0);
    const CliResult dryRun = cli({QStringLiteral("dry-run"), m_profile});
    EXPECT_EQ(dryRun.exitCode, 0) << dryRun.all();
    EXPECT_TRUE(dryRun.out.contains(m_pg ? QStringLiteral("Verified 0 records") : QStringLiteral("Verified 1 records")))
        << dryRun.all();
}

// Tables whose names start or end with a blank sit next to the one without: each is listed, counted, created
// with its keys and indexes, copied, verified and named in the rerun profile as the catalogue spells it.
// (MariaDB refuses a name that ends with a blank; two leading blanks stand in for it there.)
TEST_P(CliSafetyTest, TablesNamedWithBlanksAroundAreCopiedAsNamed) {
    const QStringList names{QStringLiteral("lead"), QStringLiteral(" lead"),
                            m_pg ? QStringLiteral("lead ") : QStringLiteral("  lead")};
    exec(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, code VARCHAR(20))").arg(src(names[0])));
    for (const QString &name : names.mid(1)) {
        exec(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, code VARCHAR(20), lead_id INT, "
                            "FOREIGN KEY (lead_id) REFERENCES %2 (id))")
                 .arg(src(name), src(names[0])));
        exec(QStringLiteral("CREATE INDEX %1 ON %2 (code)").arg(quote(QStringLiteral("ix") + name), src(name)));
    }
    exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'a')").arg(src(names[0])));
    exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'a', 1), (2, 'b', 1)").arg(src(names[1])));
    exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'a', 1), (2, 'b', 1), (3, 'c', NULL)").arg(src(names[2])));
    // The target's " lead" refuses the row with id 2 until the check is dropped.
    exec(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, code VARCHAR(20), lead_id INT, "
                        "CONSTRAINT no_two CHECK (id <> 2))")
             .arg(dst(names[1])));

    ASSERT_EQ(init(names[0],
                   {QStringLiteral("--table"), names[1], QStringLiteral("--table"), names[2],
                    QStringLiteral("--conflict"), QStringLiteral("truncate")},
                   m_target)
                  .exitCode,
              0);
    const CliResult listed = cli({QStringLiteral("tables"), m_profile});
    EXPECT_EQ(listed.exitCode, 0) << listed.all();
    // Listed apart: a name with a blank at an end is shown in double quotes.
    for (const QString &shown : {QStringLiteral("\" lead\""), QLatin1Char('"') + names[2] + QLatin1Char('"')}) {
        EXPECT_TRUE(listed.out.contains(shown)) << shown.toStdString() << listed.all();
    }
    const CliResult dryRun = cli({QStringLiteral("dry-run"), m_profile});
    ASSERT_EQ(dryRun.exitCode, 0) << dryRun.all();
    EXPECT_TRUE(dryRun.out.contains(QStringLiteral("Verified 6 records"))) << dryRun.all();
    EXPECT_TRUE(dryRun.out.contains(QStringLiteral("\" lead\""))) << dryRun.all();
    // The definition shown is that of the table named; a typed name with stray blanks that no table has
    // stands for the one without them.
    const struct {
        QString typed;
        QString shown;
    } definitions[] = {
        {names[1], QStringLiteral("CREATE TABLE ") +
                       (m_pg ? quote(m_target) + QStringLiteral(".\" lead\" (") : QStringLiteral("` lead` ("))},
        {QStringLiteral("lead  "), QStringLiteral("CREATE TABLE ") + (m_pg ? quote(m_target) + QStringLiteral(".lead (")
                                                                           : QStringLiteral("`lead` ("))},
    };
    for (const auto &d : definitions) {
        const CliResult ddl =
            cli({QStringLiteral("ddl"), m_profile, d.typed, QStringLiteral("--type"), QStringLiteral("TABLE")});
        EXPECT_EQ(ddl.exitCode, 0) << ddl.all();
        EXPECT_TRUE(ddl.out.contains(d.shown)) << d.shown.toStdString() << "\n" << ddl.all();
    }

    const CliResult first = cli({QStringLiteral("run"), m_profile, QStringLiteral("--json"),
                                 QStringLiteral("--on-error"), QStringLiteral("ignore")});
    ASSERT_EQ(first.exitCode, 1) << first.all();
    const QJsonArray failures = first.json().value(QStringLiteral("failures")).toArray();
    ASSERT_EQ(failures.size(), 1) << first.all();
    EXPECT_EQ(failures.first().toObject().value(QStringLiteral("name")).toString(), names[1]);
    for (const QString &name : names) {
        EXPECT_TRUE(tableExists(m_target, name)) << "[" << name.toStdString() << "]";
    }
    EXPECT_EQ(rowsIn(dst(names[0])), 1);
    EXPECT_EQ(rowsIn(dst(names[1])), 0) << "the refused row takes its batch back";
    EXPECT_EQ(rowsIn(dst(names[2])), 3);

    // Created from the source: the key, the index and the foreign key of "lead " are there under their names.
    const auto constraints = [&](const QString &table, const QString &type) {
        auto statement = m_admin->prepareStatement(
            QStringLiteral("SELECT COUNT(*) FROM information_schema.table_constraints WHERE table_schema = ? AND "
                           "table_name = ? AND constraint_type = ?"));
        statement->setString(1, m_target);
        statement->setString(2, table);
        statement->setString(3, type);
        auto result = statement->executeQuery();
        return result->next() ? result->getLong(1) : -1;
    };
    EXPECT_EQ(constraints(names[2], QStringLiteral("PRIMARY KEY")), 1);
    EXPECT_EQ(constraints(names[2], QStringLiteral("FOREIGN KEY")), 1);
    auto indexes = m_admin->prepareStatement(
        m_pg
            ? QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE schemaname = ? AND tablename = ? AND indexname = ?")
            : QStringLiteral("SELECT COUNT(DISTINCT index_name) FROM information_schema.statistics WHERE "
                             "table_schema = ? AND table_name = ? AND index_name = ?"));
    indexes->setString(1, m_target);
    indexes->setString(2, names[2]);
    indexes->setString(3, QStringLiteral("ix") + names[2]);
    auto indexCount = indexes->executeQuery();
    ASSERT_TRUE(indexCount->next());
    EXPECT_EQ(indexCount->getLong(1), 1);

    // The rerun profile names " lead" with its blank and copies it alone once the target takes the row.
    const QString rerun = first.json().value(QStringLiteral("rerunProfileFile")).toString();
    ASSERT_FALSE(rerun.isEmpty()) << first.all();
    exec(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT no_two").arg(dst(names[1])));
    const CliResult again = cli({QStringLiteral("run"), rerun, QStringLiteral("--json")});
    ASSERT_EQ(again.exitCode, 0) << again.all();
    EXPECT_EQ(again.json().value(QStringLiteral("tablesTotal")).toInt(), 1) << again.all();
    EXPECT_EQ(rowsIn(dst(names[0])), 1);
    EXPECT_EQ(rowsIn(dst(names[1])), 2);
    EXPECT_EQ(rowsIn(dst(names[2])), 3);

    const CliResult verified = cli({QStringLiteral("verify"), m_profile, QStringLiteral("--json")});
    EXPECT_EQ(verified.exitCode, 0) << verified.all();
}

// A source schema spelled in another case, or not given at all, is settled before the target is touched:
// "does not exist" naming the schema meant, or the session's current schema, never "0 tables" or a table
// found in some other schema and then not read.
TEST_P(CliSafetyTest, SourceSchemaIsFoundOrRefusedBeforeTheTargetIsTouched) {
    if (!m_pg)
        GTEST_SKIP() << "a MariaDB schema is the database the connection opens";
    exec(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY)").arg(src(QStringLiteral("big"))));
    exec(QStringLiteral("INSERT INTO %1 VALUES (1), (2)").arg(src(QStringLiteral("big"))));
    ASSERT_EQ(init(QStringLiteral("big"), {}, m_target).exitCode, 0);
    const QString good = profileText();
    const QString wrongCase = m_source.toUpper();
    const QString schemaElement = QStringLiteral("<Schema>%1</Schema>");
    const auto xml = [](QString text) {
        return text.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
            .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
            .replace(QLatin1Char('"'), QStringLiteral("&quot;"))
            .replace(QLatin1Char('\''), QStringLiteral("&apos;"));
    };
    QString source = good;
    const qsizetype at = source.indexOf(QStringLiteral("<SourceConnection>"));
    const qsizetype schemaAt = source.indexOf(QStringLiteral("<Schema>"), at);
    const qsizetype schemaEnd = source.indexOf(QStringLiteral("</Schema>"), schemaAt) + 9;
    ASSERT_GT(schemaAt, at);
    for (const QString &schema : {wrongCase, QString()}) {
        QString text = good;
        text.replace(schemaAt, schemaEnd - schemaAt,
                     schema.isEmpty() ? QStringLiteral("<Schema/>") : schemaElement.arg(xml(schema)));
        writeProfile(text);
        // Without a schema the session's current one (public) is listed: it lacks big, so the run, the dry
        // run and the verification refuse; tables lists that schema.
        const QList<const char *> commands = schema.isEmpty()
                                                 ? QList<const char *>{"run", "dry-run", "verify"}
                                                 : QList<const char *>{"run", "dry-run", "tables", "verify"};
        for (const char *command : commands) {
            const CliResult refused = cli({QString::fromLatin1(command), m_profile});
            EXPECT_EQ(refused.exitCode, 2) << command << ": " << refused.all();
            if (!schema.isEmpty()) {
                EXPECT_TRUE(refused.err.contains(QStringLiteral("The source schema \"%1\" does not exist").arg(schema)))
                    << command << ": " << refused.all();
                EXPECT_TRUE(refused.err.contains(QStringLiteral("similar names: \"%1\"").arg(m_source)))
                    << command << ": " << refused.all();
            } else if (QLatin1String(command) == QLatin1String("dry-run")) {
                EXPECT_TRUE(refused.err.contains(QStringLiteral("selects no table that the source has")))
                    << refused.all();
            }
        }
        EXPECT_FALSE(tableExists(m_target, QStringLiteral("big"))) << schema.toStdString();
        EXPECT_FALSE(tableExists(QStringLiteral("public"), QStringLiteral("big"))) << schema.toStdString();
    }
}

// A selected table the source lacks is a failure of the run, not a warning beside a success.
TEST_P(CliSafetyTest, SelectedTableMissingFromTheSourceFailsTheRun) {
    exec(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY)").arg(src(QStringLiteral("keep"))));
    exec(QStringLiteral("INSERT INTO %1 VALUES (1), (2)").arg(src(QStringLiteral("keep"))));
    ASSERT_EQ(init(QStringLiteral("keep,ghost"), {}, m_target).exitCode, 0);

    const CliResult run = cli({QStringLiteral("run"), m_profile, QStringLiteral("--json")});
    EXPECT_EQ(run.exitCode, 1) << run.all();
    const QJsonObject summary = run.json();
    EXPECT_EQ(summary.value(QStringLiteral("outcome")).toString(), QStringLiteral("failures")) << run.all();
    const QJsonArray failures = summary.value(QStringLiteral("failures")).toArray();
    ASSERT_EQ(failures.size(), 1) << run.all();
    EXPECT_EQ(failures[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("ghost"));
    EXPECT_EQ(failures[0].toObject().value(QStringLiteral("error")).toString(),
              QStringLiteral("Table not found in the source schema"));
    EXPECT_EQ(rowsIn(dst(QStringLiteral("keep"))), 2) << "the tables that exist are still copied";
}

// Values the reader does not understand would become destructive defaults (a misspelt truncate mode reads as
// drop-and-recreate): the headless commands refuse the file, naming the element, the value and what it takes.
TEST_P(CliSafetyTest, ProfileValuesNotUnderstoodAreRefused) {
    exec(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY)").arg(src(QStringLiteral("keep"))));
    exec(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY)").arg(dst(QStringLiteral("keep"))));
    exec(QStringLiteral("INSERT INTO %1 VALUES (7)").arg(dst(QStringLiteral("keep"))));
    ASSERT_EQ(init(QStringLiteral("keep"),
                   {QStringLiteral("--conflict"), QStringLiteral("truncate"), QStringLiteral("--rule"),
                    QStringLiteral("ID > 0")},
                   m_target)
                  .exitCode,
              0);
    const QString good = profileText();
    const QString port = QString::number(m_server->port);
    const struct {
        QString from;
        QString to;
        QString element;
        QString value;
        QString accepted;
    } cases[] = {
        {"<ConflictMode>TRUNCATE_ONLY</ConflictMode>", "<ConflictMode>TRUNCATE</ConflictMode>", "<ConflictMode>",
         "TRUNCATE", "TRUNCATE_ONLY"},
        {"<Port>" + port + "</Port>", "<Port>notaport</Port>", "<Port>", "notaport", "port number"},
        {"operator=\"GREATER_THAN\"", "operator=\"BIGGER\"", "<Condition operator>", "BIGGER", "GREATER_THAN"},
        {m_pg ? "<DatabaseType>POSTGRESQL</DatabaseType>" : "<DatabaseType>MYSQL</DatabaseType>",
         "<DatabaseType>MARIADB</DatabaseType>", "<DatabaseType>", "MARIADB", "SQL_SERVER"},
        {"<CopyData>true</CopyData>", "<CopyData>yes please</CopyData>", "<CopyData>", "yes please", "true, false"},
        {"<CopyStructure>true</CopyStructure>", "<CopyStructure>flase</CopyStructure>", "<CopyStructure>", "flase",
         "true, false"},
        {"enabled=\"true\"", "enabled=\"maybe\"", "<Condition enabled>", "maybe", "true, false"},
        {"<PalvorenthProfile", "<Foo", "root element", "Foo", "PalvorenthProfile"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(good.contains(c.from)) << c.from.toStdString() << " in " << good.toStdString();
        QString bad = QString(good).replace(c.from, c.to);
        if (c.from == QLatin1String("<PalvorenthProfile"))
            bad.replace(QStringLiteral("</PalvorenthProfile>"), QStringLiteral("</Foo>"));
        writeProfile(bad);
        // With --json the refusal is also the run's summary document.
        const CliResult asJson = cli({QStringLiteral("run"), m_profile, QStringLiteral("--json")});
        EXPECT_EQ(asJson.exitCode, 2) << asJson.all();
        EXPECT_EQ(asJson.json().value(QStringLiteral("outcome")).toString(), QStringLiteral("error")) << asJson.all();
        EXPECT_TRUE(asJson.json().value(QStringLiteral("message")).toString().contains(c.value)) << asJson.all();
        EXPECT_TRUE(asJson.json().value(QStringLiteral("failures")).isArray()) << asJson.all();
        for (const char *command : {"run", "dry-run", "test"}) {
            const CliResult refused = cli({QString::fromLatin1(command), m_profile});
            EXPECT_EQ(refused.exitCode, 2) << command << " " << c.to.toStdString() << ": " << refused.all();
            for (const QString &named : {c.element, c.value, c.accepted})
                EXPECT_TRUE(refused.err.contains(named))
                    << command << " " << named.toStdString() << ": " << refused.all();
            EXPECT_FALSE(refused.err.contains(QStringLiteral("is used instead")))
                << "no substitute before a refusal: " << refused.all();
        }
        EXPECT_EQ(rowsIn(dst(QStringLiteral("keep"))), 1) << "nothing touched the target";
    }
}

// A target schema that does not exist: the connection test says so, and the run stops with that one error
// before any table is touched.
TEST_P(CliSafetyTest, MissingTargetSchemaIsOneClearError) {
    exec(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY)").arg(src(QStringLiteral("keep"))));
    const QString missing = QStringLiteral("safe_missing_") + QString::number(QCoreApplication::applicationPid());
    // The target database is the server's own on both engines; only the schema is missing.
    QStringList missingTarget = initConnectionArguments(missing);
    missingTarget[missingTarget.indexOf(QStringLiteral("--target-database")) + 1] = m_server->database;
    ASSERT_EQ(cli(missingTarget + QStringList{QStringLiteral("--tables"), QStringLiteral("keep")}).exitCode, 0);
    const CliResult test = cli({QStringLiteral("test"), m_profile});
    EXPECT_EQ(test.exitCode, 2) << test.all();
    EXPECT_TRUE(test.out.contains(QStringLiteral("does not exist"))) << test.all();

    const CliResult run = cli({QStringLiteral("run"), m_profile, QStringLiteral("--json")});
    EXPECT_NE(run.exitCode, 0) << run.all();
    const QJsonObject summary = run.json();
    EXPECT_TRUE(summary.value(QStringLiteral("message")).toString().contains(missing)) << run.all();
    EXPECT_TRUE(summary.value(QStringLiteral("failures")).toArray().isEmpty()) << run.all();
}

// A rerun of a parent alone: its child on the target is outside the run. The run stops before touching the
// target and names the child; --allow-dependents, or the profile's <AllowDependents>, lets it go on.
TEST_P(CliSafetyTest, TablesRestingOnSelectedOnesStopTheRunUntilAllowed) {
    for (const bool source : {true, false}) {
        const auto table = [&](const QString &t) { return source ? src(t) : dst(t); };
        exec(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY)").arg(table(QStringLiteral("parent"))));
        exec(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, parent_id INT, CONSTRAINT fk_child_parent FOREIGN "
                            "KEY (parent_id) REFERENCES %2 (id))")
                 .arg(table(QStringLiteral("child")), table(QStringLiteral("parent"))));
        exec(QStringLiteral("INSERT INTO %1 VALUES (1), (2), (3)").arg(table(QStringLiteral("parent"))));
    }
    exec(QStringLiteral("INSERT INTO %1 VALUES (10, 1), (11, 2)").arg(dst(QStringLiteral("child"))));
    ASSERT_EQ(
        init(QStringLiteral("parent"), {QStringLiteral("--conflict"), QStringLiteral("truncate")}, m_target).exitCode,
        0);

    const CliResult stopped = cli({QStringLiteral("run"), m_profile, QStringLiteral("--json")});
    EXPECT_EQ(stopped.exitCode, 2) << stopped.all();
    const QString message = stopped.json().value(QStringLiteral("message")).toString();
    EXPECT_TRUE(message.contains(QStringLiteral("Stopped before changing the target"))) << stopped.all();
    EXPECT_TRUE(message.contains(QStringLiteral("fk_child_parent"))) << stopped.all();
    EXPECT_TRUE(message.contains(QStringLiteral("--allow-dependents"))) << stopped.all();
    EXPECT_EQ(rowsIn(dst(QStringLiteral("child"))), 2);
    EXPECT_EQ(rowsIn(dst(QStringLiteral("parent"))), 3);

    const CliResult allowed = cli({QStringLiteral("run"), m_profile, QStringLiteral("--allow-dependents")});
    EXPECT_EQ(allowed.exitCode, 0) << allowed.all();
    EXPECT_TRUE(allowed.all().find("(allowed)") != std::string::npos) << allowed.all();
    EXPECT_EQ(rowsIn(dst(QStringLiteral("parent"))), 3);
    // PostgreSQL empties the child with its parent; MariaDB/MySQL leaves it as it is.
    EXPECT_EQ(rowsIn(dst(QStringLiteral("child"))), m_pg ? 0 : 2);

    exec(QStringLiteral("INSERT INTO %1 VALUES (12, 3)").arg(dst(QStringLiteral("child"))));
    const QString text = profileText();
    ASSERT_TRUE(text.contains(QStringLiteral("<CopyStructure>"))) << text.toStdString();
    writeProfile(QString(text).replace(QStringLiteral("<CopyStructure>"),
                                       QStringLiteral("<AllowDependents>true</AllowDependents><CopyStructure>")));
    const CliResult fromProfile = cli({QStringLiteral("run"), m_profile});
    EXPECT_EQ(fromProfile.exitCode, 0) << fromProfile.all();
}

// The profile keeps each side's TLS level and CA file; test says what each connection got, and the options
// of test, dry-run and run override the profile for that call.
TEST_P(CliSafetyTest, TlsLevelsFromInitAndOverridesAndTestSaysWhatEachConnectionGot) {
    const QString ca = qEnvironmentVariable("PALVORENTH_TEST_TLS_CA");
    const QString name = qEnvironmentVariable("PALVORENTH_TEST_TLS_SERVER_NAME");
    if (ca.isEmpty() || name.isEmpty())
        GTEST_SKIP() << "the test servers were started without TLS";
    exec(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY)").arg(src(QStringLiteral("keep"))));
    const CliResult written =
        init(QStringLiteral("keep"),
             {QStringLiteral("--source-host"), name, QStringLiteral("--source-tls"), QStringLiteral("verify-full"),
              QStringLiteral("--source-ca"), ca, QStringLiteral("--target-tls"), QStringLiteral("off")},
             m_target);
    ASSERT_EQ(written.exitCode, 0) << written.all();
    QFile file(m_profile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("<Tls level=\"verify-full\" caFile=\"%1\"/>").arg(ca)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<Tls level=\"off\"/>"))) << text.toStdString();

    const CliResult test = cli({QStringLiteral("test"), m_profile});
    EXPECT_EQ(test.exitCode, 0) << test.all();
    EXPECT_TRUE(test.out.contains(QStringLiteral("SOURCE transport: encrypted"))) << test.all();
    EXPECT_TRUE(test.out.contains(QStringLiteral("certificate and host name verified (TLS verify-full)")))
        << test.all();
    EXPECT_TRUE(test.out.contains(QStringLiteral("TARGET transport: not encrypted (TLS off)"))) << test.all();
    EXPECT_TRUE(test.out.contains(QStringLiteral("SOURCE read-only: enforced by the server"))) << test.all();

    // Overrides: the target encrypted for this call only; a source host the certificate does not name refused.
    const CliResult required =
        cli({QStringLiteral("test"), m_profile, QStringLiteral("--target-tls"), QStringLiteral("require")});
    EXPECT_TRUE(required.out.contains(QStringLiteral("TARGET transport: encrypted"))) << required.all();
    EXPECT_TRUE(required.out.contains(QStringLiteral("certificate not verified (TLS require)"))) << required.all();
    ASSERT_EQ(init(QStringLiteral("keep"), {QStringLiteral("--source-ca"), ca}, m_target).exitCode, 0);
    for (const char *command : {"test", "dry-run", "run"}) {
        const CliResult refused = cli(
            {QString::fromLatin1(command), m_profile, QStringLiteral("--source-tls"), QStringLiteral("verify-full")});
        EXPECT_EQ(refused.exitCode, 2) << command << ": " << refused.all();
    }
    const CliResult badLevel =
        cli({QStringLiteral("test"), m_profile, QStringLiteral("--source-tls"), QStringLiteral("maybe")});
    EXPECT_EQ(badLevel.exitCode, 2);
    EXPECT_TRUE(badLevel.err.contains(QStringLiteral("off, prefer, require, verify-ca, verify-full")))
        << badLevel.all();
}

// A raw SQL rule is allowed (running it is the job) but is named before anything runs; a comment in it is not.
TEST_P(CliSafetyTest, RawSqlInAProfileIsNamedWhenOpenedAndACommentInItIsRefused) {
    exec(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, qty INT)").arg(src(QStringLiteral("stock"))));
    exec(QStringLiteral("INSERT INTO %1 VALUES (1, 0), (2, 5)").arg(src(QStringLiteral("stock"))));
    ASSERT_EQ(init(QStringLiteral("stock"), {QStringLiteral("--rule"), QStringLiteral("QTY RAW_EXPRESSION qty > 0")},
                   m_target)
                  .exitCode,
              0);
    const CliResult counted = cli({QStringLiteral("dry-run"), m_profile});
    EXPECT_EQ(counted.exitCode, 0) << counted.all();
    EXPECT_TRUE(counted.err.contains(QStringLiteral("carries SQL text that runs on the source as written")))
        << counted.all();
    EXPECT_TRUE(counted.err.contains(QStringLiteral("raw SQL rule on QTY: qty > 0"))) << counted.all();
    EXPECT_TRUE(counted.out.contains(QStringLiteral("Verified 1 records"))) << counted.all();

    ASSERT_EQ(init(QStringLiteral("stock"), {QStringLiteral("--rule"), QStringLiteral("QTY RAW_EXPRESSION qty > 0 --")},
                   m_target)
                  .exitCode,
              0);
    const CliResult refused = cli({QStringLiteral("dry-run"), m_profile});
    EXPECT_EQ(refused.exitCode, 1) << refused.all();
    EXPECT_TRUE(
        refused.out.contains(QStringLiteral("The rule QTY RAW SQL qty > 0 -- is not one SQL expression (a comment "
                                            "start (--) outside a literal)")))
        << refused.all();
}

// SetUp compares with "postgres" and takes any other value as MariaDB. The lambda puts the plain
// engine name at the end of each test name, in place of an index.
INSTANTIATE_TEST_SUITE_P(Servers, CliSafetyTest, ::testing::Values("postgres", "mariadb"),
                         [](const auto &info) { return std::string(info.param); });
