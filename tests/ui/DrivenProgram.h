#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <optional>

namespace palvorenth::ui::test {

// The desktop program `palvorenth` run as a user runs it, in a process of its own, driven through its widgets
// by the driver library preloaded into it (tests/driver/ProgramDriver.h describes the scenario commands and
// the log). The program gets a home of its own, so its recent list and settings start empty, and no session
// bus, so it never reaches the user's credential store.
class DrivenProgram {
public:
    // The monotonic clock in milliseconds, as the driver writes it in its log.
    static qint64 monotonicMs() {
        QElapsedTimer clock;
        clock.start();
        return clock.msecsSinceReference();
    }

    struct Line {
        qint64 ms = 0; // monotonic clock, comparable with monotonicMs() here
        QString kind;  // show, hide, splash, mark, read, ok, fail, done, quit
        QString rest;
    };

    explicit DrivenProgram(const QString &home) : m_home(home) {
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("HOME"), home);
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral(".config")));
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home).filePath(QStringLiteral(".local/share")));
        m_environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        if (!m_environment.contains(QStringLiteral("QT_QPA_PLATFORM"))) {
            m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        m_environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(PALVORENTH_DRIVER_PATH));
        m_process.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~DrivenProgram() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    DrivenProgram(const DrivenProgram &) = delete;
    DrivenProgram &operator=(const DrivenProgram &) = delete;

    void setEnvironment(const QString &name, const QString &value) { m_environment.insert(name, value); }

    // Starts the program on this scenario; each launch has a log of its own.
    bool start(const QString &scenario) {
        ++m_launch;
        const QString scenarioPath = QDir(m_home).filePath(QStringLiteral("scenario-%1.txt").arg(m_launch));
        m_logPath = QDir(m_home).filePath(QStringLiteral("drive-%1.log").arg(m_launch));
        QFile file(scenarioPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(scenario.toUtf8());
        file.close();
        QFile::remove(m_logPath);
        QProcessEnvironment environment = m_environment;
        environment.insert(QStringLiteral("PALVORENTH_DRIVE_SCENARIO"), scenarioPath);
        environment.insert(QStringLiteral("PALVORENTH_DRIVE_LOG"), m_logPath);
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(m_home);
        m_process.start(QStringLiteral(PALVORENTH_GUI_PATH), {});
        return m_process.waitForStarted(30000);
    }

    QList<Line> lines() const {
        QList<Line> out;
        QFile file(m_logPath);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return out;
        for (const QString &text : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList parts = text.split(QLatin1Char(' '));
            Line line{parts.value(0).toLongLong(), parts.value(1), parts.mid(2).join(QLatin1Char(' '))};
            out.append(line);
        }
        return out;
    }
    std::optional<Line> firstLine(const QString &kind, const QString &restPrefix = {}) const {
        for (const Line &line : lines()) {
            if (line.kind == kind && line.rest.startsWith(restPrefix))
                return line;
        }
        return std::nullopt;
    }
    // The text a "read" command logged under that label.
    QString readValue(const QString &label) const {
        const auto line = firstLine(QStringLiteral("read"), label + QLatin1Char(' '));
        return line ? line->rest.mid(label.size() + 1) : QStringLiteral("<not read>");
    }
    // Waits (running this process's events, so loopback stubs answer) until the scenario ends, fails or the
    // program exits; each tick also runs `poll` when given. True when the scenario ran to its end.
    bool waitForScenario(int timeoutMs, const std::function<void()> &poll = {}) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            if (poll)
                poll();
            if (firstLine(QStringLiteral("fail")) || firstLine(QStringLiteral("done")))
                break;
            if (m_process.state() == QProcess::NotRunning)
                break;
            QTest::qWait(20);
        }
        return firstLine(QStringLiteral("done")).has_value();
    }
    // Waits for the program to end; true with its exit status when it ended normally.
    std::optional<int> waitForExit(int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        while (m_process.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs)
            QTest::qWait(20);
        if (m_process.state() != QProcess::NotRunning || m_process.exitStatus() != QProcess::NormalExit) {
            return std::nullopt;
        }
        return m_process.exitCode();
    }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    // What went wrong, for a failed assertion: the failing step and the program's own output.
    QString report() {
        QString text = QStringLiteral("log:\n");
        for (const Line &line : lines())
            text += QStringLiteral("  %1 %2 %3\n").arg(line.ms).arg(line.kind, line.rest);
        return text + QStringLiteral("output:\n") + QString::fromLocal8Bit(m_process.readAll()).right(4000);
    }

private:
    QString m_home;
    QProcessEnvironment m_environment;
    QProcess m_process;
    QString m_logPath;
    int m_launch = 0;
};

} // namespace palvorenth::ui::test
