#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;

namespace palvorenth::ui {

// The start-up window: icon, title, tagline, a progress bar and a status line, played along a fixed
// timeline (it shows progress of the start, not real work) that ends by closing and calling onFinished.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    struct Step {
        int atMs;
        double progress; // negative: unchanged
        const char *statusKey;
    };
    // 300 ms fonts, 650 ms drivers, 1000 ms ready, 1250 ms closed.
    static const Step TIMELINE[3];
    static constexpr int CLOSE_AT_MS = 1250;

    explicit SplashScreen(QWidget *parent = nullptr);

    // Runs an action atMs after the splash is shown, for as long as the window lives.
    using Schedule = std::function<void(int atMs, QObject *window, std::function<void()> action)>;
    // The real clock: precise timers, since the default coarse ones may fire a little early.
    static void onTimer(int atMs, QObject *window, std::function<void()> action);

    // Shows the window centred on the screen and plays the timeline on the schedule's clock.
    static void showSplash(SplashScreen *window, std::function<void()> onFinished, const Schedule &schedule = onTimer);
    // The About window, shown without waiting; see AboutDialog.
    static QWidget *showAbout(QWidget *owner);

    QString statusText() const;
    // 0..1 as shown by the bar.
    double progress() const;

signals:
    void stepShown();

private:
    void applyStep(const Step &step);

    QLabel *m_status = nullptr;
    QProgressBar *m_bar = nullptr;
};

} // namespace palvorenth::ui
