#pragma once

#include "model/DatabaseType.h"

#include <optional>

namespace palvorenth {

class ChecksumDialect;

// Picks the checksum dialect of an engine.
class ChecksumDialectFactory {
public:
    ChecksumDialectFactory() = delete;

    // The engine's shared instance; nothing for an engine whose rows cannot be compared this way (yet).
    static const ChecksumDialect *forEngine(std::optional<DatabaseType> engine);
};

} // namespace palvorenth
