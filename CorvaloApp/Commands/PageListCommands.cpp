// The Pages family: a new empty page after the selected one, the page copied and pasted
// through the pasteboard, duplicated, and deleted after the user confirms (never the last
// page). The page operations act on the container's undo.
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/CommandRows_p.hpp"
#include "CorvaloApp/Commands/EditCommands.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"

namespace corvalo {

std::vector<Command> pageListCommands() {
    using namespace rows;
    const auto always = when([](const WindowState&) { return true; });
    return {
        pageRow("addEmptyPage", "New Empty Page", "New Empty Page menu item", always,
                PlainRun([](CommandContext& context, const WindowState&) { context.addEmptyPage(); })),
        pageRow("copyPage", "Copy Page", "Copy Page menu item", always,
                PlainRun([](CommandContext& context, const WindowState&) { copySelectedPage(context); })),
        pageRow("pastePage", "Paste Page", "Paste Page menu item", always,
                PlainRun([](CommandContext& context, const WindowState&) { context.pastePages(); })),
        pageRow("duplicatePage", "Duplicate Page", "Duplicate Page menu item", always,
                PlainRun([](CommandContext& context, const WindowState&) {
                    context.performPageOperation([&](const auto& page) { context.duplicatePage(page); });
                })),
        pageRow("deletePage", "Delete Page…", "Delete Page menu item",
                when([](const WindowState& s) { return s.container->canDeletePages({s.page}); }),
                PlainRun([](CommandContext& context, const WindowState&) {
                    context.performPageOperation([&](const auto& page) { context.confirmAndDeletePage(page); });
                })),
    };
}

} // namespace corvalo
