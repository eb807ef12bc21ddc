/*
 * Maps the outcome of a table's comparison to a fixed lower-case word; a value outside the
 * enumerators falls past the switch and gives a null string.
 */
#include "engine/verify/TableVerification.h"

namespace palvorenth {

QString TableVerification::outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::EQUAL:
        return QStringLiteral("equal");
    case Outcome::DIFFERS:
        return QStringLiteral("differs");
    case Outcome::ERROR:
        return QStringLiteral("error");
    case Outcome::CANCELLED:
        return QStringLiteral("cancelled");
    }
    return QString();
}

} // namespace palvorenth
