#pragma once

#include <QLabel>

namespace palvorenth::ui {

// A one-line plain-text label that gives up its width to its neighbours: where the text does not fit, it is
// drawn cut with an ellipsis (its whole text is the tool tip then), never clipped mid-letter. text() stays
// the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

} // namespace palvorenth::ui
