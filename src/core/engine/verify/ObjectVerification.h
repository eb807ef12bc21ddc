#pragma once

#include <QString>

namespace palvorenth {

// What the comparison of one view, sequence or routine found.
struct ObjectVerification {
    enum class Outcome { EQUAL, MISSING, DIFFERS, ERROR };

    QString kind; // VIEW, SEQUENCE or ROUTINE
    QString name;
    Outcome outcome = Outcome::EQUAL;
    // For ERROR: what failed.
    QString error;

    static QString outcomeName(Outcome outcome);
};

} // namespace palvorenth
