#pragma once

#include "database/common/dialect/DatabaseDialect.h"

#include <ostream>

namespace palvorenth {

// Listed objects as (name, kind) in test failure messages.
inline void PrintTo(const DatabaseDialect::SchemaObject &object, std::ostream *out) {
    *out << '(' << object.getName().toStdString() << ", " << object.getType().toStdString() << ')';
}

} // namespace palvorenth
