#include "ui/shell/ProfileStatusBadge.h"

#include "i18n/I18n.h"
#include "ui/style/StyleClass.h"

#include <QFileInfo>

namespace palvorenth::ui {

ProfileStatusBadge::ProfileStatusBadge(QWidget *parent) : QLabel(parent) {
    setObjectName(QStringLiteral("profileStatusBadge"));
    setTextFormat(Qt::PlainText);
    StyleClass::add(this, {QStringLiteral("technical-badge"), QStringLiteral("profile-status")});
    connect(I18n::localeProperty(), &LocaleNotifier::localeChanged, this, [this] { refresh(m_file, m_unsaved); });
    refresh(QString(), false);
}

QString ProfileStatusBadge::textFor(const QString &currentFile, bool unsavedChanges) {
    const QString name =
        currentFile.isEmpty() ? I18n::get(QStringLiteral("profile.status.unsaved")) : QFileInfo(currentFile).fileName();
    return QStringLiteral("● ") + name + (unsavedChanges ? QStringLiteral(" *") : QString());
}

void ProfileStatusBadge::refresh(const QString &currentFile, bool unsavedChanges) {
    m_file = currentFile;
    m_unsaved = unsavedChanges;
    setText(textFor(currentFile, unsavedChanges));
    setToolTip(currentFile);
    // Having no file counts as not saved: an empty path gives warning even when unsavedChanges is
    // false, while "a.xml" gives success until unsavedChanges turns true.
    const bool saved = !currentFile.isEmpty() && !unsavedChanges;
    StyleClass::swap(this, {QStringLiteral("success"), QStringLiteral("warning")},
                     saved ? QStringLiteral("success") : QStringLiteral("warning"));
}

} // namespace palvorenth::ui
