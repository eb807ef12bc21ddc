/*
 * Works out which TLS level and CA file a connection uses from the request and the options in its
 * address. Each address option is looked up in a table of levels and the strongest match counts;
 * effective() then combines that with the requested level. caFile() builds on effective(), so both
 * answers rest on the same level.
 */
#include "db/TlsPolicy.h"

namespace palvorenth::db {

namespace {

// One address option and the level each of its values stands for. Keys and values compare without case.
struct OptionLevel {
    const char *key;
    const char *value;
    TlsMode::Value level;
};

// The options of the address templates that speak of transport security. "true" for a flag also matches
// yes/1 (ConnectionAddress::boolOption).
constexpr OptionLevel OPTION_LEVELS[] = {
    {"sslmode", "disable", TlsMode::OFF},
    {"sslmode", "allow", TlsMode::PREFER},
    {"sslmode", "prefer", TlsMode::PREFER},
    {"sslmode", "preferred", TlsMode::PREFER},
    {"sslmode", "require", TlsMode::REQUIRE},
    {"sslmode", "required", TlsMode::REQUIRE},
    {"sslmode", "verify-ca", TlsMode::VERIFY_CA},
    {"sslmode", "verify_ca", TlsMode::VERIFY_CA},
    {"sslmode", "verify-full", TlsMode::VERIFY_FULL},
    {"sslmode", "verify_identity", TlsMode::VERIFY_FULL},
    {"sslmode", "disabled", TlsMode::OFF},
    {"ssl", "true", TlsMode::REQUIRE},
    {"useSSL", "true", TlsMode::REQUIRE},
    {"useSSL", "false", TlsMode::OFF},
    {"requireSSL", "true", TlsMode::REQUIRE},
    {"verifyServerCertificate", "true", TlsMode::VERIFY_FULL},
    {"encrypt", "true", TlsMode::REQUIRE},
    {"encrypt", "strict", TlsMode::VERIFY_FULL},
    {"encrypt", "false", TlsMode::OFF},
};

// Flag entries go through boolOption(), so their other spellings count too; the remaining values
// are compared as trimmed text without case, so " Verify-Full " matches verify-full. An option
// that is absent matches no entry.
bool matches(const ConnectionAddress &address, const OptionLevel &entry) {
    const QString key = QLatin1String(entry.key);
    if (!address.hasOption(key))
        return false;
    const QLatin1String value(entry.value);
    if (value == QLatin1String("true"))
        return address.boolOption(key, false);
    if (value == QLatin1String("false"))
        return !address.boolOption(key, true);
    return address.option(key).trimmed().compare(value, Qt::CaseInsensitive) == 0;
}

// Searched in this order by caFile(); the first option with a non-blank value wins.
constexpr const char *CA_OPTIONS[] = {"sslrootcert", "serverSslCert", "trustStore", "sslCA"};

} // namespace

std::optional<TlsMode> TlsPolicy::addressLevel(const ConnectionAddress &address) {
    // Stays empty until an entry matches, which keeps "no option speaks of TLS" apart from an
    // explicit OFF.
    std::optional<TlsMode> level;
    for (const OptionLevel &entry : OPTION_LEVELS) {
        if (!matches(address, entry))
            continue;
        // Several options may match, and their order in the address or the table does not matter:
        // useSSL=true gives REQUIRE, and verifyServerCertificate=true beside it lifts the result
        // to VERIFY_FULL.
        level = level ? TlsMode::stronger(*level, entry.level) : TlsMode(entry.level);
    }
    // encrypt=true with trustServerCertificate=false (SQL Server) checks the certificate and its name.
    if (address.boolOption(QStringLiteral("encrypt"), false) &&
        address.hasOption(QStringLiteral("trustServerCertificate")) &&
        !address.boolOption(QStringLiteral("trustServerCertificate"), true))
        level = TlsMode::stronger(level.value_or(TlsMode::OFF), TlsMode::VERIFY_FULL);
    return level;
}

TlsMode TlsPolicy::effective(const ConnectionAddress &address, const ConnectRequest &request) {
    const std::optional<TlsMode> fromAddress = addressLevel(address);
    // An address option can raise the requested level but not lower it: VERIFY_CA in the request
    // stays VERIFY_CA beside sslmode=disable.
    return fromAddress ? TlsMode::stronger(request.tls, *fromAddress) : request.tls;
}

QString TlsPolicy::caFile(const ConnectionAddress &address, const ConnectRequest &request) {
    // A CA file that is configured is still left out when the effective level does not verify
    // certificates.
    if (!effective(address, request).verifies())
        return QString();
    if (!request.tlsCaFile.trimmed().isEmpty())
        return request.tlsCaFile.trimmed();
    for (const char *key : CA_OPTIONS) {
        const QString value = address.option(QLatin1String(key)).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

} // namespace palvorenth::db
