// The command rows: what each answers for a window state, and that the menus, the toolbar
// and the keys name nothing but rows.
#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/ToolFamilies.hpp"
#include "CorvaloApp/Commands/WindowState.hpp"
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "CorvaloApp/Tests/WindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/WindowToolGroups.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/Pasteboard.hpp"
#include "QuorvinImageKit/Layers/AdjustmentKinds.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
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

// Sets window states beside command ids and compares what the registry's rows answer: enablement,
// title, visibility and check mark. The two table tests call a row's enabled function directly and
// do not run the command. The validation test goes through the window instead, to see how a pass
// holds on to its state. The last test gathers ids from the built menus, the toolbar and the
// tables behind them, and looks them up in the registry. Cases of a table share one window, so
// changes made ahead of the loop hold for all of them.
class CommandRowsTest : public LayeredWindowTest {
protected:
    // The window's state with the given targets, the first the most selected.
    WindowState targeting(const std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>& items) {
        // Starts from the real window's state, so fields other than the targets stay as the window
        // has them.
        WindowState state = window->validation().windowState();
        // Passes the full list and the list without items that lie inside another listed item: G
        // with its child C gives {G, C} and {G}, which is why the duplicate title names G alone.
        state.setTargets(items, qik::withSubitemsRemoved(items));
        state.most = items.empty() ? nullptr : items.front();
        return state;
    }
};

TEST_F(CommandRowsTest, EachRowAnswersItsStateWithEnablementTitleAndCheck) {
    // Done once before the table: the "one of two locked" cases need L1 locked and L2 not, which
    // makes the editing lock mixed while the position lock stays off.
    quietly([&] { layers["L1"]->setLocks(qik::EditingLocks::editingLocked); });
    using Change = std::function<void(WindowState&)>;
    // A function that does nothing, since the loop calls change without testing it and an empty
    // std::function would throw.
    const auto none = [](WindowState&) {};
    const struct Case {
        // Used just in failure messages; the state itself comes from targets and change.
        const char* state;
        std::vector<std::string> targets;
        Change change;
        std::string_view id;
        bool enabled;
        const char* title; // null: the row leaves the title
        // Compared in all cases, unlike the title: nullopt states that the row gives no check mark
        // at all.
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
             // The two flags are answered separately: the row is disabled, yet its title still
             // follows the hidden options and offers to show them.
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
             // The title is made of the command's word and the step's name: "Undo" and "Paint"
             // give "Undo Paint".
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
            // The cast gives both branches one type, as the group and the layers are held by
            // different pointer types.
            targets.push_back(title == "G" ? std::static_pointer_cast<qik::ImageLayerOrAlphaChannel>(group)
                                           : layers[title]);
        }
        // Built afresh for each case, so one case's change does not reach the next.
        auto state = targeting(targets);
        // Runs after the targets are set, so a case can take the page away while its layers are
        // still targeted.
        c.change(state);
        const auto* command = findCommand(c.id);
        // An assertion, since the row is dereferenced next; one unknown id ends the whole table.
        ASSERT_NE(command, nullptr) << c.id;
        // A default item, where the context menu test marks its item as a menu item.
        const auto answer = command->enabled(state, CommandItem{});
        EXPECT_EQ(answer.enabled, c.enabled) << c.state << ": " << c.id;
        if (c.title) {
            // The title is optional, so its presence is asserted before it is read.
            ASSERT_TRUE(answer.title.has_value()) << c.state << ": " << c.id;
            EXPECT_EQ(answer.title->toStdString(), c.title) << c.state << ": " << c.id;
        }
        EXPECT_EQ(answer.check, c.check) << c.state << ": " << c.id;
    }
}

// The context menus' rows, on the clicked rows (the panel's state: the lowest row first) or
// on a thumbnail's canvas. Where the rule differs from the main menu's row of the same
// action, the case shows it.
TEST_F(CommandRowsTest, EachContextMenuRowAnswersTheClickedRowsOrTheShownCanvas) {
    // With nothing on the pasteboard, the paste row must be disabled but still visible on a
    // clicked layer.
    fnd::Pasteboard::general().clearContents();
    // L1 is hidden and L2 is not, and for such a pair the toggle offers "Show".
    quietly([&] { layers["L1"]->setTurnedOn(false); });
    using Canvas = std::function<std::shared_ptr<qik::Canvas>()>;
    // Left empty on purpose: it tests false in the loop, which marks a case as one about clicked
    // rows.
    const Canvas rows;
    // The canvas is asked for when its case runs, not when the table is built. The written return
    // type converts the pointer to the base canvas.
    const Canvas contentOfL2 = [&]() -> std::shared_ptr<qik::Canvas> { return layers["L2"]->contentCanvas(); };
    const Canvas selectionCanvas = [&]() -> std::shared_ptr<qik::Canvas> { return page->selectionMask()->canvas(); };
    const struct Case {
        const char* state;
        std::vector<std::string> targets; // "S": the selection mask
        Canvas canvas;                    // set: the thumbnail of that canvas
        std::string_view id;
        bool enabled;
        const char* title; // null: the row leaves the title
        // Visibility is separate from enablement: the lock submenu on the selection mask answers
        // enabled and yet not visible. Here nullopt means the row says nothing about visibility,
        // and that is compared too.
        std::optional<bool> visible;
        std::optional<CheckState> check;
    } cases[] = {
        {"one content layer", {"L2"}, rows, "showLayerSettingsFromContextMenu", false, nullptr, false, std::nullopt},
        {"one content layer", {"L2"}, rows, "pasteFromContextMenu", false, nullptr, true, std::nullopt},
        {"nothing clicked", {}, rows, "pasteFromContextMenu", false, nullptr, false, std::nullopt},
        {"nothing clicked", {}, rows, "duplicateFromContextMenu", false, nullptr, false, std::nullopt},
        {"one content layer", {"L2"}, rows, "duplicateFromContextMenu", true, nullptr, true, std::nullopt},
        // Unlike the Layer menu's, offered while no mask refuses it.
        {"one layer without masks",
         {"L2"},
         rows,
         "deleteLayerMaskFromContextMenu",
         true,
         "Delete Layer Masks",
         true,
         std::nullopt},
        {"one hidden of two",
         {"L1", "L2"},
         rows,
         "toggleLayerTurnedOnFromContextMenu",
         true,
         "Show",
         true,
         std::nullopt},
        {"nothing clicked", {}, rows, "toggleLayerTurnedOnFromContextMenu", false, "Hide", false, std::nullopt},
        {"one layer", {"L3"}, rows, "mergeLayersFromContextMenu", true, "Merge Down", true, std::nullopt},
        {"two layers", {"L2", "L3"}, rows, "mergeLayersFromContextMenu", true, "Merge Layers", true, std::nullopt},
        // Titled by the top-level layers: the group alone.
        {"a group and its child",
         {"G", "C"},
         rows,
         "mergeLayersFromContextMenu",
         true,
         "Merge Down",
         true,
         std::nullopt},
        {"one content layer",
         {"L2"},
         rows,
         "convertToColorLookupFromContextMenu",
         false,
         nullptr,
         std::nullopt,
         std::nullopt},
        {"one layer", {"L2"}, rows, "addLayerMaskMenuItem", true, "Add Layer Mask", true, std::nullopt},
        {"the selection mask", {"S"}, rows, "addLayerMaskMenuItem", true, "Add Layer Masks", false, std::nullopt},
        {"the selection mask", {"S"}, rows, "lockMenuItem", true, nullptr, false, std::nullopt},
        {"the selection mask", {"S"}, rows, "rasterizeMenuItem", true, nullptr, true, std::nullopt},
        {"the selection mask", {"S"}, rows, "discardSelectionMaskFromContextMenu", false, nullptr, true, std::nullopt},
        {"the selection mask", {"S"}, rows, "invertSelectionMaskFromContextMenu", true, nullptr, true, std::nullopt},
        {"the selection mask", {"S"}, rows, "loadMaskFromContextMenu", true, nullptr, false, std::nullopt},
        {"the selection mask", {"S"}, rows, "toggleFocusedItemFromContextMenu", true, nullptr, true, CheckState::off},
        {"one layer", {"L2"}, rows, "toggleFocusedItemFromContextMenu", true, nullptr, false, CheckState::off},
        {"one layer", {"L2"}, rows, "showLayerSettingsFromContextMenu", false, nullptr, false, std::nullopt},
        // A thumbnail: an empty content canvas.
        {"an empty layer's content", {}, contentOfL2, "selectCanvasContent", false, nullptr, true, std::nullopt},
        {"an empty layer's content", {}, contentOfL2, "autoEnhanceCanvas", false, nullptr, true, std::nullopt},
        {"an empty layer's content",
         {},
         contentOfL2,
         "toggleCanvasLayerMaskTurnedOn",
         true,
         "Disable",
         false,
         std::nullopt},
        {"an empty layer's content", {}, contentOfL2, "extractCanvasLayerMask", false, nullptr, true, std::nullopt},
        {"an empty layer's content", {}, contentOfL2, "mergeCanvasLayerMask", false, nullptr, true, std::nullopt},
        {"an empty layer's content", {}, contentOfL2, "invertCanvas", true, nullptr, true, std::nullopt},
        {"an empty layer's content", {}, contentOfL2, "toggleFocusedCanvas", true, nullptr, true, CheckState::off},
        {"an empty layer's content", {}, contentOfL2, "selectLayerContent", true, nullptr, true, std::nullopt},
        // A channel's canvas has no layer: nothing on offer.
        {"a channel's canvas", {}, selectionCanvas, "invertCanvas", false, nullptr, std::nullopt, std::nullopt},
        {"a channel's canvas",
         {},
         selectionCanvas,
         "toggleFocusedCanvas",
         false,
         nullptr,
         std::nullopt,
         CheckState::off},
        {"a channel's canvas", {}, selectionCanvas, "toggleFocusedLayer", false, nullptr, std::nullopt, std::nullopt},
    };
    auto& panel = window->layerTableController();
    for (const auto& c : cases) {
        std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>> targets;
        for (const auto& title : c.targets) {
            // "S" is resolved first because the selection mask is a channel of the page and not
            // one of the fixture's layers.
            if (title == "S") {
                targets.push_back(page->selectionMask());
            } else if (title == "G") {
                targets.push_back(group);
            } else {
                targets.push_back(layers[title]);
            }
        }
        // The targets go in through the window's selection, so the state tested is the one the
        // panel works out for itself.
        select(targets);
        // Clears the clicked row, so that one left from before does not take the place of the
        // selection.
        panel.setClickedRow({});
        WindowState state = panel.contextMenuState();
        if (c.canvas) {
            // A thumbnail case starts from a blank state, so that nothing of the panel's selection
            // reaches the row; the document, the page and the canvas are all it gets.
            state = WindowState{};
            state.hasDocument = true;
            state.page = page;
            state.targetCanvas = c.canvas();
        }
        const auto* command = findCommand(c.id);
        ASSERT_NE(command, nullptr) << c.id;
        // Marked as a menu item, since these rows are asked on behalf of a menu.
        const auto answer = command->enabled(state, CommandItem{.isMenuItem = true});
        EXPECT_EQ(answer.enabled, c.enabled) << c.state << ": " << c.id;
        if (c.title) {
            ASSERT_TRUE(answer.title.has_value()) << c.state << ": " << c.id;
            EXPECT_EQ(answer.title->toStdString(), c.title) << c.state << ": " << c.id;
        }
        // Compared without a condition, so a row that starts or stops answering visibility shows
        // up here.
        EXPECT_EQ(answer.visible, c.visible) << c.state << ": " << c.id;
        EXPECT_EQ(answer.check, c.check) << c.state << ": " << c.id;
    }
}

TEST_F(CommandRowsTest, AValidationPassReadsOneStateForAllItsRows) {
    select({layers["L2"]});
    // Bare actions are enough: validation writes the row's title into the action it is given.
    QAction hide;
    QAction duplicate;
    window->beginValidationPass();
    // The answer is optional, and value() throws when it is empty, so an id the window does not
    // answer fails the test too.
    EXPECT_TRUE(window->validateAction("toggleLayerTurnedOn", &hide).value());
    // The pass validates one moment of the window: a selection made within it is not seen.
    select({layers["L3"]});
    EXPECT_TRUE(window->validateAction("duplicateSelectedLayers", &duplicate).value());
    // The title still names L2 although L3 is selected by now, which shows that the second row was
    // given the state of the first.
    EXPECT_EQ(duplicate.text(), "Duplicate Layer \"L2\"");
    // Ends the hold on the old state; the call below is made with no pass open and has to see L3.
    window->endValidationPass();
    // The next pass reads the window again.
    EXPECT_TRUE(window->validateAction("duplicateSelectedLayers", &duplicate).value());
    EXPECT_EQ(duplicate.text(), "Duplicate Layer \"L3\"");
}

TEST_F(CommandRowsTest, EveryMenuItemToolbarItemAndKeyNamesARowAndEveryRowHasALocalisedTitle) {
    // A set, as the same command may stand in a menu, on the toolbar and under a button.
    std::set<std::string> named;
    // A std::function so that the lambda can call itself for submenus. An item that opens a menu
    // is not collected itself, just what its menu holds; separators and items without a name are
    // left out.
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
        // Toolbar actions carry their command id in this property, where menu items use the object
        // name.
        if (const auto id = item->property("qvAction").toString(); !id.isEmpty()) {
            named.insert(id.toStdString());
        }
    }
    for (auto* button : window->toolbar().bar()->findChildren<QToolButton*>()) {
        // A button without a default action is passed over together with its menu.
        if (button->defaultAction()) {
            if (const auto id = button->defaultAction()->property("qvAction").toString(); !id.isEmpty()) {
                named.insert(id.toStdString());
            }
            // The rows under a button's drop-down are menu items, so they are collected by object
            // name like those of the menu bar.
            if (button->menu()) {
                collect(button->menu()->actions());
            }
        }
    }
    // Tool groups and adjustment kinds are read from their tables, so their ids are checked even
    // where no widget shows them.
    for (const auto& description : toolGroupDescriptions()) {
        named.insert(std::string(description.action));
    }
    for (const auto& kind : qik::adjustmentKinds()) {
        named.insert(std::string(kind.layerActionID));
    }
    // Every tool row with an action has its command, titled as the row says.
    for (const auto& family : windowToolFamilies()) {
        for (const auto& tool : family.tools) {
            // A tool without an action has no command to look for.
            if (tool.action.empty()) {
                continue;
            }
            const auto* row = findCommand(tool.action);
            ASSERT_NE(row, nullptr) << tool.action;
            // Keys are compared and not the shown texts, so the check does not depend on the
            // language.
            EXPECT_EQ(row->titleKey, tool.title) << tool.action;
        }
    }
    // The menus and toolbar are filled: the Layer menu's rows, the new-layer buttons' and
    // the panel switches are among them.
    for (const char* expected : {"toggleLockPosition", "bringToFront", "alignLeftEdges", "addFillLayer",
                                 "newAdjustmentLayer", "toggleToolsInspector", "saveDocument", "terminate"}) {
        // Known ids from several menus. Without them the loop below would pass on an empty set.
        EXPECT_TRUE(named.contains(expected)) << expected;
    }
    // Expectations rather than assertions, so one run reports all ids that have no row.
    for (const auto& id : named) {
        EXPECT_NE(findCommand(id), nullptr) << id;
    }
    // The layer panel's context menus: every item names a row that answers and runs, with a
    // title in the user's language, and the outline's menu holds nothing else.
    const std::function<void(const ContextMenuLayout&)> checkLayout = [&](const ContextMenuLayout& layout) {
        for (const auto& entry : layout) {
            // An entry without a name is skipped, and whatever submenu it has with it.
            if (entry.name.empty()) {
                continue;
            }
            const auto* row = findCommand(entry.row);
            // Inside a lambda a failed assertion returns from the lambda alone: this level of the
            // layout is left, and the test goes on with the failure recorded.
            ASSERT_NE(row, nullptr) << entry.name;
            EXPECT_TRUE(row->enabled && row->perform) << entry.name;
            EXPECT_FALSE(commandTitle(*row).isEmpty()) << entry.name;
            // An entry may bring its own title; without one it has just the command's title,
            // checked above.
            if (!entry.titleKey.empty()) {
                EXPECT_FALSE(QString::fromStdString(fnd::localizedString(entry.titleKey, entry.titleComment)).isEmpty())
                    << entry.name;
            }
            // Compares addresses: of two entries with one name the lookup can return just one, so
            // the other fails. It works because the loop takes entries by reference; a copy would
            // have an address of its own.
            EXPECT_EQ(findContextMenuEntry(layout, entry.name), &entry) << "named twice: " << entry.name;
            // Submenus keep the same rules. The name check is made within the layout passed in at
            // each level.
            checkLayout(entry.submenu);
        }
    };
    // Goes over pointers, so the layouts are not copied and the addresses compared above are those
    // of the real entries.
    for (const auto* layout : {&layerTableContextMenuLayout(), &thumbnailMenuLayout(), &layerThumbnailMenuLayout()}) {
        checkLayout(*layout);
    }
    // Kept apart from the ids above, because these are entry names of a layout and may differ from
    // the command they run.
    std::set<std::string> contextItems;
    const std::function<void(const QList<QAction*>&)> collectContext = [&](const QList<QAction*>& items) {
        for (QAction* item : items) {
            if (!item->isSeparator()) {
                // Unlike collect, this takes the name of an item that opens a submenu as well,
                // since such items are layout entries too.
                contextItems.insert(item->objectName().toStdString());
            }
            if (item->menu()) {
                collectContext(item->menu()->actions());
            }
        }
    };
    collectContext(window->layerTableController().ui().contextMenu->actions());
    // Two names that must be there, so an unfilled menu can't pass the loop below.
    EXPECT_TRUE(contextItems.contains("pasteFromContextMenu"));
    EXPECT_TRUE(contextItems.contains("toggleLockPositionFromContextMenu"));
    for (const auto& name : contextItems) {
        // The other direction of the layout check: an item in the built menu that the layout does
        // not list fails here. Items from submenus are looked up from the top layout as well.
        EXPECT_NE(findContextMenuEntry(layerTableContextMenuLayout(), name), nullptr) << name;
    }
    std::set<std::string_view> ids;
    std::set<char> keys;
    for (const auto& row : allCommands()) {
        // insert reports false in second when the id is already there, so a repeated id is caught
        // at its second row.
        EXPECT_TRUE(ids.insert(row.id).second) << "twice: " << row.id;
        EXPECT_FALSE(row.titleKey.empty()) << row.id;
        EXPECT_FALSE(commandTitle(row).isEmpty()) << row.id;
        // Zero stands for no key. Such rows are left out, or the second of them would count as a
        // duplicate.
        if (row.singleKey != 0) {
            EXPECT_TRUE(keys.insert(row.singleKey).second) << "key twice: " << row.singleKey;
            // The lookup by key must give back this very row and not an equal one, so addresses
            // are compared.
            EXPECT_EQ(findCommandForKey(row.singleKey), &row);
        }
        // A row the window answers itself answers and runs; the others are served by id.
        EXPECT_EQ(static_cast<bool>(row.enabled), static_cast<bool>(row.perform)) << row.id;
    }
}

} // namespace
} // namespace corvalo::test
