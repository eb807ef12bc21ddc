/*
 * Moves a panel between a splitter and a place above it, driven by events filtered from both. A
 * resize of the splitter or a showing of the panel leads to placeForWidth, which compares the
 * width with sideBySideWidth and reparents the panel when the mode changes. m_drawer holds the
 * current mode, and m_moving mutes the filter during the change.
 */
#include "ui/widgets/SideDrawer.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QShortcut>
#include <QSplitter>
#include <QWidget>
#include <algorithm>

namespace palvorenth::ui {

SideDrawer::SideDrawer(QSplitter *body, QWidget *panel, std::function<void()> onEscape)
    : QObject(body), m_body(body), m_panel(panel) {
    // Esc closes the drawer only: beside the page the panel stays until its toggle closes it.
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), body->parentWidget() ? body->parentWidget() : body);
    // Works wherever the focus is in the window, so it is enabled only while an open drawer needs
    // it.
    m_escape->setContext(Qt::WindowShortcut);
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, this, [onEscape = std::move(onEscape)] {
        if (onEscape)
            onEscape();
    });
    m_body->installEventFilter(this);
    m_panel->installEventFilter(this);
}

// With a 5-pixel handle and a panel minimum of 320 this is 840 + 5 + 320 = 1165.
int SideDrawer::sideBySideWidth() const {
    return PAGE_WIDTH_BESIDE_PANEL + m_body->handleWidth() + m_panel->minimumWidth();
}

bool SideDrawer::eventFilter(QObject *watched, QEvent *event) {
    if (!m_moving) {
        if (watched == m_body && event->type() == QEvent::Resize) {
            placeForWidth();
        } else if (watched == m_body && event->type() == QEvent::Move && m_drawer) {
            // The drawer is not in the splitter's layout, so it has to follow when the splitter
            // moves.
            fitDrawer();
        } else if (watched == m_panel && event->type() == QEvent::Show) {
            placeForWidth();
            if (m_drawer)
                fitDrawer();
            m_escape->setEnabled(m_drawer);
        } else if (watched == m_panel && event->type() == QEvent::Hide) {
            m_escape->setEnabled(false);
        }
    }
    return QObject::eventFilter(watched, event);
}

void SideDrawer::placeForWidth() {
    const bool drawer = m_body->width() < sideBySideWidth();
    if (drawer != m_drawer) {
        // Saved first because setParent hides the widget. isHidden() is used since isVisible()
        // would also be false while just the window is not shown yet.
        const bool shown = !m_panel->isHidden();
        // Reparenting sends show and hide events, which would re-enter this method before m_drawer
        // is updated.
        m_moving = true;
        if (drawer)
            moveOverPage();
        else
            moveIntoSplitter();
        m_panel->setVisible(shown);
        m_moving = false;
        m_drawer = drawer;
        m_escape->setEnabled(drawer && shown);
    }
    if (m_drawer)
        fitDrawer();
}

void SideDrawer::moveOverPage() {
    m_panel->setParent(m_body->parentWidget());
    auto *shadow = new QGraphicsDropShadowEffect(m_panel);
    shadow->setBlurRadius(24);
    shadow->setOffset(-4, 0);
    shadow->setColor(QColor(0, 0, 0, 110));
    m_panel->setGraphicsEffect(shadow);
}

void SideDrawer::moveIntoSplitter() {
    m_panel->setGraphicsEffect(nullptr);
    m_body->addWidget(m_panel);
    // The panel enters the splitter as a new last entry, so its stretch factor is set again.
    m_body->setStretchFactor(m_body->indexOf(m_panel), 0);
    fitBesidePage();
}

// With a 5-pixel handle and panel limits of 320 and 460, a splitter of 1200 leaves 355 for the
// panel, and one of 1300 leaves 455, cut to 370.
int SideDrawer::widthBesidePage() const {
    const int room = m_body->width() - PAGE_WIDTH_BESIDE_PANEL - m_body->handleWidth();
    return std::clamp(std::min(room, PANEL_WIDTH), m_panel->minimumWidth(), m_panel->maximumWidth());
}

void SideDrawer::fitBesidePage() {
    // As a drawer the panel is not in the splitter, and the call does nothing.
    if (m_body->indexOf(m_panel) < 0)
        return;
    const int width = widthBesidePage();
    m_body->setSizes({std::max(0, m_body->width() - width - m_body->handleWidth()), width});
}

void SideDrawer::fitDrawer() {
    const QRect page = m_body->geometry();
    const int width = std::clamp(PANEL_WIDTH, m_panel->minimumWidth(), std::min(m_panel->maximumWidth(), page.width()));
    // Both widgets share a parent, so the splitter's geometry applies directly. QRect::right() is
    // the last pixel inside, hence the + 1: a page of 1000 at 0 puts a 370-wide drawer at 630.
    m_panel->setGeometry(page.right() + 1 - width, page.top(), width, page.height());
    m_panel->raise();
}

} // namespace palvorenth::ui
