// Scenes of the rule step and the pre-flight summary: the rule step with its preview and the condition
// dialog, the summary after a dry run (with one failed count), in both themes and in Thai.
#include "i18n/I18n.h"
#include "metadata/ColumnMetadata.h"
#include "ui/dialogs/ConditionEditDialog.h"
#include "ui/style/ThemeManager.h"
#include "ui/wizard/RuleBuilderView.h"
#include "ui/wizard/StepSources.h"
#include "ui/wizard/WorkingSummaryView.h"

#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>

using namespace palvorenth;
using namespace palvorenth::ui;

namespace {

// Lets the event loop run for the given time, so work that reports back through events, such as a
// dry run, can move on while this function waits. Handlers may run inside it, so what a view shows
// can differ after the call.
void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The wait comes before the grab because theme, language and size are often changed on the line
// just above a call, and the repaint needs the event loop. The folder must exist beforehand.
void shoot(QWidget *widget, const QString &dir, const QString &name) {
    pause(350);
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    widget->grab().save(path);
    QTextStream(stdout) << "wrote " << path << '\n';
}

// The endpoints are plain public members and the getters read them at each call. The scene can
// therefore change the target after the views are built and have a refresh pick it up, as the
// missing-schema scene at the end does.
class SceneConnection : public ConnectionSource {
public:
    ConnectionConfig source;
    ConnectionConfig target;
    DatabaseType type = DatabaseType::POSTGRESQL;
    ConnectionConfig getSourceConfig() const override { return source; }
    ConnectionConfig getTargetConfig() const override { return target; }
    DatabaseType getSelectedDatabaseType() const override { return type; }
};

// The table list can be filled by the scene, while the other answers are fixed. Left untouched the
// list is empty and hasSelectedTables gives false, which is what the empty rule step uses.
class SceneSchema : public SchemaSelectionSource {
public:
    QList<TableMetadata> tables;
    ConflictMode getConflictMode() const override { return ConflictMode::DROP_AND_RECREATE; }
    VarcharSemantics getVarcharSemantics() const override { return VarcharSemantics::CHAR; }
    bool isCopyStructure() const override { return true; }
    bool isCopyData() const override { return true; }
    bool isCopyViews() const override { return true; }
    bool isCopySequences() const override { return true; }
    bool isCopyTriggers() const override { return false; }
    bool isCopyRoutines() const override { return true; }
    QString getExcludeTablePatterns() const override { return {}; }
    QList<TableMetadata> getSelectedTables() const override { return tables; }
    QList<TableMetadata> getAllLoadedTables() const override { return tables; }
    bool hasSelectedTables() const override { return !tables.isEmpty(); }
    std::optional<QStringList> getSelectedViews() const override { return QStringList{QStringLiteral("open_cases")}; }
    std::optional<QStringList> getSelectedSequences() const override {
        return QStringList{QStringLiteral("receipt_seq")};
    }
    std::optional<QStringList> getSelectedTriggers() const override { return QStringList{}; }
    std::optional<QStringList> getSelectedRoutines() const override { return std::nullopt; }
};

// Builds table metadata without asking a database. The columns share one set of attributes, since
// the scenes vary just their names, and the row count is an estimate handed in, not a counted
// figure.
TableMetadata table(const QString &schema, const QString &name, const QStringList &columns, qint64 estimate) {
    TableMetadata t(schema, name);
    for (const QString &column : columns) {
        t.addColumn(ColumnMetadata(column, QStringLiteral("varchar"), 12, 40, 0, true, QString(), QString()));
    }
    t.setEstimatedRowCount(estimate);
    return t;
}

} // namespace

void shootRuleSummaryScenes(const QString &outDir) {
    SceneConnection connection;
    SceneSchema schema;
    const QString host = qEnvironmentVariable("PALVORENTH_PG_HOST");
    // With the test server, the summary counts real catalog tables; otherwise every count fails, which is
    // a scene worth seeing too.
    ConnectionConfig source;
    source.setDatabaseType(DatabaseType::POSTGRESQL);
    source.setHost(host.isEmpty() ? QStringLiteral("127.0.0.1") : host);
    // The host variable decides for the whole group: without it the fixed values are used and the
    // other variables, the password aside, are not read. When it is set, a port that is missing or
    // not a number reads as 0.
    source.setPort(host.isEmpty() ? 1 : qEnvironmentVariableIntValue("PALVORENTH_PG_PORT"));
    source.setDatabaseName(host.isEmpty() ? QStringLiteral("courts") : qEnvironmentVariable("PALVORENTH_PG_DATABASE"));
    source.setUsername(host.isEmpty() ? QStringLiteral("reader") : qEnvironmentVariable("PALVORENTH_PG_USER"));
    source.setPassword(qEnvironmentVariable("PALVORENTH_PG_PASSWORD"));
    source.setSchemaName(QStringLiteral("pg_catalog"));
    connection.source = source;
    // The target is the same server with another schema. Its password is emptied here and filled
    // in again before the last scenes, which need the target to be reachable.
    ConnectionConfig target = source;
    target.setSchemaName(QStringLiteral("court_copy"));
    target.setPassword(QString());
    connection.target = target;
    // The first four are real PostgreSQL catalog tables. The fifth is not, so its count fails even
    // when the server answers, and its long name also tries the width of the column.
    schema.tables = {
        table(QStringLiteral("pg_catalog"), QStringLiteral("pg_class"),
              {QStringLiteral("relkind"), QStringLiteral("relname")}, 415),
        table(QStringLiteral("pg_catalog"), QStringLiteral("pg_attribute"), {QStringLiteral("attname")}, 3120),
        table(QStringLiteral("pg_catalog"), QStringLiteral("pg_type"), {QStringLiteral("typname")}, 613),
        table(QStringLiteral("pg_catalog"), QStringLiteral("pg_proc"), {QStringLiteral("proname")}, 3254),
        table(QStringLiteral("pg_catalog"), QStringLiteral("case_receipt_archive_2019_to_2024_dropped"),
              {QStringLiteral("recv_no")}, 1284511)};

    RuleBuilderView rules(connection, schema);
    FilterRuleProfile profile;
    // Columns are in upper case here and in lower case in the tables above, so a match depends on
    // case being ignored. RELKIND and RELNAME both belong to pg_class, RECV_NO to the last table.
    profile.addCondition(
        RuleCondition(QStringLiteral("RELKIND"), RuleCondition::Operator::IN, QStringLiteral("'r','v'"), 1));
    profile.addCondition(
        RuleCondition(QStringLiteral("RELNAME"), RuleCondition::Operator::LIKE, QStringLiteral("pg_%"), 2));
    profile.addCondition(
        RuleCondition(QStringLiteral("RECV_NO"), RuleCondition::Operator::LIKE, QStringLiteral("%/2026%"), 3));
    // Switched off before it is added, so the list shows a disabled condition beside the active
    // ones. It is also the one with an operator that takes no value.
    RuleCondition off(QStringLiteral("TYPNAME"), RuleCondition::Operator::IS_NOT_NULL, QString(), 4);
    off.setEnabled(false);
    profile.addCondition(off);
    // pg_attribute and pg_proc have no column named by a condition, so this setting decides what
    // happens to tables like them.
    profile.setFallbackCopyAll(true);
    rules.applyProfile(profile);
    rules.resize(1180, 640);
    rules.show();
    pause(300);
    rules.selectCondition(1);
    ThemeManager::instance()->applyTheme(true);
    shoot(&rules, outDir, QStringLiteral("rules-01-step-dark"));
    ThemeManager::instance()->applyTheme(false);
    shoot(&rules, outDir, QStringLiteral("rules-02-step-light"));
    I18n::setLocale(I18n::LOCALE_TH);
    shoot(&rules, outDir, QStringLiteral("rules-03-step-thai-light"));
    I18n::setLocale(I18n::LOCALE_EN);
    rules.resize(960, 560);
    shoot(&rules, outDir, QStringLiteral("rules-04-step-narrow-light"));
    rules.hide();

    {
        // The number 5 follows the four conditions of the profile above. The block ends the
        // dialog's life before the next scene.
        ConditionEditDialog dialog(nullptr, std::nullopt, 5);
        dialog.columnField()->setText(QStringLiteral("closed_at"));
        dialog.setOperator(RuleCondition::Operator::IS_NULL);
        // Names the base class's show, which returns at once, so the lines below can go on
        // changing the dialog while it is open.
        dialog.QWidget::show();
        shoot(&dialog, outDir, QStringLiteral("rules-05-dialog-null-light"));
        ThemeManager::instance()->applyTheme(true);
        dialog.columnField()->clear();
        dialog.setOperator(RuleCondition::Operator::LIKE);
        // Saving with the column just emptied and no value typed for LIKE is what brings up the
        // error state for the shot.
        dialog.save();
        shoot(&dialog, outDir, QStringLiteral("rules-06-dialog-error-dark"));
        dialog.hide();
    }

    {
        // A fresh source with no tables, paired with an empty profile in a view of its own, so the
        // filled rule view stays as it is for the summary below.
        SceneSchema none;
        RuleBuilderView bare(connection, none);
        bare.applyProfile(FilterRuleProfile());
        bare.resize(1180, 560);
        bare.show();
        shoot(&bare, outDir, QStringLiteral("rules-07-empty-dark"));
    }

    // The summary takes its rules from the rule view, which was hidden and not destroyed for that
    // reason.
    WorkingSummaryView summary(connection, schema, rules);
    summary.resize(1180, 700);
    summary.show();
    summary.refreshSummary();
    summary.runDryRun();
    // The dry run reports back through events, so it is polled in steps of 100 ms, at most 300 of
    // them or about 30 seconds. When the time is up the picture is taken with whatever has
    // arrived.
    for (int waited = 0; waited < 30000 && summary.isDryRunning(); waited += 100) {
        pause(100);
    }
    shoot(&summary, outDir, QStringLiteral("summary-01-dry-run-dark"));
    ThemeManager::instance()->applyTheme(false);
    shoot(&summary, outDir, QStringLiteral("summary-02-dry-run-light"));
    I18n::setLocale(I18n::LOCALE_TH);
    // Refreshed and run again after the switch to Thai, so the shown results are produced under
    // the new language.
    summary.refreshSummary();
    summary.runDryRun();
    for (int waited = 0; waited < 30000 && summary.isDryRunning(); waited += 100) {
        pause(100);
    }
    shoot(&summary, outDir, QStringLiteral("summary-03-thai-light"));
    I18n::setLocale(I18n::LOCALE_EN);
    summary.resize(960, 600);
    summary.tabs()->setCurrentIndex(1);
    shoot(&summary, outDir, QStringLiteral("summary-04-views-narrow-light"));
    summary.tabs()->setCurrentIndex(4);
    ThemeManager::instance()->applyTheme(true);
    shoot(&summary, outDir, QStringLiteral("summary-05-routines-empty-dark"));
    I18n::setLocale(I18n::LOCALE_TH);
    summary.refreshSummary();
    // The tab is chosen again after the refresh, so the shot does not depend on where the refresh
    // leaves it.
    summary.tabs()->setCurrentIndex(4);
    shoot(&summary, outDir, QStringLiteral("summary-06-routines-not-fetched-thai-dark"));
    I18n::setLocale(I18n::LOCALE_EN);
    if (!host.isEmpty()) {
        // The target reachable, its schema court_copy not there: the notice above the endpoints.
        connection.target.setPassword(qEnvironmentVariable("PALVORENTH_PG_PASSWORD"));
        summary.resize(1180, 700);
        summary.refreshSummary();
        // The notice arrives some time after the refresh, so the loop waits for its text, for
        // about 10 seconds at most.
        for (int waited = 0; waited < 10000 && summary.schemaNoticeText().isEmpty(); waited += 100) {
            pause(100);
        }
        shoot(&summary, outDir, QStringLiteral("summary-07-target-schema-missing-dark"));
        ThemeManager::instance()->applyTheme(false);
        shoot(&summary, outDir, QStringLiteral("summary-08-target-schema-missing-light"));
        I18n::setLocale(I18n::LOCALE_TH);
        summary.refreshSummary();
        for (int waited = 0; waited < 10000 && summary.schemaNoticeText().isEmpty(); waited += 100) {
            pause(100);
        }
        summary.resize(960, 600);
        shoot(&summary, outDir, QStringLiteral("summary-09-target-schema-missing-thai-narrow-light"));
        I18n::setLocale(I18n::LOCALE_EN);
        ThemeManager::instance()->applyTheme(true);
    }
    summary.hide();
}
