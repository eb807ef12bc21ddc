#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QDialog;
class QWidget;

namespace palvorenth::ui {

// The places where a view hands control to the desktop: modal boxes, file choosers and opening an address.
// Each goes through a replaceable function so that widget tests can answer instead of a person.
class UiSeams {
public:
    // Shows the dialog modally and returns its result code (QDialog::exec by default).
    using ExecDialog = std::function<int(QDialog &)>;
    using OpenUrl = std::function<bool(const QUrl &)>;
    // (parent, caption, start path or suggested file, filter list ";;"-separated) -> chosen path or empty.
    using ChooseFile = std::function<QString(QWidget *, const QString &, const QString &, const QString &)>;

    static int execDialog(QDialog &dialog);
    static bool openUrl(const QUrl &url);
    static QString chooseSaveFile(QWidget *parent, const QString &caption, const QString &start,
                                  const QString &filters);
    static QString chooseOpenFile(QWidget *parent, const QString &caption, const QString &start,
                                  const QString &filters);

    static void setExecDialog(ExecDialog hook);
    static void setOpenUrl(OpenUrl hook);
    static void setChooseSaveFile(ChooseFile hook);
    static void setChooseOpenFile(ChooseFile hook);
    // Back to the real desktop behaviour.
    static void reset();
};

} // namespace palvorenth::ui
