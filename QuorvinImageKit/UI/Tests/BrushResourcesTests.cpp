// The brush library in the user interface: the brush menu of the brush panels' context menu
// and the resource manager's Brushes page.
#include "QuorvinImageKit/UI/Brushes/BrushResources.hpp"

#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Brushes/BrushManager.hpp"
#include "QuorvinImageKit/PaintingTools/BrushTools.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"
#include "QuorvinImageKit/UI/Brushes/BrushPreviews.hpp"
#include "QuorvinImageKit/UI/PaintingTools/BrushToolViewController.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourcePickerViewController.hpp"
#include "QuorvinImageKit/UI/ResourceManager.hpp"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QSettings>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using qik::BrushManager;
using qik::ui::BrushResourcesController;
using qik::ui::BrushResourcesMenu;
using qiktest::drainMainQueue;

// The item of the menu or one of its submenus titled `title`.
QAction* brushMenuItem(QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions()) {
        if (action->menu()) {
            if (QAction* found = brushMenuItem(*action->menu(), title)) {
                return found;
            }
        } else if (action->text() == title) {
            return action;
        }
    }
    return nullptr;
}

QStringList brushMenuSubmenuTitles(const QMenu& menu) {
    QStringList titles;
    for (const QAction* action : menu.actions()) {
        if (action->menu()) {
            titles << action->text();
        }
    }
    return titles;
}

TEST(BrushResourcesMenuTest, ListsTheLibraryByGroupAndFollowsHiding) {
    BrushResourcesMenu menu;
    auto& library = BrushManager::shared();
    EXPECT_TRUE(brushMenuSubmenuTitles(menu).contains("Brushes"));
    EXPECT_TRUE(brushMenuSubmenuTitles(menu).contains("Pens"));
    ASSERT_NE(brushMenuItem(menu, "Square Pencil"), nullptr);

    // Hiding a brush or a group shows in the menu at once, and so does showing it again.
    library.toggleRessourceIsHidden("Builtin.Brush.Pens.SquarePencil");
    EXPECT_EQ(brushMenuItem(menu, "Square Pencil"), nullptr);
    EXPECT_NE(brushMenuItem(menu, "Marker"), nullptr);
    library.toggleRessourceIsHidden("Builtin.Brush.Pens.SquarePencil");
    EXPECT_NE(brushMenuItem(menu, "Square Pencil"), nullptr);
    library.toggleGroupIsHidden("Builtin.Group.Pens");
    EXPECT_FALSE(brushMenuSubmenuTitles(menu).contains("Pens"));
    library.toggleGroupIsHidden("Builtin.Group.Pens");
    EXPECT_TRUE(brushMenuSubmenuTitles(menu).contains("Pens"));
}

class BrushContextMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        controller->windowWidget = &window;
        tool = qik::Tool::make<qik::RegularBrushTool>(controller);
        panel = std::make_unique<qik::ui::BrushToolViewController>(tool);
        (new QVBoxLayout(&window))->addWidget(panel->view());
        panel->viewWillAppear();
        drainMainQueue();
    }
    void TearDown() override {
        panel->viewWillDisappear();
        panel.reset();
        drainMainQueue();
    }

    QWidget window;
    std::shared_ptr<qiktest::TestController> controller = std::make_shared<qiktest::TestController>();
    std::shared_ptr<qik::RegularBrushTool> tool;
    std::unique_ptr<qik::ui::BrushToolViewController> panel;
};

TEST_F(BrushContextMenuTest, ToolsStartWithTheLibraryDefaults) {
    EXPECT_EQ(tool->brush().identifier(), qik::kDefaultBrushIdentifier);
    const auto pencil = qik::Tool::make<qik::PencilTool>(controller);
    EXPECT_EQ(pencil->brush().identifier(), qik::kDefaultPencilIdentifier);
    EXPECT_EQ(pencil->brush(), BrushManager::shared().defaultPencil());
}

TEST_F(BrushContextMenuTest, ABrushChosenInTheContextMenuReplacesSizeAndColour) {
    panel->loadToolContextMenu();
    BrushResourcesMenu* menu = panel->ui().contextMenuBrushMenu;
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(panel->panelUi().toolContextMenu.get(), nullptr);
    EXPECT_TRUE(panel->panelUi().toolContextMenu.get()->actions().contains(menu->menuAction()))
        << "a submenu of the context menu";
    tool->modifyBrush([](qik::Brush& b) {
        b.setSizeValue(33);
        b.setColor({1, 0, 0, 1});
    });
    drainMainQueue();
    QAction* soft = brushMenuItem(*menu, "Soft Round");
    ASSERT_NE(soft, nullptr);
    soft->trigger();
    drainMainQueue();
    const auto stored = BrushManager::shared().typedRessource("Builtin.Brush.SoftRound");
    EXPECT_EQ(tool->brush(), *stored);
    EXPECT_EQ(tool->brush().size().value, stored->size().value);
    EXPECT_EQ(tool->brush().color(), stored->color());
    EXPECT_EQ(panel->ui().sizeTextField->text().toDouble(), stored->size().value);
}

TEST(BrushResourcesControllerTest, PicksShowTheBrushAndTheDividerIsKept) {
    QSettings().remove(QString::fromUtf8(BrushResourcesController::splitViewAutosaveName.data()));
    QByteArray saved;
    {
        BrushResourcesController page;
        page.resize(700, 400);
        page.show();
        QApplication::processEvents();
        QSplitter* split = page.ui().splitView;
        ASSERT_EQ(split->count(), 2);
        EXPECT_EQ(split->widget(0), page.ui().brushSelectionPanel);
        EXPECT_EQ(split->widget(1), page.ui().brushEditingPanel);
        EXPECT_FALSE(split->childrenCollapsible());
        for (int i = 0; i < 2; ++i) {
            EXPECT_GE(split->widget(i)->width(), BrushResourcesController::minimumPanelWidth);
        }
        // Dragging the divider past a panel's minimum stops there.
        split->setSizes({50, 650});
        EXPECT_GE(split->sizes()[0], BrushResourcesController::minimumPanelWidth);

        page.showBrush("Builtin.Brush.Pens.Marker");
        EXPECT_EQ(page.ui().brushNameLabel->text(), "Marker");
        EXPECT_EQ(page.ui().brushTipPreview->brush().identifier(), "Builtin.Brush.Pens.Marker");
        EXPECT_EQ(page.ui().brushStrokePreview->brush().identifier(), "Builtin.Brush.Pens.Marker");
        page.showBrush("No.Such.Brush");
        EXPECT_EQ(page.ui().brushNameLabel->text(), "Marker");

        split->setSizes({420, 280});
        Q_EMIT split->splitterMoved(420, 1);
        saved = split->saveState();
    }
    BrushResourcesController again;
    again.resize(700, 400);
    again.show();
    QApplication::processEvents();
    EXPECT_EQ(again.ui().splitView->saveState(), saved);
    EXPECT_NEAR(again.ui().splitView->sizes()[0], 420, 4);
}

TEST(BrushResourcesControllerTest, TheResourceManagerHasABrushesTab) {
    auto& manager = qik::ui::ResourceManager::shared();
    manager.selectTab(qik::ui::ResourceManager::brushesTabIdentifier);
    EXPECT_EQ(manager.selectedTab(), qik::ui::ResourceManager::brushesTabIdentifier);
    ASSERT_NE(manager.brushesController(), nullptr);
    EXPECT_EQ(manager.brushesController()->objectName(), "BrushResourcesController");
    manager.window().close();
}

} // namespace
