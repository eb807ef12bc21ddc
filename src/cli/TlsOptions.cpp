/*
 * Declares the TLS options for both sides and carries the given ones into a profile. add must run
 * before the parser processes the arguments and apply after it; both build the option names from
 * the same side prefix, so "source" gives --source-tls and --source-ca. An option that is not set
 * leaves the profile's value alone.
 */
#include "cli/TlsOptions.h"

#include "cli/CliError.h"

#include <QFileInfo>

namespace palvorenth::cli {

namespace {

// Taken from TlsMode itself, so a new mode shows up in the option help and the error; helpText
// describes the levels by hand and needs its own change.
QString levelNames() {
    QStringList names;
    for (const TlsMode mode : TlsMode::values())
        names.append(mode.name());
    return names.join(QStringLiteral(", "));
}

void applySide(const QCommandLineParser &parser, const QString &side, ConnectionConfig &config) {
    const QString tlsOption = side + QStringLiteral("-tls");
    if (parser.isSet(tlsOption)) {
        const auto mode = TlsMode::fromName(parser.value(tlsOption));
        if (!mode)
            throw CliError(
                QStringLiteral("--%1 must be one of %2, not %3").arg(tlsOption, levelNames(), parser.value(tlsOption)));
        config.setTlsMode(*mode);
    }
    const QString caOption = side + QStringLiteral("-ca");
    if (parser.isSet(caOption)) {
        const QFileInfo file(parser.value(caOption));
        // A directory or a missing path is refused here, before any connection is tried.
        if (!file.isFile() || !file.isReadable())
            throw CliError(QStringLiteral("--%1: cannot read the CA file %2").arg(caOption, parser.value(caOption)));
        // Stored as an absolute path, so it names the same file when the profile is used from
        // another working directory.
        config.setTlsCaFile(file.absoluteFilePath());
    }
}

} // namespace

void TlsOptions::add(QCommandLineParser &parser) {
    for (const QString &side : {QStringLiteral("source"), QStringLiteral("target")}) {
        parser.addOption(QCommandLineOption(
            side + QStringLiteral("-tls"),
            QStringLiteral("TLS for the %1 connection: %2 (default: prefer).").arg(side, levelNames()),
            QStringLiteral("LEVEL")));
        parser.addOption(QCommandLineOption(
            side + QStringLiteral("-ca"),
            QStringLiteral("CA certificate file (PEM) that verify-ca and verify-full check the %1's certificate "
                           "against (default: the system's trust store).")
                .arg(side),
            QStringLiteral("FILE")));
    }
}

// The source is applied first, so an error on a target option leaves the source's changes in the
// profile.
void TlsOptions::apply(const QCommandLineParser &parser, FullProfileConfig &profile) {
    applySide(parser, QStringLiteral("source"), profile.sourceConfig());
    applySide(parser, QStringLiteral("target"), profile.targetConfig());
}

QString TlsOptions::helpText() {
    return QStringLiteral(
        "TLS (--source-tls, --target-tls): off never encrypts; prefer (default) encrypts whenever the\n"
        "server offers it, without checking its certificate; require always encrypts; verify-ca also checks\n"
        "the certificate against a CA (--source-ca / --target-ca, else the system's trust store); verify-full\n"
        "also checks that it names the host connected to. The address templates' own options (useSSL=false,\n"
        "encrypt=false) turn encryption off only together with off.\n");
}

} // namespace palvorenth::cli
