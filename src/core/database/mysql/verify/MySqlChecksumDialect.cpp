#include "database/mysql/verify/MySqlChecksumDialect.h"

namespace palvorenth {

QStringList MySqlChecksumDialect::sessionSetup() const {
    return {QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ"),
            QStringLiteral("SET SESSION time_zone = '+00:00'")};
}

QString MySqlChecksumDialect::rowHash(const QStringList &quotedColumns) const {
    QStringList parts;
    parts.reserve(quotedColumns.size());
    for (const QString &column : quotedColumns)
        parts.append(QStringLiteral("QUOTE(CAST(%1 AS BINARY))").arg(column));
    return QStringLiteral("MD5(CONCAT_WS(',', %1))").arg(parts.join(QStringLiteral(", ")));
}

QString MySqlChecksumDialect::hashPrefixAsInteger(const QString &hashExpression) const {
    // SUM of an exact integer is a DECIMAL on these servers: no overflow however many rows.
    return QStringLiteral("CAST(CONV(SUBSTRING(%1, 1, 16), 16, 10) AS UNSIGNED)").arg(hashExpression);
}

} // namespace palvorenth
