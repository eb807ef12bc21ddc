/*
 * Swaps the one visible child widget of a pane between a hint, a spinner and a highlighted source
 * view. Each show method builds its content, passes it to replace(), then records state, text and
 * title, so the accessors describe what was put in last.
 */
#include "ui/wizard/SchemaDdlPane.h"

#include "ui/style/StyleClass.h"
#include "ui/util/PlSqlSyntaxHighlighter.h"
#include "ui/widgets/BusySpinner.h"
#include "ui/widgets/GlyphLabel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace palvorenth::ui {

SchemaDdlPane::SchemaDdlPane(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ddlPane"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setMinimumWidth(200);
}

void SchemaDdlPane::replace(QWidget *content) {
    if (m_content) {
        // The old content may be the source view whose Refresh button is running this very change.
        m_content->hide();
        // The old widget stays in the layout until the event loop deletes it; being hidden, it
        // takes no space beside the new one.
        m_content->deleteLater();
    }
    m_content = content;
    m_layout->addWidget(content);
}

namespace {

// Equal stretches above and below keep the icon or spinner and its text in the middle at whatever
// height the pane has.
QWidget *centredColumn(QWidget *parent, QWidget *top, const QString &text) {
    auto *box = new QWidget(parent);
    box->setAttribute(Qt::WA_StyledBackground);
    StyleClass::add(box, QStringLiteral("ddl-pane-empty"));
    auto *column = new QVBoxLayout(box);
    column->setSpacing(12);
    column->addStretch(1);
    // `top` may arrive without a parent; adding it to the layout makes `box` its owner.
    column->addWidget(top, 0, Qt::AlignHCenter);
    auto *label = new QLabel(text, box);
    label->setObjectName(QStringLiteral("ddlPaneText"));
    // Plain text keeps characters such as < or & in the message from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    StyleClass::add(label, QStringLiteral("text-muted"));
    column->addWidget(label);
    column->addStretch(1);
    return box;
}

} // namespace

void SchemaDdlPane::showPlaceholder(const QString &text) {
    auto *icon = new GlyphLabel(Icon::Code, 36);
    StyleClass::add(icon, QStringLiteral("text-muted"));
    replace(centredColumn(this, icon, text));
    m_state = State::Placeholder;
    m_text = text;
    m_title.clear();
}

void SchemaDdlPane::showLoading(const QString &text) {
    auto *spinner = new BusySpinner;
    spinner->setFixedSize(30, 30);
    replace(centredColumn(this, spinner, text));
    m_state = State::Loading;
    m_text = text;
    m_title.clear();
}

void SchemaDdlPane::showSource(const QString &name, const QString &type, const QString &text,
                               std::function<void()> onRefresh) {
    replace(PlSqlSyntaxHighlighter::createSourceView(name, type, text, std::move(onRefresh), this));
    m_state = State::Source;
    m_text = text;
    m_title = type + QStringLiteral(": ") + name;
}

} // namespace palvorenth::ui
