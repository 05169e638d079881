// The command rows of every family, and the rows by id. Each family lists its rows in its
// own file (…Commands.cpp); the menus' layouts name rows by id. Main thread.
#pragma once

#include "CorvaloApp/Commands/Command.hpp"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace corvalo {

// The families.
[[nodiscard]] std::vector<Command> layerCommands();
[[nodiscard]] std::vector<Command> maskCommands();
[[nodiscard]] std::vector<Command> arrangeCommands();
[[nodiscard]] std::vector<Command> alignCommands();
[[nodiscard]] std::vector<Command> layerCreationCommands();
[[nodiscard]] std::vector<Command> editCommands();
[[nodiscard]] std::vector<Command> viewCommands();
[[nodiscard]] std::vector<Command> imageCommands();
[[nodiscard]] std::vector<Command> placeCommands();
[[nodiscard]] std::vector<Command> selectionCommands();
[[nodiscard]] std::vector<Command> pageListCommands();
// One row per effect filter kind.
[[nodiscard]] std::vector<Command> filterCommands();
// One row per adjustment kind with a command.
[[nodiscard]] std::vector<Command> adjustmentCommands();
// Erase, fill, stroke and define pattern.
[[nodiscard]] std::vector<Command> canvasCommands();
// The one-step changes of the target canvas (auto enhance, invert … soften skin, fragment).
[[nodiscard]] std::vector<Command> imageOperationCommands();
[[nodiscard]] std::vector<Command> toolCommands();
// The rows of the layer panel's context menus whose rule differs for clicked rows or a
// thumbnail's canvas.
[[nodiscard]] std::vector<Command> contextMenuCommands();
// The rows the document and the application delegate serve.
[[nodiscard]] std::vector<Command> servedCommands();

// Every row, each id once.
[[nodiscard]] std::span<const Command> allCommands();
// The row of the id; none for an id no row has.
[[nodiscard]] const Command* findCommand(std::string_view id);
// The row the single key runs when no widget takes it; none for other keys.
[[nodiscard]] const Command* findCommandForKey(char key);

// A menu's layout: the ids of its rows in order, an empty id a separator.
using MenuLayout = std::vector<std::string_view>;
// The main menu: its menus' title keys and layouts, in order, each menu's submenus after
// its rows.
struct MenuSection {
    std::string_view titleKey;
    MenuLayout rows;
    std::vector<MenuSection> submenus;
    // Where each submenu goes: before the row of that index (none: after the rows).
    std::vector<std::size_t> submenusAt;
};
[[nodiscard]] const std::vector<MenuSection>& mainMenuLayout();
// The Filter menu's submenus: one per group of effect filters that has kinds, in the groups'
// order, each the kinds' rows in the table's order.
[[nodiscard]] std::vector<MenuSection> filterMenuSections();
// The Adjustments menu: the adjustment kinds by category (a separator between categories),
// a separator, the image operations.
[[nodiscard]] MenuLayout adjustmentsMenuLayout();
[[nodiscard]] MenuLayout imageOperationsMenuLayout();
// The Layer menu's plain rows and those of its submenus.
[[nodiscard]] const MenuLayout& layerMenuLayout();
[[nodiscard]] const MenuLayout& layerEffectsMenuLayout();
[[nodiscard]] const MenuLayout& arrangeMenuLayout();
[[nodiscard]] const MenuLayout& alignMenuLayout();
[[nodiscard]] const MenuLayout& newLayerMenuLayout();
// The canvas's own context menu, for tools that offer none: rows of the main menu.
[[nodiscard]] const MenuLayout& canvasContextMenuLayout();
// The adjustment-layer menu: one row per adjustment kind, in the kinds' order.
[[nodiscard]] MenuLayout adjustmentLayerMenuLayout();

// An item of the layer panel's context menus: its name (the item's object name), the
// action it runs under (empty: its name), the row that answers and runs it, its own title
// (empty: the row's), when it shows beyond what the row says, and, for a submenu, the
// items in it. An entry without a name is a separator.
enum class ContextItemShown { byRow, withLayers, whenFirstIsLayer, whenFirstIsLayerOrChannel, withTargets };
struct ContextMenuEntry {
    std::string_view name;
    std::string_view action;
    std::string_view row;
    std::string_view titleKey;
    std::string_view titleComment;
    ContextItemShown shown = ContextItemShown::byRow;
    std::vector<ContextMenuEntry> submenu;

    [[nodiscard]] std::string_view actionName() const { return action.empty() ? name : action; }
};
using ContextMenuLayout = std::vector<ContextMenuEntry>;
// The layer outline's menu, on the clicked rows (the first, the lowest on screen, the most
// selected); a thumbnail's menu, on the canvas it shows.
[[nodiscard]] const ContextMenuLayout& layerTableContextMenuLayout();
[[nodiscard]] const ContextMenuLayout& thumbnailMenuLayout();
// A layer row thumbnail's: the same and the layer's own items.
[[nodiscard]] const ContextMenuLayout& layerThumbnailMenuLayout();
// The entry of the layout (its submenus searched too) of that name or run under that
// action; none for others.
[[nodiscard]] const ContextMenuEntry* findContextMenuEntry(const ContextMenuLayout& layout,
                                                           std::string_view nameOrAction);
// Whether the entry's item shows in the state (none: as the row says).
[[nodiscard]] std::optional<bool> contextItemShown(ContextItemShown shown, const WindowState& state);

} // namespace corvalo
