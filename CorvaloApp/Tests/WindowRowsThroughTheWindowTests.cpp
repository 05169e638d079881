// The rows as a user reaches them: keys typed on the real window's zoomed canvas choose tools
// and set the layer's opacity through the tool and key rows, the tooltips and menu items name
// those keys, and the main menu's shortcuts run the Edit and View rows.
#include "CorvaloApp/Actions/KeyEquivalentFilter.hpp"
#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/LayerPanel/OpacityMenuItem.hpp"
#include "CorvaloApp/Tests/WindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/WindowLayerMenu.hpp"
#include "CorvaloApp/Window/WindowToolGroups.hpp"
#include "CorvaloApp/Window/WindowToolGroupsController.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <algorithm>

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

TEST_F(WindowRowsThroughTheWindowTest, EachToolsTooltipAndToolsMenuItemNameTheKeyThatChoseItOnTheCanvas) {
    auto& tools = window->tools();
    const auto menuItem = [this](std::string_view action) { return window->mainMenu().action(action); };
    int keys = 0;
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const ToolKey* key = toolKey(letter);
        if (!key) {
            continue;
        }
        ++keys;
        const QString shown = QString(QChar(letter)).toUpper();
        const auto& description = toolGroupDescription(key->kind);
        // Each press chooses the key's next tool; each tool shows the key it was chosen by.
        for (std::size_t press = 0; press < key->tools.size(); ++press) {
            type(static_cast<Qt::Key>(Qt::Key_A + (letter - 'a')));
            const auto& tool = tools.toolGroup(key->kind).selectedTool();
            const auto name = std::string(1, letter) + " " + std::string(tool.name());
            EXPECT_EQ(tools.activeToolGroupName(), description.name) << name;
            EXPECT_TRUE(key->contains(tool.name())) << name;
            const QString expected = QString::fromStdString(tool.localizedName()) + " (" + shown + ")";
            if (static_cast<int>(key->kind) < toolSelectorSegmentCount) {
                const QToolButton* segment = tools.toolSelectorSegments()[static_cast<std::size_t>(key->kind)];
                ASSERT_NE(segment, nullptr) << name;
                EXPECT_EQ(segment->toolTip(), expected) << name;
                // The segment's menu lists the tool with its key where a shortcut goes.
                ASSERT_NE(segment->menu(), nullptr);
                const auto items = segment->menu()->actions();
                EXPECT_TRUE(std::ranges::any_of(items, [&](const QAction* item) {
                    return item->text() == QString::fromStdString(tool.localizedName()) + "\t" + shown;
                })) << name;
            }
        }
        // The Tools menu's item of the group names its keys, and registers no shortcut for them.
        const QAction* item = menuItem(description.action);
        ASSERT_NE(item, nullptr) << description.action;
        const QStringList parts = item->text().split('\t');
        ASSERT_EQ(parts.size(), 2) << item->text().toStdString();
        EXPECT_TRUE(parts[1].split(", ").contains(shown)) << item->text().toStdString();
        EXPECT_TRUE(item->shortcut().isEmpty());
    }
    EXPECT_EQ(keys, static_cast<int>(toolLetterKeys.size()));

    // The Layer menu's opacity item names the digit keys, which do what it says.
    auto* opacity = dynamic_cast<OpacityMenuAction*>(window->layerMenu().opacityMenuItem());
    ASSERT_NE(opacity, nullptr);
    EXPECT_EQ(opacity->item().keysLabel().text(), "0–9");
    EXPECT_TRUE(opacity->item().toolTip().contains("1 to 9")) << opacity->item().toolTip().toStdString();
    window->selectItems({layers["L1"]}, false);
    // Two digits typed at once are a percentage.
    type(Qt::Key_3);
    type(Qt::Key_0);
    EXPECT_DOUBLE_EQ(layers["L1"]->opacity(), 0.3);
}

} // namespace
} // namespace corvalo::test
