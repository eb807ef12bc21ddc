#pragma once

#include <QString>

namespace palvorenth {

// A foreign key of a copied table that the run did not create on the target because the table it references
// is not part of the copy (the target would have nothing to check the rows against).
struct ForeignKeyLeftOut {
    QString constraintName;
    QString childTable;
    QString parentTable;
};

} // namespace palvorenth
