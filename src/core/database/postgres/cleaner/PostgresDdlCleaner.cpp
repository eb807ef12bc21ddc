/*
 * Adapts PostgreSQL definitions to another schema and makes them repeatable by editing their text,
 * with blank input handed back unchanged.
 */
#include "database/postgres/cleaner/PostgresDdlCleaner.h"

namespace palvorenth {

// The object keyword must directly follow CREATE, so neither CREATE OR REPLACE VIEW nor CREATE
// MATERIALIZED VIEW matches.
const QRegularExpression PostgresDdlCleaner::CREATE_OBJECT_PATTERN(
    QStringLiteral("(?i)\\bCREATE\\s+(?!OR\\s+REPLACE\\b)(FUNCTION|PROCEDURE|VIEW)\\b"));

QString PostgresDdlCleaner::cleanDdl(const QString &ddl) const {
    return ddl.trimmed().isEmpty() ? ddl : trimText(ddl);
}

QString PostgresDdlCleaner::adaptSchema(const QString &ddl, const QString &sourceSchema,
                                        const QString &targetSchema) const {
    if (ddl.isNull() || sourceSchema.trimmed().isEmpty()) {
        return ddl;
    }
    const QString source = sourceSchema.trimmed();
    const QString target = targetSchema.isNull() ? QString() : targetSchema.trimmed();
    const QString text = replaceSchemaPrefixes(ddl, source, target, QLatin1Char('"'), QLatin1Char('"'));
    // PostgreSQL folds unquoted names to lower case, so a schema given as Sales may stand in the
    // text as sales; this second pass catches that spelling in the first pass's result.
    return replaceSchemaPrefixes(text, source.toLower(), target.toLower(), QLatin1Char('"'), QLatin1Char('"'));
}

QString PostgresDdlCleaner::ensureReplaceOrAlter(const QString &ddl, const QString &) const {
    if (ddl.trimmed().isEmpty() || isMaterializedView(ddl)) {
        return ddl;
    }
    return replaceFirst(ddl, CREATE_OBJECT_PATTERN, [](const QRegularExpressionMatch &match) {
        return QStringLiteral("CREATE OR REPLACE ") + match.captured(1);
    });
}

} // namespace palvorenth
