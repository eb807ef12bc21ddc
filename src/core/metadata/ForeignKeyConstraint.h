#pragma once

#include <QString>
#include <QStringList>

namespace palvorenth {

// One foreign key of a table as the catalogue lists it: its columns in key order and the columns of the
// referenced table they point at, pair by pair.
struct ForeignKeyConstraint {
    QString name;
    QStringList columns;
    QString referencedTable;
    QStringList referencedColumns;

    bool operator==(const ForeignKeyConstraint &) const = default;
};

} // namespace palvorenth
