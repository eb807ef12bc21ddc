#pragma once

#include "profile/FullProfileConfig.h"

#include <QCommandLineParser>
#include <QString>

namespace palvorenth::cli {

// The connection security options shared by init, test, dry-run and run: --source-tls LEVEL,
// --target-tls LEVEL, --source-ca FILE and --target-ca FILE. On init they go into the profile; on the
// others they override the profile's for that invocation.
class TlsOptions {
public:
    static void add(QCommandLineParser &parser);
    // Raises CliError for an unknown level or a CA file that cannot be read.
    static void apply(const QCommandLineParser &parser, FullProfileConfig &profile);
    static FullProfileConfig applied(const QCommandLineParser &parser, FullProfileConfig profile) {
        apply(parser, profile);
        return profile;
    }
    static QString helpText();
};

} // namespace palvorenth::cli
