#pragma once

#include "model/ConnectionConfig.h"

#include <QString>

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

    static ConnectionProbe run(const ConnectionConfig &config, const QString &role);
};

} // namespace palvorenth::ui
