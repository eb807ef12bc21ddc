#pragma once

#include "database/common/verify/ChecksumDialect.h"

namespace palvorenth {

// PostgreSQL: md5 of the row's record text (ROW(...)::text quotes what needs quoting and leaves NULL
// empty, so NULL and '' differ), its first 64 bits read as a bigint.
class PostgresChecksumDialect : public ChecksumDialect {
public:
    QStringList sessionSetup() const override;
    QString rowHash(const QStringList &quotedColumns) const override;
    QString hashPrefixAsInteger(const QString &hashExpression) const override;
};

} // namespace palvorenth
