/*
 * Builds the SQL that turns a row into an integer checksum, in sessions set to print equal values
 * alike.
 */
#include "database/postgres/verify/PostgresChecksumDialect.h"

namespace palvorenth {

QStringList PostgresChecksumDialect::sessionSetup() const {
    // The hash covers printed text, so a different time zone or date style would change the md5 of
    // equal rows.
    return {QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL REPEATABLE READ"),
            QStringLiteral("SET TIME ZONE 'UTC'"),
            QStringLiteral("SET DateStyle = 'ISO, YMD'"),
            QStringLiteral("SET IntervalStyle = 'postgres'"),
            QStringLiteral("SET extra_float_digits = 1"),
            QStringLiteral("SET bytea_output = 'hex'"),
            QStringLiteral("SET lc_monetary = 'C'"),
            QStringLiteral("SET statement_timeout = 0")};
}

QString PostgresChecksumDialect::rowHash(const QStringList &quotedColumns) const {
    return QStringLiteral("md5(ROW(%1)::text)").arg(quotedColumns.join(QStringLiteral(", ")));
}

QString PostgresChecksumDialect::hashPrefixAsInteger(const QString &hashExpression) const {
    // Sixteen hex digits fill 64 bits, so sixteen f's read as -1.
    return QStringLiteral("('x' || substr(%1, 1, 16))::bit(64)::bigint").arg(hashExpression);
}

} // namespace palvorenth
