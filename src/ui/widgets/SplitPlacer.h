#pragma once

#include <QObject>
#include <functional>

class QSplitter;

namespace palvorenth::ui {

// Places a splitter's divider by a rule of its owner's (how much each side should get for the height it
// has), again whenever the splitter is resized, until the user drags the divider: from then on the user's
// place holds. The rule runs after the resize has been laid out, so that it reads the sizes it will split.
class SplitPlacer : public QObject {
public:
    SplitPlacer(QSplitter *splitter, std::function<void()> place);

    bool userPlaced() const { return m_userPlaced; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void schedule();

    QSplitter *m_splitter;
    std::function<void()> m_place;
    bool m_userPlaced = false;
    bool m_scheduled = false;
};

} // namespace palvorenth::ui
