#pragma once

#include <QTimer>
#include <QWidget>

namespace palvorenth::ui {

// A round progress indicator: a turning arc while the amount of work is unknown, a filled ring otherwise.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(QWidget *parent = nullptr);

    // A negative fraction turns the arc; 0..1 fills the ring.
    void setFraction(double fraction);
    double fraction() const { return m_fraction; }
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
    double m_fraction = -1;
};

} // namespace palvorenth::ui
