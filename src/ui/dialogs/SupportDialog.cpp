#include "ui/dialogs/SupportDialog.h"

#include "logging/Log.h"
#include "ui/dialogs/DialogWindow.h"
#include "ui/i18n/TextBinding.h"
#include "ui/style/StyleClass.h"
#include "ui/util/UiSeams.h"
#include "ui/widgets/GlyphButton.h"
#include "ui/widgets/GlyphLabel.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QUrl>
#include <QVBoxLayout>

namespace palvorenth::ui {

// The one source for the address that is opened, copied and displayed.
const QString SupportDialog::DEFAULT_COFFEE_URL = QStringLiteral("https://buymeacoffee.com/palvorenth");

namespace {

// Gives the program to start and fills in its arguments, replacing whatever the list held. The
// address is a list element of its own, so no quoting is needed. On Windows rundll32 needs the
// handler's name as a first argument before the address; the other systems take the address alone.
QString osCommandFor(QStringList &arguments, const QString &address) {
#if defined(Q_OS_MACOS)
    arguments = {address};
    return QStringLiteral("open");
#elif defined(Q_OS_WIN)
    arguments = {QStringLiteral("url.dll,FileProtocolHandler"), address};
    return QStringLiteral("rundll32");
#else
    arguments = {address};
    return QStringLiteral("xdg-open");
#endif
}

} // namespace

void SupportDialog::openWebpage(const QString &address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (address.trimmed().isEmpty() || !url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qCCritical(logApp).noquote() << QStringLiteral("[SUPPORT] Failed to open URL: %1 (%2)")
                                            .arg(address, QStringLiteral("not an http or https address"));
        return;
    }
    if (UiSeams::openUrl(url)) {
        qCInfo(logApp).noquote() << "[SUPPORT] Opened donation URL via the desktop service:"
                                 << url.toString(QUrl::FullyEncoded);
        return;
    }
    // The desktop service is missing or refused: the system's own opener, started directly (no shell) and
    // not waited for.
    QStringList arguments;
    const QString program = osCommandFor(arguments, url.toString(QUrl::FullyEncoded));
    if (QProcess::startDetached(program, arguments)) {
        qCInfo(logApp).noquote() << "[SUPPORT] Opened donation URL via OS command:" << url.toString(QUrl::FullyEncoded);
    } else {
        qCCritical(logApp).noquote()
            << QStringLiteral("[SUPPORT] Failed to open URL: %1 (%2 could not be started)").arg(address, program);
    }
}

// The dialog is completely built before present is called, because its size is fixed to the
// content at that point.
SupportDialog *SupportDialog::show(QWidget *owner) {
    auto *dialog = new SupportDialog(owner);
    DialogWindow::present(dialog, owner);
    return dialog;
}

SupportDialog::SupportDialog(QWidget *owner) : QDialog(owner) {
    setObjectName(QStringLiteral("supportDialog"));
    DialogWindow::prepare(this, QStringLiteral("support.dialog.title"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *root = new QFrame(this);
    root->setObjectName(QStringLiteral("supportRoot"));
    StyleClass::add(root, QStringLiteral("support-dialog-root"));
    outer->addWidget(root);
    auto *column = new QVBoxLayout(root);
    column->setSpacing(18);
    column->setContentsMargins(32, 28, 32, 24);
    column->setAlignment(Qt::AlignHCenter);
    root->setMinimumWidth(480);

    auto *header = new QVBoxLayout;
    header->setSpacing(10);
    auto *coffee = new GlyphLabel(Icon::Coffee, 36, root);
    StyleClass::add(coffee, QStringLiteral("accent"));
    auto *title = new QLabel(root);
    title->setObjectName(QStringLiteral("supportTitle"));
    title->setAlignment(Qt::AlignCenter);
    TextBinding::text(title, QStringLiteral("support.header.title"));
    StyleClass::add(title, {QStringLiteral("title-3"), QStringLiteral("text-bold")});
    auto *subtitle = new QLabel(root);
    subtitle->setObjectName(QStringLiteral("supportSubtitle"));
    subtitle->setWordWrap(true);
    subtitle->setAlignment(Qt::AlignCenter);
    TextBinding::text(subtitle, QStringLiteral("support.header.subtitle"));
    StyleClass::add(subtitle, {QStringLiteral("text-muted"), QStringLiteral("dialog-body")});
    header->addWidget(coffee, 0, Qt::AlignHCenter);
    header->addWidget(title);
    header->addWidget(subtitle);
    column->addLayout(header);

    auto *card = new QFrame(root);
    StyleClass::add(card, QStringLiteral("card"));
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setSpacing(16);
    cardColumn->setContentsMargins(20, 24, 20, 20);
    auto *heart = new GlyphLabel(Icon::Heart, 38, card);
    StyleClass::add(heart, QStringLiteral("danger"));
    auto *coffeeTitle = new QLabel(card);
    coffeeTitle->setAlignment(Qt::AlignCenter);
    TextBinding::text(coffeeTitle, QStringLiteral("support.coffee.title"));
    StyleClass::add(coffeeTitle, {QStringLiteral("title-4"), QStringLiteral("text-bold")});
    auto *desc = new QLabel(card);
    desc->setWordWrap(true);
    desc->setAlignment(Qt::AlignCenter);
    // A fixed width lets the layout ask the wrapped text for its real height (a maximum width clips it).
    desc->setFixedWidth(380);
    TextBinding::text(desc, QStringLiteral("support.coffee.desc"));
    StyleClass::add(desc, {QStringLiteral("text-muted"), QStringLiteral("dialog-body")});

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *open = new GlyphButton(Icon::ExternalLink, {}, card);
    open->setObjectName(QStringLiteral("openCoffeeButton"));
    TextBinding::text(open, QStringLiteral("support.coffee.btn"));
    StyleClass::add(open, {QStringLiteral("button-outlined"), QStringLiteral("accent"), QStringLiteral("text-bold"),
                           QStringLiteral("dialog-action")});
    connect(open, &QPushButton::clicked, this, [] { openWebpage(DEFAULT_COFFEE_URL); });
    m_copy = new GlyphButton(Icon::Copy, {}, card);
    m_copy->setObjectName(QStringLiteral("copyLinkButton"));
    TextBinding::text(m_copy, QStringLiteral("support.coffee.copy_btn"));
    StyleClass::add(m_copy, {QStringLiteral("button-outlined"), QStringLiteral("dialog-action")});
    connect(m_copy, &QPushButton::clicked, this, [this] { copyLink(); });
    buttons->addStretch(1);
    buttons->addWidget(open);
    buttons->addWidget(m_copy);
    buttons->addStretch(1);

    auto *link = new QLabel(DEFAULT_COFFEE_URL, card);
    link->setObjectName(QStringLiteral("coffeeLink"));
    link->setTextFormat(Qt::PlainText);
    link->setAlignment(Qt::AlignCenter);
    link->setTextInteractionFlags(Qt::TextSelectableByMouse);
    StyleClass::add(link,
                    {QStringLiteral("technical-mono"), QStringLiteral("text-muted"), QStringLiteral("link-hint")});

    cardColumn->addWidget(heart, 0, Qt::AlignHCenter);
    cardColumn->addWidget(coffeeTitle);
    cardColumn->addWidget(desc, 0, Qt::AlignHCenter);
    cardColumn->addLayout(buttons);
    cardColumn->addWidget(link);
    column->addWidget(card);

    column->addWidget(DialogWindow::separator(root));
    auto *close = new QPushButton(root);
    close->setObjectName(QStringLiteral("closeButton"));
    TextBinding::text(close, QStringLiteral("support.dialog.close"));
    StyleClass::add(close, QStringLiteral("button-outlined"));
    close->setMinimumWidth(120);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    column->addWidget(close, 0, Qt::AlignHCenter);
}

// The changed button text is the confirmation to the user. No timer sets it back, so it stays for
// the life of this window; a newly opened window starts with the first text again. Further clicks
// simply copy the address once more.
void SupportDialog::copyLink() {
    QGuiApplication::clipboard()->setText(DEFAULT_COFFEE_URL);
    // Goes through TextBinding with a new key, as in the constructor, so the button's text still
    // comes from the translations.
    TextBinding::text(m_copy, QStringLiteral("support.coffee.copied_btn"));
}

} // namespace palvorenth::ui
