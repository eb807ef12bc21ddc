/*
 * Checks the version document and the service that fetches it. The first tests need no network:
 * they compare versions, parse JSON and choose a download by system. The others run real requests
 * against a loopback stub and look at both the result and the list of paths asked, since the
 * number and order of requests is part of the behaviour. The stub answers from events of the
 * test's own thread, so a blocking checkForUpdates() has to let events run while it waits.
 */
#include "update/UpdateService.h"

#include "UiTestHelpers.h"
#include "UpdateStub.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace palvorenth::ui {
namespace {

using test::UpdateStub;
using Status = UpdateCheckResult::Status;

// The running program reports 2.0.0, so this document leads to UPDATE_AVAILABLE and the next one
// to ALREADY_LATEST. Both need another look when the program's version changes.
const QByteArray NEWER = R"({"latestVersion":"2.1.0","title":"Faster copies","description":"Details",
                             "minimumRuntime":"17","downloads":{"linux_deb":"https://example.invalid/p.deb"}})";
const QByteArray SAME = R"({"latestVersion":"2.0.0"})";

UpdateService quickService(const QString &primary, const QString &fallback) {
    UpdateService service(primary, fallback);
    // Short limits, so that a request that gets stuck ends as a failure after a moment instead of
    // holding up the run.
    service.setTimeouts({std::chrono::milliseconds(1500), std::chrono::milliseconds(1500)});
    return service;
}

TEST(UpdateInfoTest, VersionComparisonFollowsSegmentsAsNumbers) {
    struct Case {
        const char *document;
        const char *current;
        bool newer;
    };
    const Case cases[] = {
        {"2.0.1", "2.0.0", true},
        {"v2.1", "2.0.0", true},
        {"2.0.0.1", "2.0.0", true},
        {"2.0.0", "2.0.0", false},
        {"2.0", "2.0.0", false},
        {"1.9.9", "2.0.0", false},
        {"2.0.0-beta", "2.0.0", false},
        {"2.0.0-rc1", "2.0.0", true},
        {" V2.0.10 ", "v2.0.9", true},
        {"10.0", "9.9.9", true},
        {"2.0.0", "2.0.0-rc1", false},
        {"abc", "0", false},
        {"99999999999999999999999.0", "2.0.0", false}, // an unreadable segment counts as 0
    };
    for (const Case &c : cases) {
        UpdateInfo info;
        info.setLatestVersion(QString::fromLatin1(c.document));
        EXPECT_EQ(info.isNewerThan(QString::fromLatin1(c.current)), c.newer) << c.document << " vs " << c.current;
    }
    // Without a latest version there is nothing to offer, so the answer is false whatever the
    // current version is, even a null one.
    UpdateInfo absent;
    absent.setLatestVersion(QString());
    EXPECT_FALSE(absent.isNewerThan(QStringLiteral("1.0")));
    EXPECT_FALSE(UpdateInfo().isNewerThan(QString()));
}

TEST(UpdateInfoTest, MissingKeysKeepDefaultsAndUnknownOnesAreIgnored) {
    // One bad value must not spoil the rest: the number in "title" and the one inside "downloads"
    // are skipped, while latestVersion is still read.
    const UpdateInfo info = UpdateInfo::fromJson(
        QJsonDocument::fromJson(R"({"latestVersion":"2.2.0","extra":{"a":1},"title":7,"downloads":{"x":1}})").object());
    EXPECT_EQ(info.getLatestVersion(), QStringLiteral("2.2.0"));
    EXPECT_EQ(info.getAppName(), QStringLiteral("Palvorenth"));
    EXPECT_EQ(info.getTitle(), QString()); // wrong type: the default stays
    EXPECT_EQ(info.getDownloadUrl(), UpdateInfo::DEFAULT_DOWNLOAD_URL);
    EXPECT_EQ(info.getReleaseNotesUrl(), UpdateInfo::DEFAULT_RELEASE_NOTES_URL);
    EXPECT_TRUE(info.getDownloads().isEmpty());
    const UpdateInfo nulled = UpdateInfo::fromJson(QJsonDocument::fromJson(R"({"latestVersion":null})").object());
    // A JSON null ends up as a null string, the same state as a missing key, and so does not count
    // as newer.
    EXPECT_TRUE(nulled.getLatestVersion().isNull());
    EXPECT_FALSE(nulled.isNewerThan(QStringLiteral("1.0.0")));
}

TEST(UpdateInfoTest, RecommendedDownloadByMachine) {
    struct Case {
        QMap<QString, QString> downloads;
        const char *os;
        const char *arch;
        const char *expected;
    };
    const QMap<QString, QString> all = {{"macos_arm64", "m-arm"}, {"macos_x64", "m-x64"}, {"windows_exe", "w-exe"},
                                        {"windows_msi", "w-msi"}, {"linux_deb", "l-deb"}, {"universal_jar", "jar"}};
    // A system's own package comes first, and for Windows the exe wins over the msi. Without one
    // the universal jar is taken, as for FreeBSD. With neither, the answer is the download page: a
    // Mac is not offered the Linux package. "aarch64" and "arm64" mean the same machine.
    const Case cases[] = {
        {{{"windows_zip", "w-zip"}}, "Windows 11", "amd64", "w-zip"},
        {all, "Windows 10", "x86_64", "w-exe"},
        {all, "Mac OS X", "aarch64", "m-arm"},
        {all, "Mac OS X", "arm64", "m-arm"},
        {all, "Mac OS X", "x86_64", "m-x64"},
        {all, "Linux", "x86_64", "l-deb"},
        {{{"universal_jar", "jar"}}, "AIX", "ppc", "jar"},
        {all, "FreeBSD", "x86_64", "jar"},
        {{{"linux_deb", "l-deb"}}, "Mac OS X", "x86_64", "https://palvorenth.app/download"},
        {{}, "Linux", "x86_64", "https://palvorenth.app/download"},
    };
    for (const Case &c : cases) {
        UpdateInfo info;
        info.setDownloads(c.downloads);
        EXPECT_EQ(info.getRecommendedDownloadUrl(QString::fromLatin1(c.os), QString::fromLatin1(c.arch)),
                  QString::fromLatin1(c.expected))
            << c.os << " " << c.arch;
    }
}

TEST(UpdateServiceTest, OutcomesOfOneCheckAndTheRequestItSends) {
    UpdateStub stub;
    stub.json("/new/version.json", NEWER);
    stub.json("/same/version.json", SAME);
    stub.json("/broken/version.json", "{not json");
    stub.json("/array/version.json", "[1,2]");
    // These two addresses serve the call without an argument. The checks below pass their own
    // address, and the final count of requests shows that /x was not asked, not even after a bad
    // document.
    const UpdateService service = quickService(stub.url("/x"), stub.url("/x"));

    const UpdateCheckResult newer = service.checkForUpdates(stub.url("/new/version.json"));
    ASSERT_EQ(newer.getStatus(), Status::UPDATE_AVAILABLE);
    EXPECT_TRUE(newer.isUpdateAvailable());
    EXPECT_EQ(newer.getCurrentVersion(), QStringLiteral("2.0.0"));
    EXPECT_EQ(newer.getUpdateInfo()->getTitle(), QStringLiteral("Faster copies"));
    EXPECT_FALSE(newer.getError().has_value());
    // A reference into the stub's list, so it is read before the next check appends to that list
    // and may move its elements.
    const UpdateStub::Request &sent = stub.requests().first();
    EXPECT_EQ(sent.headers.value("user-agent"), QByteArray("Palvorenth/2.0.0"));
    EXPECT_EQ(sent.headers.value("accept"), QByteArray("application/json"));

    const UpdateCheckResult same = service.checkForUpdates(stub.url("/same/version.json"));
    EXPECT_EQ(same.getStatus(), Status::ALREADY_LATEST);
    // The parsed document comes along even when there is nothing to install; a failed check
    // carries none.
    EXPECT_TRUE(same.getUpdateInfo().has_value());

    // The first body is not JSON at all; the second is valid JSON, but an array where an object is
    // needed. Both end in the same kind of error.
    for (const char *path : {"/broken/version.json", "/array/version.json"}) {
        const UpdateCheckResult bad = service.checkForUpdates(stub.url(path));
        EXPECT_EQ(bad.getStatus(), Status::FAILED) << path;
        EXPECT_FALSE(bad.getUpdateInfo().has_value());
        EXPECT_TRUE(bad.getError()->startsWith(QStringLiteral("Unreadable version document"))) << path;
    }
    // Addresses that are not http or https are never fetched.
    const UpdateCheckResult file = service.checkForUpdates(QStringLiteral("file:///etc/passwd"));
    EXPECT_EQ(file.getStatus(), Status::FAILED);
    // One request each for new, same, broken and array; the file address added none.
    EXPECT_EQ(stub.requests().size(), 4);
}

TEST(UpdateServiceTest, StatusErrorFallsBackOnceAndSameAddressIsAskedOnce) {
    UpdateStub primary;
    UpdateStub fallback;
    fallback.json("/version.json", NEWER);
    // An HTTP error status counts as a failed primary. The path lists below show one request to
    // each server, so the primary is not tried a second time.
    primary.route("/version.json", {404, "gone", {}, false});

    const UpdateCheckResult rescued =
        quickService(primary.url("/version.json"), fallback.url("/version.json")).checkForUpdates();
    EXPECT_EQ(rescued.getStatus(), Status::UPDATE_AVAILABLE);
    EXPECT_EQ(primary.paths(), QStringList{"/version.json"});
    EXPECT_EQ(fallback.paths(), QStringList{"/version.json"});

    fallback.route("/version.json", {503, "down", {}, false});
    const UpdateCheckResult bothDown =
        quickService(primary.url("/version.json"), fallback.url("/version.json")).checkForUpdates();
    ASSERT_EQ(bothDown.getStatus(), Status::FAILED);
    // With both servers failing, the error reported is that of the last one asked: the fallback's
    // 503, not the primary's 404.
    EXPECT_EQ(*bothDown.getError(), QStringLiteral("HTTP error 503 from update server"));

    // The primary is the fallback: one request only, its own failure is the answer.
    const int before = primary.requests().size();
    const UpdateCheckResult single =
        quickService(primary.url("/version.json"), primary.url("/version.json")).checkForUpdates();
    EXPECT_EQ(*single.getError(), QStringLiteral("HTTP error 404 from update server"));
    EXPECT_EQ(primary.requests().size(), before + 1);

    // A working primary never touches the fallback.
    primary.json("/version.json", SAME);
    const int fallbackBefore = fallback.requests().size();
    EXPECT_EQ(quickService(primary.url("/version.json"), fallback.url("/version.json")).checkForUpdates().getStatus(),
              Status::ALREADY_LATEST);
    EXPECT_EQ(fallback.requests().size(), fallbackBefore);
}

TEST(UpdateServiceTest, ServerThatNeverAnswersTimesOut) {
    UpdateStub stub;
    // The stub reads the request and then stays silent. The connection exists, so nothing but a
    // time limit can end the check. Using one address for both roles keeps the wait from being
    // repeated on a fallback.
    stub.route("/version.json", {200, {}, {}, true});
    UpdateService service(stub.url("/version.json"), stub.url("/version.json"));
    service.setTimeouts({std::chrono::milliseconds(2000), std::chrono::milliseconds(400)});
    QElapsedTimer clock;
    clock.start();
    const UpdateCheckResult result = service.checkForUpdates();
    EXPECT_EQ(result.getStatus(), Status::FAILED);
    EXPECT_TRUE(result.getError()->contains(QStringLiteral("timed out"))) << result.getError()->toStdString();
    // Far above both limits, so that a slow machine does not fail the test, yet low enough to show
    // that the check ends by itself.
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST(UpdateServiceTest, RedirectsAreFollowedExceptFromHttpsToHttp) {
    struct Case {
        const char *from;
        const char *to;
        bool allowed;
    };
    // The schemes decide, not the hosts: a change from a to b is fine. Upper-case schemes follow
    // the same rule, and a target that is neither http nor https is refused even when the start is
    // plain HTTP.
    const Case rules[] = {
        {"http://a/x", "http://b/y", true},   {"http://a/x", "https://b/y", true},
        {"https://a/x", "https://b/y", true}, {"https://a/x", "http://b/y", false},
        {"HTTPS://a/x", "HTTP://b/y", false}, {"http://a/x", "file:///etc/passwd", false},
    };
    for (const Case &c : rules) {
        EXPECT_EQ(UpdateService::isRedirectAllowed(QUrl(QString::fromLatin1(c.from)), QUrl(QString::fromLatin1(c.to))),
                  c.allowed)
            << c.from << " -> " << c.to;
    }

    UpdateStub plain;
    plain.json("/moved/version.json", NEWER);
    // The Location is relative, so it has to be resolved against the address just asked. Both
    // requests therefore reach this stub, first the old path and then the new one.
    plain.route("/version.json", {302, {}, "Location: /moved/version.json\r\n", false});
    EXPECT_EQ(quickService(plain.url("/version.json"), plain.url("/version.json")).checkForUpdates().getStatus(),
              Status::UPDATE_AVAILABLE);
    EXPECT_EQ(plain.paths(), (QStringList{"/version.json", "/moved/version.json"}));

    // An HTTPS server that sends the client to plain HTTP: refused, the HTTP server never asked.
    QSslCertificate certificate;
    QSslKey key;
    QString why;
    // The rest needs TLS support in Qt and the openssl tool. Skipping leaves the test at this
    // point, after the rule table and the plain redirect have been checked.
    if (!QSslSocket::supportsSsl() || !UpdateStub::makeIdentity(certificate, key, why)) {
        GTEST_SKIP() << "no TLS for the downgrade case: " << why.toStdString();
    }
    const QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
    // The default TLS configuration belongs to the whole process. The guard restores it on a
    // failed assertion as well, so later tests do not accept the test certificate.
    const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(previous); });
    QSslConfiguration trusting = previous;
    // The certificate is self-signed. Unless the client knows it as an authority, the request
    // would fail in the handshake and the redirect rule would not be reached.
    trusting.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);

    UpdateStub secure(certificate, key);
    secure.json("/ok/version.json", SAME);
    // The target is real and would answer with a newer version. Following the redirect would thus
    // show up as UPDATE_AVAILABLE and as one more request on the plain stub.
    const QByteArray downgrade = "Location: " + plain.url("/moved/version.json").toLatin1() + "\r\n";
    secure.route("/version.json", {301, {}, downgrade, false});
    // The HTTPS stub itself works (so the refusal below is the redirect rule, not the TLS set-up).
    EXPECT_EQ(
        quickService(secure.url("/ok/version.json"), secure.url("/ok/version.json")).checkForUpdates().getStatus(),
        Status::ALREADY_LATEST);
    const int plainBefore = plain.requests().size();
    const UpdateCheckResult refused =
        quickService(secure.url("/version.json"), secure.url("/version.json")).checkForUpdates();
    ASSERT_EQ(refused.getStatus(), Status::FAILED);
    EXPECT_TRUE(refused.getError()->startsWith(QStringLiteral("Refused redirect")))
        << refused.getError()->toStdString();
    EXPECT_EQ(plain.requests().size(), plainBefore);
}

TEST(UpdateServiceTest, AddressesComeFromTheSettings) {
    {
        // Blank settings fall back to the built-in addresses (only read here, never asked).
        const test::ScopedUpdateAddresses blank(QStringLiteral(" "), QString());
        // A setting of a single space and an empty one both count as not set. The inner block ends
        // this override before the next one begins.
        EXPECT_EQ(UpdateService().primaryUrl(), QStringLiteral("https://palvorenth.app/version.json"));
        EXPECT_EQ(UpdateService().fallbackUrl(), UpdateService::BUILT_IN_FALLBACK_URL);
        EXPECT_TRUE(UpdateService::BUILT_IN_FALLBACK_URL.endsWith(QStringLiteral("/version.json")));
    }
    UpdateStub stub;
    // The 500 makes the asynchronous check go on to the second address, so one run shows that both
    // settings are read and in which role.
    stub.route("/a/version.json", {500, {}, {}, false});
    stub.json("/b/version.json", NEWER);
    const test::ScopedUpdateAddresses addresses(stub.url("/a/version.json"), stub.url("/b/version.json"));
    // The service is a temporary that is gone after this statement, while the check may still be
    // running. The asynchronous work must therefore not refer back to it.
    QFuture<UpdateCheckResult> future = UpdateService().checkForUpdatesAsync();
    // Waits with events running, because the stub answers from this thread. Calling result()
    // straight away would block the thread and with it the answer.
    ASSERT_TRUE(test::waitFor([&] { return future.isFinished(); }));
    EXPECT_EQ(future.result().getStatus(), Status::UPDATE_AVAILABLE);
    EXPECT_EQ(stub.paths(), (QStringList{"/a/version.json", "/b/version.json"}));
}

} // namespace
} // namespace palvorenth::ui
