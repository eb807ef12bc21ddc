#include "ui/style/StyleClass.h"
#include "ui/style/ThemeManager.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace palvorenth::ui {
namespace {

// The lightest and darkest pixel inside the button's frame, as 0-255 luminance: a label drawn in the
// colour of its background leaves the two close together.
// The button as it appears on its page: a transparent (outlined) button shows the page's background.
QImage pictureOf(QPushButton &button) {
    return button.parentWidget()->grab(button.geometry()).toImage().convertToFormat(QImage::Format_RGB32);
}

int contrastInside(QPushButton &button) {
    const QImage image = pictureOf(button);
    int lightest = 0;
    int darkest = 255;
    for (int y = 6; y < image.height() - 6; ++y) {
        for (int x = 6; x < image.width() - 6; ++x) {
            const int luminance = qGray(image.pixel(x, y));
            lightest = qMax(lightest, luminance);
            darkest = qMin(darkest, luminance);
        }
    }
    return lightest - darkest;
}

QRgb averageColour(QPushButton &button) {
    const QImage image = pictureOf(button);
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            r += qRed(pixel);
            g += qGreen(pixel);
            b += qBlue(pixel);
            ++n;
        }
    }
    return qRgb(int(r / n), int(g / n), int(b / n));
}

int distance(QRgb a, QRgb b) {
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}

const QStringList CLASSES[] = {
    {QStringLiteral("button-outlined"), QStringLiteral("danger")},
    {QStringLiteral("button-outlined")},
    {QStringLiteral("button-outlined"), QStringLiteral("accent")},
    {QStringLiteral("button-outlined"), QStringLiteral("warning")},
    {QStringLiteral("button-outlined"), QStringLiteral("success")},
    {QStringLiteral("danger")},
    {QStringLiteral("accent")},
    {QStringLiteral("warning")},
};

// Under the pointer every button class keeps a readable label; disabled, every class looks different from
// its enabled self (Back in the dark theme, "Remove from History" with no row, ...).
TEST(ButtonStyleTest, EveryButtonClassKeepsItsLabelOnHoverAndLooksDisabledWhenDisabled) {
    for (bool dark : {true, false}) {
        ThemeManager::instance()->applyTheme(dark);
        QApplication::processEvents();
        for (const QStringList &classes : CLASSES) {
            SCOPED_TRACE(((dark ? QStringLiteral("dark ") : QStringLiteral("light ")) + classes.join(QLatin1Char(' ')))
                             .toStdString());
            QWidget page;
            page.setAttribute(Qt::WA_StyledBackground);
            auto *button = new QPushButton(QStringLiteral("Remove from History"), &page);
            StyleClass::add(button, classes);
            button->resize(button->sizeHint());
            page.resize(button->size());
            const int resting = contrastInside(*button);
            const QRgb enabled = averageColour(*button);
            page.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
            // The pointer enters the button as a user's would.
            QTest::mouseMove(&page, QPoint(page.width() + 20, page.height() + 20));
            QTest::mouseMove(button, button->rect().center());
            QApplication::processEvents();
            EXPECT_TRUE(button->underMouse());
            EXPECT_GE(contrastInside(*button), 60) << "label lost on hover (at rest: " << resting << ")";
            QTest::mouseMove(&page, QPoint(page.width() + 20, page.height() + 20));
            button->setAttribute(Qt::WA_UnderMouse, false);
            button->setEnabled(false);
            StyleClass::repolish(button);
            EXPECT_GE(distance(averageColour(*button), enabled), 12) << "disabled looks like enabled";
            EXPECT_GE(contrastInside(*button), 30) << "disabled label unreadable";
        }
    }
    ThemeManager::instance()->applyTheme(true);
}

} // namespace
} // namespace palvorenth::ui
