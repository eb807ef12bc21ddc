#pragma once

namespace palvorenth::db {

class Connection;

// The transaction steps taken on a connection that may be in auto-commit or manual-commit mode; on an
// auto-commit connection each of them does nothing.

// Commits a manual-commit connection; raises what the commit raises.
void commitIfManual(Connection &connection);
// For clean-up after a failure, which must stay the error reported: a failing rollback is written to the
// diagnostic log and otherwise ignored. (Clean-up never commits: what a failure interrupted is not kept.)
void rollbackQuietly(Connection &connection);

} // namespace palvorenth::db
