// The Tool family: choosing a group of the window's tools, or one tool of a group by its
// name, a row for each group and tool row of the tool families that has an action. The
// window maps a group's action to its group (WindowToolGroups), so the rows follow the
// groups it has. No group or tool is chosen while a modal group settles
// something.
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/CommandRows_p.hpp"
#include "CorvaloApp/Commands/ToolFamilies.hpp"

namespace corvalo {

namespace {
namespace toolRows {

using namespace rows;

bool choosable(const WindowState& s) { return showsPage(s) && s.onlyBaseToolGroup; }

Command toolRow(std::string_view id, std::string_view title, std::function<bool(CommandContext&)> choose) {
    Command row;
    row.id = id;
    row.titleKey = title;
    row.enabled = [](const WindowState& s, const CommandItem&) { return enabledIf(choosable(s)); };
    row.perform = [choose = std::move(choose)](CommandContext& context, const WindowState&, const CommandItem&) {
        return choose(context);
    };
    row.revalidatesToolbar = false;
    return row;
}

} // namespace toolRows
} // namespace

std::vector<Command> toolCommands() {
    using namespace toolRows;
    std::vector<Command> made;
    const auto families = windowToolFamilies();
    for (const auto& family : families) {
        for (const auto& group : family.groups) {
            auto row = toolRow(group.action, group.title, [action = group.action](CommandContext& context) {
                context.chooseToolGroup(action);
                return true;
            });
            // A group's toolbar button follows the window's toolbar buttons.
            row.toolbarEnabled = [](const WindowState& s) { return s.toolbarButtonsEnabled; };
            made.push_back(std::move(row));
        }
    }
    // A group's tools may come from more than one family.
    const auto groupAction = [&](std::string_view name) {
        for (const auto& family : families) {
            for (const auto& group : family.groups) {
                if (group.name == name) {
                    return group.action;
                }
            }
        }
        return std::string_view();
    };
    for (const auto& family : families) {
        for (const auto& tool : family.tools) {
            if (tool.action.empty()) {
                continue;
            }
            made.push_back(toolRow(tool.action, tool.title,
                                   [group = groupAction(tool.group), name = tool.name](CommandContext& context) {
                                       context.chooseTool(group, name);
                                       return true;
                                   }));
        }
    }
    // Chooses a tool without naming it: validated like the others, run by the tool palette.
    made.push_back(toolRow("selectTool", "Select Tool", [](CommandContext&) { return false; }));
    return made;
}

} // namespace corvalo
