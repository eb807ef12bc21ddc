/*
 * Supplies pass-through defaults for the optional cleaning steps, which an engine's cleaner
 * overrides when it needs them, and a shared test for Java sources.
 */
#include "database/common/cleaner/DatabaseDdlCleaner.h"

#include <QRegularExpression>

namespace palvorenth {

QString DatabaseDdlCleaner::applyVarcharSemantics(const QString &ddl, std::optional<VarcharSemantics>) const {
    return ddl;
}

QString DatabaseDdlCleaner::stripStorageClauses(const QString &ddl) const {
    return ddl;
}

QString DatabaseDdlCleaner::stripDoubleQuotes(const QString &ddl) const {
    return ddl;
}

// The object type is checked before the text, so a null DDL can still give true.
bool DatabaseDdlCleaner::isJavaSource(const QString &ddl, const QString &objectType) const {
    static const QRegularExpression JAVA_SOURCE(QStringLiteral("(?i)\\bJAVA\\s+SOURCE\\b"));
    if (!objectType.isNull() && objectType.trimmed().toUpper().contains(QLatin1String("JAVA"))) {
        return true;
    }
    return !ddl.isNull() && JAVA_SOURCE.match(ddl).hasMatch();
}

} // namespace palvorenth
