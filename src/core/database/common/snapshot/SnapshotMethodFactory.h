#pragma once

#include "db/SnapshotMethod.h"
#include "model/DatabaseType.h"

#include <memory>

namespace palvorenth {

// The way each engine gives a run one consistent view of its source.
class SnapshotMethodFactory {
public:
    static std::unique_ptr<db::SnapshotMethod> forEngine(DatabaseType type);
};

} // namespace palvorenth
