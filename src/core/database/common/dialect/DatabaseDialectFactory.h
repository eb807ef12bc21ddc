#pragma once

#include "database/common/dialect/DatabaseDialect.h"

#include <optional>

namespace palvorenth {

// Hands out the one shared dialect of each engine. The four instances are made on first use and live
// for the rest of the process; they are stateless and safe to share between threads.
class DatabaseDialectFactory {
public:
    DatabaseDialectFactory() = delete;

    // Raises std::invalid_argument "Unsupported database type: <engine>" ("null" for no engine).
    static const DatabaseDialect &getDialect(std::optional<DatabaseType> databaseType);
};

} // namespace palvorenth
