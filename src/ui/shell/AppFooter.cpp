/*
 * Lays out a single row with a bold ready text, a thin vertical line and a muted support text,
 * both texts bound to message keys so that they follow a language switch.
 */
#include "ui/shell/AppFooter.h"

#include "ui/i18n/TextBinding.h"
#include "ui/style/StyleClass.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace palvorenth::ui {

AppFooter::AppFooter(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("appFooter"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(this);
    row->setSpacing(16);
    row->setContentsMargins(16, 6, 16, 6);
    auto *ready = new QLabel(this);
    ready->setObjectName(QStringLiteral("footerReady"));
    TextBinding::text(ready, QStringLiteral("app.ready"));
    StyleClass::add(ready, {QStringLiteral("text-bold"), QStringLiteral("success"), QStringLiteral("footer-ready")});
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFixedWidth(1);
    line->setFixedHeight(14);
    StyleClass::add(line, QStringLiteral("vseparator"));
    auto *supported = new QLabel(this);
    supported->setObjectName(QStringLiteral("footerText"));
    TextBinding::text(supported, QStringLiteral("app.footer"));
    StyleClass::add(supported, {QStringLiteral("text-muted"), QStringLiteral("footer-text")});
    row->addWidget(ready);
    row->addWidget(line);
    // The stretch gives this label all spare width, which keeps the ready text and the line at the
    // left.
    row->addWidget(supported, 1);
}

} // namespace palvorenth::ui
