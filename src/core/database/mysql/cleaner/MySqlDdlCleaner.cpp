/*
 * Rewrites MySQL DDL text in three independent steps: definers are cut out, backquoted schema
 * prefixes move to the target schema, and the CREATE of a view becomes CREATE OR REPLACE. Each
 * step hands its input back unchanged when it has nothing to work on.
 */
#include "database/mysql/cleaner/MySqlDdlCleaner.h"

namespace palvorenth {

// The host part is optional, so both DEFINER=`app`@`%` and DEFINER=app match.
const QRegularExpression MySqlDdlCleaner::DEFINER_PATTERN(
    QStringLiteral("(?i)\\bDEFINER\\s*=\\s*(?:`[^`]+`|[^\\s@]+)(?:@(?:`[^`]+`|[^\\s]+))?"));

QString MySqlDdlCleaner::cleanDdl(const QString &ddl) const {
    if (ddl.trimmed().isEmpty()) {
        return ddl;
    }
    // Trimmed only: routine and trigger bodies arrive as the source has them, blank lines and all.
    return trimText(removeAll(ddl, DEFINER_PATTERN));
}

QString MySqlDdlCleaner::adaptSchema(const QString &ddl, const QString &sourceSchema,
                                     const QString &targetSchema) const {
    if (ddl.isNull() || sourceSchema.trimmed().isEmpty()) {
        return ddl;
    }
    const QString target = targetSchema.isNull() ? QString() : targetSchema.trimmed();
    return replaceSchemaPrefixes(ddl, sourceSchema.trimmed(), target, QLatin1Char('`'), QLatin1Char('`'));
}

QString MySqlDdlCleaner::ensureReplaceOrAlter(const QString &ddl, const QString &objectType) const {
    static const QRegularExpression CREATE(QStringLiteral("(?i)\\bCREATE\\b"));
    if (ddl.trimmed().isEmpty()) {
        return ddl;
    }
    const bool isView = !objectType.isNull() && objectType.compare(QLatin1String("VIEW"), Qt::CaseInsensitive) == 0;
    // A text that already says OR REPLACE, in any letter case, is left alone, so a second call
    // adds nothing.
    if ((isView || isMaterializedView(ddl)) && !ddl.toUpper().contains(QLatin1String("OR REPLACE"))) {
        return replaceFirst(ddl, CREATE,
                            [](const QRegularExpressionMatch &) { return QStringLiteral("CREATE OR REPLACE"); });
    }
    return ddl;
}

} // namespace palvorenth
