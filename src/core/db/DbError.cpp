/*
 * Stores the parts of a database failure, with the message also kept as UTF-8 for what(); withSql
 * builds a new error and leaves the original unchanged.
 */
#include "db/DbError.h"

namespace palvorenth::db {

DbError::DbError(const QString &message, const QString &sqlState, const QString &sql, int vendorCode)
    : std::runtime_error(message.toStdString()), m_message(message), m_sqlState(sqlState), m_sql(sql),
      m_vendorCode(vendorCode) {}

DbError DbError::withSql(const QString &sql) const {
    return DbError(m_message, m_sqlState, sql, m_vendorCode);
}

} // namespace palvorenth::db
