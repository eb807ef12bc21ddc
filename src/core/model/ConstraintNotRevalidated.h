#pragma once

#include <QString>

namespace palvorenth {

// A constraint of the target that the run switched off for its load and could not check again over the
// target's rows afterwards (rows without a parent came in, a check fails): it is enabled again without
// checking the rows already there. Reported as a warning, per constraint.
struct ConstraintNotRevalidated {
    QString constraintName;
    QString table;
    QString kind;    // "FOREIGN KEY" or "CHECK"
    QString message; // the database's refusal
};

} // namespace palvorenth
