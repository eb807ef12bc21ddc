#pragma once

#include "model/ConnectionConfig.h"

#include <QStringList>

namespace palvorenth {

namespace db {
class Connection;
}

// Which schema of the source a profile's tables are listed and read from, settled before anything else
// happens: the configured one, which must exist; or, where none is configured, the session's current
// schema. Otherwise the listing would take every schema the account can see while the rows are read by
// unqualified names, and a wrong name would read as a schema without tables.
class SourceSchemaResolver {
public:
    SourceSchemaResolver() = delete;

    // The source configuration with that schema. Throws std::runtime_error: "The source schema "X" does
    // not exist", naming the schemas of similar names, or that no schema is given and the session has none.
    static ConnectionConfig resolve(db::Connection &connection, const ConnectionConfig &source);
    // The same on a connection of its own.
    static ConnectionConfig resolve(const ConnectionConfig &source);
    // The names equal to wanted without regard to case, or containing it, or contained in it.
    static QStringList closeMatches(const QString &wanted, const QStringList &names);
};

} // namespace palvorenth
