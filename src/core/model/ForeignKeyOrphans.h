#pragma once

#include <QString>

namespace palvorenth {

// A foreign key whose child table holds rows without a parent after the copy (a filter left the parent
// out, or an emptied table was refilled). Reported as a warning; the key is not enforced over them.
struct ForeignKeyOrphans {
    QString constraintName;
    QString childTable;
    qint64 count = 0;
};

} // namespace palvorenth
