#pragma once

#include "model/ConnectionConfig.h"
#include "model/DatabaseType.h"

#include <memory>

namespace palvorenth {

class SourceSnapshot;

// Opens the snapshot a command's reads of the source share, before the first of them: the schema read the
// task is built from, then the copy that reads it (handed over with CopyTaskConfig::setSourceSnapshot).
// Its sessions come from the source's pools, read-only.
class SourceSnapshotOpener {
public:
    // How many sessions a run of `jobs` workers opens with its snapshot where later sessions cannot join it:
    // the run's own and, with several workers, one for each.
    static int sessionsFor(int jobs);

    // Raises when the source cannot be reached; a source that gives no snapshot still gives sessions, and
    // the snapshot's guarantee says why.
    static std::shared_ptr<SourceSnapshot> open(const ConnectionConfig &source, DatabaseType engine, int jobs);
};

} // namespace palvorenth
