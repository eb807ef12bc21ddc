// palvorenth-cli verify (and run --verify) as a user runs them, against the real test servers: a filtered
// copy is proved equal, and changes made on the target afterwards are named by their keys.
#include "db/ConnectRequest.h"
#include "db/Connection.h"
#include "db/DriverManager.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "integration/cli/CliServerTest.h"
#include "model/ConnectionConfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace palvorenth;
using palvorenth::test::CliResult;

namespace {

// The comparison of one table in verify's JSON.
QJsonObject tableIn(const QJsonObject &document, const QString &name) {
    // A table that is not listed gives an empty object, whose texts read as empty and whose
    // numbers read as 0. A caller therefore has to expect at least one non-empty value of the
    // table to notice that it is absent.
    for (const QJsonValue &value : document.value(QStringLiteral("tables")).toArray()) {
        if (value.toObject().value(QStringLiteral("table")).toString() == name)
            return value.toObject();
    }
    return {};
}

// A JSON list of keys as "a" or "a|b" texts, in the order listed.
QStringList keysOf(const QJsonObject &table, const char *field) {
    QStringList keys;
    for (const QJsonValue &key : table.value(QLatin1String(field)).toArray()) {
        QStringList parts;
        for (const QJsonValue &part : key.toArray())
            parts.append(part.toString());
        keys.append(parts.join(QLatin1Char('|')));
    }
    return keys;
}

// Fills the source schema with tables that differ in what verify can use: a single key, a
// composite key, no key, and a filter that selects nothing. The tests call init() themselves,
// because some of them first add a table to the source or prepare one on the target.
class CliVerifyTest : public test::CliServerTest {
protected:
    CliVerifyTest() : CliServerTest(QStringLiteral("vfy")) {}

    void SetUp() override {
        CliServerTest::SetUp();
        // A skip inside the base SetUp() only returns from that function, so without this check
        // the statements below would still be sent.
        if (IsSkipped())
            return;
        const QString s = m_source;
        // 6000 orders, every third received in 2026: 2000 selected, more than one comparison range holds.
        // note is NULL for every fifth order and empty for every seventh, so NULL and '' must stay apart.
        exec(QStringLiteral("CREATE TABLE %1.orders (order_id INT PRIMARY KEY, recv_no VARCHAR(20) NOT NULL, "
                            "note VARCHAR(40), total DECIMAL(10,2) NOT NULL, placed TIMESTAMP NOT NULL)")
                 .arg(s));
        // The year is 2024 + g % 3, so 2026 falls to orders 2, 5, 8 up to 5999, which makes 2000
        // rows. Order 35 is divisible by 5 and by 7 and gets NULL, because the first CASE branch
        // wins. The remaining notes hold a comma, a double quote and a single quote, which a text
        // format has to escape. MariaDB needs its own statement: || is a logical OR there by
        // default, and its rows come from a sequence table instead of generate_series.
        exec(m_pg
                 ? QStringLiteral("INSERT INTO %1.orders SELECT g, 'R' || g || '/' || (2024 + g % 3), "
                                  "CASE WHEN g % 5 = 0 THEN NULL WHEN g % 7 = 0 THEN '' ELSE 'n, \"' || g || '''' END, "
                                  "g * 1.25, TIMESTAMP '2026-01-01 00:00:00' + g * INTERVAL '1 minute' "
                                  "FROM generate_series(1, 6000) g")
                       .arg(s)
                 : QStringLiteral(
                       "INSERT INTO %1.orders SELECT seq, CONCAT('R', seq, '/', 2024 + seq % 3), "
                       "CASE WHEN seq % 5 = 0 THEN NULL WHEN seq % 7 = 0 THEN '' ELSE CONCAT('n, \"', seq, '''') END, "
                       "seq * 1.25, TIMESTAMP '2026-01-01 00:00:00' + INTERVAL seq MINUTE FROM seq_1_to_6000")
                       .arg(s));
        // A composite key and a generated column; no rule column, so copied whole.
        exec(m_pg
                 ? QStringLiteral("CREATE TABLE %1.order_lines (order_id INT NOT NULL, line_no INT NOT NULL, "
                                  "qty INT NOT NULL, doubled INT GENERATED ALWAYS AS (qty * 2) STORED, "
                                  "PRIMARY KEY (order_id, line_no))")
                       .arg(s)
                 : QStringLiteral("CREATE TABLE %1.order_lines (order_id INT NOT NULL, line_no INT NOT NULL, "
                                  "qty INT NOT NULL, doubled INT AS (qty * 2) STORED, PRIMARY KEY (order_id, line_no))")
                       .arg(s));
        // The columns are named because a generated column takes no inserted value. 400 orders
        // with 3 lines each give 1200 rows, and qty is order plus line: 2 for (1, 1), 20 for (17,
        // 3). The test with the CHECK constraint depends on these quantities.
        exec(m_pg ? QStringLiteral("INSERT INTO %1.order_lines (order_id, line_no, qty) SELECT o, l, o + l "
                                   "FROM generate_series(1, 400) o, generate_series(1, 3) l")
                        .arg(s)
                  : QStringLiteral(
                        "INSERT INTO %1.order_lines (order_id, line_no, qty) SELECT o.seq, l.seq, o.seq + l.seq "
                        "FROM seq_1_to_400 o, seq_1_to_3 l")
                        .arg(s));
        // No key at all.
        exec(QStringLiteral("CREATE TABLE %1.audit_notes (recv_no VARCHAR(20), remark VARCHAR(40))").arg(s));
        // Three of the four rows match the rule. The NULL remark makes the checksum of a table
        // without a key deal with NULL as well.
        exec(QStringLiteral("INSERT INTO %1.audit_notes VALUES ('A1/2026', 'kept'), ('A2/2026', 'kept'), "
                            "('A3/2025', 'left'), ('A4/2026', NULL)")
                 .arg(s));
        // Its filter selects nothing.
        exec(QStringLiteral("CREATE TABLE %1.old_receipts (receipt_id INT PRIMARY KEY, recv_no VARCHAR(20) NOT NULL)")
                 .arg(s));
        exec(QStringLiteral("INSERT INTO %1.old_receipts VALUES (1, 'X1/2020'), (2, 'X2/2021')").arg(s));
        // A sequence that has handed out values, a view and a routine over the orders.
        exec(QStringLiteral("CREATE SEQUENCE %1.receipt_seq START WITH 100").arg(s));
        // Drawing a value moves the sequence on from its start, so an equal copy has to carry over
        // its position and not just its definition.
        exec(m_pg ? QStringLiteral("SELECT nextval('%1.receipt_seq')").arg(s)
                  : QStringLiteral("SELECT NEXTVAL(%1.receipt_seq)").arg(s));
        // arg() replaces both %1 and leaves '%/2026' alone, since a place marker needs a digit
        // right after the percent sign.
        exec(QStringLiteral(
                 "CREATE VIEW %1.orders_2026 AS SELECT order_id, total FROM %1.orders WHERE recv_no LIKE '%/2026'")
                 .arg(s));
        exec(m_pg ? QStringLiteral("CREATE FUNCTION %1.order_total(id INT) RETURNS NUMERIC AS $$ SELECT total FROM "
                                   "%1.orders WHERE order_id = id $$ LANGUAGE sql")
                        .arg(s)
                  : QStringLiteral("CREATE FUNCTION %1.order_total(id INT) RETURNS DECIMAL(10,2) READS SQL DATA "
                                   "RETURN (SELECT total FROM %1.orders WHERE order_id = id)")
                        .arg(s));
    }

    // Creates the profile that the later commands are given as m_profile. The default of tables is
    // repeated in the comparison below, and the two texts must stay identical: with any other
    // list, even the same tables in another order, the view, sequence and routine are left out.
    void init(const QStringList &extra = {},
              const QString &tables = QStringLiteral("orders,order_lines,audit_notes,old_receipts")) {
        // The view, sequence and routine go with the fixture's own tables.
        const QStringList objects = tables == QLatin1String("orders,order_lines,audit_notes,old_receipts")
                                        ? QStringList{QStringLiteral("--views"),     QStringLiteral("orders_2026"),
                                                      QStringLiteral("--sequences"), QStringLiteral("receipt_seq"),
                                                      QStringLiteral("--routines"),  QStringLiteral("order_total")}
                                        : QStringList();
        // The rule writes the column in capitals while the tables have recv_no, so the tests rely
        // on a match regardless of case. A table without that column, such as order_lines or bulk,
        // is expected to be copied whole.
        const CliResult result = cli(initConnectionArguments() +
                                     QStringList{QStringLiteral("--tables"), tables, QStringLiteral("--rule"),
                                                 QStringLiteral("RECV_NO LIKE %/2026%")} +
                                     objects + extra);
        // A failed ASSERT returns from init() only. The calling test goes on, and its first
        // command then fails too.
        ASSERT_EQ(result.exitCode, 0) << result.all();
    }
};

} // namespace

// Goes through one life of a copy: run with verification, verify again for the full JSON, change
// the target only, then verify twice more, as JSON and as text. The source stays untouched after
// the run, so the differences found later come from the statements in this test.
TEST_P(CliVerifyTest, FilteredRunVerifiesEqualThenNamesEveryKeyChangedOnTheTarget) {
    init();
    const CliResult run = cli({QStringLiteral("run"), m_profile, QStringLiteral("--verify")});
    // ASSERT instead of EXPECT, because nothing after a failed copy would mean anything.
    ASSERT_EQ(run.exitCode, 0) << run.all();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Verified 4 tables: 4 equal, 0 differ, 0 not compared."))) << run.all();

    const CliResult equal = cli({QStringLiteral("verify"), m_profile, QStringLiteral("--json")});
    ASSERT_EQ(equal.exitCode, 0) << equal.all();
    const QJsonObject proof = equal.json();
    EXPECT_EQ(proof.value(QStringLiteral("outcome")).toString(), QStringLiteral("equal"));
    QStringList objects;
    for (const QJsonValue &object : proof.value(QStringLiteral("objects")).toArray()) {
        objects.append(object.toObject().value(QStringLiteral("kind")).toString() + QLatin1Char(' ') +
                       object.toObject().value(QStringLiteral("name")).toString() + QLatin1Char(' ') +
                       object.toObject().value(QStringLiteral("outcome")).toString());
    }
    // The list is compared with its order: sequence, routine, view, although init() names the view
    // first.
    EXPECT_EQ(objects,
              (QStringList{"SEQUENCE receipt_seq equal", "ROUTINE order_total equal", "VIEW orders_2026 equal"}));
    // Rows are those the rule selects, not those in the source table: 2000 of 6000 orders and 3 of
    // 4 notes. old_receipts has 0 on both sides and still has to count as equal, not as left out.
    const struct {
        const char *table;
        qint64 rows;
        bool keyed;
        bool filtered;
    } expected[] = {{"orders", 2000, true, true},
                    {"order_lines", 1200, true, false},
                    {"audit_notes", 3, false, true},
                    {"old_receipts", 0, true, true}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.table);
        const QJsonObject table = tableIn(proof, QString::fromLatin1(e.table));
        EXPECT_EQ(table.value(QStringLiteral("outcome")).toString(), QStringLiteral("equal"));
        EXPECT_EQ(table.value(QStringLiteral("sourceRows")).toInteger(), e.rows);
        EXPECT_EQ(table.value(QStringLiteral("targetRows")).toInteger(), e.rows);
        // An empty list of key columns is how the report marks a table that cannot be compared row
        // by row; here that is audit_notes.
        EXPECT_EQ(table.value(QStringLiteral("keyColumns")).toArray().isEmpty(), !e.keyed);
        EXPECT_EQ(table.value(QStringLiteral("whereClause")).toString().isEmpty(), !e.filtered);
    }

    // Three selected rows gone, one value changed (the empty text becomes NULL), two rows the source does
    // not have (one of them would not even be selected there).
    const QString t = m_target;
    // All three ids leave a remainder of 2 when divided by 3, so they were selected and copied.
    // They lie near the start, in the lower half and near the end of the key range, so that more
    // than one comparison range has a gap.
    exec(QStringLiteral("DELETE FROM %1.orders WHERE order_id IN (2, 1502, 5996)").arg(t));
    // 2996 leaves 2 when divided by 3, so it was copied, and it is 7 * 428 but no multiple of 5,
    // so its note is the empty text.
    exec(QStringLiteral("UPDATE %1.orders SET note = NULL WHERE order_id = 2996").arg(t));
    exec(QStringLiteral("INSERT INTO %1.orders VALUES (7001, 'R7001/2025', NULL, 1, TIMESTAMP '2026-02-01 00:00:00'), "
                        "(7002, 'R7002/2026', 'late', 2, TIMESTAMP '2026-02-01 00:00:00')")
             .arg(t));
    // The composite key: one line gone, one quantity changed (its generated column follows).
    exec(QStringLiteral("DELETE FROM %1.order_lines WHERE order_id = 200 AND line_no = 2").arg(t));
    // The quantity goes from 20 to 0. The row stays, so its key has to appear as different and not
    // as missing or extra.
    exec(QStringLiteral("UPDATE %1.order_lines SET qty = 0 WHERE order_id = 17 AND line_no = 3").arg(t));
    // Without a key only counts and checksum can tell; the same characters in other columns (and a NULL
    // for a text) are another row.
    exec(QStringLiteral("UPDATE %1.audit_notes SET recv_no = 'A2/2026,kept', remark = NULL WHERE recv_no = 'A2/2026'")
             .arg(t));
    // The sequence moves on, the view goes.
    exec(m_pg ? QStringLiteral("SELECT nextval('%1.receipt_seq')").arg(t)
              : QStringLiteral("SELECT NEXTVAL(%1.receipt_seq)").arg(t));
    exec(QStringLiteral("DROP VIEW %1.orders_2026").arg(t));
    // A row where the rules select none.
    exec(QStringLiteral("INSERT INTO %1.old_receipts VALUES (9, 'X9/2026')").arg(t));

    const CliResult differs = cli({QStringLiteral("verify"), m_profile, QStringLiteral("--json")});
    // Exit code 1 stands for differences found, while 2 is kept for bad arguments and failed
    // connections.
    ASSERT_EQ(differs.exitCode, 1) << differs.all();
    const QJsonObject report = differs.json();
    EXPECT_EQ(report.value(QStringLiteral("outcome")).toString(), QStringLiteral("differs"));
    const QJsonObject orders = tableIn(report, QStringLiteral("orders"));
    EXPECT_EQ(orders.value(QStringLiteral("outcome")).toString(), QStringLiteral("differs"));
    // The keys come in numeric order; sorted as text, 1502 would stand before 2.
    EXPECT_EQ(keysOf(orders, "missingKeys"), (QStringList{"2", "1502", "5996"}));
    // 7001 is listed although its number ends in /2025, so the rule must not be applied to the
    // target: a filter there would hide the row.
    EXPECT_EQ(keysOf(orders, "extraKeys"), (QStringList{"7001", "7002"}));
    EXPECT_EQ(keysOf(orders, "differentKeys"), (QStringList{"2996"}));
    // The counts are checked apart from the lists because a list can be shorter than its count, as
    // the run with 1200 missing lines shows.
    EXPECT_EQ(orders.value(QStringLiteral("missing")).toInteger(), 3);
    EXPECT_EQ(orders.value(QStringLiteral("extra")).toInteger(), 2);
    EXPECT_EQ(orders.value(QStringLiteral("different")).toInteger(), 1);

    const QJsonObject lines = tableIn(report, QStringLiteral("order_lines"));
    EXPECT_EQ(keysOf(lines, "missingKeys"), (QStringList{"200|2"}));
    EXPECT_EQ(keysOf(lines, "differentKeys"), (QStringList{"17|3"}));
    EXPECT_TRUE(keysOf(lines, "extraKeys").isEmpty());

    const QJsonObject notes = tableIn(report, QStringLiteral("audit_notes"));
    EXPECT_EQ(notes.value(QStringLiteral("outcome")).toString(), QStringLiteral("differs"));
    EXPECT_EQ(notes.value(QStringLiteral("sourceRows")).toInteger(), 3);
    // Both counts are still 3, so the outcome above can only come from the checksum.
    EXPECT_EQ(notes.value(QStringLiteral("targetRows")).toInteger(), 3);

    QStringList objectOutcomes;
    for (const QJsonValue &object : report.value(QStringLiteral("objects")).toArray()) {
        objectOutcomes.append(object.toObject().value(QStringLiteral("name")).toString() + QLatin1Char(' ') +
                              object.toObject().value(QStringLiteral("outcome")).toString());
    }
    // order_total stays equal although the orders it reads have changed: the routine is compared,
    // not its results. A dropped view is missing, which is another outcome than differs.
    EXPECT_EQ(objectOutcomes, (QStringList{"receipt_seq differs", "order_total equal", "orders_2026 missing"}));

    const QJsonObject old = tableIn(report, QStringLiteral("old_receipts"));
    // The source side selects no rows here, and the comparison still has to read the target to
    // find this one.
    EXPECT_EQ(keysOf(old, "extraKeys"), (QStringList{"9"}));

    // The same findings as lines for a person.
    const CliResult text = cli({QStringLiteral("verify"), m_profile});
    // A key of one column is printed bare, as in 2, 1502, while a composite key stands in
    // parentheses, as in (200, 2).
    EXPECT_EQ(text.exitCode, 1) << text.all();
    EXPECT_TRUE(text.out.contains(QStringLiteral("differs: 3 missing, 2 extra, 1 different; missing: 2, 1502, 5996; "
                                                 "extra: 7001, 7002; different: 2996")))
        << text.all();
    EXPECT_TRUE(text.out.contains(QStringLiteral("missing: (200, 2)"))) << text.all();
    EXPECT_TRUE(text.out.contains(QStringLiteral("no key: count and checksum only"))) << text.all();
}

// Checks where exit code 2 ends and 1 begins. init() runs with the right password first, so the
// failures below come from the verify command and not from the profile.
TEST_P(CliVerifyTest, BadArgumentsAndConnectionsExitTwo) {
    init();
    // The second argument replaces the password for this call only; the calls after it connect
    // normally. The password must not show up in the error text.
    const CliResult wrongPassword = cli({QStringLiteral("verify"), m_profile}, QStringLiteral("not-the-password"));
    EXPECT_EQ(wrongPassword.exitCode, 2) << wrongPassword.all();
    EXPECT_FALSE(wrongPassword.err.contains(QStringLiteral("not-the-password")));
    const CliResult jobs = cli({QStringLiteral("verify"), m_profile, QStringLiteral("--jobs"), QStringLiteral("0")});
    EXPECT_EQ(jobs.exitCode, 2) << jobs.all();
    const CliResult missing = cli({QStringLiteral("verify")});
    EXPECT_EQ(missing.exitCode, 2) << missing.all();
    // Before any run the target has none of the tables: each says why it was not compared.
    const CliResult noTarget = cli({QStringLiteral("verify"), m_profile, QStringLiteral("--json")});
    // The code is 1 and not 2, since both servers were reached: a table that cannot be compared is
    // a finding about that table, and side tells where the trouble lies.
    EXPECT_EQ(noTarget.exitCode, 1) << noTarget.all();
    const QJsonObject orders = tableIn(noTarget.json(), QStringLiteral("orders"));
    EXPECT_EQ(orders.value(QStringLiteral("outcome")).toString(), QStringLiteral("error"));
    EXPECT_EQ(orders.value(QStringLiteral("side")).toString(), QStringLiteral("target"));
}

// The table has to exist on the target before the run, so that the copy meets the constraint. Its
// doubled column is a plain INT there.
TEST_P(CliVerifyTest, RunWithFailuresPutsTheVerificationIntoItsReport) {
    // The target refuses most order lines: the run fails that table and the verification says which rows.
    exec(QStringLiteral("CREATE TABLE %1.order_lines (order_id INT NOT NULL, line_no INT NOT NULL, qty INT NOT NULL, "
                        "doubled INT, PRIMARY KEY (order_id, line_no), CONSTRAINT small_qty CHECK (qty < 3))")
             .arg(m_target));
    // Truncate is meant to empty the existing table and keep its definition; a table created anew
    // would lack small_qty and take the rows.
    init({QStringLiteral("--conflict"), QStringLiteral("truncate")});
    // With ignore the run carries on past the failed table, so orders are still copied and the
    // verification still takes place.
    const CliResult run = cli({QStringLiteral("run"), m_profile, QStringLiteral("--verify"), QStringLiteral("--json"),
                               QStringLiteral("--on-error"), QStringLiteral("ignore")});
    ASSERT_EQ(run.exitCode, 1) << run.all();
    const QJsonObject summary = run.json();
    const QJsonObject lines =
        tableIn(summary.value(QStringLiteral("verification")).toObject(), QStringLiteral("order_lines"));
    EXPECT_EQ(lines.value(QStringLiteral("outcome")).toString(), QStringLiteral("differs")) << run.all();
    // Only (1, 1) with qty 2 satisfies qty < 3, as (1, 2) already has 3. The count is still the
    // full 1200, so that row is not expected on the target either.
    EXPECT_EQ(lines.value(QStringLiteral("missing")).toInteger(), 1200);
    // The list stops at 100 keys while the count above covers them all.
    EXPECT_EQ(lines.value(QStringLiteral("missingKeys")).toArray().size(), 100);
    EXPECT_EQ(tableIn(summary.value(QStringLiteral("verification")).toObject(), QStringLiteral("orders"))
                  .value(QStringLiteral("outcome"))
                  .toString(),
              QStringLiteral("equal"));
    QFile report(summary.value(QStringLiteral("errorReportFile")).toString());
    ASSERT_TRUE(report.open(QIODevice::ReadOnly)) << run.all();
    const QString html = QString::fromUtf8(report.readAll());
    EXPECT_TRUE(html.contains(QStringLiteral("<h2>Verification</h2>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<strong>Missing</strong> (1200): (1, 1), (1, 2)"))) << html.toStdString();
    // The section has to stand inside the page body. Without a footer indexOf() gives -1 and the
    // check fails; a missing heading is caught by the check above.
    EXPECT_LT(html.indexOf(QStringLiteral("<h2>Verification</h2>")), html.indexOf(QStringLiteral("<footer")));
}

// Shows that splitting a table changes neither counts nor keys: the parts have to cover the whole
// key range without gap or overlap, and their findings have to come back as one list per kind.
TEST_P(CliVerifyTest, LargeTableIsComparedInPartsThatEachNameTheirKeys) {
    // Enough rows (by the servers' statistics) to be cut into parts by its integer key.
    const QString s = m_source;
    exec(QStringLiteral("CREATE TABLE %1.bulk (id BIGINT PRIMARY KEY, note VARCHAR(30))").arg(s));
    exec(m_pg ? QStringLiteral("INSERT INTO %1.bulk SELECT g, 'n' || g FROM generate_series(1, 120000) g").arg(s)
              : QStringLiteral("INSERT INTO %1.bulk SELECT seq, CONCAT('n', seq) FROM seq_1_to_120000").arg(s));
    // Fresh statistics are needed because the split is decided by the estimated row count, which
    // may be far off right after the insert. PostgreSQL refuses VACUUM inside a transaction block,
    // so exec() must not open one around it.
    exec(m_pg ? QStringLiteral("VACUUM ANALYZE %1.bulk").arg(s) : QStringLiteral("ANALYZE TABLE %1.bulk").arg(s));
    init({}, QStringLiteral("bulk"));
    ASSERT_EQ(cli({QStringLiteral("run"), m_profile}).exitCode, 0);
    const QString t = m_target;
    // One change in each quarter of the key range, and one beyond it.
    exec(QStringLiteral("DELETE FROM %1.bulk WHERE id IN (10, 119990)").arg(t));
    // With 120000 keys a quarter spans 30000: key 10 lies in the first, 45000 in the second, 70000
    // in the third and 119990 in the fourth.
    exec(QStringLiteral("UPDATE %1.bulk SET note = NULL WHERE id = 45000").arg(t));
    exec(QStringLiteral("UPDATE %1.bulk SET note = 'other' WHERE id = 70000").arg(t));
    exec(QStringLiteral("INSERT INTO %1.bulk VALUES (500000, 'late')").arg(t));

    // The log lines that --verbose adds are read from standard error below, while the JSON on
    // standard output has to stay parseable.
    const CliResult verify =
        cli({QStringLiteral("--verbose"), QStringLiteral("verify"), m_profile, QStringLiteral("--json")});
    ASSERT_EQ(verify.exitCode, 1) << verify.all();
    const QJsonObject bulk = tableIn(verify.json(), QStringLiteral("bulk"));
    EXPECT_EQ(bulk.value(QStringLiteral("sourceRows")).toInteger(), 120000);
    // 120000 rows less the 2 deleted plus the 1 inserted.
    EXPECT_EQ(bulk.value(QStringLiteral("targetRows")).toInteger(), 119999);
    // The two keys come from the first and the last part, so the merged list has to keep the key
    // order across parts.
    EXPECT_EQ(keysOf(bulk, "missingKeys"), (QStringList{"10", "119990"}));
    EXPECT_EQ(keysOf(bulk, "differentKeys"), (QStringList{"45000", "70000"}));
    // 500000 lies above the highest source key, so the parts must also reach target keys beyond
    // the range of the source.
    EXPECT_EQ(keysOf(bulk, "extraKeys"), (QStringList{"500000"}));
    // Four parts (four workers, one table): four whole-part checksums on the source, one per part.
    static const QRegularExpression partChecksum(
        QStringLiteral("on the source took \\d+ ms: SELECT COUNT\\(\\*\\), SUM\\("));
    // The number is exact: 1 would mean that the table was not split. It follows the default
    // number of workers, so changing that default changes this value.
    EXPECT_EQ(verify.err.count(partChecksum), 4) << verify.err.toStdString();
}

// The server name becomes the suffix of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Servers, CliVerifyTest, ::testing::Values("postgres", "mariadb"),
                         [](const auto &info) { return std::string(info.param); });
