// The triangle as a page of the shared colour dialog: what the dialog asks of it, and colours
// crossing between the dialog, the page and the wells without echoes.
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/UI/Colors/ColorPanelLink.hpp"
#include "Verdasel/Verdasel.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace verdasel {
namespace {

TEST(VerdaselPageTest, AnswersTheDialogAndAttachesOnce) {
    QColorDialog panel;
    Verdasel picker(panel);
    EXPECT_EQ(picker.minContentSize(), QSize(168, 215));
    EXPECT_EQ(picker.buttonToolTip(), "Color Triangle");
    EXPECT_FALSE(picker.provideNewButtonImage().isNull());
    // A key the strings lack shows as itself.
    EXPECT_EQ(localizedVerdaselString("No Such Key"), "No Such Key");
    for (const int mode : {0, 1, 4, 7}) {
        EXPECT_TRUE(picker.supportsMode(mode));
        EXPECT_EQ(picker.currentMode(), 1);
    }
    TriangleColorWheel* wheel = picker.colorWheelView();
    ASSERT_TRUE(wheel);
    EXPECT_FALSE(wheel->hasColorPanel());
    QWidget* first = picker.provideNewView(true);
    QWidget* second = picker.provideNewView(false);
    EXPECT_EQ(first, wheel);
    EXPECT_EQ(second, wheel);
    EXPECT_EQ(wheel->minimumHeight(), 215);
    EXPECT_TRUE(wheel->hasColorPanel());

    // The panel's colour reaches the wheel; the wheel's goes to the panel.
    picker.setColor(QColor::fromRgbF(0, 0, 1));
    EXPECT_EQ(wheel->hsv(), (WheelHSV{240, 1, 1}));
    QSignalSpy changes(&panel, &QColorDialog::currentColorChanged);
    wheel->setValue(0.5f);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_NEAR(panel.currentColor().blueF(), 0.5, 0.01);
    // A grey keeps the wheel's hue.
    picker.setColor(QColor::fromRgbF(0.25, 0.25, 0.25));
    EXPECT_EQ(wheel->hsv().hue, 240);
}

class SharedDialogPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerVerdasel();
        dialog = &qik::ui::sharedColorDialog();
        const auto pages = qik::ui::sharedColorDialogPages();
        ASSERT_EQ(pages.size(), 1u);
        page = static_cast<Verdasel*>(pages[0]);
    }
    void TearDown() override {
        qik::ui::showSharedColorDialogPage(0);
        qik::ui::closeSharedColorDialog();
    }
    QColorDialog* dialog = nullptr;
    Verdasel* page = nullptr;
};

TEST_F(SharedDialogPageTest, ThePageButtonShowsTheTriangleInPlaceOfTheDialogsOwnPage) {
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto* button = dialog->findChild<QAbstractButton*>("colorPickerPageButton1");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->toolTip(), "Color Triangle");
    // One of the dialog's own buttons (screen picking, custom colours) shown on its first page.
    QPushButton* own = nullptr;
    for (QPushButton* candidate : dialog->findChildren<QPushButton*>()) {
        if (!own && candidate->isVisible()) {
            own = candidate;
        }
    }
    QTest::mouseClick(button, Qt::LeftButton);
    ui::test::settle();
    EXPECT_EQ(qik::ui::sharedColorDialogPageIndex(), 1);
    TriangleColorWheel* wheel = page->colorWheelView();
    ASSERT_TRUE(wheel);
    EXPECT_TRUE(wheel->isVisible());
    EXPECT_GE(wheel->height(), 215);
    EXPECT_TRUE(wheel->hasColorPanel());
    // The dialog's own editing is out of sight meanwhile, and back with page 0.
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->isVisible());
    qik::ui::showSharedColorDialogPage(0);
    EXPECT_FALSE(wheel->isVisible());
    EXPECT_TRUE(own->isVisible());
    // Pages beyond the registered ones change nothing.
    qik::ui::showSharedColorDialogPage(5);
    EXPECT_EQ(qik::ui::sharedColorDialogPageIndex(), 0);
}

TEST_F(SharedDialogPageTest, ColoursReachThePageWithoutEchoesAndLeaveOnlyThroughTheDialog) {
    qik::ui::showSharedColorDialogPage(1);
    TriangleColorWheel* wheel = page->colorWheelView();
    ASSERT_TRUE(wheel);
    QSignalSpy changes(dialog, &QColorDialog::currentColorChanged);
    // A well's colour: the page follows, the dialog tells nobody.
    qik::ui::setSharedColorDialogColor(QColor::fromRgbF(0.8, 0.2, 0.1));
    EXPECT_NEAR(wheel->color().red(), 0.8, 1e-3);
    EXPECT_NEAR(wheel->color().green(), 0.2, 1e-3);
    EXPECT_EQ(changes.count(), 0);
    // The dialog's own page: the triangle follows, and its echo does not come back.
    dialog->setCurrentColor(QColor(0, 128, 255));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_NEAR(wheel->color().blue(), 1, 1e-3);
    // An edit on the wheel leaves once through the dialog's notification.
    changes.clear();
    wheel->setHue(30);
    ASSERT_EQ(changes.count(), 1);
    const QColor out = changes.first().first().value<QColor>();
    EXPECT_NEAR(out.greenF(), wheel->color().green(), 0.01);
    // The page keeps its own (unrounded) hue rather than the dialog's rounding of it.
    EXPECT_EQ(wheel->hsv().hue, 30);
}

} // namespace
} // namespace verdasel
