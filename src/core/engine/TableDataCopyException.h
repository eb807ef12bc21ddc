#pragma once

#include "db/DbError.h"

#include <exception>

namespace palvorenth {

// A database error of one table's data copy that also names the SQL that failed: the source query, the
// insert, or the insert with the refused row and its values.
class TableDataCopyException : public db::DbError {
public:
    TableDataCopyException(const QString &message, const QString &sqlState, const QString &failedSql,
                           std::exception_ptr cause, bool onSource = false);
    const QString &getFailedSql() const noexcept { return m_failedSql; }
    // The source query failed (reading), rather than the insert (writing).
    bool isOnSource() const noexcept { return m_onSource; }
    std::exception_ptr getCause() const noexcept { return m_cause; }

private:
    QString m_failedSql;
    std::exception_ptr m_cause;
    bool m_onSource;
};

} // namespace palvorenth
