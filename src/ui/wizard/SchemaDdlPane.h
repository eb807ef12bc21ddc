#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace palvorenth::ui {

// The right side of a schema list: a hint before anything is chosen, a spinner while a definition is
// read, then the highlighted source view. Each state replaces the one before.
class SchemaDdlPane : public QWidget {
    Q_OBJECT
public:
    enum class State { Placeholder, Loading, Source };

    explicit SchemaDdlPane(QWidget *parent = nullptr);

    void showPlaceholder(const QString &text);
    void showLoading(const QString &text);
    void showSource(const QString &name, const QString &type, const QString &text, std::function<void()> onRefresh);

    State state() const { return m_state; }
    // What is shown: the hint, the loading text, or the definition's text.
    QString shownText() const { return m_text; }
    QString shownTitle() const { return m_title; }
    // The widget shown now (an earlier one may still wait for its deletion).
    QWidget *content() const { return m_content; }

private:
    void replace(QWidget *content);

    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_content;
    State m_state = State::Placeholder;
    QString m_text;
    QString m_title;
};

} // namespace palvorenth::ui
