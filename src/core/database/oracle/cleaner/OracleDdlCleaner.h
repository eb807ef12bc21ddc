#pragma once

#include "database/common/cleaner/BaseDdlCleaner.h"

namespace palvorenth {

// Oracle DDL as DBMS_METADATA or ALL_SOURCE gives it: storage, tablespace and segment clauses removed,
// needless quotes dropped, CREATE OR REPLACE for code objects, the source owner rewritten.
class OracleDdlCleaner : public BaseDdlCleaner {
public:
    static const QRegularExpression DOUBLE_QUOTED_IDENTIFIER;
    static const QRegularExpression STORAGE_BLOCK;
    static const QRegularExpression TABLESPACE_CLAUSE;
    static const QRegularExpression SEGMENT_ATTRIBUTES;
    static const QRegularExpression SEQUENCE_PARTITION_CLAUSE;
    static const QRegularExpression CREATE_OBJECT_PATTERN;
    static const QRegularExpression VARCHAR_SEMANTICS_PATTERN;

    QString cleanDdl(const QString &ddl) const override;
    QString cleanForExecution(const QString &ddl, const QString &objectType) const override;
    QString adaptSchema(const QString &ddl, const QString &sourceSchema, const QString &targetSchema) const override;
    QString ensureReplaceOrAlter(const QString &ddl, const QString &objectType) const override;
    QString applyVarcharSemantics(const QString &ddl, std::optional<VarcharSemantics> semantics) const override;
    QString stripStorageClauses(const QString &ddl) const override;
    QString stripDoubleQuotes(const QString &ddl) const override;
    bool isJavaSource(const QString &ddl, const QString &objectType) const override;

    // The type mentions SEQ, or the DDL says SEQUENCE.
    bool isSequence(const QString &ddl, const QString &objectType) const;
};

} // namespace palvorenth
