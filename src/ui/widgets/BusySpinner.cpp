/*
 * Draws a ring whose look depends on the sign of m_fraction. While it is negative, a timer
 * advances the angle and asks for repaints; setFraction() and showEvent() can both start it, and
 * hiding stops it. From 0 up the timer rests and the fraction alone sets the arc.
 */
#include "ui/widgets/BusySpinner.h"

#include <QPainter>

namespace palvorenth::ui {

BusySpinner::BusySpinner(QWidget *parent) : QWidget(parent) {
    setFixedSize(44, 44);
    m_timer.setInterval(40);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

void BusySpinner::setFraction(double fraction) {
    m_fraction = fraction;
    if (fraction < 0 && isVisible()) {
        m_timer.start();
    } else if (fraction >= 0) {
        m_timer.stop();
    }
    update();
}

void BusySpinner::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_fraction < 0) {
        m_timer.start();
    }
}

void BusySpinner::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    m_timer.stop();
}

void BusySpinner::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(rect()).adjusted(4, 4, -4, -4);
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.15f);
    painter.setPen(QPen(track, 4));
    painter.drawEllipse(ring);
    const QColor accent = palette().color(QPalette::Highlight);
    painter.setPen(QPen(accent, 4, Qt::SolidLine, Qt::RoundCap));
    if (m_fraction < 0) {
        painter.drawArc(ring, -m_angle * 16, 100 * 16);
    } else {
        // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock. The
        // start is therefore the top and the negative span runs clockwise: 0.25 gives -1440, a
        // quarter ring.
        painter.drawArc(ring, 90 * 16, -static_cast<int>(m_fraction * 360 * 16));
    }
}

} // namespace palvorenth::ui
