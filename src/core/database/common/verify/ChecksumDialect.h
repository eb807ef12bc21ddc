#pragma once

#include "model/DatabaseType.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace palvorenth {

// The engine's SQL for comparing rows on the server: one row's hash over the text form of its columns,
// a 64-bit integer taken from a hash (summed over many rows, so equal row sets give equal sums whatever
// their order), and the session settings that make every value's text form the same on two servers of
// the engine. Only SQL text: the comparison itself is engine-independent. One shared, stateless instance
// per engine.
class ChecksumDialect {
public:
    ChecksumDialect() = default;
    ChecksumDialect(const ChecksumDialect &) = delete;
    ChecksumDialect &operator=(const ChecksumDialect &) = delete;
    virtual ~ChecksumDialect() = default;

    // Statements run once on each session before any comparison: fixed time zone and date, number and
    // binary output formats, and transactions that keep one snapshot (so that the narrowing queries see
    // the rows the first checksum saw).
    virtual QStringList sessionSetup() const = 0;
    // An expression giving 32 hexadecimal digits for one row: a hash of the columns' exact text forms,
    // in the order given, with NULL told apart from every text (the empty one included). The columns are
    // already quoted identifiers.
    virtual QString rowHash(const QStringList &quotedColumns) const = 0;
    // An integer expression (at most 64 bits) made of the first 16 hexadecimal digits of a hash
    // expression. The server's SUM of it must not overflow (both engines sum integers exactly).
    virtual QString hashPrefixAsInteger(const QString &hashExpression) const = 0;
    // The clause that keeps the first `rows` rows of an ordered query, with its leading blank.
    virtual QString limitClause(qint64 rows) const { return QStringLiteral(" LIMIT %1").arg(rows); }

    // The engine's instance; nothing for an engine whose rows cannot be compared this way (yet).
    static const ChecksumDialect *forEngine(std::optional<DatabaseType> engine);
};

} // namespace palvorenth
