#pragma once

#include <QLabel>
#include <QString>

namespace palvorenth::ui {

// The header's badge for the profile state: "● " and the current file's name, or the unsaved-profile text,
// with " *" while there are unsaved changes; success colours when saved to a file, warning otherwise.
// It shows what it was last told: the owner refreshes it when the file changes and after saving.
class ProfileStatusBadge : public QLabel {
    Q_OBJECT
public:
    explicit ProfileStatusBadge(QWidget *parent = nullptr);

    // An empty path means no current file.
    void refresh(const QString &currentFile, bool unsavedChanges);

    static QString textFor(const QString &currentFile, bool unsavedChanges);

private:
    QString m_file;
    bool m_unsaved = false;
};

} // namespace palvorenth::ui
