#pragma once

#include <QMainWindow>

class QScrollArea;
class QSplitter;

namespace palvorenth::ui {

class ConnectionView;
class GlobalConsoleView;
class GlyphButton;
class HelpSidePanel;

// The desktop program's main window. For now it frames the connection step with the step guide at the
// right and the console below, plus the theme and language switches; the wizard's other steps and the full
// header come later.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

    ConnectionView *connectionView() const { return m_connectionView; }
    HelpSidePanel *helpPanel() const { return m_help; }
    GlobalConsoleView *consoleView() const { return m_console; }

    void setHelpPanelVisible(bool visible);
    bool isHelpPanelVisible() const;
    void toggleTheme();
    void toggleLanguage();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildHeader();
    void updateThemeButton();

    ConnectionView *m_connectionView = nullptr;
    HelpSidePanel *m_help = nullptr;
    GlobalConsoleView *m_console = nullptr;
    GlyphButton *m_themeButton = nullptr;
    QSplitter *m_body = nullptr;
    QScrollArea *m_stepScroll = nullptr;
};

} // namespace palvorenth::ui
