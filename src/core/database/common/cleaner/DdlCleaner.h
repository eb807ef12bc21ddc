/*
 * Lets callers clean, re-target or classify DDL text without holding a cleaner object. The
 * overloads differ only in how much the caller knows: leaving out the object type passes a null
 * one, and leaving out the engine selects Oracle.
 */
#pragma once

#include "database/common/cleaner/DatabaseDdlCleaner.h"
#include "model/DatabaseType.h"

#include <optional>

namespace palvorenth {

// Static entry to the cleaners. Every operation has a form with an engine, which uses that engine's
// cleaner, and shorter forms without one, which use the Oracle cleaner.
class DdlCleaner {
public:
    // Only static members exist, so an instance would have no use.
    DdlCleaner() = delete;

    // An empty optional gives the Oracle cleaner. The object is shared, so callers must not delete
    // it.
    static const DatabaseDdlCleaner &getCleaner(std::optional<DatabaseType> databaseType);

    static QString cleanDdl(const QString &ddl);
    static QString cleanDdl(const QString &ddl, std::optional<DatabaseType> databaseType);

    static QString cleanForExecution(const QString &ddl);
    static QString cleanForExecution(const QString &ddl, const QString &objectType);
    static QString cleanForExecution(const QString &ddl, const QString &objectType,
                                     std::optional<DatabaseType> databaseType);

    static QString adaptSchema(const QString &ddl, const QString &sourceSchema, const QString &targetSchema);
    static QString adaptSchema(const QString &ddl, const QString &sourceSchema, const QString &targetSchema,
                               std::optional<DatabaseType> databaseType);

    // ensureReplaceOrAlter without an object type.
    static QString ensureCreateOrReplace(const QString &ddl);
    static QString ensureCreateOrReplace(const QString &ddl, std::optional<DatabaseType> databaseType);

    static QString applyVarcharSemantics(const QString &ddl, std::optional<VarcharSemantics> semantics);
    static QString applyVarcharSemantics(const QString &ddl, std::optional<VarcharSemantics> semantics,
                                         std::optional<DatabaseType> databaseType);

    // The remaining functions have no form with an engine. For another engine's rules, call the
    // method on the cleaner itself, as in getCleaner(engine).isPlSql(ddl, type).
    static QString stripStorageClauses(const QString &ddl);
    static QString stripDoubleQuotes(const QString &ddl);
    static bool isMaterializedView(const QString &ddl);
    static bool isPlSql(const QString &ddl, const QString &objectType);
    static bool isJavaSource(const QString &ddl, const QString &objectType);
};

} // namespace palvorenth
