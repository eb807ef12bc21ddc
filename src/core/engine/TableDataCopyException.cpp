/*
 * Hands the message, state and failed SQL to DbError and keeps the SQL, the original error and the
 * failing side for handlers.
 */
#include "engine/TableDataCopyException.h"

namespace palvorenth {

TableDataCopyException::TableDataCopyException(const QString &message, const QString &sqlState,
                                               const QString &failedSql, std::exception_ptr cause, bool onSource)
    : db::DbError(message, sqlState, failedSql), m_failedSql(failedSql), m_cause(std::move(cause)),
      m_onSource(onSource) {}

} // namespace palvorenth
