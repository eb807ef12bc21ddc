/*
 * Forwards the lookup to ChecksumDialectFactory, so this unit needs no header of a single engine.
 */
#include "database/common/verify/ChecksumDialect.h"

#include "database/common/verify/ChecksumDialectFactory.h"

namespace palvorenth {

const ChecksumDialect *ChecksumDialect::forEngine(std::optional<DatabaseType> engine) {
    return ChecksumDialectFactory::forEngine(engine);
}

} // namespace palvorenth
