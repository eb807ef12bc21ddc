/*
 * Builds the application's message boxes and gives boxes made elsewhere the same look. A new box
 * passes through makeBox, setTexts and styleAlert in that order, because styling works on the
 * buttons and labels that exist by then. The kind travels with the box as a dynamic property, and
 * kindOf reads it back when the badge is drawn. The copy run's error prompt takes the same route
 * but is built on the UI thread by askOnUiThread, with its own three buttons and an optional
 * section for the failed statement.
 */
#include "ui/util/DialogHelper.h"

#include "i18n/I18n.h"
#include "logging/Log.h"
#include "ui/style/Icon.h"
#include "ui/style/StyleClass.h"
#include "ui/style/ThemeManager.h"
#include "ui/util/UiSeams.h"
#include "ui/util/UiThread.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace palvorenth::ui {

namespace {

// The colour serves twice in createBadge: opaque for the glyph and, with a low alpha, for the disc
// behind it.
struct KindLook {
    Icon glyph;
    QColor colour;
};

// Information leaves the switch and shares the final return with any value outside the enum. That
// can matter because kindOf casts a stored int without checking its range.
KindLook lookOf(DialogHelper::Kind kind) {
    switch (kind) {
    case DialogHelper::Kind::Error:
        return {Icon::XCircle, QColor(0xf8, 0x51, 0x49)};
    case DialogHelper::Kind::Warning:
        return {Icon::AlertTriangle, QColor(0xd2, 0x99, 0x22)};
    case DialogHelper::Kind::Confirmation:
        return {Icon::HelpCircle, QColor(0x58, 0xa6, 0xff)};
    case DialogHelper::Kind::Success:
        return {Icon::CheckCircle, QColor(0x3f, 0xb9, 0x50)};
    case DialogHelper::Kind::Information:
        break;
    }
    return {Icon::Info, QColor(0x38, 0x8b, 0xfd)};
}

// Success has no counterpart in QMessageBox and falls to Information, so the standard icon alone
// cannot tell the two apart. KIND_PROPERTY carries that difference.
QMessageBox::Icon standardIcon(DialogHelper::Kind kind) {
    switch (kind) {
    case DialogHelper::Kind::Error:
        return QMessageBox::Critical;
    case DialogHelper::Kind::Warning:
        return QMessageBox::Warning;
    case DialogHelper::Kind::Confirmation:
        return QMessageBox::Question;
    default:
        return QMessageBox::Information;
    }
}

// Message boxes interpret "auto" text as rich text when it looks like markup; every label is forced to
// plain text so that a database message can never turn into links or formatting.
void makeLabelsPlain(QMessageBox *box) {
    // This covers the main text. The informative label is created by Qt only once such a text is
    // set, so it is looked up by Qt's internal object name below, and the call has an effect on it
    // only after setInformativeText.
    box->setTextFormat(Qt::PlainText);
    for (QLabel *label : box->findChildren<QLabel *>()) {
        if (label->objectName() == QLatin1String("qt_msgbox_label") ||
            label->objectName() == QLatin1String("qt_msgbox_informativelabel")) {
            label->setTextFormat(Qt::PlainText);
        }
    }
}

// Classes follow the button's role, not its text: a standard Ok has AcceptRole and becomes the
// accent button, Cancel has RejectRole and is outlined. Other roles, such as the ActionRole of
// "ignore all", get nothing here and need their classes from the caller.
void styleButtons(QMessageBox *box) {
    for (QAbstractButton *button : box->buttons()) {
        switch (box->buttonRole(button)) {
        case QMessageBox::AcceptRole:
        case QMessageBox::YesRole:
            StyleClass::add(button, QStringLiteral("accent"));
            break;
        case QMessageBox::RejectRole:
        case QMessageBox::NoRole:
            StyleClass::add(button, QStringLiteral("button-outlined"));
            break;
        default:
            break;
        }
    }
}

// Buttons added after styleAlert, and the window that only exists once shown, are handled when the box is
// about to be shown.
class AlertShowFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Polish) {
            auto *box = qobject_cast<QMessageBox *>(watched);
            if (box) {
                if (box->windowIcon().isNull() || box->windowIcon().cacheKey() == QIcon().cacheKey()) {
                    const QIcon icon = DialogHelper::windowIcon();
                    if (!icon.isNull()) {
                        box->setWindowIcon(icon);
                    }
                }
                styleButtons(box);
                makeLabelsPlain(box);
            }
        }
        // False lets the box go on to process the event itself; true would swallow its Show or
        // Polish.
        return false;
    }
};

// An absent title leaves the window title alone. Header and content together become main and
// informative text, while a single one of them becomes the main text: content "Disk full" without
// a header is shown as the main text, with no informative label. An empty but present string
// counts as given.
void setTexts(QMessageBox *box, const std::optional<QString> &title, const std::optional<QString> &header,
              const std::optional<QString> &content) {
    box->setTextFormat(Qt::PlainText);
    if (title) {
        box->setWindowTitle(*title);
    }
    if (header && content) {
        box->setText(*header);
        box->setInformativeText(*content);
    } else if (header) {
        box->setText(*header);
    } else if (content) {
        box->setText(*content);
    }
    // Repeated after the texts because setInformativeText may only now have created its label,
    // which the format set at the top did not reach.
    makeLabelsPlain(box);
}

QMessageBox *makeBox(DialogHelper::Kind kind, QWidget *owner) {
    auto *box = new QMessageBox(owner);
    // Callers hold the box in a unique_ptr, and askOnUiThread still reads clickedButton() after it
    // has closed. Deletion on close would free it under them.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setIcon(standardIcon(kind));
    // Stored besides the icon because styleAlert later replaces the standard icon with a pixmap,
    // and because Success has no icon of its own.
    box->setProperty(DialogHelper::KIND_PROPERTY, static_cast<int>(kind));
    box->setStandardButtons(kind == DialogHelper::Kind::Confirmation ? (QMessageBox::Ok | QMessageBox::Cancel)
                                                                     : QMessageBox::Ok);
    return box;
}

} // namespace

// Draws in logical units on a pixmap with twice the pixels: a side of 46 gives 92 x 92 device
// pixels. The ratio has to be set before the painter is opened, so that the painter scales the
// coordinates, and the fill is needed because a new pixmap's content is undefined.
QPixmap DialogHelper::createBadge(Kind kind) {
    const KindLook look = lookOf(kind);
    constexpr int side = 46;
    constexpr qreal ratio = 2.0;
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor background = look.colour;
    background.setAlphaF(0.16f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawEllipse(QRectF(0, 0, side, side));
    painter.setPen(look.colour);
    painter.setFont(IconFont::font(30));
    // The 8 unit inset on each side leaves a square of 46 - 16 = 30 units, the same as the glyph's
    // font size.
    painter.drawText(QRectF(8, 8, side - 16, side - 16), Qt::AlignCenter, IconFont::text(look.glyph));
    return pixmap;
}

// The property wins over the icon, so a success box made with the Information icon still reports
// Success. Boxes built elsewhere have no property and are judged by their standard icon. A null
// box yields an invalid variant first and then Information.
DialogHelper::Kind DialogHelper::kindOf(const QMessageBox *box) {
    const QVariant kind = box ? box->property(KIND_PROPERTY) : QVariant();
    if (kind.isValid()) {
        return static_cast<Kind>(kind.toInt());
    }
    if (!box) {
        return Kind::Information;
    }
    switch (box->icon()) {
    case QMessageBox::Critical:
        return Kind::Error;
    case QMessageBox::Warning:
        return Kind::Warning;
    case QMessageBox::Question:
        return Kind::Confirmation;
    default:
        return Kind::Information;
    }
}

QIcon DialogHelper::windowIcon() {
    // The lookup runs on the first call only, and its result, null included, is kept for the rest
    // of the process. The minimalist image is preferred when both exist.
    static const QIcon icon = [] {
        for (const QString &path : {QStringLiteral(":/app-icon-minimalist.png"), QStringLiteral(":/app-icon.png")}) {
            if (QFile::exists(path)) {
                return QIcon(path);
            }
        }
        return QIcon();
    }();
    return icon;
}

void DialogHelper::styleAlert(QMessageBox *box) {
    if (!box) {
        return;
    }
    // With an application-wide style sheet in place the box inherits it. Otherwise the sheet is
    // appended to the box's own, and appStyled stops a second call from appending it again. An
    // empty sheet leaves the mark unset, so a later call tries once more.
    if (!ThemeManager::appStyleInstalled() && !box->property("appStyled").toBool()) {
        const QString appCss = ThemeManager::appStyleSheet();
        if (!appCss.isEmpty()) {
            box->setStyleSheet(box->styleSheet() + QLatin1Char('\n') + appCss);
            box->setProperty("appStyled", true);
        }
    }
    if (!box->findChild<AlertShowFilter *>()) {
        box->installEventFilter(new AlertShowFilter(box));
    }
    const QIcon icon = windowIcon();
    if (!icon.isNull()) {
        box->setWindowIcon(icon);
    }
    styleButtons(box);
    makeLabelsPlain(box);
    // kindOf is evaluated before setIconPixmap takes effect, which matters for boxes without the
    // kind property: setting a pixmap discards the standard icon their kind is read from.
    box->setIconPixmap(createBadge(kindOf(box)));
}

void DialogHelper::styleSuccessAlert(QMessageBox *box) {
    if (!box) {
        return;
    }
    // Must come before styleAlert, which picks the badge from this property. It replaces whatever
    // kind makeBox stored.
    box->setProperty(KIND_PROPERTY, static_cast<int>(Kind::Success));
    styleAlert(box);
}

QMessageBox *DialogHelper::createAlert(Kind kind, const QString &content, QWidget *owner) {
    return createAlert(kind, std::nullopt, std::nullopt, content, owner);
}

// The box is returned hidden. The owner, if given, is its Qt parent and deletes it at the latest
// with itself; without an owner the caller has to delete it.
QMessageBox *DialogHelper::createAlert(Kind kind, const std::optional<QString> &title,
                                       const std::optional<QString> &header, const std::optional<QString> &content,
                                       QWidget *owner) {
    QMessageBox *box = makeBox(kind, owner);
    setTexts(box, title, header, content);
    styleAlert(box);
    return box;
}

QMessageBox *DialogHelper::createSuccessAlert(const QString &content, QWidget *owner) {
    return createSuccessAlert(std::nullopt, std::nullopt, content, owner);
}

QMessageBox *DialogHelper::createSuccessAlert(const std::optional<QString> &title, const std::optional<QString> &header,
                                              const std::optional<QString> &content, QWidget *owner) {
    // Information supplies the single Ok button and the standard icon; styleSuccessAlert then
    // changes the stored kind to Success.
    QMessageBox *box = makeBox(Kind::Information, owner);
    setTexts(box, title, header, content);
    styleSuccessAlert(box);
    return box;
}

void DialogHelper::showError(QWidget *owner, const QString &title, const QString &content) {
    // The unique_ptr removes the box as soon as it has been answered. Otherwise each error would
    // leave one more hidden child on the owner until the owner itself goes.
    std::unique_ptr<QMessageBox> box(createAlert(Kind::Error, title, std::nullopt, content, owner));
    UiSeams::execDialog(*box);
}

ErrorResolution DialogHelper::showErrorResolutionDialog(const FailedObjectEntry &entry) {
    try {
        // The entry is captured by reference, which relies on this call not returning before the
        // prompt is finished. An empty optional means no answer was obtained and counts as CANCEL,
        // so the run never continues without a choice.
        const std::optional<ErrorResolution> answer =
            UiThread::ask<ErrorResolution>([&entry] { return askOnUiThread(entry); });
        return answer.value_or(ErrorResolution::CANCEL);
    } catch (const std::exception &e) {
        qCWarning(logApp).noquote() << "Error prompt failed, cancelling:" << e.what();
        return ErrorResolution::CANCEL;
    }
}

// Creates widgets, so it must run on the UI thread; showErrorResolutionDialog is the way in from
// other threads. The texts come first, since the informative label widened below exists only after
// setTexts, and the buttons come before styleAlert so that they receive their role classes.
ErrorResolution DialogHelper::askOnUiThread(const FailedObjectEntry &entry) {
    // No owner window: the prompt must show whatever screen the user is on.
    std::unique_ptr<QMessageBox> box(makeBox(Kind::Confirmation, nullptr));
    // Takes away the Ok and Cancel that makeBox gives a confirmation, leaving just the three
    // buttons added below.
    box->setStandardButtons(QMessageBox::NoButton);
    setTexts(box.get(), I18n::get(QStringLiteral("dialog.error.title")),
             I18n::get(QStringLiteral("dialog.error.header"), entry.getObjectName(), entry.getObjectType()),
             I18n::get(QStringLiteral("dialog.error.content"), entry.getPhase(), entry.getErrorMessage()));
    QPushButton *ignore = box->addButton(I18n::get(QStringLiteral("dialog.error.btn.ignore")), QMessageBox::AcceptRole);
    QPushButton *ignoreAll =
        box->addButton(I18n::get(QStringLiteral("dialog.error.btn.ignore_all")), QMessageBox::ActionRole);
    QPushButton *cancel = box->addButton(I18n::get(QStringLiteral("dialog.error.btn.cancel")), QMessageBox::RejectRole);
    // Room for a long object name and a database message without a cramped, tall box.
    if (auto *content = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
        content->setMinimumWidth(460);
    }
    ignore->setObjectName(QStringLiteral("ignoreButton"));
    ignoreAll->setObjectName(QStringLiteral("ignoreAllButton"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Escape and closing the window count as this button, and Enter triggers it by default, so a
    // stray key press cannot skip a failed object.
    box->setEscapeButton(cancel);
    box->setDefaultButton(cancel);
    styleAlert(box.get());
    // Added after styleAlert, which has already handed out the classes that follow from the roles.
    StyleClass::add(ignore, {QStringLiteral("button-outlined"), QStringLiteral("warning")});
    StyleClass::add(ignoreAll, {QStringLiteral("button-outlined"), QStringLiteral("accent")});
    StyleClass::add(cancel, QStringLiteral("danger"));

    // A failure without a statement, or with one of blanks only, shows no details section at all.
    if (!entry.getFailedSql().trimmed().isEmpty()) {
        // Collapsed details below the message: a toggle, then the label and the statement.
        auto *details = new QWidget(box.get());
        details->setObjectName(QStringLiteral("failedSqlDetails"));
        auto *column = new QVBoxLayout(details);
        column->setContentsMargins(0, 6, 0, 0);
        column->setSpacing(6);
        auto *toggle = new QToolButton(details);
        toggle->setObjectName(QStringLiteral("failedSqlToggle"));
        toggle->setCheckable(true);
        toggle->setArrowType(Qt::RightArrow);
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toggle->setText(QStringLiteral("Details"));
        StyleClass::add(toggle, QStringLiteral("text-bold"));
        auto *body = new QWidget(details);
        auto *bodyColumn = new QVBoxLayout(body);
        bodyColumn->setContentsMargins(0, 0, 0, 0);
        bodyColumn->setSpacing(4);
        auto *label = new QLabel(I18n::get(QStringLiteral("dialog.error.sql_label")), body);
        // makeLabelsPlain only touches Qt's own two message labels, so this one sets its format
        // itself.
        label->setTextFormat(Qt::PlainText);
        StyleClass::add(label, {QStringLiteral("text-bold"), QStringLiteral("sql-label")});
        auto *sql = new QPlainTextEdit(body);
        sql->setObjectName(QStringLiteral("failedSqlText"));
        sql->setReadOnly(true);
        sql->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        sql->setPlainText(entry.getFailedSql());
        StyleClass::add(sql, {QStringLiteral("technical-mono"), QStringLiteral("sql-text")});
        const int rowHeight = sql->fontMetrics().lineSpacing();
        // Eight text lines plus 14 pixels of allowance: a line spacing of 16 gives 142 pixels.
        // Longer statements scroll instead of stretching the box.
        sql->setFixedHeight(rowHeight * 8 + 14);
        sql->setMinimumWidth(460);
        bodyColumn->addWidget(label);
        bodyColumn->addWidget(sql);
        body->setVisible(false);
        column->addWidget(toggle);
        column->addWidget(body);
        // body is the context object, so the connection ends with it. The raw box pointer holds
        // because toggle and body are both descendants of the box. adjustSize lets the box grow
        // and shrink with the section.
        QObject::connect(toggle, &QToolButton::toggled, body, [toggle, body, boxPtr = box.get()](bool open) {
            toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
            body->setVisible(open);
            boxPtr->adjustSize();
        });
        if (auto *grid = qobject_cast<QGridLayout *>(box->layout())) {
            // Below the texts, above the buttons: the button box is the grid's last row.
            int buttonRow = grid->rowCount() - 1;
            for (int i = 0; i < grid->count(); ++i) {
                int row = 0;
                int col = 0;
                int rowSpan = 0;
                int colSpan = 0;
                grid->getItemPosition(i, &row, &col, &rowSpan, &colSpan);
                // The button box is moved down one row to make room: found in row 3, the details
                // take row 3 from column 1 on and the buttons go to row 4 across the full width.
                // The loop has to stop there, because removing and adding items shifts the indices
                // it runs over.
                if (grid->itemAt(i)->widget() && grid->itemAt(i)->widget()->inherits("QDialogButtonBox")) {
                    buttonRow = row;
                    QWidget *buttons = grid->itemAt(i)->widget();
                    grid->removeWidget(buttons);
                    grid->addWidget(details, buttonRow, 1, 1, grid->columnCount() - 1);
                    grid->addWidget(buttons, buttonRow + 1, 0, 1, grid->columnCount());
                    break;
                }
            }
        }
    }

    UiSeams::execDialog(*box);
    // Compared by pointer while the box still owns its buttons. A null result, when no button was
    // clicked, matches neither comparison and ends as CANCEL.
    QAbstractButton *clicked = box->clickedButton();
    if (clicked == ignore) {
        return ErrorResolution::IGNORE;
    }
    if (clicked == ignoreAll) {
        return ErrorResolution::IGNORE_ALL;
    }
    return ErrorResolution::CANCEL;
}

} // namespace palvorenth::ui
