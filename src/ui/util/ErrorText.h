#pragma once

#include "db/DbError.h"

#include <QString>
#include <exception>

namespace palvorenth::ui {

// The text a view shows for a failure of background work: a database's own message without the SQLSTATE
// decoration, any other exception's text as it is.
class ErrorText {
public:
    static QString of(const std::exception &error) {
        if (const auto *db = dynamic_cast<const db::DbError *>(&error)) {
            return db->message();
        }
        return QString::fromUtf8(error.what());
    }
};

} // namespace palvorenth::ui
