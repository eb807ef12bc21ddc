#pragma once

#include "metadata/TableMetadata.h"

#include <QList>

namespace palvorenth {

// Orders tables so that every table comes after the tables its foreign keys reference (parents first).
class TableDependencySorter {
public:
    TableDependencySorter() = delete;

    // A new list of the same tables, parents first. Names are compared upper-cased, blanks kept;
    // self-references and references to tables outside the list are ignored. Tables caught in a cycle,
    // and those depending on one, follow all others in input order (with a warning in the diagnostic log).
    // Tables that do not depend on each other keep their input order.
    static QList<TableMetadata> sortForInsert(const QList<TableMetadata> &tables);
};

} // namespace palvorenth
