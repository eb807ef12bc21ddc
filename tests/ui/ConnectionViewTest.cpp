/*
 * Drives ConnectionView as a user would, by filling in fields, switching engines and starting
 * connection tests, and checks badges, records, address previews and the console history. A
 * connection test is asynchronous: testSide() shows Connecting... at once and the outcome arrives
 * later, so tests wait on a status, a callback or a console line. The plain tests need no database
 * server and use a closed port where a login has to fail. The parameterised ones run against
 * PostgreSQL and MariaDB and skip themselves when a server is not configured. The console history
 * is shared by the whole process, so tests that search it for absent or repeated lines clear it
 * first.
 */
#include "ui/wizard/ConnectionView.h"

#include "UiTestHelpers.h"
#include "db/ConnectionManager.h"
#include "db/Statement.h"
#include "i18n/I18n.h"
#include "logging/ConsoleLogger.h"
#include "logging/DiagnosticLog.h"
#include "support/QtPrinters.h"
#include "support/TestServerEnv.h"
#include "ui/style/StyleClass.h"
#include "ui/util/UiSeams.h"
#include "ui/widgets/ElidingComboBox.h"

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QToolTip>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace palvorenth::ui {
namespace {

using Side = ConnectionView::Side;
using Status = ConnectionView::Status;

void setField(ConnectionView &view, Side side, const QString &name, const QString &text) {
    view.field(side, name)->setText(text);
}

// Fills in the address and login of one side but leaves its schema and TLS choice alone. The
// password comes separately, so a caller can combine a real server with another secret. Select the
// engine before calling this, because an engine switch overwrites the port.
void pointAt(ConnectionView &view, Side side, const palvorenth::test::TestServer &server, const QString &password) {
    setField(view, side, QStringLiteral("host"), server.host);
    setField(view, side, QStringLiteral("port"), QString::number(server.port));
    setField(view, side, QStringLiteral("database"), server.database);
    setField(view, side, QStringLiteral("username"), server.user);
    setField(view, side, QStringLiteral("password"), password);
}

// Waits until the side shows exactly this status and gives false if the wait runs out. A test that
// ends in the other outcome therefore shows up as a time-out, which is why callers print the badge
// text.
bool waitForStatus(ConnectionView &view, Side side, Status status) {
    return test::waitFor([&] { return view.status(side) == status; });
}

// A loopback port that accepts connections and never answers: a login there lasts until the access layer's
// login time-out, which gives tests a connection attempt that is reliably slow.
class SilentServer {
public:
    // Port 0 lets the system pick a free port, which port() then reports.
    SilentServer() { m_server.listen(QHostAddress::LocalHost, 0); }
    int port() const { return m_server.serverPort(); }

private:
    // Held by value, so the port stays open exactly as long as this object lives. Declare it
    // before the view that connects to it: locals are destroyed in reverse order, so the view goes
    // first.
    QTcpServer m_server;
};

// Nothing listens here: a login fails at once.
int closedPort() {
    // Listening once makes the system hand out a free port number; after close() that number has
    // no listener, and a connection to it is refused instead of running into a time-out.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

// A fresh view starts on Oracle with both sides filled in and neither tested. The two sides differ
// in their database name, ORCL against ORCL_COPY.
TEST(ConnectionViewTest, StartValuesAndRecords) {
    ConnectionView view;
    EXPECT_EQ(view.getSelectedDatabaseType(), DatabaseType::ORACLE);
    EXPECT_EQ(view.engineChoice()->count(), 4);
    const ConnectionConfig source = view.getSourceConfig();
    const ConnectionConfig target = view.getTargetConfig();
    EXPECT_EQ(source.getHost(), QStringLiteral("localhost"));
    EXPECT_EQ(source.getPort(), 1521);
    EXPECT_EQ(source.getDatabaseName(), QStringLiteral("ORCL"));
    EXPECT_EQ(target.getDatabaseName(), QStringLiteral("ORCL_COPY"));
    EXPECT_EQ(view.field(Side::Source, QStringLiteral("password"))->echoMode(), QLineEdit::Password);
    for (Side side : {Side::Source, Side::Target}) {
        EXPECT_EQ(view.badgeText(side), QStringLiteral("Not tested"));
        EXPECT_TRUE(StyleClass::has(view.badge(side), QStringLiteral("text-muted")));
        EXPECT_FALSE(view.isTested(side));
    }
    // The expected text is built with the engine's own address template, so this checks that the
    // preview uses the field values, not how the template is spelled.
    EXPECT_EQ(view.previewText(Side::Source),
              QStringLiteral("URI: ") +
                  DatabaseType(DatabaseType::ORACLE).buildConnectionUrl("localhost", 1521, "ORCL"));
}

TEST(ConnectionViewTest, FieldsAreTrimmedExceptThePassword) {
    ConnectionView view;
    setField(view, Side::Source, QStringLiteral("host"), QStringLiteral("  db.local "));
    setField(view, Side::Source, QStringLiteral("port"), QStringLiteral(" 1600"));
    setField(view, Side::Source, QStringLiteral("schema"), QStringLiteral(" HR "));
    setField(view, Side::Source, QStringLiteral("username"), QStringLiteral(" scott "));
    setField(view, Side::Source, QStringLiteral("password"), QStringLiteral(" tiger "));
    const ConnectionConfig config = view.getSourceConfig();
    EXPECT_EQ(config.getHost(), QStringLiteral("db.local"));
    EXPECT_EQ(config.getSchemaName(), QStringLiteral("HR"));
    EXPECT_EQ(config.getUsername(), QStringLiteral("scott"));
    // Blanks can be a real part of a password, so both of them must survive while the other fields
    // lose theirs.
    EXPECT_EQ(config.getPassword(), QStringLiteral(" tiger "));
}

TEST(ConnectionViewTest, PortFieldRefusesNonDigitsSoPreviewAndRecordAgree) {
    ConnectionView view;
    view.setSelectedDatabaseType(DatabaseType::POSTGRESQL);
    QLineEdit *port = view.field(Side::Source, QStringLiteral("port"));
    port->clear();
    // Typed key by key, because setText() would bypass a validator. The x is refused and the
    // digits around it stay: "15x1" becomes 151.
    QTest::keyClicks(port, QStringLiteral("15x1"));
    EXPECT_EQ(port->text(), QStringLiteral("151"));
    EXPECT_EQ(view.getSourceConfig().getPort(), 151);
    // The colon and slash around the number make sure that the whole port matches, not just a part
    // of a longer one.
    EXPECT_TRUE(view.previewText(Side::Source).contains(QStringLiteral(":151/")));
    // An empty port means the engine's default in the preview and in the record alike.
    port->clear();
    EXPECT_EQ(view.getSourceConfig().getPort(), 5432);
    EXPECT_TRUE(view.previewText(Side::Source).contains(QStringLiteral(":5432/")));
}

TEST(ConnectionViewTest, EngineSwitchResetsPortsAndStatusButKeepsTheOtherFields) {
    ConnectionView view;
    int signalled = 0;
    // The handler also checks the new type, and the counter below proves that one switch signals
    // exactly once.
    QObject::connect(&view, &ConnectionView::selectedDatabaseTypeChanged, [&](DatabaseType type) {
        EXPECT_EQ(type, DatabaseType::MYSQL);
        ++signalled;
    });
    setField(view, Side::Target, QStringLiteral("username"), QStringLiteral("copy_user"));
    view.setSelectedDatabaseType(DatabaseType::MYSQL);
    EXPECT_EQ(signalled, 1);
    for (Side side : {Side::Source, Side::Target}) {
        // Both ports move from Oracle's 1521 to MySQL's 3306, even though only the engine was
        // changed.
        EXPECT_EQ(view.field(side, QStringLiteral("port"))->text(), QStringLiteral("3306"));
        EXPECT_EQ(view.badgeText(side), QStringLiteral("Not tested"));
        EXPECT_FALSE(view.isTested(side));
    }
    // The database names are Oracle's start values; they stay because a switch replaces only the
    // ports and the test status.
    EXPECT_EQ(view.field(Side::Source, QStringLiteral("database"))->text(), QStringLiteral("ORCL"));
    EXPECT_EQ(view.field(Side::Target, QStringLiteral("database"))->text(), QStringLiteral("ORCL_COPY"));
    EXPECT_EQ(view.field(Side::Target, QStringLiteral("username"))->text(), QStringLiteral("copy_user"));
    EXPECT_EQ(view.previewText(Side::Source),
              QStringLiteral("URI: ") +
                  DatabaseType(DatabaseType::MYSQL).buildConnectionUrl("localhost", 3306, "ORCL"));
    EXPECT_TRUE(ConsoleLogger::getHistory().contains(QStringLiteral("Database Engine switched to: MySQL")));
}

TEST(ConnectionViewTest, ApplyConfigFillsGivenSidesAndResetsBoth) {
    ConnectionView view;
    // Marks the target with a value of its own, so that the missing target record below can be
    // seen to leave it alone.
    setField(view, Side::Target, QStringLiteral("host"), QStringLiteral("kept"));
    ConnectionConfig source(DatabaseType::POSTGRESQL, QStringLiteral("pg.local"), 0, QStringLiteral("sales"),
                            QStringLiteral("public"), QStringLiteral("u"), QStringLiteral("p"));
    // Port 0 stands for "not given": the field must then show the engine's default, 5432, and not
    // 0.
    source.setPort(0);
    // The target gets no record, so its fields stay, yet its badge must read "Not tested" as well,
    // because the engine applies to both sides.
    view.applyConfig(source, std::nullopt, DatabaseType::POSTGRESQL);
    EXPECT_EQ(view.getSelectedDatabaseType(), DatabaseType::POSTGRESQL);
    EXPECT_EQ(view.field(Side::Source, QStringLiteral("host"))->text(), QStringLiteral("pg.local"));
    EXPECT_EQ(view.field(Side::Source, QStringLiteral("port"))->text(), QStringLiteral("5432"));
    EXPECT_EQ(view.field(Side::Source, QStringLiteral("schema"))->text(), QStringLiteral("public"));
    EXPECT_EQ(view.field(Side::Target, QStringLiteral("host"))->text(), QStringLiteral("kept"));
    EXPECT_EQ(view.badgeText(Side::Target), QStringLiteral("Not tested"));
}

TEST(ConnectionViewTest, FailedTestShowsTheMessageAsPlainText) {
    ConnectionView view;
    view.setSelectedDatabaseType(DatabaseType::POSTGRESQL);
    setField(view, Side::Source, QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    setField(view, Side::Source, QStringLiteral("port"), QString::number(closedPort()));
    // The markup in the database name is there to be shown literally, should the name turn up in
    // the failure message; as rich text the label would render it.
    setField(view, Side::Source, QStringLiteral("database"), QStringLiteral("<b>db</b>"));
    view.testSide(Side::Source);
    // Checked before the event loop runs again, so the badge must have been set by testSide()
    // itself and not by a later delivery.
    EXPECT_EQ(view.badgeText(Side::Source), QStringLiteral("Connecting..."));
    ASSERT_TRUE(waitForStatus(view, Side::Source, Status::Failed));
    EXPECT_TRUE(view.badgeText(Side::Source).startsWith(QStringLiteral("✗ Connection failed: ")));
    EXPECT_EQ(view.badge(Side::Source)->textFormat(), Qt::PlainText);
    EXPECT_TRUE(StyleClass::has(view.badge(Side::Source), QStringLiteral("danger")));
    // The status classes replace one another; a leftover text-muted would compete with danger in
    // the style sheet.
    EXPECT_FALSE(StyleClass::has(view.badge(Side::Source), QStringLiteral("text-muted")));
    EXPECT_FALSE(view.isTested(Side::Source));
}

TEST(ConnectionViewTest, TheTestedAddressReachesTheConsoleRedacted) {
    // An address option that carries a password (here typed into the database field) stays out of the log.
    ConnectionView view;
    view.setSelectedDatabaseType(DatabaseType::POSTGRESQL);
    setField(view, Side::Source, QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    setField(view, Side::Source, QStringLiteral("port"), QString::number(closedPort()));
    setField(view, Side::Source, QStringLiteral("database"), QStringLiteral("shop?password=Hunter2-secret"));
    // Drops what earlier tests wrote, so that the lines searched for below come from this attempt.
    ConsoleLogger::clear();
    view.testSide(Side::Source);
    ASSERT_TRUE(waitForStatus(view, Side::Source, Status::Failed));
    const QString history = ConsoleLogger::getHistory();
    EXPECT_TRUE(history.contains(QStringLiteral("Testing SOURCE connection: jdbc:postgresql://127.0.0.1:")))
        << history.toStdString();
    // Looking for the mask as well as for the missing secret proves that the option was logged and
    // redacted, not just left out.
    EXPECT_TRUE(history.contains(QStringLiteral("password=***"))) << history.toStdString();
    EXPECT_FALSE(history.contains(QStringLiteral("Hunter2-secret"))) << history.toStdString();
}

TEST(ConnectionViewTest, TlsChoiceAndCaFileTravelWithTheRecord) {
    ConnectionView view;
    QComboBox *tls = view.tlsChoice(Side::Source);
    // prefer at start; the CA file is read only by the verifying levels.
    EXPECT_EQ(view.getSourceConfig().getTlsMode(), TlsMode::PREFER);
    EXPECT_EQ(tls->count(), 5);
    EXPECT_FALSE(view.caFileField(Side::Source)->isEnabled());
    // The item is looked up by its stored value, the TlsMode as an int, so the test does not
    // depend on the order of the entries.
    tls->setCurrentIndex(tls->findData(static_cast<int>(TlsMode::VERIFY_FULL)));
    EXPECT_TRUE(view.caFileField(Side::Source)->isEnabled());
    // Stands in for the file dialog, which would otherwise open and block the test. click() runs
    // its handlers before it returns, so the seam can be reset straight after it.
    UiSeams::setChooseOpenFile([](QWidget *, const QString &, const QString &, const QString &) {
        return QStringLiteral("/etc/ssl/our-ca.pem");
    });
    view.caFileButton(Side::Source)->click();
    UiSeams::reset();
    const ConnectionConfig source = view.getSourceConfig();
    EXPECT_EQ(source.getTlsMode(), TlsMode::VERIFY_FULL);
    EXPECT_EQ(source.getTlsCaFile(), QStringLiteral("/etc/ssl/our-ca.pem"));
    // The TLS level belongs to one side; the target must not follow the source's change.
    EXPECT_EQ(view.getTargetConfig().getTlsMode(), TlsMode::PREFER);

    ConnectionConfig target;
    target.setTlsMode(TlsMode::OFF);
    // Now the reverse case: only the target has a record, and the source must keep VERIFY_FULL
    // although the engine changes to MySQL.
    view.applyConfig(std::nullopt, target, DatabaseType::MYSQL);
    EXPECT_EQ(view.getTargetConfig().getTlsMode(), TlsMode::OFF);
    EXPECT_EQ(view.getSourceConfig().getTlsMode(), TlsMode::VERIFY_FULL) << "an absent record keeps its side";
    EXPECT_EQ(tls->itemText(tls->findData(static_cast<int>(TlsMode::REQUIRE))),
              QStringLiteral("Require (always encrypt)"));
}

TEST(ConnectionViewTest, ANarrowTlsBoxShowsItsChoiceCutWithAnEllipsisAndWholeOnHover) {
    ConnectionView view;
    auto *tls = qobject_cast<ElidingComboBox *>(view.tlsChoice(Side::Source));
    ASSERT_NE(tls, nullptr);
    tls->setCurrentIndex(tls->findData(static_cast<int>(TlsMode::PREFER)));
    // At its minimum width the box cannot show the whole text of the PREFER entry, which the next
    // line makes sure of before the tooltip is examined.
    tls->resize(tls->minimumWidth(), tls->height());
    ASSERT_TRUE(tls->isCut()) << tls->currentText().toStdString();
    EXPECT_FALSE(tls->grab().isNull());
    // The help event is sent directly, so the tooltip appears without a real pointer or the usual
    // hover delay.
    QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), tls->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(tls, &hover);
    EXPECT_EQ(QToolTip::text(), tls->currentText());

    // The text's own width plus 120 pixels leaves room for the frame and the arrow, so nothing
    // needs cutting any more.
    tls->resize(tls->fontMetrics().horizontalAdvance(tls->currentText()) + 120, tls->height());
    EXPECT_FALSE(tls->isCut());
}

// Runs each of its tests once per server. The parameter is the prefix of the environment variables
// that describe the server, and SetUp() derives the engine and the expected product name from it.
class ConnectionViewServerTest : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        // Wrapped in a QByteArray to compare the characters; comparing two `const char *` would
        // compare addresses.
        const bool postgres = QByteArray(GetParam()) == "PALVORENTH_PG";
        m_server = postgres ? palvorenth::test::TestServerEnv::postgres() : palvorenth::test::TestServerEnv::mariadb();
        if (!m_server) {
            // A skip in SetUp() keeps the test body from running, so the bodies may dereference
            // m_server without checking it.
            GTEST_SKIP() << palvorenth::test::TestServerEnv::skipReason(GetParam()).toStdString();
        }
        m_engine = postgres ? DatabaseType::POSTGRESQL : DatabaseType::MYSQL;
        m_product = postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("MariaDB");
    }

    // The engine comes first, since switching it resets both ports and would undo the server's
    // port. Source and target then point at the same server and database.
    void prepare(ConnectionView &view) {
        view.setSelectedDatabaseType(m_engine);
        pointAt(view, Side::Source, *m_server, m_server->password);
        pointAt(view, Side::Target, *m_server, m_server->password);
    }

    std::optional<palvorenth::test::TestServer> m_server;
    DatabaseType m_engine = DatabaseType::POSTGRESQL;
    QString m_product;
};

TEST_P(ConnectionViewServerTest, SingleTestSucceedsWithProductAndVersionInTheConsole) {
    ConnectionView view;
    prepare(view);
    ConsoleLogger::clear();
    view.testSide(Side::Source);
    ASSERT_TRUE(waitForStatus(view, Side::Source, Status::Tested)) << view.badgeText(Side::Source).toStdString();
    EXPECT_EQ(view.badgeText(Side::Source), QStringLiteral("✓ Connection successful"));
    EXPECT_TRUE(StyleClass::has(view.badge(Side::Source), QStringLiteral("success")));
    EXPECT_FALSE(StyleClass::has(view.badge(Side::Source), QStringLiteral("text-muted")));
    EXPECT_TRUE(view.isTested(Side::Source));
    EXPECT_FALSE(view.isConnectionTestedAndValid()) << "the target is not tested yet";
    const QString history = ConsoleLogger::getHistory();
    EXPECT_TRUE(history.contains(QStringLiteral("Testing SOURCE connection: ")));
    // Matches a line such as "SOURCE connection established in 42ms: PostgreSQL (v16.2"; the time
    // and version may vary. Case is ignored, because servers spell their product name differently.
    const QRegularExpression established(
        QStringLiteral("SOURCE connection established in \\d+ms: .*%1.* \\(v\\S+").arg(m_product),
        QRegularExpression::CaseInsensitiveOption);
    EXPECT_TRUE(established.match(history).hasMatch()) << history.toStdString();
    // The default level: encrypted, since the test servers offer TLS; the server enforces read-only.
    EXPECT_TRUE(history.contains(QStringLiteral("SOURCE transport: encrypted"))) << history.toStdString();
    EXPECT_FALSE(history.contains(QStringLiteral("read-only is not enforced"))) << history.toStdString();
}

TEST_P(ConnectionViewServerTest, VerifyFullPassesForTheCertificatesNameAndFailsForAnother) {
    const QString ca = qEnvironmentVariable("PALVORENTH_TEST_TLS_CA");
    const QString name = qEnvironmentVariable("PALVORENTH_TEST_TLS_SERVER_NAME");
    if (ca.isEmpty() || name.isEmpty())
        GTEST_SKIP() << "the test servers were started without TLS";
    ConnectionView view;
    prepare(view);
    for (Side side : {Side::Source, Side::Target}) {
        // Both sides get the same level and CA file, so the host name is the only setting that
        // differs between them and must decide the outcome.
        view.tlsChoice(side)->setCurrentIndex(view.tlsChoice(side)->findData(static_cast<int>(TlsMode::VERIFY_FULL)));
        view.caFileField(side)->setText(ca);
    }
    setField(view, Side::Source, QStringLiteral("host"), name);
    view.testSide(Side::Source);
    view.testSide(Side::Target);
    ASSERT_TRUE(waitForStatus(view, Side::Source, Status::Tested)) << view.badgeText(Side::Source).toStdString();
    // The target is reached as 127.0.0.1, a name the certificate does not carry.
    ASSERT_TRUE(waitForStatus(view, Side::Target, Status::Failed)) << view.badgeText(Side::Target).toStdString();
}

TEST_P(ConnectionViewServerTest, WrongPasswordShowsTheServerMessageAndTheSecretNowhere) {
    // The process id makes the secret unlikely to occur in any text by chance, so finding it would
    // mean a real leak.
    const QString secret = QStringLiteral("Wr0ng-Pa55-%1").arg(QCoreApplication::applicationPid());
    QTemporaryFile diagnostics;
    ASSERT_TRUE(diagnostics.open());
    // fclose() also closes the descriptor beneath the stream. Working on a duplicate leaves the
    // temporary file's own handle open for reading afterwards.
    FILE *stream = fdopen(dup(diagnostics.handle()), "w");
    ASSERT_NE(stream, nullptr);
    DiagnosticLog::install(stream, false);

    ConnectionView view;
    prepare(view);
    setField(view, Side::Source, QStringLiteral("password"), secret);
    ConsoleLogger::clear();
    view.testSide(Side::Source);
    // The result is kept and asserted only after the cleanup: a failing ASSERT returns at once and
    // would leave the message handler installed with its stream still open.
    const bool failed = waitForStatus(view, Side::Source, Status::Failed);
    // Back to Qt's default handler before the stream closes, so no later message is written to a
    // closed FILE.
    qInstallMessageHandler(nullptr);
    fclose(stream);
    ASSERT_TRUE(failed);
    const QString badge = view.badgeText(Side::Source);
    EXPECT_TRUE(badge.contains(QStringLiteral("denied"), Qt::CaseInsensitive) ||
                badge.contains(QStringLiteral("authentication"), Qt::CaseInsensitive))
        << badge.toStdString();
    const QString history = ConsoleLogger::getHistory();
    EXPECT_TRUE(history.contains(QStringLiteral("SOURCE connection failed: ")));
    // The duplicate descriptor shares the file offset, which the writes left at the end.
    diagnostics.seek(0);
    const QString diagnosticText = QString::fromUtf8(diagnostics.readAll());
    // Without this an empty log would pass the search for the secret and prove nothing.
    EXPECT_FALSE(diagnosticText.isEmpty());
    for (const QString &text : {badge, history, diagnosticText}) {
        EXPECT_FALSE(text.contains(secret)) << text.toStdString();
    }
}

// A target server that answers but lacks the schema fails the test, with an offer to create the schema:
// declined it stays failed, accepted the schema is made and the target passes.
TEST_P(ConnectionViewServerTest, MissingTargetSchemaFailsTheTestAndIsCreatedOnlyWhenTheUserSaysSo) {
    // The process id keeps test runs on the same server from meeting each other's schema.
    const QString schema = QStringLiteral("pv_missing_%1").arg(QCoreApplication::applicationPid());
    ConnectionView view;
    prepare(view);
    setField(view, Side::Target, QStringLiteral("schema"), schema);
    // Makes an answerer that clicks the button with the given label. The inner lambda copies the
    // label, since the outer parameter is a reference that ends with the call.
    const auto pressing = [](const QString &label) {
        return [label](QDialog &dialog) {
            for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
                if (button->text() == label)
                    button->click();
            }
        };
    };
    {
        // Must exist before the test starts, so that it is ready when the dialog opens; the block
        // ends it before the second answerer takes over.
        test::DialogAnswerer answer(pressing(I18n::get(QStringLiteral("common.btn.cancel"))));
        view.testSide(Side::Target);
        ASSERT_TRUE(waitForStatus(view, Side::Target, Status::Failed)) << view.badgeText(Side::Target).toStdString();
        ASSERT_TRUE(test::waitFor([&] { return answer.count() == 1; }));
    }
    // The server itself was reached, so the badge has to name the missing schema and not report a
    // failed connection.
    EXPECT_TRUE(view.badgeText(Side::Target).contains(QStringLiteral("\"%1\" does not exist").arg(schema)))
        << view.badgeText(Side::Target).toStdString();
    EXPECT_FALSE(view.isTested(Side::Target));

    {
        test::DialogAnswerer answer(pressing(I18n::get(QStringLiteral("conn.schema.create.btn"))));
        view.testSide(Side::Target);
        // The dialog comes first here and the success after it, because the target can pass only
        // once the schema has been created.
        ASSERT_TRUE(test::waitFor([&] { return answer.count() == 1; }));
        ASSERT_TRUE(waitForStatus(view, Side::Target, Status::Tested)) << view.badgeText(Side::Target).toStdString();
    }
    EXPECT_TRUE(ConsoleLogger::getHistory().contains(QStringLiteral("Created target schema \"%1\"").arg(schema)));
    auto admin = ConnectionManager::testConnection(view.getTargetConfig());
    // Read-only mode is switched off before the DROP, which is a write.
    admin->setReadOnly(false);
    // Both servers accept DROP SCHEMA; in MariaDB it means the same as DROP DATABASE.
    admin->createStatement()->execute(QStringLiteral("DROP SCHEMA ") + schema);
    admin->close();
}

TEST_P(ConnectionViewServerTest, CombinedTestPassesWhenBothSidesConnect) {
    ConnectionView view;
    prepare(view);
    QStringList progress;
    // Empty until the callback has run, which keeps "not finished yet" apart from "finished with
    // false".
    std::optional<bool> result;
    view.testBothConnections([&](const QString &text) { progress.append(text); }, [&](bool ok) { result = ok; });
    ASSERT_TRUE(test::waitFor([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_TRUE(view.isConnectionTestedAndValid());
    // Comparing the whole list checks the order too: source before target, and each announced
    // once.
    EXPECT_EQ(progress, (QStringList{QStringLiteral("Connecting to Source Database..."),
                                     QStringLiteral("Connecting to Target Database...")}));
    EXPECT_EQ(view.badgeText(Side::Target), QStringLiteral("✓ Connection successful"));
}

TEST_P(ConnectionViewServerTest, SourceFailureStopsTheCombinedTestBeforeTheTarget) {
    ConnectionView view;
    prepare(view);
    setField(view, Side::Source, QStringLiteral("password"), QStringLiteral("not-the-password"));
    std::optional<bool> result;
    ConsoleLogger::clear();
    // No progress callback is given here; only the final result matters.
    view.testBothConnections({}, [&](bool ok) { result = ok; });
    ASSERT_TRUE(test::waitFor([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_EQ(view.status(Side::Source), Status::Failed);
    EXPECT_EQ(view.badgeText(Side::Target), QStringLiteral("Not tested"));
    // The log must not mention the target at all, which shows that its attempt was never started
    // and not merely hidden from the badge.
    EXPECT_FALSE(ConsoleLogger::getHistory().contains(QStringLiteral("TARGET")));
}

TEST_P(ConnectionViewServerTest, NewerTestOfASideWinsOverAnOlderSlowerOne) {
    SilentServer silent;
    ConnectionView view;
    prepare(view);
    setField(view, Side::Source, QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    setField(view, Side::Source, QStringLiteral("port"), QString::number(silent.port()));
    ConsoleLogger::clear();
    view.testSide(Side::Source); // hangs until the login time-out, then fails
    // Changes the fields while the first attempt still hangs; that attempt keeps the address it
    // was started with.
    pointAt(view, Side::Source, *m_server, m_server->password);
    view.testSide(Side::Source);
    ASSERT_TRUE(waitForStatus(view, Side::Source, Status::Tested));
    // Wait for the older attempt's failure to come back; it must not replace the newer result.
    ASSERT_TRUE(test::waitFor(
        [] { return ConsoleLogger::getHistory().contains(QStringLiteral("SOURCE connection failed")); }, 30000));
    // The console line may appear before the badge would be touched, so the event loop gets a
    // little more time to deliver a wrong update.
    QTest::qWait(100);
    EXPECT_EQ(view.status(Side::Source), Status::Tested);
    EXPECT_TRUE(view.isTested(Side::Source));
}

TEST_P(ConnectionViewServerTest, ResultOfSettingsChangedMeanwhileIsDropped) {
    ConnectionView view;
    prepare(view);
    ConsoleLogger::clear();
    view.testSide(Side::Source);
    // Switching the engine away and back resets the side while its test is under way.
    view.setSelectedDatabaseType(m_engine == DatabaseType::POSTGRESQL ? DatabaseType::MYSQL : DatabaseType::POSTGRESQL);
    view.setSelectedDatabaseType(m_engine);
    ASSERT_TRUE(test::waitFor(
        [] { return ConsoleLogger::getHistory().contains(QStringLiteral("SOURCE connection established")); }));
    // The login itself succeeds and is logged. This pause lets its result arrive, so that the
    // checks below show it was dropped and not just late.
    QTest::qWait(100);
    EXPECT_EQ(view.status(Side::Source), Status::NotTested);
    EXPECT_EQ(view.badgeText(Side::Source), QStringLiteral("Not tested"));
    EXPECT_FALSE(view.isTested(Side::Source));
}

// The names become part of the test names, for example ".../PostgreSQL". GoogleTest wants only
// letters and digits there, so the prefixes with their underscore cannot serve directly.
INSTANTIATE_TEST_SUITE_P(Servers, ConnectionViewServerTest, ::testing::Values("PALVORENTH_PG", "PALVORENTH_MARIADB"),
                         [](const auto &info) {
                             return QByteArray(info.param) == "PALVORENTH_PG" ? std::string("PostgreSQL")
                                                                              : std::string("MariaDB");
                         });

// One engine is enough here: the silent server stands in for any unreachable source.
TEST(ConnectionViewCancelTest, CancelEndsTheCombinedTestWithFalse) {
    const std::optional<palvorenth::test::TestServer> server = palvorenth::test::TestServerEnv::postgres();
    if (!server) {
        GTEST_SKIP() << palvorenth::test::TestServerEnv::skipReason("PALVORENTH_PG").toStdString();
    }
    SilentServer silent;
    ConnectionView view;
    view.setSelectedDatabaseType(DatabaseType::POSTGRESQL);
    pointAt(view, Side::Source, *server, server->password);
    pointAt(view, Side::Target, *server, server->password);
    // Only the source's address is redirected to the silent port; the target stays reachable, so
    // nothing but the cancel and the failed source can keep it untested.
    setField(view, Side::Source, QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    setField(view, Side::Source, QStringLiteral("port"), QString::number(silent.port()));
    std::optional<bool> result;
    view.testBothConnections({}, [&](bool ok) { result = ok; });
    // Makes sure that the source attempt is under way, so the cancel meets a running test.
    ASSERT_TRUE(waitForStatus(view, Side::Source, Status::Connecting));
    view.cancelActiveTest();
    // The long limit leaves room for the silent login to reach its time-out before the callback
    // reports.
    ASSERT_TRUE(test::waitFor([&] { return result.has_value(); }, 30000));
    EXPECT_FALSE(*result);
    // The attempt failed after the cancel: the source badge stays at Connecting..., the target is untouched.
    EXPECT_EQ(view.badgeText(Side::Source), QStringLiteral("Connecting..."));
    EXPECT_EQ(view.badgeText(Side::Target), QStringLiteral("Not tested"));
    EXPECT_FALSE(view.isConnectionTestedAndValid());
}

} // namespace
} // namespace palvorenth::ui
