#pragma once

#include "database/common/cleaner/BaseDdlCleaner.h"

namespace palvorenth {

// SQL Server module definitions: CREATE OR ALTER for procedures, functions, triggers and views; the
// source schema rewritten.
class SqlServerDdlCleaner : public BaseDdlCleaner {
public:
    static const QRegularExpression CREATE_OBJECT_PATTERN;

    QString adaptSchema(const QString &ddl, const QString &sourceSchema, const QString &targetSchema) const override;
    QString ensureReplaceOrAlter(const QString &ddl, const QString &objectType) const override;
};

} // namespace palvorenth
