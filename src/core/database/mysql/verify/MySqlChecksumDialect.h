#pragma once

#include "database/common/verify/ChecksumDialect.h"

namespace palvorenth {

// MySQL / MariaDB: MD5 over the columns' bytes, each QUOTEd (NULL becomes the bare word NULL, every
// text is quoted with its quotes escaped, so no two rows read alike) and joined by commas. The columns
// go in as binary strings, so columns of different collations never clash.
class MySqlChecksumDialect : public ChecksumDialect {
public:
    QStringList sessionSetup() const override;
    QString rowHash(const QStringList &quotedColumns) const override;
    QString hashPrefixAsInteger(const QString &hashExpression) const override;
};

} // namespace palvorenth
