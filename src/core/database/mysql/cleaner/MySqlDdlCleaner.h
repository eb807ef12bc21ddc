#pragma once

#include "database/common/cleaner/BaseDdlCleaner.h"

namespace palvorenth {

// MySQL/MariaDB DDL: definer clauses removed, OR REPLACE for views, the source database rewritten.
class MySqlDdlCleaner : public BaseDdlCleaner {
public:
    static const QRegularExpression DEFINER_PATTERN;

    QString cleanDdl(const QString &ddl) const override;
    QString adaptSchema(const QString &ddl, const QString &sourceSchema, const QString &targetSchema) const override;
    QString ensureReplaceOrAlter(const QString &ddl, const QString &objectType) const override;
};

} // namespace palvorenth
