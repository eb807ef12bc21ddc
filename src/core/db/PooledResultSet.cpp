#include "db/PooledResultSet.h"

namespace palvorenth::db {

PooledResultSet::PooledResultSet(std::unique_ptr<ResultSet> result, std::shared_ptr<ConnectionLease> lease)
    : m_result(std::move(result), std::move(lease), QStringLiteral("The result is closed")) {}

bool PooledResultSet::next() {
    if (ResultSet *result = m_result.find())
        return result->next();
    // Loudly when the connection went back under a reader: stopping quietly would pass a cut-off
    // result for a whole one. After the reader's own close there are simply no more rows.
    if (m_result.cutOff())
        m_result.raiseClosed();
    return false;
}

} // namespace palvorenth::db
