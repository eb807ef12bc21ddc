/*
 * Commits or rolls back only where a manual-commit transaction can be open.
 */
#include "db/TransactionSteps.h"

#include "db/Connection.h"
#include "logging/Log.h"

#include <exception>

namespace palvorenth::db {

void commitIfManual(Connection &connection) {
    if (!connection.getAutoCommit())
        connection.commit();
}

void rollbackQuietly(Connection &connection) {
    try {
        // Asking for the mode stays inside the try as well, so a broken connection that raises
        // here cannot replace the original error.
        if (!connection.getAutoCommit())
            connection.rollback();
    } catch (const std::exception &e) {
        qCDebug(logDb).noquote() << "Rollback during clean-up failed:" << e.what();
    } catch (...) {
    }
}

} // namespace palvorenth::db
