#pragma once

namespace palvorenth::db {

class Connection;

// The transaction steps taken on a connection that may be in auto-commit or manual-commit mode; on an
// auto-commit connection each of them does nothing.

// Commits a manual-commit connection; raises what the commit raises.
void commitIfManual(Connection &connection);
// For clean-up after a failure, which must stay the error reported: a failing commit or rollback is
// written to the diagnostic log and otherwise ignored.
void commitQuietly(Connection &connection);
void rollbackQuietly(Connection &connection);

} // namespace palvorenth::db
