#pragma once

#include "engine/ErrorResolution.h"
#include "model/FailedObjectEntry.h"

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <optional>

class QMessageBox;
class QWidget;

namespace palvorenth::ui {

// One look for every message box of the application, the error-resolution prompt of the copy run and the
// plain error box. Everything runs on the UI thread except showErrorResolutionDialog, which any thread may
// call and which blocks its caller until the user has answered.
class DialogHelper {
public:
    enum class Kind { Error, Warning, Confirmation, Information, Success };

    // Message texts are set as plain text: they often carry database messages or object names.
    static QMessageBox *createAlert(Kind kind, const QString &content, QWidget *owner = nullptr);
    static QMessageBox *createAlert(Kind kind, const std::optional<QString> &title,
                                    const std::optional<QString> &header, const std::optional<QString> &content,
                                    QWidget *owner = nullptr);
    static QMessageBox *createSuccessAlert(const QString &content, QWidget *owner = nullptr);
    static QMessageBox *createSuccessAlert(const std::optional<QString> &title, const std::optional<QString> &header,
                                           const std::optional<QString> &content, QWidget *owner = nullptr);

    // Applies the application's look to a box built elsewhere; does nothing for a null box.
    static void styleAlert(QMessageBox *box);
    static void styleSuccessAlert(QMessageBox *box);

    static QPixmap createBadge(Kind kind);
    static QPixmap createSuccessGraphic() { return createBadge(Kind::Success); }
    static Kind kindOf(const QMessageBox *box);

    // Asks how the copy run goes on after a failure. On the UI thread the prompt is shown directly; on any
    // other thread it is handed to the UI thread and the caller waits. Every failure on the way, closing the
    // box included, answers CANCEL.
    static ErrorResolution showErrorResolutionDialog(const FailedObjectEntry &entry);

    // An error box with that title and content and no header of its own, shown and waited for.
    static void showError(QWidget *owner, const QString &title, const QString &content);

    // The window icon shared by all boxes, loaded once; null when neither icon resource exists.
    static QIcon windowIcon();

    static constexpr const char *KIND_PROPERTY = "alertKind";

private:
    static ErrorResolution askOnUiThread(const FailedObjectEntry &entry);
};

} // namespace palvorenth::ui
