#pragma once

#include "model/DatabaseType.h"

#include <optional>

namespace palvorenth {

class CatalogReader;

// Picks the catalogue reader of an engine.
class CatalogReaderFactory {
public:
    CatalogReaderFactory() = delete;

    // The engine's shared reader; the generic one (listings only) for an engine without its own or none.
    static const CatalogReader &forEngine(std::optional<DatabaseType> engine);
};

} // namespace palvorenth
