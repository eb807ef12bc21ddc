/*
 * Quotes a name only when it starts or ends with a space, so a"b followed by a blank becomes "a""b
 * ".
 */
#include "cli/ShownName.h"

namespace palvorenth::cli {

QString ShownName::of(const QString &name) {
    if (name.isEmpty() || (!name.front().isSpace() && !name.back().isSpace())) {
        return name;
    }
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace palvorenth::cli
