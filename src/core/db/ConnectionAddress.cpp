/*
 * Recognises the database engine by the address prefix and takes the rest apart into host, port,
 * database and options. parse() trims the text, finds the matching row in TEMPLATES and lets that
 * row's reader fill an AddressParts, which is moved into the result only after the reader has
 * returned. The readers share parseHostPort() and, except for SQL Server's semicolon form,
 * takeQueryOptions(). Text that cannot be read ends in a DbError, so a caller gets no half-filled
 * address.
 */
#include "db/ConnectionAddress.h"

#include "db/DbError.h"

#include <QRegularExpression>
#include <QUrl>

namespace palvorenth::db {

namespace {

// Being noreturn, it lets the parsers go on after a failed check without a return of their own.
// Both texts go into one arg() call, which fills the places in a single pass: a percent escape
// such as "%20" in the address is not taken for a placeholder.
[[noreturn]] void malformed(const QString &url, const QString &why) {
    throw DbError(QStringLiteral("Malformed connection address (%1): %2").arg(why, ConnectionAddress::redact(url)),
                  QLatin1String(SqlState::CONNECTION_FAILURE));
}

// "password" and "secret" match anywhere in the key, so "trustStorePassword" counts; "pwd" must be
// the whole key.
bool isSecretKey(const QString &key) {
    const QString k = key.trimmed().toLower();
    return k == QLatin1String("password") || k == QLatin1String("pwd") || k.contains(QLatin1String("password")) ||
           k.contains(QLatin1String("secret"));
}

// host[:port] or [v6]:port. Returns the rest of the text after the host part.
void parseHostPort(const QString &url, QStringView hostPort, QString &host, int &port, int defaultPort) {
    if (hostPort.isEmpty())
        malformed(url, QStringLiteral("no host"));
    QStringView portText;
    // Brackets keep the colons of an IPv6 address apart from the port's: "[::1]:5433" gives host
    // "::1" and port 5433, the brackets dropped.
    if (hostPort.startsWith(QLatin1Char('['))) {
        const qsizetype close = hostPort.indexOf(QLatin1Char(']'));
        if (close < 0)
            malformed(url, QStringLiteral("unclosed '[' in host"));
        host = hostPort.mid(1, close - 1).toString();
        QStringView rest = hostPort.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                malformed(url, QStringLiteral("text after host"));
            portText = rest.mid(1);
            if (portText.isEmpty())
                malformed(url, QStringLiteral("empty port"));
        }
    } else {
        // The first colon ends the host, so an IPv6 address without brackets fails: "fe80::1"
        // leaves ":1" as the port, which is no number.
        const qsizetype colon = hostPort.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            host = hostPort.left(colon).toString();
            portText = hostPort.mid(colon + 1);
            if (portText.isEmpty())
                malformed(url, QStringLiteral("empty port"));
        } else {
            host = hostPort.toString();
        }
    }
    if (host.trimmed().isEmpty())
        malformed(url, QStringLiteral("no host"));
    // The colon is allowed for IPv6 hosts that came out of brackets. Blanks, "@" and "=" are
    // refused here.
    static const QRegularExpression hostChars(QStringLiteral("^[A-Za-z0-9._:%-]+$"));
    if (!hostChars.match(host).hasMatch())
        malformed(url, QStringLiteral("invalid host name '%1'").arg(host));
    // Still empty only when no port was written; a colon with nothing after it was refused above.
    if (portText.isEmpty()) {
        port = defaultPort;
        return;
    }
    bool ok = false;
    const int value = portText.toInt(&ok);
    if (!ok || value < 1 || value > 65535)
        malformed(url, QStringLiteral("port '%1' is not a number between 1 and 65535").arg(portText.toString()));
    port = value;
}

// Turns percent escapes into characters; a "+" stays a plus.
QString decode(QStringView text) {
    return QUrl::fromPercentEncoding(text.toUtf8());
}

using Options = QList<QPair<QString, QString>>;

void parseQueryOptions(const QString &url, QStringView query, Options &options) {
    for (QStringView part : query.split(QLatin1Char('&'))) {
        // Doubled or trailing "&" signs are tolerated.
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        // Refuses "flag" (no "=") and "=x" (no name), while "key=" passes with an empty value.
        // Only the first "=" separates, so "a=b=c" gives "a" the value "b=c".
        if (eq <= 0)
            malformed(url, QStringLiteral("option without a name or value"));
        // Decoded after the split, so an escaped "%26" or "%3D" inside a value is not read as a
        // separator.
        options.append({decode(part.left(eq)), decode(part.mid(eq + 1))});
    }
}

// Takes a "?key=value&..." tail off an address body, keeping its options; the body before it.
QStringView takeQueryOptions(const QString &url, QStringView body, Options &options) {
    const qsizetype q = body.indexOf(QLatin1Char('?'));
    if (q < 0)
        return body;
    parseQueryOptions(url, body.mid(q + 1), options);
    return body.left(q);
}

// What the template of one engine reads from the text after its prefix.
struct AddressParts {
    int defaultPort = 0;
    QString host;
    int port = 0;
    QString database;
    bool oracleSid = false;
    Options options;
};

// host[:port]/database[?options]
void readPostgres(const QString &url, QStringView rest, AddressParts &a) {
    // The options come off first, so that a "/" in an option value, such as a file path, is not
    // taken for the one before the database.
    const QStringView body = takeQueryOptions(url, rest, a.options);
    const qsizetype slash = body.indexOf(QLatin1Char('/'));
    if (slash < 0)
        malformed(url, QStringLiteral("no '/' before the database name"));
    parseHostPort(url, body.left(slash), a.host, a.port, a.defaultPort);
    a.database = decode(body.mid(slash + 1));
    if (a.database.isEmpty())
        malformed(url, QStringLiteral("no database name"));
}

// host[:port][/database][?options]
void readMySql(const QString &url, QStringView rest, AddressParts &a) {
    const QStringView body = takeQueryOptions(url, rest, a.options);
    const qsizetype slash = body.indexOf(QLatin1Char('/'));
    parseHostPort(url, slash < 0 ? body : body.left(slash), a.host, a.port, a.defaultPort);
    // The database may be left out: both "host" and "host/" leave it empty, which is accepted here
    // but not for PostgreSQL.
    if (slash >= 0)
        a.database = decode(body.mid(slash + 1));
}

// host[\instance][:port][;key=value...], the database among the options.
void readSqlServer(const QString &url, QStringView rest, AddressParts &a) {
    const QList<QStringView> parts = rest.split(QLatin1Char(';'));
    QStringView hostPart = parts.first();
    // host\instance is accepted; the instance name travels as an option.
    const qsizetype backslash = hostPart.indexOf(QLatin1Char('\\'));
    if (backslash >= 0) {
        a.options.append({QStringLiteral("instanceName"), hostPart.mid(backslash + 1).toString()});
        hostPart = hostPart.left(backslash);
    }
    parseHostPort(url, hostPart, a.host, a.port, a.defaultPort);
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QStringView part = parts[i].trimmed();
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq <= 0)
            malformed(url, QStringLiteral("option without a name or value"));
        // Keys and values are trimmed but not percent-decoded, unlike those after a "?". A value
        // cannot hold a ";", since the split has already cut there.
        const QString key = part.left(eq).trimmed().toString();
        const QString value = part.mid(eq + 1).trimmed().toString();
        // The database goes into its own field and not among the options, so
        // option("databaseName") does not find it. If it is given more than once, the last one
        // wins.
        if (key.compare(QLatin1String("databaseName"), Qt::CaseInsensitive) == 0 ||
            key.compare(QLatin1String("database"), Qt::CaseInsensitive) == 0)
            a.database = value;
        else
            a.options.append({key, value});
    }
}

// [//]host[:port]/service or host:port:SID, then [?options]
void readOracle(const QString &url, QStringView rest, AddressParts &a) {
    QStringView body = rest.startsWith(QLatin1String("//")) ? rest.mid(2) : rest;
    body = takeQueryOptions(url, body, a.options);
    const qsizetype slash = body.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        parseHostPort(url, body.left(slash), a.host, a.port, a.defaultPort);
        a.database = body.mid(slash + 1).toString();
    } else {
        // Without a slash the text must hold at least two colons. "db1:1521:ORCL" splits at the
        // last one into "db1:1521" and the SID "ORCL"; "db1:1521" has a single colon, so first
        // equals last and it is refused.
        const qsizetype last = body.lastIndexOf(QLatin1Char(':'));
        const qsizetype first = body.indexOf(QLatin1Char(':'));
        if (last < 0 || last == first)
            malformed(url, QStringLiteral("expected //host:port/service or host:port:SID"));
        parseHostPort(url, body.left(last), a.host, a.port, a.defaultPort);
        a.database = body.mid(last + 1).toString();
        a.oracleSid = true;
    }
    if (a.database.isEmpty())
        malformed(url, QStringLiteral("no service name"));
}

// One row per accepted prefix; read gets the text after the prefix and fills parts, whose
// defaultPort must already be set.
struct AddressTemplate {
    const char *prefix;
    DatabaseType::Value engine;
    void (*read)(const QString &url, QStringView rest, AddressParts &parts);
};

constexpr AddressTemplate TEMPLATES[] = {
    {"jdbc:postgresql://", DatabaseType::POSTGRESQL, readPostgres},
    {"jdbc:mysql://", DatabaseType::MYSQL, readMySql},
    {"jdbc:mariadb://", DatabaseType::MYSQL, readMySql},
    {"jdbc:sqlserver://", DatabaseType::SQL_SERVER, readSqlServer},
    {"jdbc:oracle:thin:@", DatabaseType::ORACLE, readOracle},
};

[[noreturn]] void unknownEngine(const QString &url) {
    const qsizetype schemeEnd = url.indexOf(QLatin1Char(':'), url.startsWith(QLatin1String("jdbc:")) ? 5 : 0);
    const QString scheme = schemeEnd > 0 ? url.left(schemeEnd) : url.left(16);
    throw DbError(QStringLiteral("No driver understands the connection address '%1' (unknown engine '%2'); "
                                 "expected jdbc:oracle:thin:, jdbc:postgresql:, jdbc:mysql: or jdbc:sqlserver:")
                      .arg(ConnectionAddress::redact(url), scheme),
                  QLatin1String(SqlState::CONNECTION_FAILURE));
}

} // namespace

ConnectionAddress ConnectionAddress::parse(const QString &rawUrl) {
    const QString url = rawUrl.trimmed();
    if (url.isEmpty())
        malformed(url, QStringLiteral("empty address"));
    for (const AddressTemplate &t : TEMPLATES) {
        const QLatin1String prefix(t.prefix);
        if (!url.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const DatabaseType engine(t.engine);
        AddressParts parts;
        // Set before the reader runs, because parseHostPort() falls back on it when the address
        // names no port.
        parts.defaultPort = engine.getDefaultPort();
        t.read(url, QStringView(url).mid(prefix.size()), parts);
        ConnectionAddress a;
        // Keeps the address unmasked, as written apart from the outer blanks; text meant for
        // messages has to go through redact().
        a.m_url = url;
        a.m_engine = engine;
        a.m_host = std::move(parts.host);
        a.m_port = parts.port;
        a.m_database = std::move(parts.database);
        a.m_oracleSid = parts.oracleSid;
        a.m_options = std::move(parts.options);
        return a;
    }
    unknownEngine(url);
}

bool ConnectionAddress::hasOption(const QString &key) const {
    for (const auto &o : m_options)
        if (o.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The first of several equal keys wins, whatever its case. An option present with an empty value
// returns that empty text, not the fallback.
QString ConnectionAddress::option(const QString &key, const QString &fallback) const {
    for (const auto &o : m_options)
        if (o.first.compare(key, Qt::CaseInsensitive) == 0)
            return o.second;
    return fallback;
}

bool ConnectionAddress::boolOption(const QString &key, bool fallback) const {
    if (!hasOption(key))
        return fallback;
    const QString v = option(key).trimmed().toLower();
    if (v == QLatin1String("true") || v == QLatin1String("yes") || v == QLatin1String("1"))
        return true;
    if (v == QLatin1String("false") || v == QLatin1String("no") || v == QLatin1String("0"))
        return false;
    // Present but not a known word, such as "maybe" or an empty value: treated like a missing
    // option and not as an error.
    return fallback;
}

// Works on raw text without parsing it, so malformed() can use it on an address that failed to
// parse. Two passes: first the values of secret options, then the password between "//user:" and
// "@".
QString ConnectionAddress::redact(const QString &url) {
    // Options are "key=value" pieces separated by '&', ';' or '?'; mask the values of secret keys.
    static const QRegularExpression option(QStringLiteral("([?&;:/@]|^)([A-Za-z_][A-Za-z0-9_.]*)=([^&;]*)"));
    QString out;
    qsizetype last = 0;
    auto it = option.globalMatch(url);
    while (it.hasNext()) {
        const auto m = it.next();
        if (!isSecretKey(m.captured(2)))
            continue;
        // Copies from the end of the last masked value up to this one, key and "=" included:
        // ";password=abc;encrypt=true" becomes ";password=***;encrypt=true". Skipped matches leave
        // last alone, so their text comes along with the next copy.
        out += QStringView(url).mid(last, m.capturedStart(3) - last);
        out += QLatin1String("***");
        last = m.capturedEnd(3);
    }
    out += QStringView(url).mid(last);
    // user:password@host forms
    static const QRegularExpression userInfo(QStringLiteral("(//[^/:@]+:)[^/@]+@"));
    // Group 1 keeps the user name: "//bob:abc@host" becomes "//bob:***@host".
    out.replace(userInfo, QStringLiteral("\\1***@"));
    return out;
}

} // namespace palvorenth::db
