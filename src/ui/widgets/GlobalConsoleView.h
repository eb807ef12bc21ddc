#pragma once

#include "logging/ConsoleLogger.h"

#include <QList>
#include <QWidget>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace palvorenth::ui {

// The live console under the wizard's steps: each console-log record as three coloured pieces (time,
// level, message). Bounded: past MAX_NODES pieces the oldest 100 go, so a long run keeps a constant-size
// view; Copy still puts the whole history on the clipboard.
// Folded, it is one line: its header with the latest record beside the title, so that the step above keeps
// the height; it unfolds on demand, and by itself for the first warning or error.
class GlobalConsoleView : public QWidget {
    Q_OBJECT
public:
    static constexpr int MAX_NODES = 3000;
    static constexpr int TRIM_COUNT = 100;

    explicit GlobalConsoleView(QWidget *parent = nullptr);
    ~GlobalConsoleView() override;

    void setOnCollapseRequested(std::function<void()> action) { m_onCollapse = std::move(action); }
    void setCollapseButtonVisible(bool visible);

    bool isFolded() const { return m_folded; }
    // Folded by the user (or the wizard); a warning or an error unfolds a view that was never unfolded by
    // hand, so that trouble is seen without a click.
    void setFolded(bool folded);
    void setFoldButtonVisible(bool visible);

    int pieceCount() const { return static_cast<int>(m_pieceLengths.size()); }
    QString text() const;
    QPlainTextEdit *flow() const { return m_flow; }

    // The colours of a level's level piece and message piece; an invalid colour means the view's default.
    static QColor levelColour(ConsoleLogger::Level level);
    static QColor messageColour(ConsoleLogger::Level level);

    void appendRecord(const ConsoleLogger::LogRecord &record);
    void clearView();

signals:
    void foldedChanged(bool folded);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void appendPiece(const QString &text, const QColor &colour, bool bold);
    void showLatest();
    void updateFoldButton();

    QPlainTextEdit *m_flow = nullptr;
    QPushButton *m_collapse = nullptr;
    QPushButton *m_fold = nullptr;
    QLabel *m_latest = nullptr;
    QString m_latestText;
    ConsoleLogger::Level m_latestLevel = ConsoleLogger::Level::INFO;
    bool m_folded = false;
    bool m_unfoldOnTrouble = true;
    std::function<void()> m_onCollapse;
    QList<int> m_pieceLengths;
    ConsoleLogger::ListenerId m_listener = 0;
};

} // namespace palvorenth::ui
