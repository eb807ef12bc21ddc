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
    // The width a page needs beside the panel (the schema step's tab row with its counts); below it plus the
    // panel's minimum the panel becomes a drawer.
    static constexpr int PAGE_WIDTH_BESIDE_PANEL = 840;
    // The panel's width as a drawer, and at most beside the page.
    static constexpr int PANEL_WIDTH = 370;

    SideDrawer(QSplitter *body, QWidget *panel, std::function<void()> onEscape);

    bool isDrawer() const { return m_drawer; }
    // The narrowest splitter that still holds the page and the panel side by side.
    int sideBySideWidth() const;
    // The panel's width beside the page: as wide as a drawer where the page keeps its room, narrower (down to
    // the panel's minimum) where it would not.
    int widthBesidePage() const;
    // Gives the panel its width beside the page (on opening it, or on moving it back into the splitter).
    void fitBesidePage();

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
