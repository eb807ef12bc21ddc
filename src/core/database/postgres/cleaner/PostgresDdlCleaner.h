#pragma once

#include "database/common/cleaner/BaseDdlCleaner.h"

namespace palvorenth {

// PostgreSQL DDL: CREATE OR REPLACE for functions, procedures and views; the source schema rewritten.
class PostgresDdlCleaner : public BaseDdlCleaner {
public:
    static const QRegularExpression CREATE_OBJECT_PATTERN;

    QString adaptSchema(const QString &ddl, const QString &sourceSchema, const QString &targetSchema) const override;
    // Only trimmed: the catalogue's own text, whose routine bodies and literals must arrive as they are.
    QString cleanDdl(const QString &ddl) const override;
    QString ensureReplaceOrAlter(const QString &ddl, const QString &objectType) const override;
};

} // namespace palvorenth
