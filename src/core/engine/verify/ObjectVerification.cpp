/*
 * Maps the outcome of an object's comparison to a fixed lower-case word; a value outside the
 * enumerators falls past the switch and gives a null string.
 */
#include "engine/verify/ObjectVerification.h"

namespace palvorenth {

QString ObjectVerification::outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::EQUAL:
        return QStringLiteral("equal");
    case Outcome::MISSING:
        return QStringLiteral("missing");
    case Outcome::DIFFERS:
        return QStringLiteral("differs");
    case Outcome::ERROR:
        return QStringLiteral("error");
    }
    return QString();
}

} // namespace palvorenth
