/*
 * Calls the place callback after the splitter is resized or shown, until the first splitterMoved
 * signal; the event filter queues at most one zero-delay timer at a time, so a burst of events
 * leads to one placement.
 */
#include "ui/widgets/SplitPlacer.h"

#include <QEvent>
#include <QSplitter>
#include <QTimer>

namespace palvorenth::ui {

SplitPlacer::SplitPlacer(QSplitter *splitter, std::function<void()> place)
    : QObject(splitter), m_splitter(splitter), m_place(std::move(place)) {
    splitter->installEventFilter(this);
    connect(splitter, &QSplitter::splitterMoved, this, [this] { m_userPlaced = true; });
}

bool SplitPlacer::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_splitter && !m_userPlaced && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        schedule();
    return QObject::eventFilter(watched, event);
}

void SplitPlacer::schedule() {
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        // Checked again here because a drag or a hide can happen while the timer waits.
        if (!m_userPlaced && m_splitter->isVisible() && m_splitter->height() > 0)
            m_place();
    });
}

} // namespace palvorenth::ui
