// The command rows: what each answers for a window state, and that the menus, the toolbar
// and the keys name nothing but rows.
#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/ToolFamilies.hpp"
#include "CorvaloApp/Commands/WindowState.hpp"
#include "CorvaloApp/Tests/WindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/WindowToolGroups.hpp"
#include "QuorvinImageKit/Layers/AdjustmentKinds.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <set>

namespace corvalo::test {
namespace {

class CommandRowsTest : public LayeredWindowTest {
protected:
    // The window's state with the given targets, the first the most selected.
    WindowState targeting(const std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>& items) {
        WindowState state = window->validation().windowState();
        state.setTargets(items, qik::withSubitemsRemoved(items));
        state.most = items.empty() ? nullptr : items.front();
        return state;
    }
};

TEST_F(CommandRowsTest, EachRowAnswersItsStateWithEnablementTitleAndCheck) {
    quietly([&] { layers["L1"]->setLocks(qik::EditingLocks::editingLocked); });
    using Change = std::function<void(WindowState&)>;
    const auto none = [](WindowState&) {};
    const struct Case {
        const char* state;
        std::vector<std::string> targets;
        Change change;
        std::string_view id;
        bool enabled;
        const char* title; // null: the row leaves the title
        std::optional<CheckState> check;
    } cases[] = {
        {"nothing selected", {}, none, "toggleLayerTurnedOn", false, "Hide", std::nullopt},
        {"nothing selected", {}, none, "duplicateSelectedLayers", false, "Duplicate Layers", std::nullopt},
        {"one titled layer", {"L2"}, none, "duplicateSelectedLayers", true, "Duplicate Layer \"L2\"", std::nullopt},
        {"one titled layer", {"L2"}, none, "deleteSelectedLayers", true, "Delete Layer \"L2\"", std::nullopt},
        {"one layer without masks", {"L2"}, none, "deleteLayerMask", false, "Delete Layer Masks", std::nullopt},
        {"one layer without masks", {"L2"}, none, "addLayerMaskHidingAll", true, nullptr, std::nullopt},
        {"a group and its child",
         {"G", "C"},
         none,
         "duplicateSelectedLayers",
         true,
         "Duplicate Layer \"G\"",
         std::nullopt},
        {"one of two locked", {"L1", "L2"}, none, "toggleLockEditing", true, nullptr, CheckState::mixed},
        {"one of two locked", {"L1", "L2"}, none, "toggleLockPosition", true, nullptr, CheckState::off},
        {"one of two locked", {"L1", "L2"}, none, "setLayerOpacity", false, nullptr, std::nullopt},
        {"two layers", {"L2", "L3"}, none, "mergeLayers", true, "Merge Layers", std::nullopt},
        // Empty layers have nothing to measure, and so nothing to align.
        {"two empty layers", {"L2", "L3"}, none, "alignLeftEdges", false, "Align Left Edges", std::nullopt},
        {"no page",
         {"L2"},
         [](WindowState& s) { s.page = nullptr; },
         "duplicateSelectedLayers",
         false,
         nullptr,
         std::nullopt},
        {"no page", {}, [](WindowState& s) { s.page = nullptr; }, "addContentLayer", false, nullptr, std::nullopt},
        {"no page", {}, [](WindowState& s) { s.page = nullptr; }, "zoomIn", false, nullptr, std::nullopt},
        {"a page", {}, none, "addContentLayer", true, nullptr, std::nullopt},
        {"layers shown",
         {},
         [](WindowState& s) { s.showingLayers = true; },
         "toggleLayerInspector",
         true,
         "Hide Layers",
         std::nullopt},
        {"layers hidden",
         {},
         [](WindowState& s) { s.showingLayers = false; },
         "toggleLayerInspector",
         true,
         "Show Layers",
         std::nullopt},
        {"a modal group, options hidden",
         {},
         [](WindowState& s) {
             s.showingModalToolGroup = true;
             s.showingToolOptions = false;
         },
         "toggleToolsInspector",
         false,
         "Show Tool Options",
         std::nullopt},
        {"options hidden",
         {},
         [](WindowState& s) { s.showingToolOptions = false; },
         "toggleHistogram",
         false,
         "Show Histogram",
         std::nullopt},
        {"selection hidden",
         {},
         [](WindowState& s) { s.selectionDisplay = WindowState::SelectionDisplay::hidden; },
         "setSelectionHidden",
         true,
         nullptr,
         CheckState::on},
        {"selection hidden",
         {},
         [](WindowState& s) { s.selectionDisplay = WindowState::SelectionDisplay::hidden; },
         "setSelectionAsMarchingAnts",
         true,
         nullptr,
         CheckState::off},
        {"a named step",
         {},
         [](WindowState& s) {
             s.canUndo = true;
             s.undoActionName = "Paint";
         },
         "undo",
         true,
         "Undo Paint",
         std::nullopt},
        {"no page, nothing to redo", {}, [](WindowState& s) { s.page = nullptr; }, "redo", false, "Redo", std::nullopt},
        {"the pages list",
         {},
         [](WindowState& s) { s.pagesListMostSelected = true; },
         "copy",
         true,
         nullptr,
         std::nullopt},
        {"nothing selected", {}, none, "copy", false, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>> targets;
        for (const auto& title : c.targets) {
            targets.push_back(title == "G" ? std::static_pointer_cast<qik::ImageLayerOrAlphaChannel>(group)
                                           : layers[title]);
        }
        auto state = targeting(targets);
        c.change(state);
        const auto* command = findCommand(c.id);
        ASSERT_NE(command, nullptr) << c.id;
        const auto answer = command->enabled(state, CommandItem{});
        EXPECT_EQ(answer.enabled, c.enabled) << c.state << ": " << c.id;
        if (c.title) {
            ASSERT_TRUE(answer.title.has_value()) << c.state << ": " << c.id;
            EXPECT_EQ(answer.title->toStdString(), c.title) << c.state << ": " << c.id;
        }
        EXPECT_EQ(answer.check, c.check) << c.state << ": " << c.id;
    }
}

TEST_F(CommandRowsTest, AValidationPassReadsOneStateForAllItsRows) {
    select({layers["L2"]});
    QAction hide;
    QAction duplicate;
    window->beginValidationPass();
    EXPECT_TRUE(window->validateAction("toggleLayerTurnedOn", &hide).value());
    // The pass validates one moment of the window: a selection made within it is not seen.
    select({layers["L3"]});
    EXPECT_TRUE(window->validateAction("duplicateSelectedLayers", &duplicate).value());
    EXPECT_EQ(duplicate.text(), "Duplicate Layer \"L2\"");
    window->endValidationPass();
    // The next pass reads the window again.
    EXPECT_TRUE(window->validateAction("duplicateSelectedLayers", &duplicate).value());
    EXPECT_EQ(duplicate.text(), "Duplicate Layer \"L3\"");
}

TEST_F(CommandRowsTest, EveryMenuItemToolbarItemAndKeyNamesARowAndEveryRowHasALocalisedTitle) {
    std::set<std::string> named;
    const std::function<void(const QList<QAction*>&)> collect = [&](const QList<QAction*>& items) {
        for (QAction* item : items) {
            if (item->menu()) {
                collect(item->menu()->actions());
            } else if (!item->isSeparator() && !item->objectName().isEmpty()) {
                named.insert(item->objectName().toStdString());
            }
        }
    };
    collect(window->window()->menuBar()->actions());
    for (QAction* item : window->toolbar().bar()->actions()) {
        if (const auto id = item->property("qvAction").toString(); !id.isEmpty()) {
            named.insert(id.toStdString());
        }
    }
    for (auto* button : window->toolbar().bar()->findChildren<QToolButton*>()) {
        if (button->defaultAction()) {
            if (const auto id = button->defaultAction()->property("qvAction").toString(); !id.isEmpty()) {
                named.insert(id.toStdString());
            }
            if (button->menu()) {
                collect(button->menu()->actions());
            }
        }
    }
    for (const auto& description : toolGroupDescriptions()) {
        named.insert(std::string(description.action));
    }
    for (const auto& kind : qik::adjustmentKinds()) {
        named.insert(std::string(kind.layerActionID));
    }
    // Every tool row with an action has its command, titled as the row says.
    for (const auto& family : windowToolFamilies()) {
        for (const auto& tool : family.tools) {
            if (tool.action.empty()) {
                continue;
            }
            const auto* row = findCommand(tool.action);
            ASSERT_NE(row, nullptr) << tool.action;
            EXPECT_EQ(row->titleKey, tool.title) << tool.action;
        }
    }
    // The menus and toolbar are filled: the Layer menu's rows, the new-layer buttons' and
    // the panel switches are among them.
    for (const char* expected : {"toggleLockPosition", "bringToFront", "alignLeftEdges", "addFillLayer",
                                 "newAdjustmentLayer", "toggleToolsInspector", "saveDocument", "terminate"}) {
        EXPECT_TRUE(named.contains(expected)) << expected;
    }
    for (const auto& id : named) {
        EXPECT_NE(findCommand(id), nullptr) << id;
    }
    std::set<std::string_view> ids;
    std::set<char> keys;
    for (const auto& row : allCommands()) {
        EXPECT_TRUE(ids.insert(row.id).second) << "twice: " << row.id;
        EXPECT_FALSE(row.titleKey.empty()) << row.id;
        EXPECT_FALSE(commandTitle(row).isEmpty()) << row.id;
        if (row.singleKey != 0) {
            EXPECT_TRUE(keys.insert(row.singleKey).second) << "key twice: " << row.singleKey;
            EXPECT_EQ(findCommandForKey(row.singleKey), &row);
        }
        // A row the window answers itself answers and runs; the others are served by id.
        EXPECT_EQ(static_cast<bool>(row.enabled), static_cast<bool>(row.perform)) << row.id;
    }
}

} // namespace
} // namespace corvalo::test
