/*
 * Turns pointer positions into a proposed layer and document notifications into panel refreshes.
 * Moves and clicks both pass through updateProposedLayer(), which stores its result with
 * setProposedLayer(); the overlay is drawn from that stored proposal, and a click selects it
 * through the document controller. The proposal is held weakly, so a layer that goes away simply
 * stops being proposed. Panel refreshes go through forEachPanel() and do not touch the proposal.
 */
#include "QuorvinImageKit/Tools/InfoTool.hpp"

#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"
#include "QuorvinImageKit/Tools/LayerHighlight.hpp"

#include <vector>

namespace qik {
namespace {

qic::IntegralPoint pagePixel(const ImageKitView& view, const ToolEvent& event) {
    return qic::IntegralPoint(view.convertPointToPage(view.convertPointFromWindow(event.locationInWindow)));
}

} // namespace

std::string_view InfoTool::rawValue(AutoSelectMode mode) { return mode == AutoSelectMode::none ? "None" : "Layer"; }

// The inverse of rawValue(): the two must change together, or a written mode no longer reads back.
// Matching is case-sensitive, so "layer" gives nullopt.
std::optional<InfoTool::AutoSelectMode> InfoTool::autoSelectMode(std::string_view rawValue) {
    if (rawValue == "None") {
        return AutoSelectMode::none;
    }
    if (rawValue == "Layer") {
        return AutoSelectMode::layer;
    }
    return std::nullopt;
}

InfoTool::InfoTool(const std::shared_ptr<ImageKitDocumentController>& controller) : Tool(controller) {
    setLocalizedName(localizedString("Information"));
    setToolTip(localizedString("Information"));
}

// ---- Panels

template <typename Step>
void InfoTool::forEachPanel(Step step) const {
    // A copy: a refresh may close a panel, which leaves the table.
    const std::vector<ToolPanel*> panels = toolViewControllers();
    for (ToolPanel* panel : panels) {
        step(*panel);
    }
}

void InfoTool::pagePropertiesDidChange(const fnd::Notification& /*notification*/) {
    forEachPanel([](ToolPanel& panel) { panel.updateControlsFromTool(); });
}

void InfoTool::canvasContentDidChange(const fnd::Notification& /*notification*/) {
    forEachPanel([](ToolPanel& panel) {
        // A cross-cast between two unrelated interfaces: it succeeds when the panel object
        // implements both, and a panel that is just a ToolPanel is passed over.
        if (auto* info = dynamic_cast<InfoToolPanel*>(&panel)) {
            info->updateCanvasProperties();
        }
    });
}

void InfoTool::canvasMetadataDidChange(const fnd::Notification& /*notification*/) {
    forEachPanel([](ToolPanel& panel) {
        if (auto* info = dynamic_cast<InfoToolPanel*>(&panel)) {
            info->updateMetadata();
        }
    });
}

// ---- Auto-select

void InfoTool::setProposedLayer(const std::shared_ptr<ImageLayer>& layer) {
    // Compared before the assignment overwrites the old value. Pointer moves arrive here
    // constantly, and an overlay update is requested just when the proposal really differs; an
    // expired proposal compares as null.
    const bool changed = m_proposedLayer.lock() != layer;
    m_proposedLayer = layer;
    if (changed) {
        if (const auto controller = imageDocumentController()) {
            controller->setNeedsUpdateToolOverlay(*this);
        }
    }
}

void InfoTool::updateProposedLayer(const qic::IntegralPoint& point) {
    const auto controller = imageDocumentController();
    const auto page = selectedPage();
    // Only while the canvas shows the whole page, not one layer or mask alone.
    if (!controller || !page || m_autoSelectMode == AutoSelectMode::none ||
        controller->focusedItem().get() != static_cast<const qic::ImageProvider*>(page.get())) {
        setProposedLayer(nullptr);
        return;
    }
    const auto items = controller->selectedItems(false);
    std::shared_ptr<ImageLayer> hit;
    const auto& children = page->rootLayer()->layers();
    // Children are stored bottom to top, so the walk runs backwards and stops at the first hit:
    // with {background, photo, text} all under the point, text is proposed.
    for (auto it = children.rbegin(); it != children.rend() && !hit; ++it) {
        hit = (*it)->hitTest(point, false);
    }
    if (!hit) {
        setProposedLayer(nullptr);
        return;
    }
    for (const auto& item : items) {
        // Both sides are compared as pointers to the same base class, since the address of a base
        // part can differ from that of the whole object.
        if (item.get() == static_cast<const ImageLayerOrAlphaChannel*>(hit.get())) {
            setProposedLayer(nullptr);
            return;
        }
        // A hit inside a selected group counts as selected already. The search does not go on to
        // the layers below: a selected layer on top hides them from the proposal.
        if (const auto group = std::dynamic_pointer_cast<GroupLayer>(item);
            group && group->allLayers().contains(hit.get())) {
            setProposedLayer(nullptr);
            return;
        }
    }
    setProposedLayer(hit);
}

bool InfoTool::selectProposedLayer(const qic::IntegralPoint& point, bool extendingSelection) {
    const auto controller = imageDocumentController();
    if (!controller) {
        setProposedLayer(nullptr);
        return false;
    }
    // The proposal is worked out afresh at the click's own point, so a click needs no earlier move
    // and cannot select a layer that an outdated proposal still names. With auto-select off this
    // clears the proposal, and the result is false.
    updateProposedLayer(point);
    bool selected = false;
    if (const auto layer = autoSelectProposedLayer()) {
        controller->selectItems({layer}, extendingSelection);
        selected = true;
    }
    // The layer is now part of the selection, so its outline must go; the next pointer move makes
    // a new proposal against the changed selection.
    setProposedLayer(nullptr);
    return selected;
}

// ---- Events and overlay

void InfoTool::mouseExited(const ToolEvent& /*event*/) { setProposedLayer(nullptr); }

void InfoTool::mouseMoved(ImageKitView& view, const ToolEvent& event) { updateProposedLayer(pagePixel(view, event)); }

void InfoTool::mouseDown(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    (void)selectProposedLayer(pagePixel(view, event), event.has(ToolEvent::command));
}

void InfoTool::drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& /*dirtyRect*/) {
    // The stored proposal is not consulted when auto-select is off, so one left from before is not
    // outlined.
    if (m_autoSelectMode == AutoSelectMode::none) {
        return;
    }
    if (const auto layer = autoSelectProposedLayer()) {
        drawLayerHighlight(view, context, *layer);
    }
}

} // namespace qik
