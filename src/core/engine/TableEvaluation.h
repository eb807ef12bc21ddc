#pragma once

#include <QString>

namespace palvorenth {

class DatabaseDialect;

// What the filter rules say about one table: whether its rows are skipped, the WHERE clause (without the
// keyword, empty for all rows) and the reason shown to the user.
class TableEvaluation {
public:
    TableEvaluation() = default;
    TableEvaluation(bool skipData, const QString &whereClause, const QString &matchedReason);

    bool isSkipData() const { return m_skipData; }
    const QString &getWhereClause() const { return m_whereClause; }
    const QString &getMatchedReason() const { return m_matchedReason; }

    // "SELECT * FROM " and the dialect's qualified name (the bare name without a dialect), then " WHERE " and
    // the clause unless it is empty.
    QString getSelectQuery(const DatabaseDialect *dialect, const QString &schemaName, const QString &tableName) const;

private:
    bool m_skipData = false;
    QString m_whereClause;
    QString m_matchedReason;
};

} // namespace palvorenth
