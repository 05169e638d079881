// The Layer creation family: empty pixel layers and groups, a group of the selected
// layers, fill layers and one adjustment layer per adjustment kind, each placed at the
// window's insertion point, selected, and one named step of the page's undo.
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/CommandRows_p.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/Layers/AdjustmentKinds.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageLayerPlacement.hpp"

namespace corvalo {

namespace {
namespace creationRows {

using namespace rows;

bool hasSelection(const qik::Page& page) { return page.selectionMask() && !page.selectionMask()->isEmpty(); }

void selectNewLayer(CommandContext& context, const std::shared_ptr<qik::ImageLayer>& layer) {
    context.selectItems({layer}, false);
    context.setMostSelectedItem(layer);
}

struct Placement {
    std::shared_ptr<qik::Page> page;
    std::shared_ptr<qik::GroupLayer> group;
    std::int64_t index;
};

// Where the new layer goes; no page is the internal inconsistency.
Placement placement(CommandContext& context) {
    auto page = context.selectedPage();
    auto [group, index] = context.layerInsertionPoint();
    if (!page || !group) {
        std::rethrow_exception(context.internalInconsistencyError());
    }
    return {std::move(page), std::move(group), index};
}

void nameStep(const qik::Page& page, const std::string& name) {
    if (auto* manager = page.undoManager()) {
        manager->setActionName(name);
    }
}

// New layers are named as the layer panel shows an untitled one, so the name is saved with
// them (a PSD has no other).
void nameNewLayer(qik::ImageLayer& layer, const char* key, const char* comment) {
    layer.setTitle(fnd::localizedString(key, comment));
}

void nameNewGroup(qik::ImageLayer& group) { nameNewLayer(group, "Group", "Group layer title placeholder string."); }

void addPlainLayer(CommandContext& context, const std::shared_ptr<qik::ImageLayer>& layer, const char* actionName,
                   const char* comment) {
    const auto at = placement(context);
    at.group->addLayer(layer, at.index);
    selectNewLayer(context, layer);
    nameStep(*at.page, fnd::localizedString(actionName, comment));
}

void addGroupFromSelectedLayers(CommandContext& context, const WindowState& state) {
    const auto at = placement(context);
    // Bottom first, so each moved layer goes on top of those moved before it.
    const WindowState::Layers layers(state.topLevel.rbegin(), state.topLevel.rend());
    const auto made = qik::GroupLayer::make();
    nameNewGroup(*made);
    {
        fnd::UndoGroup step(at.page->undoManager());
        at.group->addLayer(made, at.index);
        for (const auto& layer : layers) {
            qik::moveLayer(*at.page, layer, made, made->layerCount());
        }
    }
    selectNewLayer(context, made);
    nameStep(*at.page, fnd::localizedString("New Layer Group", "New Layer Group undo"));
}

void addFillLayer(CommandContext& context) {
    const auto at = placement(context);
    fnd::UndoGroup step(at.page->undoManager());
    const auto layer = qik::ContentLayer::make();
    nameNewLayer(*layer, "Fill Layer", "Fill layer title placeholder string.");
    const auto canvas = qik::FillCanvas::make();
    layer->setContentCanvas(canvas);
    at.group->addLayer(layer, at.index);
    canvas->alignToPage();
    if (hasSelection(*at.page)) {
        layer->addLayerMask(qik::ImageLayer::NewLayerMaskType::fromSelectionMask);
    }
    selectNewLayer(context, layer);
    context.showFillLayerSettings(canvas);
    nameStep(*at.page, fnd::localizedString("New Fill Layer", "New fill layer action name."));
}

void addAdjustmentLayer(CommandContext& context, const qik::AdjustmentKind& kind) {
    if (!kind.make) {
        std::rethrow_exception(context.internalInconsistencyError());
    }
    const auto filter = kind.make();
    const auto layer = qik::AdjustmentLayer::make(filter);
    // Named as the layer panel shows it.
    layer->setTitle(layer->localizedName());
    const auto at = placement(context);
    fnd::UndoGroup step(at.page->undoManager());
    at.group->addLayer(layer, at.index);
    if (hasSelection(*at.page)) {
        layer->addLayerMask(qik::ImageLayer::NewLayerMaskType::fromSelectionMask);
    }
    selectNewLayer(context, layer);
    if (filter->hasOptionsDialog()) {
        context.showAdjustmentLayerSettings(layer);
    }
    nameStep(*at.page, titledActionName("New Adjustment Layer \"%@\"", "New adjustment layer action name.",
                                        layer->localizedName()));
}

// A new layer: offered while a page is shown, made with its errors presented.
Command creationRow(std::string_view id, std::string_view key, std::string_view comment, std::function<bool()> offered,
                    std::function<void(CommandContext&)> add) {
    return pageRow(id, key, comment, when([offered = std::move(offered)](const WindowState&) { return offered(); }),
                   PlainRun([add = std::move(add)](CommandContext& context, const WindowState&) {
                       context.presenting([&] { add(context); });
                   }));
}

} // namespace creationRows
} // namespace

std::vector<Command> layerCreationCommands() {
    using namespace creationRows;
    const auto always = [] { return true; };
    std::vector<Command> made = {
        creationRow("addContentLayer", "New Layer", "New layer menu item", always,
                    [](CommandContext& context) {
                        const auto layer = qik::ContentLayer::make();
                        nameNewLayer(*layer, "Layer", "Content layer title placeholder string.");
                        addPlainLayer(context, layer, "New Layer", "New Layer undo");
                    }),
        creationRow("addGroupLayer", "New Group", "New layer menu item", always,
                    [](CommandContext& context) {
                        const auto group = qik::GroupLayer::make();
                        nameNewGroup(*group);
                        addPlainLayer(context, group, "New Layer Group", "New Layer Group undo");
                    }),
        pageRow("addGroupLayerFromSelectedLayers", "New Group from Layers", "New layer menu item",
                when([](const WindowState& s) { return !s.topLevel.empty(); }),
                PlainRun([](CommandContext& context, const WindowState& s) {
                    context.presenting([&] { addGroupFromSelectedLayers(context, s); });
                })),
        creationRow("addFillLayer", "New Fill Layer", "New layer menu item", always,
                    [](CommandContext& context) { addFillLayer(context); }),
    };
    // One per adjustment kind; a kind this version reads but cannot make yet is offered
    // disabled. Titled as the kinds' table says (the filters' own names, as their layers show them).
    for (const auto& kind : qik::adjustmentKinds()) {
        made.push_back(creationRow(
            kind.layerActionID, kind.menuTitleKey, "Adjustment layer kind", [&kind] { return kind.make != nullptr; },
            [&kind](CommandContext& context) { addAdjustmentLayer(context, kind); }));
    }
    return made;
}

const MenuLayout& newLayerMenuLayout() {
    static const MenuLayout layout = {"addContentLayer", "addGroupLayer", "addGroupLayerFromSelectedLayers",
                                      "addFillLayer"};
    return layout;
}

MenuLayout adjustmentLayerMenuLayout() {
    MenuLayout layout;
    for (const auto& kind : qik::adjustmentKinds()) {
        layout.push_back(kind.layerActionID);
    }
    return layout;
}

} // namespace corvalo
