#pragma once

#include <QMainWindow>

class QCloseEvent;

namespace palvorenth::ui {

class AppFooter;
class ConnectionView;
class GlobalConsoleView;
class HeaderToolbar;
class HelpSidePanel;
class WizardContainer;

// The desktop program's main window: the header with the profile actions, the wizard in the centre and the
// footer. It forwards the header's profile actions to the wizard and decides how the program ends.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int FIRST_WIDTH = 1180;
    static constexpr int FIRST_HEIGHT = 780;
    static constexpr int MIN_WIDTH = 960;
    static constexpr int MIN_HEIGHT = 640;

    explicit MainWindow(QWidget *parent = nullptr);

    WizardContainer *wizard() const { return m_wizard; }
    HeaderToolbar *header() const { return m_header; }
    ConnectionView *connectionView() const;
    HelpSidePanel *helpPanel() const;
    GlobalConsoleView *consoleView() const;

    void setHelpPanelVisible(bool visible);
    bool isHelpPanelVisible() const;

    // The Exit button and the window's close request. Asks about unsaved changes and, during a copy run,
    // whether to stop it; then stops the run and waits for it to put the target back in order before the
    // program ends with status 0. Returns false when the user chose to stay.
    bool handleAppExit();
    // How long an exit waits for a stopped run to finish its current batch and restore the target.
    static constexpr int RUN_STOP_WAIT_MS = 30000;

signals:
    // The program is about to end; the application quits on it.
    void exitConfirmed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void wireHeader();
    void refreshStatusBadge();
    bool confirmStopRun();

    HeaderToolbar *m_header = nullptr;
    WizardContainer *m_wizard = nullptr;
    AppFooter *m_footer = nullptr;
    bool m_exiting = false;
    bool m_backgroundCheckScheduled = false;
};

} // namespace palvorenth::ui
