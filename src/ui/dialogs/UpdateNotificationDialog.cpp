#include "ui/dialogs/UpdateNotificationDialog.h"

#include "ui/dialogs/DialogWindow.h"
#include "ui/dialogs/SupportDialog.h"
#include "ui/i18n/TextBinding.h"
#include "ui/style/StyleClass.h"
#include "ui/widgets/GlyphButton.h"
#include "ui/widgets/GlyphLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace palvorenth::ui {

// Drops at most one leading "v" of either case and then adds a lower-case one, so "2.1", "v2.1"
// and "V2.1" all give "v2.1". An empty version gives just "v".
QString UpdateNotificationDialog::versionBadgeText(const QString &version) {
    QString text = version;
    if (text.startsWith(QLatin1Char('v'), Qt::CaseInsensitive)) {
        text.remove(0, 1);
    }
    return QLatin1Char('v') + text;
}

UpdateNotificationDialog *UpdateNotificationDialog::show(QWidget *owner, const UpdateInfo &updateInfo,
                                                         const QString &currentVersion) {
    auto *dialog = new UpdateNotificationDialog(owner, updateInfo, currentVersion);
    DialogWindow::present(dialog, owner);
    return dialog;
}

UpdateNotificationDialog::UpdateNotificationDialog(QWidget *owner, const UpdateInfo &updateInfo,
                                                   const QString &currentVersion)
    : QDialog(owner), m_info(updateInfo) {
    setObjectName(QStringLiteral("updateNotificationDialog"));
    DialogWindow::prepare(this, QStringLiteral("update.dialog.title"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *root = new QFrame(this);
    StyleClass::add(root, QStringLiteral("update-dialog-root"));
    root->setMinimumWidth(500);
    outer->addWidget(root);
    auto *column = new QVBoxLayout(root);
    column->setSpacing(18);
    column->setContentsMargins(30, 26, 30, 22);

    auto *header = new QVBoxLayout;
    header->setSpacing(8);
    auto *arrow = new GlyphLabel(Icon::ArrowUpCircle, 40, root);
    StyleClass::add(arrow, QStringLiteral("accent"));
    auto *title = new QLabel(root);
    title->setAlignment(Qt::AlignCenter);
    TextBinding::text(title, QStringLiteral("update.available.title"));
    StyleClass::add(title, {QStringLiteral("title-2"), QStringLiteral("text-bold")});
    auto *subtitle = new QLabel(root);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    TextBinding::text(subtitle, QStringLiteral("update.available.subtitle"));
    StyleClass::add(subtitle, {QStringLiteral("text-muted"), QStringLiteral("dialog-body")});
    header->addWidget(arrow, 0, Qt::AlignHCenter);
    header->addWidget(title);
    header->addWidget(subtitle);
    column->addLayout(header);

    auto *versions = new QFrame(root);
    auto *versionRow = new QHBoxLayout(versions);
    versionRow->setSpacing(12);
    versionRow->setContentsMargins(12, 6, 12, 6);
    auto *current = new QLabel(versionBadgeText(currentVersion), versions);
    current->setObjectName(QStringLiteral("currentVersionBadge"));
    current->setTextFormat(Qt::PlainText);
    StyleClass::add(current, {QStringLiteral("technical-badge"), QStringLiteral("update-badge-current")});
    auto *to = new GlyphLabel(Icon::ArrowRight, 16, versions);
    StyleClass::add(to, QStringLiteral("text-muted"));
    auto *latest = new QLabel(versionBadgeText(updateInfo.getLatestVersion()), versions);
    latest->setObjectName(QStringLiteral("latestVersionBadge"));
    latest->setTextFormat(Qt::PlainText);
    StyleClass::add(latest,
                    {QStringLiteral("technical-badge"), QStringLiteral("success"), QStringLiteral("update-badge-new")});
    versionRow->addStretch(1);
    versionRow->addWidget(current);
    versionRow->addWidget(to);
    versionRow->addWidget(latest);
    versionRow->addStretch(1);
    column->addWidget(versions);

    // Server text is shown as plain text: the document comes from outside.
    auto *summary = new QFrame(root);
    summary->setObjectName(QStringLiteral("updateSummaryCard"));
    StyleClass::add(summary, {QStringLiteral("card"), QStringLiteral("update-summary-card")});
    auto *summaryColumn = new QVBoxLayout(summary);
    summaryColumn->setSpacing(8);
    summaryColumn->setContentsMargins(16, 14, 16, 14);
    if (!updateInfo.getTitle().trimmed().isEmpty()) {
        auto *releaseTitle = new QLabel(updateInfo.getTitle(), summary);
        releaseTitle->setObjectName(QStringLiteral("releaseTitle"));
        releaseTitle->setTextFormat(Qt::PlainText);
        releaseTitle->setWordWrap(true);
        StyleClass::add(releaseTitle, {QStringLiteral("text-bold"), QStringLiteral("release-title")});
        summaryColumn->addWidget(releaseTitle);
    }
    if (!updateInfo.getDescription().trimmed().isEmpty()) {
        auto *description = new QLabel(updateInfo.getDescription(), summary);
        description->setObjectName(QStringLiteral("releaseDescription"));
        description->setTextFormat(Qt::PlainText);
        description->setWordWrap(true);
        description->setMaximumWidth(440);
        StyleClass::add(description, {QStringLiteral("text-muted"), QStringLiteral("release-description")});
        summaryColumn->addWidget(description);
    }
    column->addWidget(summary);
    column->addWidget(DialogWindow::separator(root));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto *download = new GlyphButton(Icon::Download, {}, root);
    download->setObjectName(QStringLiteral("downloadButton"));
    TextBinding::text(download, QStringLiteral("update.btn.download"));
    StyleClass::add(download, {QStringLiteral("button-outlined"), QStringLiteral("accent"), QStringLiteral("text-bold"),
                               QStringLiteral("dialog-action")});
    connect(download, &QPushButton::clicked, this, [this] {
        SupportDialog::openWebpage(m_info.getRecommendedDownloadUrl());
        close();
    });
    auto *notes = new GlyphButton(Icon::ExternalLink, {}, root);
    notes->setObjectName(QStringLiteral("releaseNotesButton"));
    TextBinding::text(notes, QStringLiteral("update.btn.notes"));
    StyleClass::add(notes, {QStringLiteral("button-outlined"), QStringLiteral("dialog-action")});
    connect(notes, &QPushButton::clicked, this, [this] { SupportDialog::openWebpage(m_info.getReleaseNotesUrl()); });
    auto *later = new QPushButton(root);
    later->setObjectName(QStringLiteral("remindLaterButton"));
    TextBinding::text(later, QStringLiteral("update.btn.later"));
    StyleClass::add(later, {QStringLiteral("button-outlined"), QStringLiteral("dialog-action")});
    connect(later, &QPushButton::clicked, this, &QDialog::close);
    buttons->addStretch(1);
    buttons->addWidget(download);
    buttons->addWidget(notes);
    buttons->addWidget(later);
    buttons->addStretch(1);
    column->addLayout(buttons);
}

} // namespace palvorenth::ui
