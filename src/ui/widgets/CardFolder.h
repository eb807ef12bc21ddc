#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QWidget;

namespace palvorenth::ui {

class GlyphButton;

// Folds a card to one line where its owner finds the window too low for the card and the list below it:
// the line names the card, says in a few words what the card holds, and offers to open the card again.
// A window high enough shows the card whole and hides the line. What the user chose with the line's button
// holds until the window is high enough again.
class CardFolder : public QObject {
    Q_OBJECT
public:
    using Describe = std::function<QString()>;

    // The line (title, summary and button) sits above the details inside the card; the folder shows and
    // hides them. The summary is elided to the line's width; its whole text is the tool tip.
    // The button reads showKey's text on a folded card and hideKey's on an open one.
    CardFolder(QWidget *line, QLabel *summary, GlyphButton *toggle, QWidget *details, Describe describe,
               QString showKey, QString hideKey);

    void setLow(bool low);
    bool isLow() const { return m_low; }
    bool isFolded() const { return m_low && m_userFolded.value_or(true); }
    // The summary follows the card's choices: called when one of them changes.
    void refresh();

signals:
    void foldChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();
    void elide();

    QWidget *m_line;
    QLabel *m_summary;
    GlyphButton *m_toggle;
    QWidget *m_details;
    Describe m_describe;
    QString m_showKey;
    QString m_hideKey;
    QString m_text;
    bool m_low = false;
    bool m_applied = false;
    std::optional<bool> m_userFolded;
};

} // namespace palvorenth::ui
