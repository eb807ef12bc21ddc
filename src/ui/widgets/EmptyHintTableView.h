#pragma once

#include <QString>
#include <QTableView>

namespace palvorenth::ui {

// A table that says in its middle why it is empty (the hint follows language switches when given as a key).
// The hint is painted only while the model, after any filter, has no rows.
class EmptyHintTableView : public QTableView {
    Q_OBJECT
public:
    explicit EmptyHintTableView(QWidget *parent = nullptr);

    // A message-bundle key, re-read on every language switch.
    void setHintKey(const QString &key);
    // A fixed text.
    void setHintText(const QString &text);
    QString hintText() const { return m_hint; }
    bool isShowingHint() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_hint;
};

} // namespace palvorenth::ui
