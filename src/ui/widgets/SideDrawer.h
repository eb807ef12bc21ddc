#pragma once

#include <QObject>
#include <functional>

class QShortcut;
class QSplitter;
class QWidget;

namespace palvorenth::ui {

// Keeps a side panel beside the page, in the page's splitter, while the splitter is wide enough for both;
// on a narrower one the panel lies over the page's right edge as a drawer (with a shadow), so that the page
// keeps its whole width, and Esc closes it. The panel is shown and hidden by its owner as before.
class SideDrawer : public QObject {
    Q_OBJECT
public:
    // The width a page needs beside the panel; below it plus the panel's minimum the panel becomes a drawer.
    static constexpr int PAGE_WIDTH_BESIDE_PANEL = 800;
    static constexpr int DRAWER_WIDTH = 370;

    SideDrawer(QSplitter *body, QWidget *panel, std::function<void()> onEscape);

    bool isDrawer() const { return m_drawer; }
    // The narrowest splitter that still holds the page and the panel side by side.
    int sideBySideWidth() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeForWidth();
    void moveIntoSplitter();
    void moveOverPage();
    void fitDrawer();

    QSplitter *m_body;
    QWidget *m_panel;
    QShortcut *m_escape;
    bool m_drawer = false;
    bool m_moving = false;
};

} // namespace palvorenth::ui
