// The command rows of every family, and the rows by id. Each family lists its rows in its
// own file (…Commands.cpp); the menus' layouts name rows by id. Main thread.
#pragma once

#include "CorvaloApp/Commands/Command.hpp"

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
[[nodiscard]] std::vector<Command> pageCommands();
[[nodiscard]] std::vector<Command> toolCommands();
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
// The main menu: its menus' title keys and layouts, in order.
struct MenuSection {
    std::string_view titleKey;
    MenuLayout rows;
};
[[nodiscard]] const std::vector<MenuSection>& mainMenuLayout();
// The Layer menu's plain rows and those of its submenus.
[[nodiscard]] const MenuLayout& layerMenuLayout();
[[nodiscard]] const MenuLayout& layerEffectsMenuLayout();
[[nodiscard]] const MenuLayout& arrangeMenuLayout();
[[nodiscard]] const MenuLayout& alignMenuLayout();
[[nodiscard]] const MenuLayout& newLayerMenuLayout();
// The adjustment-layer menu: one row per adjustment kind, in the kinds' order.
[[nodiscard]] MenuLayout adjustmentLayerMenuLayout();

} // namespace corvalo
