#pragma once

#include "ui/widgets/GuideMarkdown.h"

#include <QStringList>
#include <QWidget>
#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace palvorenth::ui {

// The step guide at the right of the wizard: one of six guides from the resources, drawn by its own small
// Markdown renderer. Re-read on every showStep, so it is always fresh and scrolled to the top.
class HelpSidePanel : public QWidget {
    Q_OBJECT
public:
    static const QStringList STEP_FILE_PREFIXES;

    explicit HelpSidePanel(QWidget *parent = nullptr);

    // Positions 0 to 5; any other position is ignored.
    void showStep(int position);
    int getCurrentStepIndex() const { return m_step; }
    void setOnCloseAction(std::function<void()> action) { m_onClose = std::move(action); }
    // The guides exist in English only: this reloads the current guide whatever the language.
    void switchLanguage(const QString &language);
    QString getCurrentLanguage() const { return QStringLiteral("en"); }

    static QString guideResource(int position);
    QWidget *contentWidget() const { return m_content; }

private:
    void loadGuide();
    void showMessage(const QString &text);
    void render(const QList<GuideMarkdown::Block> &blocks);
    QWidget *formattedText(const QString &text, int pixelSize, QWidget *parent);
    QWidget *listBlock(const QList<GuideMarkdown::ListItem> &items, bool indented);
    QWidget *calloutBlock(const GuideMarkdown::Block &block);

    int m_step = 0;
    std::function<void()> m_onClose;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
};

} // namespace palvorenth::ui
