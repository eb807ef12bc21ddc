/*
 * Derives the card's look from two values, whether the window is low and what the user last chose,
 * and writes it to the widgets in one step. setLow and the button change those values and then
 * call apply. The summary's whole text is kept apart from the label, so a resize can cut it
 * afresh.
 */
#include "ui/widgets/CardFolder.h"

#include "ui/i18n/TextBinding.h"
#include "ui/widgets/GlyphButton.h"

#include <QEvent>
#include <QLabel>

namespace palvorenth::ui {

CardFolder::CardFolder(QWidget *line, QLabel *summary, GlyphButton *toggle, QWidget *details, Describe describe,
                       QString showKey, QString hideKey)
    : QObject(line), m_line(line), m_summary(summary), m_toggle(toggle), m_details(details),
      m_describe(std::move(describe)), m_showKey(std::move(showKey)), m_hideKey(std::move(hideKey)) {
    m_summary->setTextFormat(Qt::PlainText);
    // The summary gives up its width to the title and the button; it is elided to what is left.
    m_summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_summary->setMinimumWidth(0);
    m_summary->installEventFilter(this);
    connect(m_toggle, &QPushButton::clicked, this, [this] {
        // Stores the opposite of what is shown: a low window without a choice is folded, so the
        // first click stores false and opens the card.
        m_userFolded = !isFolded();
        apply();
    });
    apply();
}

void CardFolder::setLow(bool low) {
    if (low == m_low && m_applied)
        return;
    m_low = low;
    // A window high enough again forgets the user's choice: the next low window starts folded.
    if (!low)
        m_userFolded.reset();
    apply();
}

void CardFolder::refresh() {
    m_text = m_describe ? m_describe() : QString();
    m_summary->setToolTip(m_text);
    elide();
}

bool CardFolder::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_summary && event->type() == QEvent::Resize)
        elide();
    return QObject::eventFilter(watched, event);
}

void CardFolder::apply() {
    const bool folded = isFolded();
    // Read before the setVisible calls below, which would hide the difference. isHidden is used
    // because a widget in a window not yet shown is invisible without being hidden.
    const bool changed = !m_applied || folded != m_details->isHidden() || m_low == m_line->isHidden();
    m_applied = true;
    m_line->setVisible(m_low);
    m_details->setVisible(!folded);
    m_summary->setVisible(folded);
    m_toggle->setGlyph(folded ? Icon::ChevronRight : Icon::ChevronDown);
    TextBinding::text(m_toggle, folded ? m_showKey : m_hideKey);
    refresh();
    if (changed)
        emit foldChanged();
}

void CardFolder::elide() {
    m_summary->setText(m_summary->fontMetrics().elidedText(m_text, Qt::ElideRight, qMax(0, m_summary->width())));
}

} // namespace palvorenth::ui
