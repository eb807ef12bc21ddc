// Every row accounted for, on both real servers: values land in their own columns when names differ only in
// case, when a generated column stands between others and when the target orders its columns otherwise; and
// with refused rows skipped, exactly the good rows land while the refused ones go to the reject file and
// into the run's figures.
#include "db/DbError.h"
#include "db/DriverManager.h"
#include "engine/CopyEngineFactory.h"
#include "engine/CopyRunServices.h"
#include "engine/CopyTaskConfig.h"
#include "engine/ErrorResolutionHandler.h"
#include "integration/engine/EngineSchemaFixture.h"
#include "metadata/SchemaExtractor.h"
#include "profile/InMemoryCredentialStore.h"
#include "profile/ProfileXmlManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace palvorenth;
using Type = CopyProgressEvent::EventType;

namespace {

// Copies whole tables between two schemas of a live server, one run for each server type, and
// compares what arrived with what the source holds. A test builds its tables through exec, then
// calls copy, which lists the source's tables, runs the engine and gathers its progress events.
// The outcome is then read back from the target's rows, those events, the engine's failure entries
// and, where rows were refused, the file they went to. Questions put to the error handler are
// answered with IGNORE and counted, so a test can demand that none was asked. Tables must exist
// before copy is called, since the selection is made there.
struct CountingAnswers : ErrorResolutionHandler {
    int asked = 0;
    ErrorResolution resolveError(const FailedObjectEntry &) override {
        ++asked;
        return ErrorResolution::IGNORE;
    }
};

class RowAccountingTest : public test::EngineSchemaFixture<::testing::TestWithParam<DatabaseType>> {
protected:
    void SetUp() override {
        start(GetParam(), QStringLiteral("rows"));
        // A skipped start leaves nothing to run statements on, so this check must come after it.
        // The raised limit lets the recursive queries that number the rows reach 2500 and 100000
        // on servers with a lower default.
        if (!IsSkipped() && !isPg())
            exec(QStringLiteral("SET SESSION max_recursive_iterations = 1000000"));
    }

    // One text per row, the columns joined by "|", in the order the query gives.
    QStringList rows(const QString &sql) {
        auto rs = m_admin->createStatement()->executeQuery(sql);
        QStringList out;
        while (rs->next()) {
            QStringList values;
            for (int c = 1; c <= rs->getColumnCount(); ++c) {
                const QString v = rs->getString(c);
                // wasNull speaks of the column read last, so it must directly follow getString.
                // The marker keeps a NULL apart from an empty text when rows are compared.
                values << (rs->wasNull() ? QStringLiteral("<null>") : v);
            }
            out << values.join(QLatin1Char('|'));
        }
        return out;
    }
    // Runs one copy from start to end and hands back the engine, so that the caller can ask it for
    // failures and report paths. Views, sequences, triggers and procedures are switched off to
    // leave rows as the subject. The engine gets the address of the local task, so the run has to
    // finish in here.
    std::shared_ptr<CopyEngine> copy(ConflictMode mode, RowErrorMode rowErrors = RowErrorMode::TABLE) {
        CopyTaskConfig task;
        task.setSourceConfig(config(m_source));
        task.setTargetConfig(config(m_target));
        task.setConflictMode(mode);
        task.setRowErrorMode(rowErrors);
        task.setCopyViews(false);
        task.setCopySequences(false);
        task.setCopyTriggers(false);
        task.setCopyProcedures(false);
        task.setOriginProfileFile(m_folder.filePath(QStringLiteral("origin.quorel")));
        {
            // The inner block ends the use of this listing connection before the engine starts.
            auto source = open(task.getSourceConfig());
            task.setSelectedTables(SchemaExtractor::extractTables(*source, task.getSourceConfig()));
        }
        // Emptied before each run, so that counts and the last event belong to the latest copy
        // alone.
        m_events.clear();
        auto engine = CopyEngineFactory::createEngine(
            &task, [this](const CopyProgressEvent &e) { m_events << e; }, m_answers, CopyRunServices::standard());
        engine->run();
        return engine;
    }
    QList<CopyProgressEvent> eventsOf(Type type) const {
        QList<CopyProgressEvent> out;
        for (const CopyProgressEvent &e : m_events)
            if (e.getType() == type)
                out << e;
        return out;
    }

    QList<CopyProgressEvent> m_events;
    // Made anew with each test's fixture, so the count starts at zero, but it adds up over several
    // copies within one test.
    std::shared_ptr<CountingAnswers> m_answers = std::make_shared<CountingAnswers>();
};

TEST_P(RowAccountingTest, ValuesLandInTheirOwnColumns) {
    QString read;
    if (isPg()) {
        // id and "ID" are two columns; g, generated, stands between the others.
        exec(QStringLiteral("CREATE TABLE %1.t (id int PRIMARY KEY, \"ID\" text, g int GENERATED ALWAYS AS (id * 2) "
                            "STORED, name text, \"Name\" varchar(20))")
                 .arg(m_source));
        exec(QStringLiteral("INSERT INTO %1.t (id, \"ID\", name, \"Name\") SELECT n, 'upper-' || n, 'lower-' || n, "
                            "CASE WHEN n % 7 = 0 THEN NULL ELSE 'Mixed-' || n END FROM generate_series(1, 2500) n")
                 .arg(m_source));
        // PostgreSQL folds unquoted names to lower case, so the quotes are what tell "ID" from id
        // and "Name" from name. Row 7 should read 7|upper-7|14|lower-7|<null>.
        read = QStringLiteral("SELECT id, \"ID\", g, name, \"Name\" FROM %1.t ORDER BY id");
        copy(ConflictMode::DROP_AND_RECREATE);
    } else {
        // Column names are case-insensitive here: a generated column between others, and a target whose
        // columns stand in another order.
        exec(QStringLiteral("CREATE TABLE %1.t (id int PRIMARY KEY, code varchar(20), g int AS (id * 2) VIRTUAL, "
                            "label varchar(20), amount decimal(10,2))")
                 .arg(m_source));
        exec(QStringLiteral("INSERT INTO %1.t (id, code, label, amount) WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL "
                            "SELECT n + 1 FROM s WHERE n < 2500) SELECT n, CONCAT('code-', n), IF(n % 7 = 0, NULL, "
                            "CONCAT('label-', n)), n / 4 FROM s")
                 .arg(m_source));
        exec(QStringLiteral("CREATE TABLE %1.t (amount decimal(10,2), label varchar(20), g int AS (id * 2) VIRTUAL, "
                            "code varchar(20), id int PRIMARY KEY)")
                 .arg(m_target));
        // The columns are named in the source's order, so both sides give comparable text although
        // the target stores them otherwise. Row 7 should read 7|code-7|14|<null>|1.75.
        read = QStringLiteral("SELECT id, code, g, label, amount FROM %1.t ORDER BY id");
        // Truncating keeps the target table made above. Recreating it would lose the differing
        // column order that this case is about.
        copy(ConflictMode::TRUNCATE_ONLY);
    }
    EXPECT_EQ(m_answers->asked, 0);
    const QStringList source = rows(read.arg(m_source));
    // Checked before the comparison, because two empty lists would also be equal.
    ASSERT_EQ(source.size(), 2500);
    EXPECT_EQ(rows(read.arg(m_target)), source);
    // The query that ran names the copied columns and leaves the generated one out.
    bool logged = false;
    for (const CopyProgressEvent &e : eventsOf(Type::LOG_MESSAGE)) {
        if (!e.getMessage().startsWith(QStringLiteral("Executing Query: ")))
            continue;
        logged = true;
        EXPECT_FALSE(e.getMessage().contains(QLatin1Char('*'))) << e.getMessage().toStdString();
        EXPECT_FALSE(e.getMessage().contains(QStringLiteral(" g,"))) << e.getMessage().toStdString();
    }
    // Without this, a run that logged no such message would pass the loop above unchecked.
    EXPECT_TRUE(logged);
}

TEST_P(RowAccountingTest, SkippedRefusedRowsLeaveTheRestAndGoToTheRejectFile) {
    exec(QStringLiteral("CREATE TABLE %1.t (id int PRIMARY KEY, code varchar(60))").arg(m_source));
    if (isPg()) {
        exec(QStringLiteral("INSERT INTO %1.t SELECT n, 'code-' || n FROM generate_series(1, 100000) n").arg(m_source));
        // A narrower column on the target refuses the three long values.
        exec(QStringLiteral("CREATE TABLE %1.t (id int PRIMARY KEY, code varchar(30))").arg(m_target));
    } else {
        exec(QStringLiteral("INSERT INTO %1.t WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n "
                            "< 100000) SELECT n, CONCAT('code-', n) FROM s")
                 .arg(m_source));
        // A CHECK on the target refuses them.
        exec(QStringLiteral("CREATE TABLE %1.t (id int PRIMARY KEY, code varchar(60), CONSTRAINT code_short CHECK "
                            "(CHAR_LENGTH(code) <= 30))")
                 .arg(m_target));
    }
    // With a dash and the id added, the codes are 42 to 46 characters long: they fit the source's
    // 60 but exceed the target's 30. The longest ordinary code, code-100000, has 11.
    const QString longCode = QStringLiteral("x").repeated(40);
    // CONCAT works on both servers, whereas || means a logical OR in MariaDB by default. The ids
    // lie near the start, the middle and the end of the table.
    exec(QStringLiteral("UPDATE %1.t SET code = CONCAT('%2-', id) WHERE id IN (7, 50001, 99999)")
             .arg(m_source, longCode));

    const auto engine = copy(ConflictMode::TRUNCATE_ONLY, RowErrorMode::SKIP);

    EXPECT_EQ(m_answers->asked, 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM %1.t").arg(m_target)), QStringList{QStringLiteral("99997")});
    EXPECT_TRUE(rows(QStringLiteral("SELECT id FROM %1.t WHERE id IN (7, 50001, 99999)").arg(m_target)).isEmpty());
    // Direct neighbours of the refused rows, and the very last row, must not be lost along with
    // them.
    EXPECT_EQ(rows(QStringLiteral("SELECT id FROM %1.t WHERE id IN (6, 8, 50000, 50002, 100000)").arg(m_target)).size(),
              5);

    // The figures: rows copied, rows refused, the table's outcome, and a run that is not a success.
    EXPECT_EQ(engine->getRefusedRowCount(), 3);
    ASSERT_FALSE(m_events.isEmpty());
    // The run ends as FAILED although the good rows stay in the target.
    EXPECT_EQ(m_events.last().getType(), Type::FAILED);
    EXPECT_EQ(m_events.last().getOverallCopiedRows(), 99997);
    const auto completed = eventsOf(Type::TABLE_COMPLETED);
    ASSERT_EQ(completed.size(), 1);
    EXPECT_EQ(completed.first().getCurrentTableCopiedRows(), 99997);
    EXPECT_TRUE(completed.first().getMessage().contains(QStringLiteral("3 rows refused")));
    const QList<FailedObjectEntry> failures = engine->getFailedObjects();
    // The refusals are gathered into one entry for the table, not one for each row.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.first().getObjectType(), QStringLiteral("TABLE_ROWS"));
    EXPECT_TRUE(failures.first().getErrorMessage().startsWith(QStringLiteral("Copied with 3 rows refused")));
    EXPECT_FALSE(engine->getAutoSavedErrorReportFile().isEmpty());

    // The reject file beside the report: a header, the three rows with their reason, owner-only.
    const QString rejectPath = failures.first().getFailedSql();
    // For a TABLE_ROWS entry the failed SQL field carries the path of the reject file instead of a
    // statement.
    EXPECT_EQ(QFileInfo(rejectPath).absolutePath(), QFileInfo(engine->getAutoSavedErrorReportFile()).absolutePath());
    QFile reject(rejectPath);
    ASSERT_TRUE(reject.open(QIODevice::ReadOnly)) << rejectPath.toStdString();
    EXPECT_EQ(reject.permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // Skipping empty parts drops the piece after a final line break, leaving one header and three
    // rows.
    const QStringList lines = QString::fromUtf8(reject.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("id,code,reject_sqlstate,reject_reason"));
    for (const int id : {7, 50001, 99999}) {
        // Both %1 markers take the id, so row 7 must begin with 7, then forty x, then -7 and a
        // comma.
        const QString expected = QStringLiteral("%1,%2-%1,").arg(id).arg(longCode);
        // The anchor ties the match to the start of a line, and a count of one rules out a row
        // written twice. The order of the rejected rows is left open.
        EXPECT_EQ(
            lines.filter(QRegularExpression(QStringLiteral("^%1").arg(QRegularExpression::escape(expected)))).size(), 1)
            << id;
    }
    // Starts after the header. SQLSTATE class 22 is a data exception, such as the too long value
    // on PostgreSQL, and class 23 a constraint violation, such as the failed CHECK on MariaDB.
    for (qsizetype i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].contains(QStringLiteral(",23")) || lines[i].contains(QStringLiteral(",22")))
            << lines[i].toStdString();
}

// The generator's texts end the test names, so a failure shows which server it came from. The
// MYSQL type is labelled MariaDB.
INSTANTIATE_TEST_SUITE_P(Servers, RowAccountingTest, ::testing::Values(DatabaseType::POSTGRESQL, DatabaseType::MYSQL),
                         [](const ::testing::TestParamInfo<DatabaseType> &info) {
                             return info.param == DatabaseType::POSTGRESQL ? std::string("PostgreSQL")
                                                                           : std::string("MariaDB");
                         });

} // namespace
