// The Image family as far as the window answers it today: commands on the page (rotating,
// trimming, revealing, cropping to the selection, its layer effects). The window validates
// them; their menu, which runs them, comes with the Image menu, so a run here does nothing.
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/CommandRows_p.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageCropping.hpp"

namespace corvalo {

namespace {
namespace pageRows {

using namespace rows;

bool notRunHere(CommandContext&, const WindowState&, const CommandItem&) { return false; }

Command validated(std::string_view id, const char* key, Answer answer) {
    Command row;
    row.id = id;
    row.titleKey = key;
    row.enabled = [answer = std::move(answer)](const WindowState& state, const CommandItem& item) {
        return showsPage(state) ? answer(state, item) : CommandAnswer{};
    };
    row.perform = notRunHere;
    return row;
}

std::vector<Command> makePageRows() {
    std::vector<Command> made;
    const auto selectionPresent = when([](const WindowState& s) { return s.hasSelectionMask; });
    made.push_back(validated("cropToSelection", "Crop to Selection", selectionPresent));
    // A turn that changes a page's shape needs a file type that keeps pages of several.
    const auto rotation = when([](const WindowState& s) {
        return s.container->count() < 2 || s.page->size().width == s.page->size().height || s.passesMultiPageRule;
    });
    made.push_back(validated("rotatePage90Degrees", "Rotate Image 90°", rotation));
    made.push_back(validated("rotatePage270Degrees", "Rotate Image 270°", rotation));
    made.push_back(validated("trim", "Trim...", when([](const WindowState& s) { return s.passesMultiPageRule; })));
    made.push_back(validated("revealAll", "Reveal All", when([](const WindowState& s) {
                                 return s.passesMultiPageRule && qik::canRevealAll(*s.page);
                             })));
    made.push_back(
        validated("togglePageIsShowingLayerEffects", "Disable Layer Effects", plain([](const WindowState& s) {
                      auto answer = enabledIf(true);
                      answer.title = s.page->isShowingLayerEffects()
                                         ? localized("Disable Layer Effects", "Disable Layer Effects menu item")
                                         : localized("Enable Layer Effects", "Enable Layer Effects menu item");
                      return answer;
                  })));
    return made;
}

} // namespace pageRows
} // namespace

std::vector<Command> pageCommands() { return pageRows::makePageRows(); }

} // namespace corvalo
