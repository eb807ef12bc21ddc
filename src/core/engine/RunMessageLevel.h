#pragma once

#include "logging/ConsoleLogger.h"

#include <QString>

namespace palvorenth {

// The console level of a line the copy run writes: its errors ("❌ ERROR [DATA] ...", "✗ ...", "Error ...")
// and warnings ("Warning: ...", "⚠ ...") are shown as such, everything else as information.
class RunMessageLevel {
public:
    static ConsoleLogger::Level of(const QString &line);
};

} // namespace palvorenth
