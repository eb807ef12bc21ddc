#include "db/ConnectionAddress.h"

#include "db/DbError.h"

#include <QRegularExpression>
#include <QUrl>

namespace palvorenth::db {

namespace {

[[noreturn]] void malformed(const QString &url, const QString &why) {
    throw DbError(QStringLiteral("Malformed connection address (%1): %2").arg(why, ConnectionAddress::redact(url)),
                  QLatin1String(SqlState::CONNECTION_FAILURE));
}

bool isSecretKey(const QString &key) {
    const QString k = key.trimmed().toLower();
    return k == QLatin1String("password") || k == QLatin1String("pwd") || k.contains(QLatin1String("password")) ||
           k.contains(QLatin1String("secret"));
}

// host[:port] or [v6]:port. Returns the rest of the text after the host part.
void parseHostPort(const QString &url, QStringView hostPort, QString &host, int &port, int defaultPort) {
    if (hostPort.isEmpty()) malformed(url, QStringLiteral("no host"));
    QStringView portText;
    if (hostPort.startsWith(QLatin1Char('['))) {
        const qsizetype close = hostPort.indexOf(QLatin1Char(']'));
        if (close < 0) malformed(url, QStringLiteral("unclosed '[' in host"));
        host = hostPort.mid(1, close - 1).toString();
        QStringView rest = hostPort.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':'))) malformed(url, QStringLiteral("text after host"));
            portText = rest.mid(1);
            if (portText.isEmpty()) malformed(url, QStringLiteral("empty port"));
        }
    } else {
        const qsizetype colon = hostPort.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            host = hostPort.left(colon).toString();
            portText = hostPort.mid(colon + 1);
            if (portText.isEmpty()) malformed(url, QStringLiteral("empty port"));
        } else {
            host = hostPort.toString();
        }
    }
    if (host.trimmed().isEmpty()) malformed(url, QStringLiteral("no host"));
    static const QRegularExpression hostChars(QStringLiteral("^[A-Za-z0-9._:%-]+$"));
    if (!hostChars.match(host).hasMatch()) malformed(url, QStringLiteral("invalid host name '%1'").arg(host));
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

QString decode(QStringView text) { return QUrl::fromPercentEncoding(text.toUtf8()); }

void parseQueryOptions(const QString &url, QStringView query, QList<QPair<QString, QString>> &options) {
    for (QStringView part : query.split(QLatin1Char('&'))) {
        if (part.isEmpty()) continue;
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq <= 0) malformed(url, QStringLiteral("option without a name or value"));
        options.append({decode(part.left(eq)), decode(part.mid(eq + 1))});
    }
}

} // namespace

ConnectionAddress ConnectionAddress::parse(const QString &rawUrl) {
    const QString url = rawUrl.trimmed();
    ConnectionAddress a;
    a.m_url = url;
    if (url.isEmpty()) malformed(url, QStringLiteral("empty address"));

    auto afterPrefix = [&](const char *prefix) -> std::optional<QStringView> {
        const QLatin1String p(prefix);
        if (url.startsWith(p, Qt::CaseInsensitive)) return QStringView(url).mid(p.size());
        return std::nullopt;
    };

    if (auto rest = afterPrefix("jdbc:postgresql://")) {
        a.m_engine = DatabaseType::POSTGRESQL;
        QStringView body = *rest;
        const qsizetype q = body.indexOf(QLatin1Char('?'));
        if (q >= 0) {
            parseQueryOptions(url, body.mid(q + 1), a.m_options);
            body = body.left(q);
        }
        const qsizetype slash = body.indexOf(QLatin1Char('/'));
        if (slash < 0) malformed(url, QStringLiteral("no '/' before the database name"));
        parseHostPort(url, body.left(slash), a.m_host, a.m_port, a.m_engine.getDefaultPort());
        a.m_database = decode(body.mid(slash + 1));
        if (a.m_database.isEmpty()) malformed(url, QStringLiteral("no database name"));
        return a;
    }
    std::optional<QStringView> mysql = afterPrefix("jdbc:mysql://");
    if (!mysql) mysql = afterPrefix("jdbc:mariadb://");
    if (mysql) {
        a.m_engine = DatabaseType::MYSQL;
        QStringView body = *mysql;
        const qsizetype q = body.indexOf(QLatin1Char('?'));
        if (q >= 0) {
            parseQueryOptions(url, body.mid(q + 1), a.m_options);
            body = body.left(q);
        }
        const qsizetype slash = body.indexOf(QLatin1Char('/'));
        parseHostPort(url, slash < 0 ? body : body.left(slash), a.m_host, a.m_port, a.m_engine.getDefaultPort());
        if (slash >= 0) a.m_database = decode(body.mid(slash + 1));
        return a;
    }
    if (auto rest = afterPrefix("jdbc:sqlserver://")) {
        a.m_engine = DatabaseType::SQL_SERVER;
        const QList<QStringView> parts = rest->split(QLatin1Char(';'));
        QStringView hostPart = parts.first();
        // host\instance is accepted; the instance name travels as an option.
        const qsizetype backslash = hostPart.indexOf(QLatin1Char('\\'));
        if (backslash >= 0) {
            a.m_options.append({QStringLiteral("instanceName"), hostPart.mid(backslash + 1).toString()});
            hostPart = hostPart.left(backslash);
        }
        parseHostPort(url, hostPart, a.m_host, a.m_port, a.m_engine.getDefaultPort());
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QStringView part = parts[i].trimmed();
            if (part.isEmpty()) continue;
            const qsizetype eq = part.indexOf(QLatin1Char('='));
            if (eq <= 0) malformed(url, QStringLiteral("option without a name or value"));
            const QString key = part.left(eq).trimmed().toString();
            const QString value = part.mid(eq + 1).trimmed().toString();
            if (key.compare(QLatin1String("databaseName"), Qt::CaseInsensitive) == 0 ||
                key.compare(QLatin1String("database"), Qt::CaseInsensitive) == 0)
                a.m_database = value;
            else
                a.m_options.append({key, value});
        }
        return a;
    }
    if (auto rest = afterPrefix("jdbc:oracle:thin:@")) {
        a.m_engine = DatabaseType::ORACLE;
        QStringView body = *rest;
        if (body.startsWith(QLatin1String("//"))) body = body.mid(2);
        const qsizetype q = body.indexOf(QLatin1Char('?'));
        if (q >= 0) {
            parseQueryOptions(url, body.mid(q + 1), a.m_options);
            body = body.left(q);
        }
        const qsizetype slash = body.indexOf(QLatin1Char('/'));
        if (slash >= 0) {
            parseHostPort(url, body.left(slash), a.m_host, a.m_port, a.m_engine.getDefaultPort());
            a.m_database = body.mid(slash + 1).toString();
        } else {
            // host:port:SID
            const qsizetype last = body.lastIndexOf(QLatin1Char(':'));
            const qsizetype first = body.indexOf(QLatin1Char(':'));
            if (last < 0 || last == first) malformed(url, QStringLiteral("expected //host:port/service or host:port:SID"));
            parseHostPort(url, body.left(last), a.m_host, a.m_port, a.m_engine.getDefaultPort());
            a.m_database = body.mid(last + 1).toString();
            a.m_oracleSid = true;
        }
        if (a.m_database.isEmpty()) malformed(url, QStringLiteral("no service name"));
        return a;
    }
    const qsizetype schemeEnd = url.indexOf(QLatin1Char(':'), url.startsWith(QLatin1String("jdbc:")) ? 5 : 0);
    const QString scheme = schemeEnd > 0 ? url.left(schemeEnd) : url.left(16);
    throw DbError(QStringLiteral("No driver understands the connection address '%1' (unknown engine '%2'); "
                                 "expected jdbc:oracle:thin:, jdbc:postgresql:, jdbc:mysql: or jdbc:sqlserver:")
                      .arg(redact(url), scheme),
                  QLatin1String(SqlState::CONNECTION_FAILURE));
}

bool ConnectionAddress::hasOption(const QString &key) const {
    for (const auto &o : m_options)
        if (o.first.compare(key, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString ConnectionAddress::option(const QString &key, const QString &fallback) const {
    for (const auto &o : m_options)
        if (o.first.compare(key, Qt::CaseInsensitive) == 0) return o.second;
    return fallback;
}

bool ConnectionAddress::boolOption(const QString &key, bool fallback) const {
    if (!hasOption(key)) return fallback;
    const QString v = option(key).trimmed().toLower();
    if (v == QLatin1String("true") || v == QLatin1String("yes") || v == QLatin1String("1")) return true;
    if (v == QLatin1String("false") || v == QLatin1String("no") || v == QLatin1String("0")) return false;
    return fallback;
}

QString ConnectionAddress::redact(const QString &url) {
    // Options are "key=value" pieces separated by '&', ';' or '?'; mask the values of secret keys.
    static const QRegularExpression option(QStringLiteral("([?&;:/@]|^)([A-Za-z_][A-Za-z0-9_.]*)=([^&;]*)"));
    QString out;
    qsizetype last = 0;
    auto it = option.globalMatch(url);
    while (it.hasNext()) {
        const auto m = it.next();
        if (!isSecretKey(m.captured(2))) continue;
        out += QStringView(url).mid(last, m.capturedStart(3) - last);
        out += QLatin1String("***");
        last = m.capturedEnd(3);
    }
    out += QStringView(url).mid(last);
    // user:password@host forms
    static const QRegularExpression userInfo(QStringLiteral("(//[^/:@]+:)[^/@]+@"));
    out.replace(userInfo, QStringLiteral("\\1***@"));
    return out;
}

} // namespace palvorenth::db
