// The target session on the engines no test server runs: what it reads before switching anything off, what
// it sends to switch off, and what it sends to put back the recorded state when the run is cancelled (the
// session ends without a normal finish) or cannot reach the target any more.
#include "engine/TargetSession.h"

#include "database/oracle/dialect/OracleDialect.h"
#include "database/sqlserver/dialect/SqlServerDialect.h"
#include "support/QtPrinters.h"
#include "support/ScriptedConnection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace palvorenth;
using test::ScriptedConnection;

namespace {

// A TargetSession runs here against a connection that records what it is sent. switchOff reads the
// catalogue through the queries below and sends the disabling statements for the tables of the
// run; restore, or the end of the session's scope, sends the enabling ones. The tests compare the
// recorded statements in order, together with the recovery script on disk and the announced lines.
// The catalogue answers must be scripted before switchOff, because that is when they are read.
const QString SQL_SERVER_CONSTRAINTS = QStringLiteral(
    "SELECT t.name, k.name, k.kind, k.is_disabled, k.is_not_trusted FROM (SELECT name, parent_object_id, 'FOREIGN KEY' "
    "AS kind, is_disabled, is_not_trusted FROM sys.foreign_keys UNION ALL SELECT name, parent_object_id, 'CHECK', "
    "is_disabled, is_not_trusted FROM sys.check_constraints) k JOIN sys.tables t ON k.parent_object_id = t.object_id "
    "JOIN sys.schemas s ON t.schema_id = s.schema_id WHERE s.name = COALESCE(NULLIF(?, ''), SCHEMA_NAME()) ORDER BY "
    "t.name, k.name");
// Only enabled triggers are returned, whereas the constraint query also returns disabled ones
// along with their flag. NULLIF turns an empty schema parameter into NULL, so COALESCE falls back
// to the login's default schema.
const QString SQL_SERVER_TRIGGERS = QStringLiteral(
    "SELECT t.name, tr.name FROM sys.triggers tr JOIN sys.tables t ON tr.parent_id = t.object_id JOIN sys.schemas s "
    "ON t.schema_id = s.schema_id WHERE tr.is_disabled = 0 AND s.name = COALESCE(NULLIF(?, ''), SCHEMA_NAME()) ORDER "
    "BY t.name, tr.name");
// Type 'R' limits the result to foreign keys. VALIDATED is read because it decides between ENABLE
// VALIDATE and ENABLE NOVALIDATE later. NVL alone is enough for a blank schema, since Oracle
// treats an empty string as NULL.
const QString ORACLE_KEYS = QStringLiteral(
    "SELECT TABLE_NAME, CONSTRAINT_NAME, VALIDATED FROM ALL_CONSTRAINTS WHERE CONSTRAINT_TYPE = 'R' AND STATUS = "
    "'ENABLED' AND OWNER = NVL(?, SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA')) ORDER BY TABLE_NAME, CONSTRAINT_NAME");
// The filter is on the table's owner, while the selected OWNER is the trigger's own; the two may
// differ, and ALTER TRIGGER needs the latter.
const QString ORACLE_TRIGGERS = QStringLiteral(
    "SELECT TABLE_NAME, OWNER, TRIGGER_NAME FROM ALL_TRIGGERS WHERE BASE_OBJECT_TYPE = 'TABLE' AND STATUS = 'ENABLED' "
    "AND TABLE_OWNER = NVL(?, SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA')) ORDER BY TABLE_NAME, TRIGGER_NAME");

using Row = ScriptedConnection::Row;
db::Value t(const char *text) {
    return ScriptedConnection::text(text);
}

// The statements sent after the catalogue was read.
QStringList changes(const ScriptedConnection &connection) {
    // Catalogue reads are left out and the order of sending is kept, so a test can separate the
    // two phases by position, as mid(3) does.
    QStringList sent;
    for (const ScriptedConnection::Call &call : connection.calls())
        if (call.kind == QLatin1String("execute"))
            sent << call.sql;
    return sent;
}

// GoogleTest builds a new fixture for each test, so the announced lines and the directory start
// out empty every time.
class TargetSessionTest : public ::testing::Test {
protected:
    // Gives the path only. Whether a file exists there depends on the session, which is what the
    // tests look at.
    QString script() const { return m_dir.filePath(QStringLiteral("task_recovery.sql")); }
    QString scriptText() const {
        QFile file(script());
        // A missing file reads as empty text, so a check for a statement in it fails instead of
        // stopping the test.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QStringList announced;
    TargetSession::Announce announce() {
        // The callback captures the fixture, which outlives every session in a test body, so it is
        // still valid while a session is being destroyed.
        return [this](const QString &line) { announced << line; };
    }
    // Removes itself with its contents, including a recovery script that a test leaves behind.
    QTemporaryDir m_dir;
};

// A table with a trusted foreign key, an untrusted check, a key switched off before the run and an enabled
// trigger; another table of the schema that is not part of the run.
void scriptSqlServer(ScriptedConnection &target) {
    // The rows are deliberately usable without sorting: expected statements follow the order given
    // here, not the ORDER BY of the query. The last two columns are is_disabled and
    // is_not_trusted, as text.
    target.answer(SQL_SERVER_CONSTRAINTS, {"t", "k", "kind", "is_disabled", "is_not_trusted"},
                  {Row{t("orders"), t("fk_orders_customer"), t("FOREIGN KEY"), t("0"), t("0")},
                   Row{t("orders"), t("ck_qty"), t("CHECK"), t("0"), t("1")},
                   Row{t("orders"), t("fk_orders_old"), t("FOREIGN KEY"), t("1"), t("1")},
                   Row{t("elsewhere"), t("fk_elsewhere"), t("FOREIGN KEY"), t("0"), t("0")}});
    target.answer(SQL_SERVER_TRIGGERS, {"t", "tr"},
                  {Row{t("orders"), t("trg_orders_audit")}, Row{t("elsewhere"), t("trg_elsewhere")}});
}

TEST_F(TargetSessionTest, SqlServerCancelPutsBackExactlyWhatWasOnAndLeavesWhatWasOff) {
    const SqlServerDialect dialect;
    ScriptedConnection target(DatabaseType::SQL_SERVER);
    scriptSqlServer(target);
    // Copied while the session is alive, because the file is expected to be gone once everything
    // is restored.
    QString scriptDuringTheLoad;
    {
        TargetSession session(target, dialect, QStringLiteral("dbo"), script(), announce());
        // Six catalogue rows lead to three statements: the two rows of "elsewhere" are outside the
        // run, and fk_orders_old is already disabled.
        session.switchOff({QStringLiteral("orders")});
        EXPECT_EQ(changes(target), (QStringList{"ALTER TABLE [dbo].[orders] NOCHECK CONSTRAINT [fk_orders_customer]",
                                                "ALTER TABLE [dbo].[orders] NOCHECK CONSTRAINT [ck_qty]",
                                                "ALTER TABLE [dbo].[orders] DISABLE TRIGGER [trg_orders_audit]"}));
        scriptDuringTheLoad = scriptText();
        // The run is cancelled: the session ends without an explicit restore.
    }
    // The first three entries are the disabling ones. WITH CHECK CHECK validates the existing
    // rows, so the key becomes trusted again. ck_qty was untrusted before the run and gets the
    // plain CHECK, which enables it without looking at the rows already there.
    EXPECT_EQ(changes(target).mid(3),
              (QStringList{"ALTER TABLE [dbo].[orders] WITH CHECK CHECK CONSTRAINT [fk_orders_customer]",
                           "ALTER TABLE [dbo].[orders] CHECK CONSTRAINT [ck_qty]",
                           "ALTER TABLE [dbo].[orders] ENABLE TRIGGER [trg_orders_audit]"}));
    // The filters run over the whole list, so they cover switching off as well as restoring.
    EXPECT_TRUE(changes(target).filter(QStringLiteral("fk_orders_old")).isEmpty()) << "off before the run: stays off";
    EXPECT_TRUE(changes(target).filter(QStringLiteral("elsewhere")).isEmpty());
    // GO on its own line ends a batch for the SQL Server command line tools, so the script can be
    // run as it stands.
    EXPECT_TRUE(scriptDuringTheLoad.contains(
        QStringLiteral("ALTER TABLE [dbo].[orders] WITH CHECK CHECK CONSTRAINT [fk_orders_customer];\nGO\n")))
        << scriptDuringTheLoad.toStdString();
    EXPECT_FALSE(QFile::exists(script())) << "everything is back: no recovery script is left";
}

// Follows the fallback: when validating a key fails, it is enabled without validation and the
// caller is told.
TEST_F(TargetSessionTest, SqlServerKeyThatNoLongerHoldsIsEnabledUncheckedAndReported) {
    const SqlServerDialect dialect;
    ScriptedConnection target(DatabaseType::SQL_SERVER);
    scriptSqlServer(target);
    // Only this exact statement fails; the plain CHECK for the same key still goes through.
    target.fail(QStringLiteral("ALTER TABLE [dbo].[orders] WITH CHECK CHECK CONSTRAINT [fk_orders_customer]"),
                QStringLiteral("The ALTER TABLE statement conflicted with the FOREIGN KEY constraint"));
    TargetSession session(target, dialect, QStringLiteral("dbo"), script(), announce());
    session.switchOff({QStringLiteral("orders")});
    const TargetSession::RestoreOutcome outcome = session.restore();
    // Complete means that everything is switched on again. A key that could not be validated does
    // not change that; it is listed in notRevalidated.
    EXPECT_TRUE(outcome.complete);
    // ASSERT rather than EXPECT, as the next lines index the first element.
    ASSERT_EQ(outcome.notRevalidated.size(), 1);
    EXPECT_EQ(outcome.notRevalidated[0].constraintName, QStringLiteral("fk_orders_customer"));
    EXPECT_EQ(outcome.notRevalidated[0].table, QStringLiteral("orders"));
    EXPECT_TRUE(
        changes(target).contains(QStringLiteral("ALTER TABLE [dbo].[orders] CHECK CONSTRAINT [fk_orders_customer]")));
    EXPECT_EQ(announced.filter(QStringLiteral("Warning: Constraint fk_orders_customer on orders could not be checked"))
                  .size(),
              1);
    EXPECT_TRUE(session.restore().complete) << "a second restore sends nothing more";
    // Three statements to switch off and four to restore: the refused WITH CHECK, its plain
    // fallback, ck_qty and the trigger. The refused one is counted too, because the connection
    // records it.
    EXPECT_EQ(changes(target).size(), 7);
}

// Two halves with a connection each: first a session that just ends while the target still
// answers, then one whose target refuses every restoring statement.
TEST_F(TargetSessionTest, OracleCancelEnablesKeysAsTheyWereAndALostTargetLeavesTheRecoveryScript) {
    const OracleDialect dialect;
    const auto scripted = [](ScriptedConnection &target) {
        // FK_LOOSE is enabled but not validated, so it must come back with NOVALIDATE; validating
        // it could fail on rows that were there before the run.
        target.answer(
            ORACLE_KEYS, {"TABLE_NAME", "CONSTRAINT_NAME", "VALIDATED"},
            {Row{t("ORDERS"), t("FK_CUST"), t("VALIDATED")}, Row{t("ORDERS"), t("FK_LOOSE"), t("NOT VALIDATED")}});
        target.answer(ORACLE_TRIGGERS, {"TABLE_NAME", "OWNER", "TRIGGER_NAME"},
                      {Row{t("ORDERS"), t("HR"), t("TRG_AUDIT")}});
    };
    // Serves three purposes below: the statements expected on a normal end, the ones made to fail,
    // and the ones looked for in the script.
    const QStringList restoring{"ALTER TABLE HR.ORDERS ENABLE VALIDATE CONSTRAINT FK_CUST",
                                "ALTER TABLE HR.ORDERS ENABLE NOVALIDATE CONSTRAINT FK_LOOSE",
                                "ALTER TRIGGER HR.TRG_AUDIT ENABLE"};
    {
        ScriptedConnection target(DatabaseType::ORACLE);
        scripted(target);
        {
            TargetSession session(target, dialect, QStringLiteral("hr"), script(), announce());
            session.switchOff({QStringLiteral("ORDERS")});
            EXPECT_EQ(changes(target), (QStringList{"ALTER TABLE HR.ORDERS DISABLE CONSTRAINT FK_CUST",
                                                    "ALTER TABLE HR.ORDERS DISABLE CONSTRAINT FK_LOOSE",
                                                    "ALTER TRIGGER HR.TRG_AUDIT DISABLE"}));
        }
        // The inner block has ended, so the session's destructor has already sent its statements.
        EXPECT_EQ(changes(target).mid(3), restoring);
    }
    // The target is gone when the run ends: nothing can be restored, and the script says how.
    ScriptedConnection target(DatabaseType::ORACLE);
    scripted(target);
    // The added statement is the unvalidated fallback for FK_CUST. If it were left to succeed,
    // that key would count as restored and only two objects would remain.
    for (const QString &sql : restoring + QStringList{"ALTER TABLE HR.ORDERS ENABLE NOVALIDATE CONSTRAINT FK_CUST"})
        target.fail(sql, QStringLiteral("ORA-03113: end-of-file on communication channel"));
    TargetSession session(target, dialect, QStringLiteral("hr"), script(), announce());
    session.switchOff({QStringLiteral("ORDERS")});
    // Called explicitly because a destructor has no way to hand back the outcome.
    const TargetSession::RestoreOutcome outcome = session.restore();
    EXPECT_FALSE(outcome.complete);
    // Counts objects, not attempts: FK_CUST is refused twice but appears once.
    EXPECT_EQ(outcome.unrestored.size(), 3);
    EXPECT_EQ(outcome.recoveryScriptFile, script());
    const QString text = scriptText();
    // The script keeps the recorded state, so FK_CUST is written with VALIDATE although the
    // unvalidated form was tried as well.
    for (const QString &sql : restoring)
        EXPECT_TRUE(text.contains(sql + QStringLiteral(";\n"))) << text.toStdString();
    EXPECT_EQ(announced.filter(script()).size(), 1) << announced.join(QLatin1Char('\n')).toStdString();
}

} // namespace
