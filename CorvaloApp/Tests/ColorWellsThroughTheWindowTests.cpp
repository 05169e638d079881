// The toolbar's colour well as a user reaches it on the real, zoomed window: its chooser's colour
// becomes the tool's primary colour, a colour dragged onto it does too, and with the system
// picker preference it shares the one colour dialog.
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Tests/WindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/WindowRestoration.hpp"
#include "CorvaloApp/Window/WindowToolGroups.hpp"
#include "CorvaloApp/Window/WindowToolGroupsController.hpp"
#include "CorvaloApp/Window/WindowToolbar.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Tools/Tool.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinImageKit/UI/Colors/ColorPanelLink.hpp"
#include "QuorvinImageKit/UI/Colors/ColorPanels.hpp"
#include "Verdasel/TriangleColorWheel.hpp"
#include "Verdasel/Verdasel.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDropEvent>
#include <QListWidget>
#include <QMainWindow>
#include <QMimeData>
#include <QPainter>
#include <QTest>

namespace corvalo::test {
namespace {

// Drives the toolbar's primary colour well with synthetic mouse, key and drag events and reads the
// outcome at two ends: the well's own color() and the primary colour of the tool on top of the
// active stack. SetUp activates the window, fixes the zoom at 2 and picks the brush group, so that
// there is a tool to receive a colour. The system picker preference and the colour dialog are
// shared by the whole process, so they are put back after use. Colours are converted into the
// well's colour space before they are compared.
class ColorWellsThroughTheWindowTest : public LayeredWindowTest {
protected:
    void SetUp() override {
        LayeredWindowTest::SetUp();
        // The setter is static, so the preference outlives a test; starting from false keeps the
        // chooser popup as the default here.
        qik::ui::ColorButton::setUseSystemColorPanel(false);
        QApplication::setActiveWindow(window->window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
        // Automatic fitting goes off before the factor is set, so that a fit to the window does
        // not replace the 2 the tests assert.
        window->canvasView().setAutoFittingZoom(false);
        window->canvasView().setZoomFactor(2);
        window->tools().performGroupAction(ToolGroupKind::brush);
        ui::test::settle();
    }
    // The preference is reset before the window goes, because the two dialog tests return with it
    // still on.
    void TearDown() override {
        qik::ui::ColorButton::setUseSystemColorPanel(false);
        LayeredWindowTest::TearDown();
    }
    qik::ui::ColorButton& well() { return *window->toolbar().primaryColorButton(); }
    // Empty when no tool is on the stack or when the selected tool answers no colour, so callers
    // assert it before they dereference it.
    std::optional<qic::PixelRGBA32> primaryColor() {
        const auto& stack = window->tools().activeToolStack();
        return stack.empty() ? std::nullopt : stack.back()->selectedTool().primaryColor();
    }
    // The point is in the widget's own coordinates. Settling here lets callers check straight
    // after the click.
    void click(QWidget* widget, QPoint at) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
        ui::test::settle();
    }
};

// Alpha is not compared. The tolerance is about half an 8-bit step (1/255 is near 0.0039), so
// 0.900 matches 0.901 but not 0.904.
bool nearPrimaryColor(const qic::PixelRGBA32& a, const qic::PixelRGBA32& b) {
    const auto close = [](float x, float y) { return std::abs(x - y) < 2e-3f; };
    return close(a.red(), b.red()) && close(a.green(), b.green()) && close(a.blue(), b.blue());
}

TEST_F(ColorWellsThroughTheWindowTest, TheChooserOfTheToolbarWellSetsThePrimaryColour) {
    ASSERT_EQ(window->canvasView().zoomFactor(), 2);
    ASSERT_TRUE(well().isEnabled());
    click(&well(), well().segmentRect(qik::ui::ColorButton::chooserSegment).center().toPoint());
    qik::ui::ColorControl* chooser = well().popoverColorControl();
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(well().popover()->isVisible());

    // The lists page, then the second colour of its list.
    click(chooser->toolbarButton(), chooser->toolbarButton()->segmentRect(3).center().toPoint());
    // The panel is fetched by its tag after the toolbar click has switched pages; the cast relies
    // on that tag belonging to the lists panel.
    auto* lists = static_cast<qik::ui::ListsColorPanel*>(chooser->panel(qik::ui::ColorControl::listsPanel));
    ASSERT_TRUE(lists);
    // Picking list 0 explicitly ties row 1 of the table to namedColorLists()[0].colors[1], from
    // which the expected colour is taken.
    lists->chooseList(0);
    QListWidget* table = lists->ui().colorsTableView;
    ASSERT_TRUE(ui::test::waitUntil([&] { return table->isVisible(); }));
    click(table->viewport(), table->visualItemRect(table->item(1)).center());
    const QColor chosen = qik::ui::namedColorLists()[0].colors[1].second;
    // The list holds display colours while the well keeps its own colour space, so the expectation
    // takes the same conversion. It can fail, hence the assertion.
    const auto expected = qik::ui::colorFromDisplay(chosen, well().colorSpace());
    ASSERT_TRUE(expected);
    EXPECT_TRUE(nearPrimaryColor(well().color(), *expected));
    ASSERT_TRUE(primaryColor());
    EXPECT_TRUE(nearPrimaryColor(*primaryColor(), *expected));
}

TEST_F(ColorWellsThroughTheWindowTest, AColourDraggedFromAnotherWellBecomesThePrimaryColour) {
    // A second well outside the toolbar, used just to produce drag data in the form a well offers.
    qik::ui::ColorButton source(window->window());
    source.setColor({0.9f, 0.5f, 0.1f, 1});
    source.show();
    // The events borrow the mime data without owning it, so it has to outlive both of them.
    std::unique_ptr<QMimeData> offered(source.makeColorDragData());
    const QPoint at = well().segmentRect(qik::ui::ColorButton::colorSegment).center().toPoint();
    QDragEnterEvent enter(at, Qt::CopyAction, offered.get(), Qt::LeftButton, {});
    // sendEvent delivers directly to the well, without a window system drag. Acceptance is
    // asserted because Qt offers a drop only to a widget that took the drag.
    QApplication::sendEvent(&well(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, offered.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&well(), &drop);
    // sendEvent returns after the handler has run, so the colour has to be with the tool already,
    // with no settling in between.
    ASSERT_TRUE(primaryColor());
    EXPECT_TRUE(nearPrimaryColor(*primaryColor(), {0.9f, 0.5f, 0.1f, 1}));
}

TEST_F(ColorWellsThroughTheWindowTest, WithTheSystemPickerTheWellsShareOneDialog) {
    qik::ui::ColorButton::setUseSystemColorPanel(true);
    qik::ui::ColorButton pane(window->window());
    pane.show();
    click(&well(), well().segmentRect(qik::ui::ColorButton::chooserSegment).center().toPoint());
    ASSERT_TRUE(well().isActive());
    QColorDialog* dialog = &qik::ui::sharedColorDialog();
    // Opening from the second well takes the dialog over: the first well stops being active, so a
    // later pick has one receiver.
    click(&pane, pane.segmentRect(qik::ui::ColorButton::chooserSegment).center().toPoint());
    EXPECT_TRUE(pane.isActive());
    EXPECT_FALSE(well().isActive());
    EXPECT_EQ(&qik::ui::sharedColorDialog(), dialog);
    EXPECT_EQ(QApplication::topLevelWidgets().count(dialog), 1);
    // Changing the dialog's current colour stands for a pick; it has to reach the well that opened
    // the dialog last.
    dialog->setCurrentColor(QColor(0, 0, 255));
    EXPECT_TRUE(nearPrimaryColor(pane.color(), {0, 0, 1, 1}));
}

// With the system picker preference the toolbar well opens the shared dialog; its triangle page,
// dragged on with the real mouse, sets the well's colour and with it the primary colour.
TEST_F(ColorWellsThroughTheWindowTest, TheSharedDialogsTrianglePageSetsTheWellsColour) {
    ASSERT_EQ(window->canvasView().zoomFactor(), 2);
    qik::ui::ColorButton::setUseSystemColorPanel(true);
    // Set before the dialog opens, so that the page has a known colour to take over, one whose red
    // and green are far apart.
    well().setColor({0.9f, 0.1f, 0.1f, 1});
    click(&well(), well().segmentRect(qik::ui::ColorButton::chooserSegment).center().toPoint());
    ASSERT_TRUE(well().isActive());
    QColorDialog* dialog = &qik::ui::sharedColorDialog();
    ASSERT_TRUE(ui::test::waitUntil([&] { return dialog->isVisible(); }));
    // Button 1 leads to pages[0] below: the buttons also count page 0, to which the test returns
    // the dialog at its end.
    auto* pageButton = dialog->findChild<QAbstractButton*>("colorPickerPageButton1");
    ASSERT_TRUE(pageButton);
    click(pageButton, pageButton->rect().center());
    const auto pages = qik::ui::sharedColorDialogPages();
    ASSERT_EQ(pages.size(), 1u);
    verdasel::TriangleColorWheel* wheel = static_cast<verdasel::Verdasel*>(pages[0])->colorWheelView();
    ASSERT_TRUE(wheel);
    ASSERT_TRUE(ui::test::waitUntil([&] { return wheel->isVisible(); }));
    // The page shows the well's colour.
    EXPECT_NEAR(wheel->color().red(), 0.9f, 0.01);

    const verdasel::TriangleWheelGeometry g = wheel->geometry();
    // The drag starts on the knob, whose place follows from the current hue, saturation and value;
    // geometry points are mapped to widget points first.
    const QPoint from = wheel->widgetPoint(g.knobCenter(wheel->hsv())).toPoint();
    const QPoint to = wheel->widgetPoint(g.centre()).toPoint();
    QTest::mousePress(wheel, Qt::LeftButton, {}, from);
    QTest::mouseMove(wheel, to);
    QTest::mouseRelease(wheel, Qt::LeftButton, {}, to);
    ui::test::settle();
    const qic::PixelRGBA32 chosen = wheel->color();
    // An even mix of the pure hue, white and black has value 2/3 and saturation (1/3) / (2/3) =
    // 0.5. The tolerance leaves room for rounding to whole pixels.
    EXPECT_NEAR(wheel->hsv().saturation, 0.5, 0.05);
    const auto expected =
        qik::ui::colorFromDisplay(qik::ui::displayColor(chosen, wheel->colorSpace()), well().colorSpace());
    ASSERT_TRUE(expected);
    // 0.01 is about two and a half 8-bit steps, looser than nearPrimaryColor, as this colour has
    // passed through the wheel, the dialog and the well.
    EXPECT_NEAR(well().color().red(), expected->red(), 0.01);
    EXPECT_NEAR(well().color().green(), expected->green(), 0.01);
    EXPECT_NEAR(well().color().blue(), expected->blue(), 0.01);
    ASSERT_TRUE(primaryColor());
    // Green tells the new colour from the old: it began at 0.1, and the middle of the triangle
    // raises it.
    EXPECT_NEAR(primaryColor()->green(), expected->green(), 0.01);
    // For people to look at: the dialog on its triangle page.
    ui::test::saveScreenshot(*dialog, "color-dialog-triangle-page");
    // The dialog outlives this test, so its first page is brought back and it is closed.
    qik::ui::showSharedColorDialogPage(0);
    qik::ui::closeSharedColorDialog();
}

// The page the toolbar well's chooser shows goes with the window's state: kept when the popup
// closes, written under the window's key, and a restored page is the next popup's, whatever page
// other choosers left in the defaults.
TEST_F(ColorWellsThroughTheWindowTest, TheWindowKeepsThePageOfTheToolbarChooser) {
    const QString key = QString::fromUtf8(WindowRestoration::primaryColorControlStateKey.data());
    // Returns the control of the popup just opened; the pointer is fetched again after each
    // opening, as the popup goes away when it closes.
    const auto openChooser = [&] {
        click(&well(), well().segmentRect(qik::ui::ColorButton::chooserSegment).center().toPoint());
        return well().popoverColorControl();
    };
    qik::ui::ColorControl* chooser = openChooser();
    ASSERT_TRUE(chooser);
    click(chooser->toolbarButton(), chooser->toolbarButton()->segmentRect(0).center().toPoint());
    ASSERT_EQ(chooser->selectedPanelTag(), qik::ui::ColorControl::trianglePanel);
    QTest::keyClick(well().popover(), Qt::Key_Escape);
    ASSERT_TRUE(ui::test::waitUntil([&] { return well().popover() == nullptr; }));

    // Encoded once the popup is gone, so the page has to come from what the window kept.
    QVariantMap state = window->restoration().encodeRestorableState();
    // The type is checked first because a missing key would give an empty map, and toInt would
    // then read 0 as though it were a tag.
    ASSERT_EQ(state.value(key).typeId(), QMetaType::QVariantMap);
    EXPECT_EQ(state.value(key).toMap().value("selectedPanel").toInt(), qik::ui::ColorControl::trianglePanel);

    // Replaces this one entry with a page other than the one last shown, so the next popup can't
    // pass by remembering the triangle page.
    state.insert(key, QVariantMap{{"selectedPanel", int(qik::ui::ColorControl::listsPanel)}});
    window->restoration().restoreState(state);
    chooser = openChooser();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->selectedPanelTag(), qik::ui::ColorControl::listsPanel);
    EXPECT_TRUE(chooser->panel(qik::ui::ColorControl::listsPanel));
    QTest::keyClick(well().popover(), Qt::Key_Escape);
}

// For people to look at (never compared): the window with the toolbar well's chooser open on
// its triangle page, the popup painted where it stands over the window.
TEST_F(ColorWellsThroughTheWindowTest, ScreenshotOfTheChooserOnItsTrianglePage) {
    // Wide enough that the toolbar shows the well rather than folding it away.
    window->window()->resize(1800, 800);
    ui::test::settle();
    ASSERT_TRUE(well().isVisible());
    well().setColor({0.85f, 0.35f, 0.1f, 1});
    click(&well(), well().segmentRect(qik::ui::ColorButton::chooserSegment).center().toPoint());
    qik::ui::ColorControl* chooser = well().popoverColorControl();
    ASSERT_TRUE(chooser);
    click(chooser->toolbarButton(), chooser->toolbarButton()->segmentRect(0).center().toPoint());
    ASSERT_EQ(chooser->selectedPanelTag(), qik::ui::ColorControl::trianglePanel);
    ui::test::settle();
    QWidget* main = window->window();
    // Grabbing the main window leaves out the popup, which is a window of its own and is painted
    // on below.
    QImage shot = main->grab().toImage();
    {
        // The inner scope ends the painter before the image is saved.
        QPainter painter(&shot);
        painter.drawPixmap(main->mapFromGlobal(well().popover()->pos()), well().popover()->grab());
    }
    const auto folder = ui::test::saveScreenshot(*well().popover(), "color-chooser-popup").parent_path();
    ASSERT_TRUE(shot.save(QString::fromStdString((folder / "color-chooser-triangle.png").string())));
}

} // namespace
} // namespace corvalo::test
