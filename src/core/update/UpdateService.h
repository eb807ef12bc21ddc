#pragma once

#include "update/UpdateCheckResult.h"

#include <QFuture>
#include <QString>
#include <QUrl>
#include <chrono>

namespace palvorenth {

// Asks the update server whether a newer release exists. The version document is fetched with an HTTP GET
// on a worker thread (nothing here waits on the UI thread); every network or format problem ends as a
// FAILED result, nothing is thrown to the caller. Showing the outcome is the desktop program's business.
//
// Both addresses are settings: the environment variable PALVORENTH_UPDATE_URL (the start-up setting
// palvorenth.update.url) replaces the primary address, PALVORENTH_UPDATE_FALLBACK_URL the fallback one.
// Only http and https addresses are fetched, and a redirect never goes from https to plain http.
class UpdateService {
public:
    static const QString CURRENT_VERSION;
    static const QString BUILT_IN_UPDATE_URL;
    static const QString BUILT_IN_FALLBACK_URL;
    static constexpr const char *UPDATE_URL_VARIABLE = "PALVORENTH_UPDATE_URL";
    static constexpr const char *FALLBACK_URL_VARIABLE = "PALVORENTH_UPDATE_FALLBACK_URL";
    // Documents larger than this are refused rather than read: the real one is well under a kilobyte.
    static constexpr qint64 MAX_DOCUMENT_SIZE = 1024 * 1024;

    struct Timeouts {
        std::chrono::milliseconds connect{4000};
        std::chrono::milliseconds request{6000};
    };

    // The primary address: the setting when given, else the maker's server.
    static QString defaultUpdateUrl();
    // The fallback address: the setting when given, else the static host.
    static QString fallbackUpdateUrl();

    // Addresses from the settings.
    UpdateService();
    UpdateService(QString primaryUrl, QString fallbackUrl);

    const QString &primaryUrl() const { return m_primaryUrl; }
    const QString &fallbackUrl() const { return m_fallbackUrl; }
    void setTimeouts(const Timeouts &timeouts) { m_timeouts = timeouts; }

    // The primary address, then the fallback when the primary failed and is not the fallback itself.
    QFuture<UpdateCheckResult> checkForUpdatesAsync() const;
    // One check against one address.
    QFuture<UpdateCheckResult> checkForUpdatesAsync(const QString &url) const;

    // The same checks, blocking the calling thread (never the UI thread).
    UpdateCheckResult checkForUpdates() const;
    UpdateCheckResult checkForUpdates(const QString &url) const;

    // Whether a redirect from one address to the next may be followed: never from https to plain http,
    // never to anything but http or https.
    static bool isRedirectAllowed(const QUrl &from, const QUrl &to);

private:
    QString m_primaryUrl;
    QString m_fallbackUrl;
    Timeouts m_timeouts;
};

} // namespace palvorenth
