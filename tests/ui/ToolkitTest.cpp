/*
 * Exercises three helpers against real widgets that are not shown: texts bound to message keys,
 * style classes stored on a widget, and calls from a worker thread onto the UI thread. The tests
 * read back text, palette or class list after a change. The language belongs to the whole process,
 * so the tests that switch it hold a guard that puts English back for those that run later.
 */
#include "i18n/I18n.h"
#include "ui/i18n/TextBinding.h"
#include "ui/style/StyleClass.h"
#include "ui/util/UiThread.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <future>
#include <gtest/gtest.h>

namespace palvorenth::ui {
namespace {

// Works on an early exit through a failed assertion too. The tests declare it first, so it is
// destroyed last, when the bound widgets are already gone.
class LocaleGuard {
public:
    ~LocaleGuard() { I18n::setLocale(I18n::LOCALE_EN); }
};

TEST(TextBindingTest, BoundTextsFollowASwitchToThaiAndBack) {
    LocaleGuard guard;
    QLabel label;
    QPushButton button;
    QLineEdit field;
    QLabel formatted;
    TextBinding::text(&label, QStringLiteral("conn.host"));
    TextBinding::text(&button, QStringLiteral("conn.test.btn"));
    TextBinding::toolTip(&button, QStringLiteral("toolbar.theme.tooltip"));
    TextBinding::placeholder(&field, QStringLiteral("schema.search.prompt"));
    // The binding has to keep this argument: after the switch the Thai text is built anew with the
    // same "boom".
    TextBinding::text(&formatted, QStringLiteral("conn.status.failed"), {QStringLiteral("boom")});

    // The first members are copies taken now, so they stay English after the switch and serve
    // again for the way back.
    const QList<std::pair<QString, QString>> english = {
        {label.text(), I18n::get(QStringLiteral("conn.host"))},
        {button.text(), QStringLiteral("Test Connection")},
        {formatted.text(), QStringLiteral("✗ Connection failed: boom")},
    };
    for (const auto &[shown, expected] : english) {
        EXPECT_EQ(shown, expected);
    }

    I18n::setLocale(I18n::LOCALE_TH);
    EXPECT_EQ(label.text(), I18n::get(QStringLiteral("conn.host")));
    // If the switch did nothing, both sides of the line above would still be English and agree;
    // this one would fail.
    EXPECT_NE(label.text(), english[0].second);
    EXPECT_EQ(button.text(), I18n::get(QStringLiteral("conn.test.btn")));
    EXPECT_EQ(button.toolTip(), I18n::get(QStringLiteral("toolbar.theme.tooltip")));
    EXPECT_EQ(field.placeholderText(), I18n::get(QStringLiteral("schema.search.prompt")));
    EXPECT_EQ(formatted.text(), I18n::get(QStringLiteral("conn.status.failed"), QStringLiteral("boom")));
    EXPECT_TRUE(formatted.text().contains(QStringLiteral("boom")));

    I18n::setLocale(I18n::LOCALE_EN);
    EXPECT_EQ(label.text(), english[0].second);
    EXPECT_EQ(formatted.text(), english[2].second);
}

TEST(TextBindingTest, RebindingASlotReplacesTheEarlierBinding) {
    LocaleGuard guard;
    QLabel label;
    TextBinding::text(&label, QStringLiteral("conn.status.connecting"));
    TextBinding::text(&label, QStringLiteral("conn.status.success"));
    I18n::setLocale(I18n::LOCALE_TH);
    // Only the newer key may write the label; the older one would overwrite it with "Connecting...".
    EXPECT_EQ(label.text(), I18n::get(QStringLiteral("conn.status.success")));
}

TEST(StyleClassTest, AddsOnceRemovesAndSwapsWithinAGroup) {
    QLabel label;
    StyleClass::add(&label, {QStringLiteral("text-muted"), QStringLiteral("text-bold")});
    StyleClass::add(&label, QStringLiteral("text-muted"));
    EXPECT_EQ(StyleClass::of(&label), (QStringList{QStringLiteral("text-muted"), QStringLiteral("text-bold")}));
    const QStringList group{QStringLiteral("text-muted"), QStringLiteral("success"), QStringLiteral("danger")};
    // Takes out the group members that are set and appends the new one: [text-muted, text-bold]
    // becomes [text-bold, danger]. Classes outside the group keep their place.
    StyleClass::swap(&label, group, QStringLiteral("danger"));
    EXPECT_EQ(StyleClass::of(&label), (QStringList{QStringLiteral("text-bold"), QStringLiteral("danger")}));
    StyleClass::remove(&label, QStringLiteral("danger"));
    EXPECT_FALSE(StyleClass::has(&label, QStringLiteral("danger")));
}

TEST(StyleClassTest, ClassChangeRepolishesSoTheSheetApplies) {
    QLabel label;
    label.setStyleSheet(
        QStringLiteral("QLabel { color: #000000; } QLabel[styleClass~=\"danger\"] { color: #ff0000; }"));
    // A hidden label is not polished by itself, so the sheet's colour would not be in the palette
    // yet. After add() there is no such call: add() has to repolish.
    label.ensurePolished();
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0, 0, 0));
    StyleClass::add(&label, QStringLiteral("danger"));
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

TEST(UiThreadTest, AskRunsOnTheUiThreadAndBlocksTheWorker) {
    QThread *uiThread = QThread::currentThread();
    std::atomic<bool> ranOnUi{false};
    auto worker = std::async(std::launch::async, [&] {
        return UiThread::ask<int>([&] {
            ranOnUi = QThread::currentThread() == uiThread;
            return 42;
        });
    });
    // The worker waits for this thread to run its callable. Calling get() at once would leave both
    // threads waiting for each other, so events are handled between short waits.
    while (worker.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(worker.get(), std::optional<int>(42));
    EXPECT_TRUE(ranOnUi);
}

} // namespace
} // namespace palvorenth::ui
