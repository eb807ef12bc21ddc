// The assembled main window on each of the six steps, as the program shows it: header, step, console,
// navigation footer and status footer, in both themes and once in Thai.
#include "i18n/I18n.h"
#include "ui/MainWindow.h"
#include "ui/style/ThemeManager.h"
#include "ui/wizard/WizardContainer.h"

#include <QDir>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

using namespace palvorenth;
using namespace palvorenth::ui;

namespace {

// Waits in a nested event loop, so a step that has just been switched to can finish its layout and
// painting.
void pauseFor(int ms = 400) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void shootWindow(QWidget *window, const QString &outDir, const QString &name) {
    pauseFor();
    const QString path = QDir(outDir).filePath(name + QStringLiteral(".png"));
    window->grab().save(path);
    QTextStream(stdout) << "wrote " << path << '\n';
}

} // namespace

// Builds a new window for each theme, so no state carries over from the dark pass to the light
// one.
void shootWizardScenes(const QString &outDir) {
    for (const bool dark : {true, false}) {
        ThemeManager::instance()->applyTheme(dark);
        MainWindow window;
        window.resize(MainWindow::FIRST_WIDTH, MainWindow::FIRST_HEIGHT);
        window.show();
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (int step = 0; step < WizardContainer::STEP_COUNT; ++step) {
            window.wizard()->goToStep(step);
            // Steps count from 0 in the code but from 1 in the file names: step 0 in the dark pass
            // gives wizard-step1-dark.png.
            shootWindow(&window, outDir, QStringLiteral("wizard-step%1-%2").arg(step + 1).arg(theme));
        }
        // Thai is shot once, in the light pass, on index 1, which is step 2.
        if (!dark) {
            I18n::setLocale(I18n::LOCALE_TH);
            window.wizard()->goToStep(1);
            shootWindow(&window, outDir, QStringLiteral("wizard-step2-thai-light"));
            I18n::setLocale(I18n::LOCALE_EN);
        }
        window.hide();
    }
    // The loop ends in the light theme, so dark is put back as it was before the scenes.
    ThemeManager::instance()->applyTheme(true);
}
