// One JSON document for every ending of the commands that take --json: the same fields whether the command
// did its work, ended with failures or was refused before it began (bad arguments, nothing selected, a
// profile naming thousands of missing tables).
#include "integration/cli/CliServerTest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>

using namespace palvorenth;
using palvorenth::test::CliResult;

namespace {

// Gives the tests a source schema with a three-row customers table. The tests write their own
// profile with init before they run any other command on it.
class CliJsonDocumentTest : public test::CliServerTest {
protected:
    CliJsonDocumentTest() : CliServerTest(QStringLiteral("jsn")) {}

    void SetUp() override {
        CliServerTest::SetUp();
        // A skip in the base's SetUp only returns from that function; without this check the table
        // would still be created on a server that is not there to be tested.
        if (IsSkipped())
            return;
        // Three names make three rows, the 3 that the row counts below expect. The foreign key
        // test also relies on customers 1 and 2 being among them.
        createSourceCustomers({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
    }

    // Takes the top-level field names only, so two documents compare equal whatever their values
    // are. The list is kept in a local because both iterators must come from the same one.
    static QSet<QString> keysOf(const QJsonObject &object) {
        const QStringList keys = object.keys();
        return QSet<QString>(keys.cbegin(), keys.cend());
    }
};

} // namespace

// Each command's document has the same fields on every ending, and command, outcome, message and exitCode
// say how it ended.
TEST_P(CliJsonDocumentTest, EveryEndingPrintsTheCommandsOneDocumentShape) {
    ASSERT_EQ(
        cli(initConnectionArguments() + QStringList{QStringLiteral("--tables"), QStringLiteral("customers")}).exitCode,
        0);
    // Element 1 of the init arguments is the profile's path: replacing it writes a second profile
    // and leaves m_profile as it is. init accepts a name the source lacks and exits 0; only the
    // commands that use the profile refuse it.
    const QString noTables = m_dir.filePath(QStringLiteral("none.quorel"));
    QStringList initNone = initConnectionArguments();
    initNone[1] = noTables;
    ASSERT_EQ(cli(initNone + QStringList{QStringLiteral("--tables"), QStringLiteral("nothing_here")}).exitCode, 0);

    // The order counts: "run done" fills the target that "verify done" later finds equal, and the
    // first ending of each command sets the shape its later ones are held to.
    const struct {
        const char *what;
        QStringList arguments;
        int exitCode;
        const char *outcome;
    } endings[] = {
        {"run done", {QStringLiteral("run"), m_profile, QStringLiteral("--json")}, 0, "success"},
        {"run, unknown option",
         {QStringLiteral("run"), m_profile, QStringLiteral("--json"), QStringLiteral("--bogus")},
         2,
         "error"},
        {"run, no profile", {QStringLiteral("run"), QStringLiteral("--json")}, 2, "error"},
        {"run, bad time-out",
         {QStringLiteral("--login-timeout"), QStringLiteral("soon"), QStringLiteral("run"), m_profile,
          QStringLiteral("--json")},
         2,
         "error"},
        {"run, selects no table", {QStringLiteral("run"), noTables, QStringLiteral("--json")}, 2, "error"},
        {"dry-run done", {QStringLiteral("dry-run"), m_profile, QStringLiteral("--json")}, 0, "success"},
        {"dry-run, selects no table", {QStringLiteral("dry-run"), noTables, QStringLiteral("--json")}, 2, "error"},
        {"dry-run, missing profile",
         {QStringLiteral("dry-run"), m_dir.filePath(QStringLiteral("nope.quorel")), QStringLiteral("--json")},
         2,
         "error"},
        {"verify done", {QStringLiteral("verify"), m_profile, QStringLiteral("--json")}, 0, "equal"},
        {"verify, selects no table", {QStringLiteral("verify"), noTables, QStringLiteral("--json")}, 2, "error"},
    };
    // Maps a command to the field names of its first document.
    QHash<QString, QSet<QString>> shapes;
    for (const auto &ending : endings) {
        SCOPED_TRACE(ending.what);
        const CliResult result = cli(ending.arguments);
        EXPECT_EQ(result.exitCode, ending.exitCode) << result.err.toStdString();
        const QJsonObject document = result.json();
        // json() returns an empty object for output that does not parse, so this catches missing
        // and broken documents alike. It ends the whole test, leaving the later endings untried.
        ASSERT_FALSE(document.isEmpty()) << "no JSON document:\n"
                                         << result.out.toStdString() << result.err.toStdString();
        const QString command = document.value(QStringLiteral("command")).toString();
        // The command is looked up anywhere in the arguments, since it is not always the first: in
        // the bad time-out case it follows the option and its value.
        EXPECT_TRUE(ending.arguments.contains(command)) << command.toStdString();
        EXPECT_EQ(document.value(QStringLiteral("outcome")).toString(), QString::fromLatin1(ending.outcome));
        // The default of -1 makes a missing field fail; with toInt's usual 0 it would pass for the
        // endings that expect exit code 0.
        EXPECT_EQ(document.value(QStringLiteral("exitCode")).toInt(-1), ending.exitCode);
        if (ending.exitCode == 2) {
            EXPECT_FALSE(document.value(QStringLiteral("message")).toString().isEmpty());
        }
        const QSet<QString> keys = keysOf(document);
        if (shapes.contains(command)) {
            EXPECT_EQ(keys, shapes.value(command)) << "another shape for " << command.toStdString();
        } else {
            shapes.insert(command, keys);
        }
    }
    // The comparison above only proves that the endings agree with each other; this pins one field
    // that the run's document must have.
    EXPECT_TRUE(shapes.value(QStringLiteral("run")).contains(QStringLiteral("foreignKeyOrphans")));
    // Still three rows after the one completed run and the four refused ones.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.customers").arg(m_target)), 3);
}

// dry-run --json: the counts per table and the total; the names the source lacks are counted, the first
// few named, and on the console only the first few are warned about.
TEST_P(CliJsonDocumentTest, DryRunCountsAndSummarisesTheTablesTheSourceLacks) {
    // One real name and 5000 missing ones give the 5001 of tablesTotal below.
    QStringList names{QStringLiteral("customers")};
    for (int i = 0; i < 5000; ++i)
        names.append(QStringLiteral("gone_%1").arg(i));
    // The names travel as a single argument of about 49,000 characters; Linux limits one argument
    // to 128 KiB, which bounds how far the loop can be raised.
    ASSERT_EQ(
        cli(initConnectionArguments() + QStringList{QStringLiteral("--tables"), names.join(QLatin1Char(','))}).exitCode,
        0);
    const CliResult json = cli({QStringLiteral("dry-run"), m_profile, QStringLiteral("--json")});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonObject document = json.json();
    EXPECT_EQ(document.value(QStringLiteral("rowsTotal")).toInteger(), 3);
    // The count covers all 5000 missing names while the array stops at ten. A missing name gets no
    // entry in tables either, which holds customers alone.
    EXPECT_EQ(document.value(QStringLiteral("missingTablesCount")).toInt(), 5000);
    EXPECT_EQ(document.value(QStringLiteral("missingTables")).toArray().size(), 10);
    const QJsonArray tables = document.value(QStringLiteral("tables")).toArray();
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(tables[0].toObject().value(QStringLiteral("table")).toString(), QStringLiteral("customers"));
    EXPECT_EQ(tables[0].toObject().value(QStringLiteral("rows")).toInteger(), 3);
    EXPECT_EQ(tables[0].toObject().value(QStringLiteral("status")).toString(), QStringLiteral("copy all"));

    const CliResult text = cli({QStringLiteral("dry-run"), m_profile});
    // Ten warnings name a table each and the eleventh sums up the rest: 5000 - 10 = 4990.
    EXPECT_EQ(text.err.count(QStringLiteral("warning: ")), 11) << text.err.left(2000).toStdString();
    EXPECT_TRUE(text.err.contains(QStringLiteral("and 4990 more selected tables are not in the source schema")));

    // The run copies what there is; each missing name is a failure on the source.
    const CliResult run = cli({QStringLiteral("run"), m_profile, QStringLiteral("--json")});
    EXPECT_EQ(run.exitCode, 1);
    const QJsonObject summary = run.json();
    EXPECT_EQ(summary.value(QStringLiteral("tablesTotal")).toInt(), 5001);
    EXPECT_EQ(summary.value(QStringLiteral("tablesProcessed")).toInt(), 1);
    int onSource = 0;
    for (const QJsonValue &failure : summary.value(QStringLiteral("failures")).toArray()) {
        const QJsonObject f = failure.toObject();
        // Both the text and the side must match, so a failure of another kind cannot make up the
        // 5000. Unlike the dry-run's missingTables, this list is not cut short.
        if (f.value(QStringLiteral("error")).toString() == QLatin1String("Table not found in the source schema") &&
            f.value(QStringLiteral("side")).toString() == QLatin1String("source"))
            ++onSource;
    }
    EXPECT_EQ(onSource, 5000) << run.out.left(3000).toStdString();
    // The 5000 names alone come to 43,890 characters, so a console that listed them all would
    // break this bound.
    EXPECT_LE(run.err.size(), 20000) << "the console lists every missing name";
}

// A foreign key whose parent table is not selected is not created, and the summary says which.
TEST_P(CliJsonDocumentTest, ForeignKeyToATableNotSelectedIsNamedInTheSummary) {
    if (!m_pg)
        GTEST_SKIP() << "MariaDB's native table definitions carry their foreign keys; the run adds none itself";
    // The single arg() call fills every %1, which puts the child and the parent it refers to in
    // the same source schema.
    exec(
        QStringLiteral("CREATE TABLE %1.orders (order_id INT PRIMARY KEY, customer_id INT NOT NULL, "
                       "CONSTRAINT fk_orders_customer FOREIGN KEY (customer_id) REFERENCES %1.customers (customer_id))")
            .arg(m_source));
    exec(QStringLiteral("INSERT INTO %1.orders VALUES (10, 1), (11, 2)").arg(m_source));
    // Only the child is selected, which leaves the key's parent outside the run.
    ASSERT_EQ(
        cli(initConnectionArguments() + QStringList{QStringLiteral("--tables"), QStringLiteral("orders")}).exitCode, 0);
    const CliResult run = cli({QStringLiteral("run"), m_profile, QStringLiteral("--json")});
    const QJsonObject summary = run.json();
    const QJsonArray notCreated = summary.value(QStringLiteral("foreignKeysNotCreated")).toArray();
    ASSERT_EQ(notCreated.size(), 1) << run.out.toStdString() << run.err.toStdString();
    const QJsonObject key = notCreated[0].toObject();
    EXPECT_EQ(key.value(QStringLiteral("constraint")).toString(), QStringLiteral("fk_orders_customer"));
    EXPECT_EQ(key.value(QStringLiteral("table")).toString(), QStringLiteral("orders"));
    EXPECT_EQ(key.value(QStringLiteral("parentTable")).toString(), QStringLiteral("customers"));
    // The key that is left out does not hold back the table's rows: both orders arrive.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.orders").arg(m_target)), 2);
}

// Runs each test once per engine, with the engine's name as the end of the test's name; GoogleTest
// takes only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Engines, CliJsonDocumentTest, ::testing::Values("postgres", "mariadb"),
                         [](const auto &info) { return std::string(info.param); });
