/*
 * Builds a frameless start-up window and plays timed steps on it through an exchangeable clock.
 * showSplash() places and shows the window, then hands the steps and the closing action to the
 * schedule in one go. As they come due, applyStep() moves the bar, changes the status text and
 * emits stepShown(). Passing another schedule plays the same steps without real timers.
 */
#include "ui/shell/SplashScreen.h"

#include "ui/i18n/TextBinding.h"
#include "ui/shell/AboutDialog.h"
#include "ui/shell/AppIcons.h"
#include "ui/style/StyleClass.h"
#include "ui/style/ThemeManager.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace palvorenth::ui {

// Times count from the start of the schedule, not from the step before. They must stay below
// CLOSE_AT_MS, or a step would fall due after the window has closed.
const SplashScreen::Step SplashScreen::TIMELINE[3] = {
    {300, 0.35, "splash.fonts"},
    {650, 0.75, "splash.drivers"},
    {1000, 1.0, "splash.ready"},
};

SplashScreen::SplashScreen(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("splashScreen"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(600, 480);
    // Without the application-wide sheet the style classes set below would match no rules, so the
    // window then carries the sheet itself.
    if (!ThemeManager::appStyleInstalled()) {
        setStyleSheet(ThemeManager::appStyleSheet());
    }
    const QPixmap icon = AppIcons::industrial();
    if (!icon.isNull()) {
        setWindowIcon(icon);
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("splashFrame"));
    StyleClass::add(frame, QStringLiteral("splash-root"));
    outer->addWidget(frame);
    auto *column = new QVBoxLayout(frame);
    column->setSpacing(24);
    column->setContentsMargins(50, 40, 50, 40);
    column->setAlignment(Qt::AlignCenter);

    auto *picture = new QLabel(frame);
    picture->setFixedSize(160, 160);
    picture->setAlignment(Qt::AlignCenter);
    // With a null icon the label stays empty but keeps its fixed 160 by 160 space, so the layout
    // does not shift.
    if (!icon.isNull()) {
        picture->setPixmap(icon.scaled(160, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    auto *title = new QLabel(frame);
    title->setObjectName(QStringLiteral("splashTitle"));
    title->setAlignment(Qt::AlignCenter);
    TextBinding::text(title, QStringLiteral("splash.title"));
    StyleClass::add(title, QStringLiteral("title-1"));
    auto *tagline = new QLabel(frame);
    tagline->setObjectName(QStringLiteral("splashTagline"));
    tagline->setAlignment(Qt::AlignCenter);
    tagline->setWordWrap(true);
    TextBinding::text(tagline, QStringLiteral("splash.tagline"));
    StyleClass::add(tagline, QStringLiteral("text-muted"));
    m_bar = new QProgressBar(frame);
    m_bar->setObjectName(QStringLiteral("splashProgress"));
    m_bar->setFixedWidth(440);
    m_bar->setFixedHeight(6);
    m_bar->setTextVisible(false);
    // The bar takes whole numbers only, so it counts in thousandths; progress() divides by the
    // same 1000.
    m_bar->setRange(0, 1000);
    m_bar->setValue(0);
    m_status = new QLabel(frame);
    m_status->setObjectName(QStringLiteral("splashStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    TextBinding::text(m_status, QStringLiteral("splash.loading"));
    StyleClass::add(m_status, QStringLiteral("text-muted"));

    column->addWidget(picture, 0, Qt::AlignHCenter);
    column->addWidget(title);
    column->addWidget(tagline);
    column->addWidget(m_bar, 0, Qt::AlignHCenter);
    column->addWidget(m_status);
}

QString SplashScreen::statusText() const {
    return m_status->text();
}

double SplashScreen::progress() const {
    return m_bar->value() / 1000.0;
}

void SplashScreen::applyStep(const Step &step) {
    if (step.progress >= 0) {
        // A progress of 0.35 sets the bar to 350, and progress() then returns 0.35 again.
        m_bar->setValue(static_cast<int>(step.progress * 1000));
    }
    TextBinding::text(m_status, QString::fromLatin1(step.statusKey));
    // Comes last, so a directly connected slot that reads progress() already sees this step's
    // value.
    emit stepShown();
}

void SplashScreen::onTimer(int atMs, QObject *window, std::function<void()> action) {
    // The window is the timer's context object: if it is destroyed first, the action never runs
    // and its captured pointer is not used.
    QTimer::singleShot(atMs, Qt::PreciseTimer, window, std::move(action));
}

void SplashScreen::showSplash(SplashScreen *window, std::function<void()> onFinished, const Schedule &schedule) {
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // For an available area of 1920 by 1040 at the origin the centre is (959, 519), and taking
        // off half of 600 by 480 puts the corner at (659, 279).
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    window->show();
    for (const Step &step : TIMELINE) {
        schedule(step.atMs, window, [window, step] { window->applyStep(step); });
    }
    schedule(CLOSE_AT_MS, window, [window, onFinished = std::move(onFinished)] {
        // Closing first takes the splash off the screen before onFinished, which may be empty,
        // goes on with the start.
        window->close();
        if (onFinished) {
            onFinished();
        }
    });
}

QWidget *SplashScreen::showAbout(QWidget *owner) {
    return AboutDialog::show(owner);
}

} // namespace palvorenth::ui
