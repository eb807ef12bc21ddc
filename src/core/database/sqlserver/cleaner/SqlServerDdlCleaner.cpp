/*
 * Rewrites SQL Server definitions as text, moving bracketed schema prefixes and making CREATE
 * statements repeatable.
 */
#include "database/sqlserver/cleaner/SqlServerDdlCleaner.h"

namespace palvorenth {

const QRegularExpression SqlServerDdlCleaner::CREATE_OBJECT_PATTERN(
    QStringLiteral("(?i)\\bCREATE\\s+(PROCEDURE|PROC|FUNCTION|TRIGGER|VIEW)\\b"));

QString SqlServerDdlCleaner::adaptSchema(const QString &ddl, const QString &sourceSchema,
                                         const QString &targetSchema) const {
    // Without a source schema there is no prefix to look for, so the text is returned unchanged.
    if (ddl.isNull() || sourceSchema.trimmed().isEmpty()) {
        return ddl;
    }
    const QString target = targetSchema.isNull() ? QString() : targetSchema.trimmed();
    return replaceSchemaPrefixes(ddl, sourceSchema.trimmed(), target, QLatin1Char('['), QLatin1Char(']'));
}

QString SqlServerDdlCleaner::ensureReplaceOrAlter(const QString &ddl, const QString &) const {
    if (ddl.trimmed().isEmpty()) {
        return ddl;
    }
    // "CREATE PROC p" becomes "CREATE OR ALTER PROC p". Text already reading CREATE OR ALTER
    // doesn't match, since the object keyword must follow CREATE directly.
    return replaceFirst(ddl, CREATE_OBJECT_PATTERN, [](const QRegularExpressionMatch &match) {
        return QStringLiteral("CREATE OR ALTER ") + match.captured(1);
    });
}

} // namespace palvorenth
