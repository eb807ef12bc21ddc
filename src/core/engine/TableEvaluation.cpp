/*
 * Stores a table's filter verdict and builds its source query, with the clause inserted as SQL
 * text.
 */
#include "engine/TableEvaluation.h"

#include "database/common/dialect/DatabaseDialect.h"

namespace palvorenth {

TableEvaluation::TableEvaluation(bool skipData, const QString &whereClause, const QString &matchedReason)
    : m_skipData(skipData), m_whereClause(whereClause.trimmed()), m_matchedReason(matchedReason) {}

QString TableEvaluation::getSelectQuery(const DatabaseDialect *dialect, const QString &schemaName,
                                        const QString &tableName) const {
    QString sql = QStringLiteral("SELECT * FROM ") + (dialect ? dialect->qualify(schemaName, tableName) : tableName);
    // The constructor trimmed the clause, so one of blanks alone counts as empty and selects all
    // rows.
    if (!m_whereClause.isEmpty()) sql += QStringLiteral(" WHERE ") + m_whereClause;
    return sql;
}

} // namespace palvorenth
