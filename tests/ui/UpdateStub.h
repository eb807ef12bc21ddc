/*
 * Gives the update tests a small HTTP or HTTPS server on loopback, and a guard that points the
 * address settings at it. The constructor already listens on a free port; a test then adds routes
 * and hands url(path) to the code it checks. An incoming request is collected up to the end of its
 * headers, recorded, and answered from the route table. All of this runs from events of the thread
 * that made the stub, so that thread must keep its events running while a request is open.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <memory>

namespace palvorenth::ui::test {

// A loopback web server for the update check: answers GETs from a table of paths, records what it was
// asked, and can hold a request without answering (time-outs). With a certificate it speaks HTTPS.
class UpdateStub : public QObject {
public:
    // Tests fill this by position, so the order of the fields matters: {404, "gone", {}, false} is
    // status, body, extra headers, hang.
    struct Route {
        int status = 200;
        QByteArray body;
        QByteArray extraHeaders; // "Name: value\r\n" lines
        // The request is still recorded, but the connection stays open without an answer.
        bool hang = false;
    };
    struct Request {
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // lower-case names
    };

    // Plain HTTP.
    UpdateStub() : m_server(std::make_unique<QTcpServer>()) { listen(); }
    // HTTPS with the given identity.
    UpdateStub(const QSslCertificate &certificate, const QSslKey &key) {
        // Held by its own type until it is configured, since the base class has no TLS settings;
        // afterwards both kinds of server are used through the same pointer.
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificate);
        configuration.setPrivateKey(key);
        // Concerns the other side's certificate: the server asks the client for none. The client
        // still checks the server's.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(configuration);
        m_server = std::move(server);
        m_https = true;
        listen();
    }

    // A second call for the same path replaces the first, so a test can change an answer between
    // two checks.
    void route(const QByteArray &path, Route route) { m_routes.insert(path, std::move(route)); }
    void json(const QByteArray &path, const QByteArray &body) { route(path, Route{200, body, {}, false}); }

    // The port is known because the constructors have already called listen(). The path must start
    // with a slash, as it follows the port directly.
    QString url(const QByteArray &path) const {
        return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(m_https ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(m_server->serverPort())
            .arg(QString::fromLatin1(path));
    }
    const QList<Request> &requests() const { return m_requests; }
    QStringList paths() const {
        QStringList out;
        for (const Request &r : m_requests) {
            out.append(QString::fromLatin1(r.path));
        }
        return out;
    }

    // A self-signed identity for 127.0.0.1 made with the openssl tool; false (with the reason) without it.
    static bool makeIdentity(QSslCertificate &certificate, QSslKey &key, QString &why) {
        // The directory and its files vanish when this method returns, so certificate and key are
        // read into memory before that.
        QTemporaryDir dir;
        QProcess openssl;
        // The key is written without a passphrase, so it can be loaded without one. The address is
        // also given as subjectAltName, because a client compares the IP it asked for with that
        // entry.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                       QStringLiteral("-keyout"), dir.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"),
                       dir.filePath(QStringLiteral("cert.pem"))});
        // A tool that is not installed ends up here too: the wait fails at once, and errorString()
        // tells why.
        if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
            openssl.exitCode() != 0) {
            why = QStringLiteral("the openssl tool could not make a test certificate: ") + openssl.errorString() +
                  QString::fromUtf8(openssl.readAllStandardError());
            return false;
        }
        QFile certFile(dir.filePath(QStringLiteral("cert.pem")));
        QFile keyFile(dir.filePath(QStringLiteral("key.pem")));
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            why = QStringLiteral("the test certificate could not be read");
            return false;
        }
        certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
        key = QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
        // Parsing reports no error of its own; unreadable PEM data yields null objects.
        if (certificate.isNull() || key.isNull()) {
            why = QStringLiteral("the test certificate could not be parsed");
            return false;
        }
        return true;
    }

private:
    void listen() {
        connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
            // Takes all waiting connections, as more than one may be queued when the signal is
            // handled.
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                // The stub now owns the socket and keeps it until its own end. A pointer used as
                // key in m_buffers is therefore not reused by a later connection.
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
                // Data that arrived before the connect above has already been signalled, and no
                // further readyRead may come for it.
                if (socket->bytesAvailable() > 0) {
                    serve(socket);
                }
            }
        });
        // Port 0 lets the system pick a free one, so several stubs can run side by side.
        m_server->listen(QHostAddress::LocalHost, 0);
    }

    // Runs for each piece of data that arrives. Until the blank line after the headers is there,
    // the piece stays in the buffer and the method returns; a GET has no body to wait for.
    void serve(QTcpSocket *socket) {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.clear();
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        // From "GET /version.json HTTP/1.1" this takes "/version.json". With value() a malformed
        // line gives an empty path instead of an index out of range.
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) {
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
        }
        // Recorded before the route is looked at, so hanging and unknown paths count as requests
        // as well.
        m_requests.append(request);
        const Route route = m_routes.value(request.path, Route{404, "not here", {}, false});
        if (route.hang) {
            return;
        }
        // The extra headers bring their own line ends; the "\r\n" after them is the blank line
        // that starts the body.
        QByteArray response = "HTTP/1.1 " + QByteArray::number(route.status) + " Stub\r\n" +
                              "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                              QByteArray::number(route.body.size()) + "\r\n" + route.extraHeaders + "\r\n" + route.body;
        socket->write(response);
        socket->flush();
        // Closes once the written bytes have gone out, as "Connection: close" announces.
        socket->disconnectFromHost();
    }

    std::unique_ptr<QTcpServer> m_server;
    bool m_https = false;
    QHash<QByteArray, Route> m_routes;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
};

// Points both update addresses at the given ones while alive, then puts the previous values back.
class ScopedUpdateAddresses {
public:
    ScopedUpdateAddresses(const QString &primary, const QString &fallback)
        : m_primary(qgetenv("PALVORENTH_UPDATE_URL")), m_fallback(qgetenv("PALVORENTH_UPDATE_FALLBACK_URL")) {
        qputenv("PALVORENTH_UPDATE_URL", primary.toUtf8());
        qputenv("PALVORENTH_UPDATE_FALLBACK_URL", fallback.toUtf8());
    }
    ~ScopedUpdateAddresses() {
        restore("PALVORENTH_UPDATE_URL", m_primary);
        restore("PALVORENTH_UPDATE_FALLBACK_URL", m_fallback);
    }

private:
    static void restore(const char *name, const QByteArray &value) {
        // Null means that the variable did not exist before, which differs from one set to
        // nothing; it is removed again rather than left empty.
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    QByteArray m_primary;
    QByteArray m_fallback;
};

} // namespace palvorenth::ui::test
