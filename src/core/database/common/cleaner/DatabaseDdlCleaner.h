#pragma once

#include "model/VarcharSemantics.h"

#include <QString>
#include <optional>

namespace palvorenth {

// Turns DDL read from a source database into text that runs on the target. Pure text in, text out:
// no database, no state, safe from any thread. A null QString stands for absent text or object type.
// Object types are the callers' words: "TABLE", "VIEW", "MATERIALIZED_VIEW", "SEQUENCE", "TRIGGER",
// "ROUTINE" and the like.
class DatabaseDdlCleaner {
public:
    DatabaseDdlCleaner() = default;
    DatabaseDdlCleaner(const DatabaseDdlCleaner &) = delete;
    DatabaseDdlCleaner &operator=(const DatabaseDdlCleaner &) = delete;
    virtual ~DatabaseDdlCleaner() = default;

    // DDL tidied for display and execution.
    virtual QString cleanDdl(const QString &ddl) const = 0;
    // One executable statement: trailing ALTER statements and client terminators removed; procedural
    // blocks keep exactly one terminating semicolon.
    virtual QString cleanForExecution(const QString &ddl, const QString &objectType) const = 0;
    // Source-schema prefixes rewritten to the target schema (removed when the target is null or blank).
    virtual QString adaptSchema(const QString &ddl, const QString &sourceSchema, const QString &targetSchema) const = 0;
    // DDL that replaces an existing object (CREATE OR REPLACE / CREATE OR ALTER) where the engine can.
    virtual QString ensureReplaceOrAlter(const QString &ddl, const QString &objectType) const = 0;
    virtual bool isMaterializedView(const QString &ddl) const = 0;
    // A procedural block that keeps its terminator.
    virtual bool isPlSql(const QString &ddl, const QString &objectType) const = 0;

    // Default: unchanged.
    virtual QString applyVarcharSemantics(const QString &ddl, std::optional<VarcharSemantics> semantics) const;
    // Default: unchanged.
    virtual QString stripStorageClauses(const QString &ddl) const;
    // Default: unchanged.
    virtual QString stripDoubleQuotes(const QString &ddl) const;
    // Whether the text defines an Oracle Java source: the type mentions JAVA, or the DDL says JAVA SOURCE.
    virtual bool isJavaSource(const QString &ddl, const QString &objectType) const;
};

} // namespace palvorenth
