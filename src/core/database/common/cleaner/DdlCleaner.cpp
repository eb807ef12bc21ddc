/*
 * Static front door to the engine cleaners: each call picks a cleaner, forwards its arguments and
 * returns the answer unchanged. Overloads with a database type go through getCleaner, and those
 * without one go to the Oracle cleaner. No state is kept here, and the cleaners belong to the
 * factory, which is why they are handed around as references.
 */
#include "database/common/cleaner/DdlCleaner.h"

#include "database/common/cleaner/DdlCleanerFactory.h"

namespace palvorenth {

namespace {
const DatabaseDdlCleaner &oracle() {
    return DdlCleanerFactory::getCleaner(DatabaseType::ORACLE);
}
} // namespace

// An empty optional is passed on as it is; the factory resolves it to the Oracle cleaner, so both
// kinds of overload then agree.
const DatabaseDdlCleaner &DdlCleaner::getCleaner(std::optional<DatabaseType> databaseType) {
    return DdlCleanerFactory::getCleaner(databaseType);
}

QString DdlCleaner::cleanDdl(const QString &ddl) {
    return oracle().cleanDdl(ddl);
}
QString DdlCleaner::cleanDdl(const QString &ddl, std::optional<DatabaseType> databaseType) {
    return getCleaner(databaseType).cleanDdl(ddl);
}

// The null object type means unknown, so the cleaner has to judge from the text alone whether the
// statement is procedural and keeps its semicolon. Pass the type through the other overloads when
// it is known.
QString DdlCleaner::cleanForExecution(const QString &ddl) {
    return oracle().cleanForExecution(ddl, QString());
}
QString DdlCleaner::cleanForExecution(const QString &ddl, const QString &objectType) {
    return oracle().cleanForExecution(ddl, objectType);
}
QString DdlCleaner::cleanForExecution(const QString &ddl, const QString &objectType,
                                      std::optional<DatabaseType> databaseType) {
    return getCleaner(databaseType).cleanForExecution(ddl, objectType);
}

QString DdlCleaner::adaptSchema(const QString &ddl, const QString &sourceSchema, const QString &targetSchema) {
    return oracle().adaptSchema(ddl, sourceSchema, targetSchema);
}
QString DdlCleaner::adaptSchema(const QString &ddl, const QString &sourceSchema, const QString &targetSchema,
                                std::optional<DatabaseType> databaseType) {
    return getCleaner(databaseType).adaptSchema(ddl, sourceSchema, targetSchema);
}

// Both overloads pass a null object type, so the cleaner has just the DDL to tell what kind of
// object it replaces.
QString DdlCleaner::ensureCreateOrReplace(const QString &ddl) {
    return oracle().ensureReplaceOrAlter(ddl, QString());
}
QString DdlCleaner::ensureCreateOrReplace(const QString &ddl, std::optional<DatabaseType> databaseType) {
    return getCleaner(databaseType).ensureReplaceOrAlter(ddl, QString());
}

QString DdlCleaner::applyVarcharSemantics(const QString &ddl, std::optional<VarcharSemantics> semantics) {
    return oracle().applyVarcharSemantics(ddl, semantics);
}
QString DdlCleaner::applyVarcharSemantics(const QString &ddl, std::optional<VarcharSemantics> semantics,
                                          std::optional<DatabaseType> databaseType) {
    return getCleaner(databaseType).applyVarcharSemantics(ddl, semantics);
}

// From here on there is no choice of engine: these calls use the Oracle cleaner whatever database
// the text came from. For another engine, call the method on the result of getCleaner.
QString DdlCleaner::stripStorageClauses(const QString &ddl) {
    return oracle().stripStorageClauses(ddl);
}
QString DdlCleaner::stripDoubleQuotes(const QString &ddl) {
    return oracle().stripDoubleQuotes(ddl);
}
bool DdlCleaner::isMaterializedView(const QString &ddl) {
    return oracle().isMaterializedView(ddl);
}
bool DdlCleaner::isPlSql(const QString &ddl, const QString &objectType) {
    return oracle().isPlSql(ddl, objectType);
}
bool DdlCleaner::isJavaSource(const QString &ddl, const QString &objectType) {
    return oracle().isJavaSource(ddl, objectType);
}

} // namespace palvorenth
