/*
 * Fetches the version document over HTTP and turns it into an UpdateCheckResult. An address is
 * checked, read by DocumentFetch under time and size limits, parsed into an UpdateInfo and
 * compared with the running version; a failure at one of these steps travels as a message in the
 * error parameter. The check without an address tries the primary one first and the fallback only
 * after a failure. Both checks block their caller, and the async forms run them on the global
 * thread pool.
 */
#include "update/UpdateService.h"

#include "Version.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(logUpdate, "palvorenth.update")

namespace palvorenth {

const QString UpdateService::CURRENT_VERSION = QString::fromLatin1(APP_VERSION);
const QString UpdateService::BUILT_IN_UPDATE_URL = QStringLiteral("https://palvorenth.app/version.json");
const QString UpdateService::BUILT_IN_FALLBACK_URL = QStringLiteral("https://palvorenth.github.io/version.json");

namespace {

// A variable holding only blanks counts as unset.
QString settingOr(const char *variable, const QString &builtIn) {
    const QString value = qEnvironmentVariable(variable).trimmed();
    return value.isEmpty() ? builtIn : value;
}

// The host is required too, since a URL can be valid without one.
bool isWebAddress(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Compares parsed addresses, so /a/../version.json and /version.json on one host are the same. If
// either side does not parse or is empty, the trimmed texts decide.
bool sameAddress(const QString &a, const QString &b) {
    const QUrl left(a.trimmed());
    const QUrl right(b.trimmed());
    if (left.isValid() && right.isValid()) {
        return left.adjusted(QUrl::NormalizePathSegments) == right.adjusted(QUrl::NormalizePathSegments);
    }
    return a.trimmed() == b.trimmed();
}

// Runs one GET on the calling thread's own event loop and gives the body, or the failure's message.
class DocumentFetch {
public:
    DocumentFetch(const QUrl &url, const UpdateService::Timeouts &timeouts) : m_current(url), m_timeouts(timeouts) {}

    // Blocks until the reply has finished, while the local event loop delivers its signals. On
    // failure it returns nothing and fills error. m_current and m_error change during the run, so
    // each fetch needs an object of its own.
    std::optional<QByteArray> run(QString &error) {
        QNetworkAccessManager manager;
        QNetworkRequest request(m_current);
        request.setHeader(QNetworkRequest::UserAgentHeader,
                          QStringLiteral("Palvorenth/%1").arg(UpdateService::CURRENT_VERSION));
        request.setRawHeader("Accept", "application/json");
        // Every redirect is checked here, so that https never falls back to plain http.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        request.setMaximumRedirectsAllowed(10);

        QEventLoop loop;
        QNetworkReply *reply = manager.get(request);
        // Declared after the manager, so the reply is deleted first, while its manager still
        // exists.
        const std::unique_ptr<QNetworkReply> owner(reply);
        QTimer connectTimer;
        QTimer requestTimer;
        connectTimer.setSingleShot(true);
        requestTimer.setSingleShot(true);

        // Keeps the first message, because aborting can set off further signals. The abort makes
        // the reply finish, and that ends the event loop.
        const auto failWith = [&](const QString &message) {
            if (m_error.isEmpty()) {
                m_error = message;
            }
            reply->abort();
        };
        // The connect limit ends once a request goes out. The request timer is not restarted, so
        // its limit spans redirects and the whole body.
        QObject::connect(reply, &QNetworkReply::requestSent, &connectTimer, &QTimer::stop);
        QObject::connect(&connectTimer, &QTimer::timeout, reply, [&] {
            failWith(QStringLiteral("Connection timed out after %1 ms").arg(m_timeouts.connect.count()));
        });
        QObject::connect(&requestTimer, &QTimer::timeout, reply, [&] {
            failWith(QStringLiteral("Request timed out after %1 ms").arg(m_timeouts.request.count()));
        });
        QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl &target) {
            const QUrl next = m_current.resolved(target);
            if (!UpdateService::isRedirectAllowed(m_current, next)) {
                failWith(QStringLiteral("Refused redirect from %1 to %2")
                             .arg(m_current.toDisplayString(), next.toDisplayString()));
                return;
            }
            // Must be updated before the redirect is allowed, as the next hop is judged against
            // this address. In a chain http, https, http the last step is refused because the
            // current address is https by then.
            m_current = next;
            emit reply->redirectAllowed();
        });
        // Stops an oversized body while it is still arriving, without relying on a length
        // announced by the server.
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64) {
            if (received > UpdateService::MAX_DOCUMENT_SIZE) {
                failWith(QStringLiteral("The version document is larger than %1 bytes")
                             .arg(UpdateService::MAX_DOCUMENT_SIZE));
            }
        });
        // The application ending does not wait for a slow server.
        if (QCoreApplication *app = QCoreApplication::instance()) {
            // Queued, so the abort runs in the thread that owns the reply and not in the one that
            // emits the signal.
            QObject::connect(
                app, &QCoreApplication::aboutToQuit, reply,
                [&] { failWith(QStringLiteral("The application is closing")); }, Qt::QueuedConnection);
        }
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        connectTimer.start(m_timeouts.connect);
        requestTimer.start(m_timeouts.request);
        // If the reply had already finished, its signal would have passed and the loop would wait
        // for a quit that no longer comes.
        if (!reply->isFinished()) {
            loop.exec();
        }

        // Tested before the status: a transfer aborted halfway may already carry status 200, and
        // its partial body must not pass as a document.
        if (!m_error.isEmpty()) {
            error = m_error;
            return std::nullopt;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // With a status the server did answer, so its code is reported. Without one, as when the
        // host is not found, the network error's own text is used.
        if (status.isValid()) {
            const int code = status.toInt();
            if (code < 200 || code > 299) {
                error = QStringLiteral("HTTP error %1 from update server").arg(code);
                return std::nullopt;
            }
        } else if (reply->error() != QNetworkReply::NoError) {
            error = reply->errorString();
            return std::nullopt;
        }
        // Reads one byte past the limit, so parseDocument can tell a body that is too large from
        // one that just fits.
        return reply->read(UpdateService::MAX_DOCUMENT_SIZE + 1);
    }

private:
    QUrl m_current;
    UpdateService::Timeouts m_timeouts;
    QString m_error;
};

std::optional<UpdateInfo> parseDocument(const QByteArray &body, QString &error) {
    if (body.size() > UpdateService::MAX_DOCUMENT_SIZE) {
        error = QStringLiteral("The version document is larger than %1 bytes").arg(UpdateService::MAX_DOCUMENT_SIZE);
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("Unreadable version document: %1").arg(parseError.errorString());
        return std::nullopt;
    }
    // A top-level array parses without an error but has no keys to read, so it is refused here.
    if (!document.isObject()) {
        error = QStringLiteral("Unreadable version document: not a JSON object");
        return std::nullopt;
    }
    return UpdateInfo::fromJson(document.object());
}

template <typename Work> QFuture<UpdateCheckResult> runInBackground(Work work) {
    // QPromise can only be moved; the shared pointer lets the task be copied and keeps the promise
    // alive until the work is done.
    auto promise = std::make_shared<QPromise<UpdateCheckResult>>();
    QFuture<UpdateCheckResult> future = promise->future();
    promise->start();
    // The task holds one pool thread for the whole fetch, waiting time included.
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

} // namespace

QString UpdateService::defaultUpdateUrl() {
    return settingOr(UPDATE_URL_VARIABLE, BUILT_IN_UPDATE_URL);
}

QString UpdateService::fallbackUpdateUrl() {
    return settingOr(FALLBACK_URL_VARIABLE, BUILT_IN_FALLBACK_URL);
}

// The environment variables are read at construction; later changes do not reach an existing
// service.
UpdateService::UpdateService() : UpdateService(defaultUpdateUrl(), fallbackUpdateUrl()) {}

UpdateService::UpdateService(QString primaryUrl, QString fallbackUrl)
    : m_primaryUrl(std::move(primaryUrl)), m_fallbackUrl(std::move(fallbackUrl)) {}

// Going from http to https, or staying on the same scheme, is allowed. A step from https to http
// is refused, as is a target that is no web address.
bool UpdateService::isRedirectAllowed(const QUrl &from, const QUrl &to) {
    if (!isWebAddress(to)) {
        return false;
    }
    return !(from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
             to.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0);
}

UpdateCheckResult UpdateService::checkForUpdates(const QString &url) const {
    qCDebug(logUpdate).noquote() << "[UPDATE] Fetching release metadata from:" << url;
    QString error;
    // Stays empty on each failing path, so the single test below covers a bad address, a failed
    // fetch and an unreadable document.
    std::optional<UpdateInfo> info;
    const QUrl address(url.trimmed());
    if (!isWebAddress(address)) {
        error = QStringLiteral("Not an http or https address: %1").arg(url);
    } else if (const std::optional<QByteArray> body = DocumentFetch(address, m_timeouts).run(error)) {
        info = parseDocument(*body, error);
    }
    if (!info) {
        qCWarning(logUpdate).noquote()
            << QStringLiteral("[UPDATE] Failed to check for updates from %1: %2").arg(url, error);
        return UpdateCheckResult::failed(CURRENT_VERSION, error);
    }
    // A document whose latestVersion is null is never newer, so it ends as already latest and not
    // as a failure.
    if (info->isNewerThan(CURRENT_VERSION)) {
        qCInfo(logUpdate).noquote() << QStringLiteral("[UPDATE] New version available: %1 (current: %2)")
                                           .arg(info->getLatestVersion(), CURRENT_VERSION);
        return UpdateCheckResult::updateAvailable(CURRENT_VERSION, *info);
    }
    qCDebug(logUpdate).noquote() << "[UPDATE] Already running latest version:" << CURRENT_VERSION;
    return UpdateCheckResult::alreadyLatest(CURRENT_VERSION, *info);
}

UpdateCheckResult UpdateService::checkForUpdates() const {
    UpdateCheckResult first = checkForUpdates(m_primaryUrl);
    // Only a failure leads to the fallback; "already latest" is a final answer. Asking the same
    // address again would just repeat the failure.
    if (first.getStatus() != UpdateCheckResult::Status::FAILED || sameAddress(m_primaryUrl, m_fallbackUrl)) {
        return first;
    }
    const QString reason = first.getError().value_or(QString());
    qCInfo(logUpdate).noquote() << QStringLiteral(
                                       "[UPDATE] Primary update address %1 failed (%2); trying the fallback %3")
                                       .arg(m_primaryUrl, reason.isEmpty() ? QStringLiteral("unknown") : reason,
                                            m_fallbackUrl);
    // This result stands even if it fails as well; the primary address's reason is then found only
    // in the log.
    return checkForUpdates(m_fallbackUrl);
}

QFuture<UpdateCheckResult> UpdateService::checkForUpdatesAsync() const {
    // The task works on a copy, so the service may be destroyed while the check is still running.
    const UpdateService self = *this;
    return runInBackground([self] { return self.checkForUpdates(); });
}

QFuture<UpdateCheckResult> UpdateService::checkForUpdatesAsync(const QString &url) const {
    const UpdateService self = *this;
    // The address is captured by value too, since the caller's string may be gone before the task
    // starts.
    return runInBackground([self, url] { return self.checkForUpdates(url); });
}

} // namespace palvorenth
