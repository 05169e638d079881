// The rows as a user reaches them: keys typed on the real window's zoomed canvas choose tools
// and set the layer's opacity through the tool and key rows, and the main menu's shortcuts
// run the Edit and View rows.
#include "CorvaloApp/Actions/KeyEquivalentFilter.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Tests/WindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QTest>

namespace corvalo::test {
namespace {

class WindowRowsThroughTheWindowTest : public LayeredWindowTest {
protected:
    void SetUp() override {
        LayeredWindowTest::SetUp();
        qApp->installEventFilter(&m_keys);
        QApplication::setActiveWindow(window->window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
        canvas().setAutoFittingZoom(false);
        canvas().setZoomFactor(2);
        canvas().setFocus();
        ui::test::settle();
    }
    void TearDown() override {
        qApp->removeEventFilter(&m_keys);
        LayeredWindowTest::TearDown();
    }
    CanvasView& canvas() { return window->canvasView(); }
    void type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&canvas(), key, modifiers);
        ui::test::settle();
    }

private:
    KeyEquivalentFilter m_keys;
};

TEST_F(WindowRowsThroughTheWindowTest, KeysOnTheZoomedCanvasChooseToolsSetOpacityAndTheShortcutsUndoAndZoom) {
    window->selectItems({layers["L1"]}, false);
    ASSERT_EQ(canvas().zoomFactor(), 2);
    // The toolbar's panel switches keep their plain names, whatever the menu items say.
    ASSERT_NE(window->toolbar().action("toggleToolsInspector"), nullptr);
    EXPECT_EQ(window->toolbar().action("toggleToolsInspector")->text(), "Tool Options");
    EXPECT_EQ(window->toolbar().action("toggleLayerInspector")->text(), "Layers");

    // A tool row's letter chooses its group; another group's letter goes there.
    type(Qt::Key_V);
    EXPECT_EQ(window->tools().activeToolGroupName(), "TransformToolGroup");
    type(Qt::Key_C);
    EXPECT_EQ(window->tools().activeToolGroupName(), "InfoToolGroup");
    EXPECT_EQ(window->tools().toolGroup(ToolGroupKind::info).selectedToolName(), "CropTool");

    // A digit gives the selected layer its opacity as one step, which the Undo row's
    // shortcut takes back.
    type(Qt::Key_5);
    EXPECT_LT(layers["L1"]->opacity(), 1.0);
    EXPECT_EQ(layers["L2"]->opacity(), 1.0);
    type(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(layers["L1"]->opacity(), 1.0);

    // The View row's shortcut zooms in from where the canvas is.
    type(Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_GT(canvas().zoomFactor(), 2);
    // Ctrl+1 shows the actual pixels, Ctrl+0 fits the page.
    type(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(canvas().zoomFactor(), 1);
    type(Qt::Key_0, Qt::ControlModifier);
    EXPECT_TRUE(canvas().isAutoFittingZoom());
}

} // namespace
} // namespace corvalo::test
