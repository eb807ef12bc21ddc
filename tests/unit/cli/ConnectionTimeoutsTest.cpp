#include "cli/ConnectionTimeouts.h"

#include "cli/CliError.h"
#include "cli/SilenceWatch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>

namespace palvorenth::cli {
namespace {

// The global options are taken out wherever they stand, in both spellings; a bad value is refused.
TEST(ConnectionTimeoutsTest, OptionsAreTakenFromAnywhereAndCheckedWhole) {
    // Without options the timeouts are 15 and 120 seconds. When an option is repeated the last one
    // wins: 4 followed by 5 gives 5, and both are removed from the list.
    const struct {
        QStringList arguments;
        int login;
        int silence;
        QStringList rest;
    } cases[] = {
        {{"run", "p.quorel"}, 15, 120, {"run", "p.quorel"}},
        {{"--login-timeout", "3", "run", "p.quorel"}, 3, 120, {"run", "p.quorel"}},
        {{"run", "p.quorel", "--silence-timeout=30", "--json"}, 15, 30, {"run", "p.quorel", "--json"}},
        {{"run", "--login-timeout=4", "--login-timeout", "5", "p.quorel"}, 5, 120, {"run", "p.quorel"}},
    };
    for (const auto &c : cases) {
        // takeFrom changes the list it is given, so it works on a copy and the original is still
        // there for the failure message.
        QStringList arguments = c.arguments;
        const ConnectionTimeouts timeouts = ConnectionTimeouts::takeFrom(arguments);
        EXPECT_EQ(timeouts.loginSeconds, c.login) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(timeouts.silenceSeconds, c.silence) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(arguments, c.rest);
    }
    for (const QStringList &bad :
         {QStringList{"--login-timeout", "soon"}, QStringList{"--login-timeout"}, QStringList{"--silence-timeout=0"},
          QStringList{"--silence-timeout", "99999999"}, QStringList{"--login-timeout", "2.5"}}) {
        QStringList arguments = bad;
        EXPECT_THROW(ConnectionTimeouts::takeFrom(arguments), CliError) << bad.join(' ').toStdString();
    }
}

// After the silence, each side is asked for a login: sides that answer keep the run going, a side that does
// not is reported once, by name.
TEST(SilenceWatchTest, ASideThatTakesNoLoginAfterTheSilenceIsReportedByName) {
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name};
    // The event loop and the timers need an application object. It keeps references to argc and
    // argv, so those must outlive it.
    QCoreApplication app(argc, argv);
    const ConnectionConfig source(DatabaseType::POSTGRESQL, QStringLiteral("src.example"), 5432, QStringLiteral("db"),
                                  QString(), QStringLiteral("u"), QStringLiteral("secret"));
    const ConnectionConfig target(DatabaseType::POSTGRESQL, QStringLiteral("dst.example"), 5432, QStringLiteral("db"),
                                  QString(), QStringLiteral("u"), QStringLiteral("secret"));
    for (const bool targetAnswers : {true, false}) {
        SCOPED_TRACE(targetAnswers ? "both answer" : "the target does not");
        // The callbacks capture this and the next three variables by reference. They are declared
        // before the watch so that they are destroyed after it.
        std::atomic<int> targetProbes{0};
        QStringList lost;
        QString reason;
        QEventLoop loop;
        SilenceWatch watch(
            source, target, 1,
            [&](const QString &side, const QString &why) {
                lost.append(side);
                reason = why;
                loop.quit();
            },
            [&](const ConnectionConfig &config) {
                // Returning normally counts as a login that was answered, so the source always
                // answers and only the target's probes are counted.
                if (config.getHost() != QLatin1String("dst.example"))
                    return;
                ++targetProbes;
                // An exception stands for a refused login; its text must turn up in the reported
                // reason.
                if (!targetAnswers)
                    throw std::runtime_error("timeout expired");
            });
        // Until the target was asked twice (two silences) or the watch reported a side.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (targetProbes.load() >= 2)
                loop.quit();
        });
        poll.start(20);
        // Returns through one of the two quits: the report callback or the poll timer.
        loop.exec();
        if (targetAnswers) {
            EXPECT_TRUE(lost.isEmpty());
        } else {
            ASSERT_EQ(lost, QStringList{QStringLiteral("target")});
            EXPECT_TRUE(reason.contains(QStringLiteral("the target (jdbc:postgresql://dst.example:5432/db)")))
                << reason.toStdString();
            EXPECT_TRUE(reason.contains(QStringLiteral("timeout expired")));
            // The reason names the side by its URL, and the password of the configuration must not
            // appear in it.
            EXPECT_FALSE(reason.contains(QStringLiteral("secret")));
        }
    }
}

} // namespace
} // namespace palvorenth::cli
