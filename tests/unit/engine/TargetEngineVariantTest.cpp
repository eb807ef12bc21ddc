// What each target engine sends for the schema objects, its session and its constraint switches, and how
// it adjusts values, checked on the stand-in connection for the engines no test server runs.
#include "database/mysql/dialect/MySqlDialect.h"
#include "database/mysql/engine/MySqlCopyEngine.h"
#include "database/oracle/dialect/OracleDialect.h"
#include "database/oracle/engine/OracleCopyEngine.h"
#include "database/postgres/dialect/PostgresDialect.h"
#include "database/postgres/engine/PostgreSqlCopyEngine.h"
#include "database/sqlserver/dialect/SqlServerDialect.h"
#include "database/sqlserver/engine/SqlServerCopyEngine.h"
#include "db/DbError.h"
#include "db/Value.h"
#include "engine/ErrorResolutionHandler.h"
#include "support/ScriptedConnection.h"

#include <QHash>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace palvorenth;
using test::ScriptedConnection;

namespace {

// An Oracle source that hands out canned definitions ("KIND:name"), absent ones as the placeholder text.
class CannedSource : public OracleDialect {
public:
    CannedSource();
    // Filled by the constructor with one definition per object that task() selects, GONE excepted;
    // public so that a test can add or replace entries before a run.
    QHash<QString, QString> ddl;
    QString extractObjectDdl(db::Connection &, const QString &, const QString &name,
                             const QString &type) const override {
        // The lookup ignores connection and schema. A key that is not there yields the placeholder
        // text, a string that is neither null nor empty, so the engine has to recognise it as a
        // missing definition and must not send it to the target.
        return ddl.value(type + QLatin1Char(':') + name,
                         QStringLiteral("-- DDL not extracted for %1 %2").arg(type, name));
    }
    QString extractTriggerFunctionDdl(db::Connection &, const QString &, const QString &) const override { return {}; }
    // The view listing: these names, or a refusal when there are none.
    QStringList views;
    // An empty list is used as the switch for failure: a CannedSource whose views were not set
    // throws here. Tests that use task() carry a view selection, so they do not depend on the
    // listing.
    QStringList listViews(db::Connection &, const QString &) const override {
        if (views.isEmpty())
            throw db::DbError(QStringLiteral("ORA-00942: table or view does not exist"), "42000");
        return views;
    }
};

// Answers each question with CANCEL and keeps the entry it was asked about, so a test can see both
// how often the engine asked and with what.
struct Cancel : ErrorResolutionHandler {
    ErrorResolution resolveError(const FailedObjectEntry &entry) override {
        asked.append(entry);
        return ErrorResolution::CANCEL;
    }
    QList<FailedObjectEntry> asked;
};

// Opens the object phases and the session hooks of an engine to the test.
template <class Engine> class Open : public Engine {
public:
    // The callback captures this and writes to events, a member built after the Engine base. An
    // event sent from the base constructor would reach a list that does not exist yet, and a copy
    // of this object would go on reporting to the original.
    Open(const CopyTaskConfig &config, std::shared_ptr<ErrorResolutionHandler> handler = nullptr)
        : Engine(
              config, [this](const CopyProgressEvent &e) { events.append(e); }, std::move(handler),
              CopyRunServices::standard()) {}
    using Engine::configureSession;
    using Engine::copyRoutines;
    using Engine::copySequences;
    using Engine::copyTriggers;
    using Engine::copyViews;
    using Engine::disableConstraints;
    using Engine::executeCreateTable;
    using Engine::inspectVirtualColumns;
    using Engine::prepareSessionForLoad;
    // Keeps log messages in the order they were sent and leaves out other events such as
    // OBJECTS_STEP.
    QStringList logs() const {
        QStringList out;
        for (const auto &e : events)
            if (e.getType() == CopyProgressEvent::EventType::LOG_MESSAGE)
                out << e.getMessage();
        return out;
    }
    QList<CopyProgressEvent> events;
};

// GONE is selected but the source defines no such view: its failure, named, and nothing else.
void expectOnlyTheMissingViewFailed(const QList<FailedObjectEntry> &failures) {
    // ASSERT returns from this helper only; the calling test carries on after it.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.front().getObjectName(), QStringLiteral("GONE"));
    EXPECT_EQ(failures.front().getObjectType(), QStringLiteral("VIEW"));
    EXPECT_TRUE(failures.front().getErrorMessage().contains(QStringLiteral("not found in source schema SRC")))
        << failures.front().getErrorMessage().toStdString();
}

// Both ends use the same database type and differ in schema, SRC against TGT, so a name that was
// not moved to the target shows up in the statements. One sequence, routine and trigger are
// selected, and three views: a plain one, a materialised one and one without a definition.
CopyTaskConfig task(DatabaseType type) {
    CopyTaskConfig config;
    config.setSourceConfig(ConnectionConfig(type, "h", 1, "db", "SRC", "u", "p"));
    config.setTargetConfig(ConnectionConfig(type, "h", 1, "db", "TGT", "u", "p"));
    config.setSelectedSequences(QStringList{"S1"});
    config.setSelectedRoutines(QStringList{"P1"});
    config.setSelectedViews(QStringList{"V1", "MV1", "GONE"});
    config.setSelectedTriggers(QStringList{"T1"});
    return config;
}

CannedSource::CannedSource() {
    // MV1 is filed under VIEW like V1, so its text is what marks it as materialised. T1 holds two
    // statements on separate lines, and the engine has to send them one by one, the second being
    // the DISABLE.
    ddl = {{"SEQUENCE:S1", "CREATE SEQUENCE SRC.S1 START WITH 5"},
           {"ROUTINE:P1", "CREATE PROCEDURE SRC.P1 AS BEGIN NULL; END;"},
           {"VIEW:V1", "CREATE VIEW SRC.V1 AS SELECT X FROM SRC.A"},
           {"VIEW:MV1", "CREATE MATERIALIZED VIEW SRC.MV1 AS SELECT X FROM SRC.A"},
           {"TRIGGER:T1", "CREATE TRIGGER SRC.T1 BEFORE INSERT ON SRC.A FOR EACH ROW BEGIN NULL; END;\n"
                          "ALTER TRIGGER SRC.T1 DISABLE"}};
}

template <class Engine>
QStringList copyAll(Open<Engine> &engine, const DatabaseDialect &from, const DatabaseDialect &to,
                    ScriptedConnection &target, int &done) {
    ScriptedConnection src(from.getDatabaseType());
    engine.copySequences(src, target, from, to, done);
    engine.copyRoutines(src, target, from, to, done);
    engine.copyViews(src, target, from, to, done);
    engine.copyTriggers(src, target, from, to, done);
    return target.sqlTexts();
}

// Oracle can replace routines, views and triggers in place. MV1 is dropped first instead, inside a
// block that swallows the error raised when it does not exist yet. The sequence is created without
// a drop.
TEST(TargetEngineVariantTest, OracleReplacesEveryObjectInPlaceAndDropsMaterialisedViewsInABlock) {
    const CannedSource from;
    const OracleDialect to;
    Open<OracleCopyEngine> engine(task(DatabaseType::ORACLE));
    ScriptedConnection target(DatabaseType::ORACLE);
    int done = 0;
    EXPECT_EQ(
        copyAll(engine, from, to, target, done),
        (QStringList{"CREATE SEQUENCE TGT.S1 START WITH 5", "CREATE OR REPLACE PROCEDURE TGT.P1 AS BEGIN NULL; END;",
                     "CREATE OR REPLACE VIEW TGT.V1 AS SELECT X FROM TGT.A",
                     "BEGIN EXECUTE IMMEDIATE 'DROP MATERIALIZED VIEW TGT.MV1'; EXCEPTION WHEN OTHERS THEN NULL; END;",
                     "CREATE MATERIALIZED VIEW TGT.MV1 AS SELECT X FROM TGT.A",
                     "CREATE OR REPLACE TRIGGER TGT.T1 BEFORE INSERT ON TGT.A FOR EACH ROW BEGIN NULL; END;",
                     "ALTER TRIGGER TGT.T1 DISABLE"}));
    // One sequence, one routine, three views and one trigger make 6, GONE included.
    EXPECT_EQ(done, 6) << "a definition that is not there still counts as done, as a failure";
    expectOnlyTheMissingViewFailed(engine.getFailedObjects());
    QStringList steps;
    // Each step becomes message, index/total and name. The index starts again at 1 in each phase
    // and counts GONE too, which is why the views run from 1/3 to 3/3.
    for (const auto &e : engine.events)
        if (e.getType() == CopyProgressEvent::EventType::OBJECTS_STEP)
            steps << QStringLiteral("%1 %2/%3 %4")
                         .arg(e.getMessage())
                         .arg(e.getCurrentTableIndex())
                         .arg(e.getTotalTables())
                         .arg(e.getCurrentTable());
    EXPECT_EQ(steps, (QStringList{"Creating Sequence (1/1): S1 1/1 S1", "Creating Routine (1/1): P1 1/1 P1",
                                  "Creating View (1/3): V1 1/3 V1", "Creating View (2/3): MV1 2/3 MV1",
                                  "Creating View (3/3): GONE 3/3 GONE", "Creating Trigger (1/1): T1 1/1 T1"}));
    // MV1 is announced as a view but logged as a materialised one. The error for GONE stands
    // before the trigger line, so it is reported within the view phase.
    EXPECT_EQ(
        engine.logs(),
        (QStringList{"Copied Sequence: S1", "Copied Routine: P1", "Copied View: V1", "Copied Materialized View: MV1",
                     "❌ ERROR [OBJECTS] GONE: VIEW GONE was not found in source schema SRC: no definition to copy",
                     "Copied Trigger: T1"}));
}

TEST(TargetEngineVariantTest, SqlServerDropsBeforeCreatingAndAFailedDropSkipsTheNext) {
    const CannedSource from;
    const SqlServerDialect to;
    Open<SqlServerCopyEngine> engine(task(DatabaseType::SQL_SERVER));
    ScriptedConnection target(DatabaseType::SQL_SERVER);
    // The refused statement is given in full, so it is built with qualify() to get the same
    // brackets as the engine's own text: [TGT].[P1].
    target.fail(QStringLiteral("DROP PROCEDURE IF EXISTS ") + to.qualify("TGT", "P1"), "no rights");
    int done = 0;
    // The refused first drop skips the second; the create still runs. A materialised view gets no drop.
    EXPECT_EQ(
        copyAll(engine, from, to, target, done),
        (QStringList{"CREATE SEQUENCE TGT.S1 START WITH 5", "DROP PROCEDURE IF EXISTS [TGT].[P1]",
                     "CREATE PROCEDURE TGT.P1 AS BEGIN NULL; END;", "DROP VIEW IF EXISTS [TGT].[V1]",
                     "CREATE VIEW TGT.V1 AS SELECT X FROM TGT.A",
                     "CREATE MATERIALIZED VIEW TGT.MV1 AS SELECT X FROM TGT.A", "DROP TRIGGER IF EXISTS [TGT].[T1]",
                     "CREATE TRIGGER TGT.T1 BEFORE INSERT ON TGT.A FOR EACH ROW BEGIN NULL; END;",
                     "ALTER TRIGGER [TGT].[T1] DISABLE"}));
    expectOnlyTheMissingViewFailed(engine.getFailedObjects());
}

TEST(TargetEngineVariantTest, MySqlWorksInTheTargetDatabaseAndTurnsMaterialisedViewsIntoPlainOnes) {
    CannedSource from;
    // insert() replaces the entry from the constructor. The new text ends in WITH NO DATA, which
    // has no place in a plain view and must be gone from the statement expected below.
    from.ddl.insert("VIEW:MV1", "CREATE MATERIALIZED VIEW SRC.MV1 AS SELECT X FROM SRC.A WITH NO DATA");
    const MySqlDialect to;
    Open<MySqlCopyEngine> engine(task(DatabaseType::MYSQL));
    // The connection starts in another database, so the catalog check below proves that the engine
    // switched it to TGT.
    ScriptedConnection target(DatabaseType::MYSQL, QStringLiteral("elsewhere"));
    int done = 0;
    const QStringList sent = copyAll(engine, from, to, target, done);
    EXPECT_EQ(target.getCatalog(), QStringLiteral("TGT"));
    // Index 0 is the sequence statement. MySQL keeps procedures and functions under separate
    // names, so both kinds are dropped before the routine is created.
    EXPECT_EQ(sent.mid(1, 3), (QStringList{"DROP PROCEDURE IF EXISTS `TGT`.`P1`", "DROP FUNCTION IF EXISTS `TGT`.`P1`",
                                           "CREATE PROCEDURE TGT.P1 AS BEGIN NULL; END;"}));
    EXPECT_EQ(sent.mid(4, 3),
              (QStringList{"DROP VIEW IF EXISTS `TGT`.`V1`", "CREATE VIEW TGT.V1 AS SELECT X FROM TGT.A",
                           "CREATE OR REPLACE VIEW TGT.MV1 AS SELECT X FROM TGT.A"}));
    // 1 sequence, 3 routine and 3 view statements put the first trigger statement at index 7.
    // value() gives an empty string for a short list, so a missing statement fails the check
    // without a bad access.
    EXPECT_EQ(sent.value(7), QStringLiteral("DROP TRIGGER IF EXISTS `TGT`.`T1`"));
    expectOnlyTheMissingViewFailed(engine.getFailedObjects());
}

// OR REPLACE for triggers came with PostgreSQL 14. Version 0 counts as older, so the engine must
// send a plain CREATE TRIGGER.
TEST(TargetEngineVariantTest, PostgresBeforeFourteenGetsAPlainTriggerCreateAndDropsMaterialisedViewsWithCascade) {
    const CannedSource from;
    const PostgresDialect to;
    Open<PostgreSqlCopyEngine> engine(task(DatabaseType::POSTGRESQL));
    ScriptedConnection target(DatabaseType::POSTGRESQL); // reports server version 0
    int done = 0;
    ScriptedConnection src(DatabaseType::ORACLE);
    engine.copyViews(src, target, from, to, done);
    engine.copyTriggers(src, target, from, to, done);
    const QStringList sent = target.sqlTexts();
    EXPECT_TRUE(
        sent.contains(QStringLiteral("DROP MATERIALIZED VIEW IF EXISTS ") + to.qualify("TGT", "MV1") + " CASCADE"))
        << sent.join('\n').toStdString();
    EXPECT_EQ(sent.filter(QRegularExpression("^CREATE TRIGGER ")).size(), 1) << sent.join('\n').toStdString();
    EXPECT_TRUE(sent.filter(QStringLiteral("OR REPLACE TRIGGER")).isEmpty());
}

TEST(TargetEngineVariantTest, FailingViewIsRecordedWithItsStatementAndCancelEndsTheObjectPhases) {
    const CannedSource from;
    const SqlServerDialect to;
    // The engine gets its own shared pointer to the same handler, so the test can still read what
    // was asked.
    auto cancel = std::make_shared<Cancel>();
    Open<SqlServerCopyEngine> engine(task(DatabaseType::SQL_SERVER), cancel);
    ScriptedConnection target(DatabaseType::SQL_SERVER);
    target.fail(QStringLiteral("CREATE VIEW TGT.V1 AS SELECT X FROM TGT.A"), "Invalid object name 'TGT.A'", "42S02");
    ScriptedConnection src(DatabaseType::ORACLE);
    int done = 0;
    engine.copyViews(src, target, from, to, done);
    // V1 is tried twice and GONE has no definition, yet there is one question: it comes after the
    // retry, and CANCEL ends the asking.
    ASSERT_EQ(cancel->asked.size(), 1);
    const FailedObjectEntry &failure = cancel->asked.first();
    EXPECT_EQ(failure.getObjectName(), QStringLiteral("V1"));
    EXPECT_EQ(failure.getObjectType(), QStringLiteral("VIEW"));
    EXPECT_EQ(failure.getPhase(), QStringLiteral("OBJECTS"));
    EXPECT_EQ(failure.getErrorCode(), QStringLiteral("42S02"));
    EXPECT_EQ(failure.getFailedSql(), QStringLiteral("CREATE VIEW TGT.V1 AS SELECT X FROM TGT.A"));
    EXPECT_TRUE(engine.isCancelled());
    // A failure is put to the user once the rest of the phase has been tried (it may have needed a later
    // view): every view counts, and the failed one was tried again after the others were created.
    EXPECT_EQ(done, 3);
    EXPECT_TRUE(target.sqlTexts().join('\n').contains(QStringLiteral("MV1")));
    EXPECT_EQ(target.sqlTexts().filter(QStringLiteral("CREATE VIEW TGT.V1 AS")).size(), 2);
}

TEST(TargetEngineVariantTest, AbsentListIsTheSourceListingAndAFailedListingEndsOnlyItsPhase) {
    CopyTaskConfig config; // no view list: the source schema's views
    config.setSourceConfig(ConnectionConfig(DatabaseType::ORACLE, "h", 1, "db", "SRC", "u", "p"));
    config.setTargetConfig(ConnectionConfig(DatabaseType::ORACLE, "h", 1, "db", "TGT", "u", "p"));
    // The test depends on there being no list at all; with a list set, as in task(), the source is
    // not asked for its views.
    ASSERT_FALSE(config.getSelectedViews().has_value());
    CannedSource from;
    const OracleDialect to;
    ScriptedConnection src(DatabaseType::ORACLE);
    {
        from.views = {"V1"};
        Open<OracleCopyEngine> engine(config);
        ScriptedConnection target(DatabaseType::ORACLE);
        int done = 0;
        engine.copyViews(src, target, from, to, done);
        EXPECT_EQ(target.sqlTexts(), QStringList{"CREATE OR REPLACE VIEW TGT.V1 AS SELECT X FROM TGT.A"});
        EXPECT_EQ(done, 1);
    }
    // An empty views list makes the listing throw. The fresh engine, target and counter keep the
    // first half out of these results.
    from.views.clear();
    Open<OracleCopyEngine> engine(config);
    ScriptedConnection target(DatabaseType::ORACLE);
    int done = 0;
    EXPECT_NO_THROW(engine.copyViews(src, target, from, to, done));
    EXPECT_EQ(engine.logs(), QStringList{"Warning listing views: ORA-00942: table or view does not exist"});
    EXPECT_TRUE(target.sqlTexts().isEmpty());
    EXPECT_EQ(done, 0);
}

TEST(TargetEngineVariantTest, OracleSessionFollowsTheLengthSemanticsUnlessAsIs) {
    for (const auto &[semantics, expected] : std::vector<std::pair<VarcharSemantics, QStringList>>{
             {VarcharSemantics::CHAR, {"ALTER SESSION SET NLS_LENGTH_SEMANTICS = 'CHAR'"}},
             {VarcharSemantics::BYTE, {"ALTER SESSION SET NLS_LENGTH_SEMANTICS = 'BYTE'"}},
             {VarcharSemantics::AS_IS, {}}}) {
        CopyTaskConfig config = task(DatabaseType::ORACLE);
        config.setVarcharSemantics(semantics);
        Open<OracleCopyEngine> engine(config);
        ScriptedConnection target(DatabaseType::ORACLE);
        engine.configureSession(target, OracleDialect());
        EXPECT_EQ(target.sqlTexts(), expected) << semantics.name().toStdString();
        // A sent statement brings one log line; AS_IS brings neither.
        EXPECT_EQ(engine.logs().size(), expected.size());
    }
    // A refused setting is only a warning.
    CopyTaskConfig config = task(DatabaseType::ORACLE);
    config.setVarcharSemantics(VarcharSemantics::CHAR);
    Open<OracleCopyEngine> engine(config);
    ScriptedConnection target(DatabaseType::ORACLE);
    target.fail("ALTER SESSION SET NLS_LENGTH_SEMANTICS = 'CHAR'", "insufficient privileges");
    EXPECT_NO_THROW(engine.configureSession(target, OracleDialect()));
    // The success line is left out, and the warning does not arrive as a log event.
    EXPECT_TRUE(engine.logs().isEmpty());
}

TEST(TargetEngineVariantTest, OracleTableDefinitionsNativeAndGeneratedCarryTheLengthSemantics) {
    CannedSource from;
    from.ddl.insert("TABLE:ORDERS", "CREATE TABLE SRC.ORDERS (NOTE VARCHAR2(20), CODE VARCHAR2(5))");
    const OracleDialect to;
    CopyTaskConfig config = task(DatabaseType::ORACLE);
    config.setVarcharSemantics(VarcharSemantics::CHAR);
    Open<OracleCopyEngine> engine(config);
    TableMetadata table;
    table.setTableName("ORDERS");
    // The metadata has only NOTE while the native text also has CODE, so the generated definition
    // differs from the native one and is worth a second attempt.
    table.addColumn(ColumnMetadata("NOTE", "VARCHAR2", 12, 20, 0, true, QString(), QString()));
    ScriptedConnection src(DatabaseType::ORACLE);
    ScriptedConnection target(DatabaseType::ORACLE);
    engine.executeCreateTable(src, target, from, to, "SRC", "TGT", table);
    const QString native = QStringLiteral("CREATE TABLE TGT.ORDERS (NOTE VARCHAR2(20 CHAR), CODE VARCHAR2(5 CHAR))");
    EXPECT_EQ(target.sqlTexts(), QStringList{native});

    // The native definition is refused: the generated one goes through the same semantics.
    ScriptedConnection refusing(DatabaseType::ORACLE);
    refusing.fail(native, "ORA-00955: name is already used by an existing object");
    engine.executeCreateTable(src, refusing, from, to, "SRC", "TGT", table);
    const QStringList sent = refusing.sqlTexts();
    ASSERT_EQ(sent.size(), 2) << sent.join('\n').toStdString();
    EXPECT_NE(sent[1], native);
    EXPECT_TRUE(sent[1].contains(QStringLiteral("20 CHAR)"))) << sent[1].toStdString();
}

TEST(TargetEngineVariantTest, OracleDatesAreKeptInsideTheYearsTheTargetTakes) {
    using V = db::Value;
    struct Case {
        V in;
        V out;
    };
    // Oracle takes years from -4712 to 9999 and no year 0. Year 10000 becomes 31 December 9999 at
    // 23:59:59 with its fraction of 123456 kept, while years 0 and -4713 become 1 January of year
    // 1 at midnight with the fraction cleared. Year -4712 lies on the edge and passes unchanged.
    const std::vector<Case> cases{
        {V::timestamp({{10000, 3, 4}, {5, 6, 7, 123456}}), V::timestamp({{9999, 12, 31}, {23, 59, 59, 123456}})},
        {V::timestamp({{0, 3, 4}, {5, 6, 7, 123456}}), V::timestamp({{1, 1, 1}, {0, 0, 0, 0}})},
        {V::timestamp({{-4713, 3, 4}, {5, 6, 7, 1}}), V::timestamp({{1, 1, 1}, {0, 0, 0, 0}})},
        {V::timestamp({{-4712, 3, 4}, {5, 6, 7, 1}}), V::timestamp({{-4712, 3, 4}, {5, 6, 7, 1}})},
        {V::timestamp({{9999, 12, 31}, {23, 59, 59, 999999}}), V::timestamp({{9999, 12, 31}, {23, 59, 59, 999999}})},
        {V::date({10000, 1, 1}), V::date({9999, 12, 31})},
        {V::date({0, 6, 6}), V::date({1, 1, 1})},
        {V::date({-4713, 6, 6}), V::date({1, 1, 1})},
        {V::date({2024, 2, 29}), V::date({2024, 2, 29})},
        {V::text("10000-01-01"), V::text("10000-01-01")},
        {V(), V()},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // clampDate changes its argument in place, so each case works on a copy.
        V value = cases[i].in;
        OracleCopyEngine::clampDate(value, QStringLiteral("created_at"));
        // The kind must survive: text that looks like a date stays text, and a null value stays
        // null. These two are compared by kind alone.
        EXPECT_TRUE(value.kind() == cases[i].out.kind()) << "case " << i;
        if (value.kind() == V::Kind::Timestamp) {
            EXPECT_TRUE(value.toTimestamp() == cases[i].out.toTimestamp()) << "case " << i;
        } else if (value.kind() == V::Kind::Date) {
            EXPECT_TRUE(value.toDate() == cases[i].out.toDate()) << "case " << i;
        }
    }
}

TEST(TargetEngineVariantTest, MySqlChecksOffFromTheSessionStartAndARefusedSwitchIsAWarning) {
    Open<MySqlCopyEngine> engine(task(DatabaseType::MYSQL));
    const MySqlDialect dialect;
    ScriptedConnection target(DatabaseType::MYSQL);
    engine.configureSession(target, dialect);
    // Both hooks send the same switch, hence two equal statements.
    engine.disableConstraints(target, dialect, "TGT", {});
    EXPECT_EQ(target.sqlTexts(), (QStringList{"SET FOREIGN_KEY_CHECKS = 0;", "SET FOREIGN_KEY_CHECKS = 0;"}))
        << "unique checks stay on for the run";
    // A table the run did not create (it may hold rows, its unique indexes too) is loaded with unique checks on.
    engine.prepareSessionForLoad(target, TableMetadata(QStringLiteral("TGT"), QStringLiteral("existing")));
    EXPECT_EQ(target.sqlTexts().last(), QStringLiteral("SET UNIQUE_CHECKS = 1;"));

    ScriptedConnection refusing(DatabaseType::MYSQL);
    refusing.fail("SET FOREIGN_KEY_CHECKS = 0;", "denied");
    engine.disableConstraints(refusing, dialect, "TGT", {});
    EXPECT_EQ(refusing.sqlTexts(), QStringList{"SET FOREIGN_KEY_CHECKS = 0;"}) << "the first error skips the second";
    EXPECT_EQ(engine.logs().last(),
              QStringLiteral("Warning: Could not disable foreign key checks on MySQL target: denied"));
}

TEST(TargetEngineVariantTest, GeneratedColumnsAreAskedForOnceWithTheEnginesNameCase) {
    const QString oracleQuery = QStringLiteral(
        "SELECT COLUMN_NAME FROM ALL_TAB_COLS WHERE OWNER = ? AND TABLE_NAME = ? AND HIDDEN_COLUMN = 'NO' AND "
        "VIRTUAL_COLUMN = 'YES'");
    Open<OracleCopyEngine> engine(task(DatabaseType::ORACLE));
    ScriptedConnection target(DatabaseType::ORACLE);
    // The rows are registered for upper-case names, though the table is called orders and the
    // schema tgt, so the engine must fold both for Oracle. TOTAL then has to match the column
    // total despite its case, and ELSEWHERE matches no column and is ignored.
    target.answer(oracleQuery, QStringList{"TGT", "ORDERS"}, {"COLUMN_NAME"},
                  {{ScriptedConnection::text("TOTAL")}, {ScriptedConnection::text("ELSEWHERE")}});
    TableMetadata table;
    table.setTableName("orders");
    for (const char *name : {"id", "total"})
        table.addColumn(ColumnMetadata(name, "INTEGER", 4, 10, 0, true, QString(), QString()));
    ScriptedConnection src(DatabaseType::ORACLE);
    const OracleDialect dialect;
    engine.inspectVirtualColumns(src, target, dialect, dialect, table, "SRC", "tgt");
    EXPECT_FALSE(table.getColumns()[0].isVirtualColumn());
    EXPECT_TRUE(table.getColumns()[1].isVirtualColumn());
    // Marked once, the table is not asked about again.
    engine.inspectVirtualColumns(src, target, dialect, dialect, table, "SRC", "tgt");
    // One call over both passes; the mark set on the column carries over because the table is
    // changed in place.
    EXPECT_EQ(target.calls().size(), 1);
}

} // namespace
