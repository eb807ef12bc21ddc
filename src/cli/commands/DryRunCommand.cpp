#include "cli/commands/DryRunCommand.h"

#include "cli/ExitCode.h"
#include "cli/ProfileLoader.h"
#include "cli/TableSelection.h"
#include "metadata/SourceSchema.h"
#include "cli/Terminal.h"
#include "database/common/dialect/DatabaseDialectFactory.h"
#include "db/Connection.h"
#include "db/ConnectionManager.h"
#include "rule/RuleEngine.h"

#include <QLocale>
#include <QThreadPool>
#include <atomic>
#include <exception>
#include <vector>

namespace palvorenth::cli {

namespace {

constexpr qint64 NOT_COUNTED = -1;

struct CountRow {
    TableMetadata table;
    RuleEngine::EvaluationResult evaluation;
    QString countSql; // empty when the table's data is skipped
    qint64 count = NOT_COUNTED;
    QString error;
};

// "SELECT COUNT(*) FROM" the table, with exactly the copy's filter when the rules filter it.
QString countQuery(const DatabaseDialect &dialect, const QString &schema, const CountRow &row) {
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + dialect.qualify(schema, row.table.getTableName());
    const QString preview = row.evaluation.getSelectQuery(&dialect, schema, row.table.getTableName());
    const qsizetype where = preview.indexOf(QStringLiteral(" WHERE "));
    if (!row.evaluation.getWhereClause().isEmpty() && where >= 0) {
        sql += preview.mid(where);
    }
    return sql;
}

} // namespace

void DryRunCommand::configure(QCommandLineParser &parser) const {
    parser.addPositionalArgument(QStringLiteral("PROFILE"), QStringLiteral("The profile file (.quorel)."));
}

int DryRunCommand::run(const QCommandLineParser &parser) {
    const FullProfileConfig profile =
        ProfileLoader::load(positional(parser, 0, QStringLiteral("PROFILE")), /*needTarget=*/false);
    const ConnectionConfig &source = profile.getSourceConfig();
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(source.getDatabaseType());
    const SourceSchema::Selection selection =
        TableSelection::select(SourceSchema::fetchTables(profile.getSourceConfig(), profile.getExcludeTablePatterns()), profile.getSelectedTableNames());
    Terminal &term = Terminal::instance();
    for (const QString &missing : selection.missing) {
        term.err(term.paint(QStringLiteral("warning: selected table %1 is not in the source schema").arg(missing),
                            Terminal::Colour::YELLOW));
    }

    TableSelection::warnUnmatchedRuleColumns(profile, selection.tables);
    const RuleEngine rules(profile.getRuleProfile(), &dialect);
    std::vector<CountRow> rows;
    rows.reserve(static_cast<size_t>(selection.tables.size()));
    for (const TableMetadata &table : selection.tables) {
        CountRow row{table, rules.evaluateTable(table), QString(), NOT_COUNTED, QString()};
        if (!row.evaluation.isSkipData()) {
            row.countSql = countQuery(dialect, source.getSchemaName(), row);
        }
        rows.push_back(std::move(row));
    }

    std::atomic<int> completed = 0;
    QThreadPool pool;
    pool.setMaxThreadCount(MAX_PARALLEL_COUNTS);
    for (CountRow &row : rows) {
        if (row.countSql.isEmpty()) {
            row.count = 0;
            ++completed;
            continue;
        }
        pool.start([&row, &source, &completed, &term, total = rows.size()] {
            try {
                auto connection = ConnectionManager::getConnection(source, QStringLiteral("DryRunPool"), true);
                auto statement = connection->createStatement();
                statement->setQueryTimeout(COUNT_TIMEOUT_SECONDS);
                auto result = statement->executeQuery(row.countSql);
                row.count = result->next() ? result->getLong(1) : 0;
            } catch (const std::exception &e) {
                row.error = QString::fromUtf8(e.what());
            }
            term.status(QStringLiteral("Counting records (%1/%2 tables)...").arg(++completed).arg(total));
        });
    }
    pool.waitForDone();
    ConnectionManager::closeAllPools();
    term.clearStatus();

    const QLocale locale;
    qint64 total = 0;
    int errors = 0;
    for (const CountRow &row : rows) {
        QString status;
        if (row.evaluation.isSkipData()) {
            status = QStringLiteral("skip data");
        } else if (!row.evaluation.getWhereClause().isEmpty()) {
            status = QStringLiteral("filtered: ") + row.evaluation.getWhereClause();
        } else {
            status = QStringLiteral("copy all");
        }
        QString countText;
        if (!row.error.isEmpty()) {
            ++errors;
            countText = term.paint(QStringLiteral("ERROR").rightJustified(14), Terminal::Colour::RED, false);
            status += QStringLiteral("  (") + row.error + QLatin1Char(')');
        } else {
            total += row.count;
            countText = locale.toString(row.count).rightJustified(14);
        }
        term.out(QStringLiteral("%1 %2  %3").arg(row.table.getTableName().leftJustified(32), countText, status));
    }
    term.out(QStringLiteral("Dry-Run finished for %1 tables. Verified %2 records.")
                 .arg(rows.size())
                 .arg(locale.toString(total)));
    return errors == 0 ? EXIT_OK : EXIT_RUN_FAILURES;
}

} // namespace palvorenth::cli
