#pragma once

#include "model/ConnectionConfig.h"

#include <QString>
#include <optional>

namespace palvorenth::ui {

// One connection test, run on a background thread: opens a test connection, reads the server's product
// name and version, closes it, and writes the console line for the outcome.
struct ConnectionProbe {
    bool ok = false;
    qint64 latencyMs = 0;
    QString productName;
    QString productVersion;
    // How the connection turned out: its transport security and whether the server enforces read-only.
    QString transport;
    bool readOnlyEnforced = false;
    QString error;
    // The server answered but lacks the configured schema (checked for the target only).
    bool schemaMissing = false;
    // ... and the program can create it (not on Oracle).
    bool schemaCreatable = false;

    // With checkSchema, a reachable server without the configured schema fails the test.
    static ConnectionProbe run(const ConnectionConfig &config, const QString &role, bool checkSchema = false);
    // Whether the server lacks the configured schema; nothing when the server cannot be asked.
    static std::optional<bool> isSchemaMissing(const ConnectionConfig &config);
    // Creates the configured schema on that server and says so in the console; the error when it fails.
    static QString createSchema(const ConnectionConfig &config);
};

} // namespace palvorenth::ui
