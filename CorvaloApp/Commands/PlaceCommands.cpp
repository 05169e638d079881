// The Place family: File ▸ Place… puts image files into the page as group layers, always
// offered while the window shows a page.
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/CommandRows_p.hpp"

namespace corvalo {

std::vector<Command> placeCommands() {
    using namespace rows;
    Command row;
    row.id = "placeFiles";
    row.titleKey = "Place…";
    row.titleComment = "Place menu item";
    row.enabled = when([](const WindowState& s) { return showsPage(s); });
    // Without a page there is nowhere to place, and nothing to say.
    row.perform = [](CommandContext& context, const WindowState&, const CommandItem&) {
        context.placeFiles();
        return true;
    };
    return {row};
}

} // namespace corvalo
