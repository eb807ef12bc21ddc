#pragma once

#include <QComboBox>

namespace palvorenth::ui {

// A drop-down whose closed box may be narrower than its longest choice: the chosen text is drawn cut with an
// ellipsis where it does not fit (hovering shows the whole text then), never clipped mid-letter. The open
// list is as wide as its longest choice.
class ElidingComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ElidingComboBox(QWidget *parent = nullptr);

    // Whether the chosen text is drawn cut at the box's width.
    bool isCut() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showPopup() override;

private:
    QRect textArea() const;
};

} // namespace palvorenth::ui
