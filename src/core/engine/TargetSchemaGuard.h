#pragma once

#include <QString>
#include <stdexcept>

namespace palvorenth {

namespace db {
class Connection;
}
class ConnectionConfig;

// Raised when the target schema is the source schema.
class TargetIsSourceError : public std::runtime_error {
public:
    explicit TargetIsSourceError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Raised when the target schema does not exist.
class MissingTargetSchemaError : public std::runtime_error {
public:
    explicit MissingTargetSchemaError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// The checks a target passes before anything on it changes. The run, the dry run and the connection test
// call them.
// - The target must not be the source: a run would drop or empty the very tables it then reads from. Host
//   names and addresses cannot tell (localhost, 127.0.0.1 and 127.1 are one server), so both servers are
//   asked who they are.
// - The target schema must exist: otherwise every table would fail on its own, with errors that read as if
//   the source were missing.
class TargetSchemaGuard {
public:
    TargetSchemaGuard() = delete;

    // Throws TargetIsSourceError when both connections lead to the same schema of the same server; the
    // same server with another database or schema is fine. Connections of different engines never clash.
    // Asks each server in its own way (the engine's dialect); a server that cannot answer raises its error.
    static void ensureDistinct(db::Connection &source, const ConnectionConfig &sourceConfig, db::Connection &target,
                               const ConnectionConfig &targetConfig);
    // Throws MissingTargetSchemaError when the target server lacks the configured schema.
    static void ensureSchemaExists(db::Connection &target, const ConnectionConfig &targetConfig);
    // Whether the target's schema is missing (false for a blank name: the connection's own schema).
    static bool isSchemaMissing(db::Connection &target, const ConnectionConfig &targetConfig);
    // Whether this program can create the target's schema itself (not on Oracle, where it is a user).
    static bool canCreateSchema(const ConnectionConfig &targetConfig);
    // Creates the target's empty schema; the server's error is raised as it comes.
    static void createSchema(db::Connection &target, const ConnectionConfig &targetConfig);
};

} // namespace palvorenth
