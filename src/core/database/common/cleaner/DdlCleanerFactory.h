#pragma once

#include "database/common/cleaner/DatabaseDdlCleaner.h"
#include "model/DatabaseType.h"

#include <optional>

namespace palvorenth {

// Hands out the one shared cleaner of each engine, made on first use. No engine gets the Oracle cleaner.
class DdlCleanerFactory {
public:
    DdlCleanerFactory() = delete;

    static const DatabaseDdlCleaner &getCleaner(std::optional<DatabaseType> databaseType);
};

} // namespace palvorenth
