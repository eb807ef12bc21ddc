#pragma once

#include "db/DbError.h"

#include <QList>

namespace palvorenth {

// One row of a batch that the target refused on its own: its position in the batch (from 0) and the
// database's reason.
struct RefusedRow {
    int position = 0;
    db::DbError error;
};

using RefusedRows = QList<RefusedRow>;

} // namespace palvorenth
