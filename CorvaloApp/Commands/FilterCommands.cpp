// The filter family: one row per effect filter kind, made from the kinds' table. A kind with
// a settings pane opens in the filter tool group over the canvas; one without (Average,
// Despeckle) is written at once as one undo step. Both follow the canvas commands' rule. The
// Filter menu is made from the same table: a submenu per group, in the groups' order. The
// adjustments likewise: one row per adjustment kind with a command, opened in the filter
// tool group; the Adjustments menu lists them by category, then the image operations.
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/CommandRows_p.hpp"
#include "QuorvinImageKit/EffectFilters/EffectFilterKinds.hpp"
#include "QuorvinImageKit/Layers/AdjustmentKinds.hpp"

#include <deque>
#include <string>

namespace corvalo {

namespace {
namespace filterRows {

using namespace rows;

Command filterRow(const qik::EffectFilterKind& kind) {
    const bool hasPane = kind.pane != qik::EffectFilterPane::none;
    Command row;
    row.id = kind.commandID;
    row.titleKey = kind.menuTitleKey;
    const CanvasCommandRule rule{.imageCanvasOnly = false, .dialogCommand = hasPane, .acceptsEmptyMask = false};
    row.enabled = when([rule](const WindowState& s) { return showsPage(s) && canvasCommandEnabled(s, rule); });
    row.perform = [&kind, hasPane](CommandContext& context, const WindowState&, const CommandItem&) {
        if (hasPane) {
            context.showFilterDialog(kind.make);
        } else {
            context.presenting([&] { context.applyFilterDirectly(kind.make()); });
        }
        return true;
    };
    return row;
}

// An adjustment opens with its settings, so its item says so.
std::string_view adjustmentTitleKey(const qik::AdjustmentKind& kind) {
    static std::deque<std::string> keys;
    return keys.emplace_back(std::string(kind.menuTitleKey) + "...");
}

Command adjustmentRow(const qik::AdjustmentKind& kind) {
    Command row;
    row.id = kind.commandID;
    row.titleKey = adjustmentTitleKey(kind);
    row.titleComment = "Adjustment menu item";
    const CanvasCommandRule rule{
        .imageCanvasOnly = kind.needsColorCanvas, .dialogCommand = true, .acceptsEmptyMask = false};
    row.enabled = when([rule](const WindowState& s) { return showsPage(s) && canvasCommandEnabled(s, rule); });
    row.perform = [&kind](CommandContext& context, const WindowState&, const CommandItem&) {
        context.showFilterDialog(kind.make);
        return true;
    };
    return row;
}

} // namespace filterRows
} // namespace

std::vector<Command> adjustmentCommands() {
    std::vector<Command> made;
    for (const qik::AdjustmentKind* kind : qik::adjustmentCommandKinds()) {
        made.push_back(filterRows::adjustmentRow(*kind));
    }
    return made;
}

MenuLayout adjustmentsMenuLayout() {
    MenuLayout layout;
    std::optional<qik::AdjustmentCategory> category;
    for (const qik::AdjustmentKind* kind : qik::adjustmentCommandKinds()) {
        if (category && kind->category != *category) {
            layout.emplace_back();
        }
        category = kind->category;
        layout.push_back(kind->commandID);
    }
    layout.emplace_back();
    for (const std::string_view id : imageOperationsMenuLayout()) {
        layout.push_back(id);
    }
    return layout;
}

std::vector<Command> filterCommands() {
    std::vector<Command> made;
    for (const qik::EffectFilterKind& kind : qik::effectFilterKinds()) {
        if (kind.inFilterMenu) {
            made.push_back(filterRows::filterRow(kind));
        }
    }
    return made;
}

std::vector<MenuSection> filterMenuSections() {
    std::vector<MenuSection> sections;
    for (const qik::EffectFilterCategory category : qik::effectFilterCategories) {
        MenuSection section{qik::effectFilterCategoryTitleKey(category), {}, {}};
        for (const qik::EffectFilterKind& kind : qik::effectFilterKinds()) {
            if (kind.inFilterMenu && kind.category == category) {
                section.rows.push_back(kind.commandID);
            }
        }
        // Fragment is an image operation, but it reads as a stylizing filter.
        if (category == qik::EffectFilterCategory::stylize) {
            section.rows.push_back("fragment");
        }
        // A group no kind has yet shows no empty submenu.
        if (!section.rows.empty()) {
            sections.push_back(std::move(section));
        }
    }
    return sections;
}

} // namespace corvalo
