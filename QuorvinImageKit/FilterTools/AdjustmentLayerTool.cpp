/*
 * Keeps a filter tool tied to the adjustment of the document's most selected item. Selection
 * changes arrive in setMostSelectedItem, which either keeps the current binding or takes it down
 * and builds a new one. A null filter() marks the unbound state, and the canvas overrides test it
 * before they hand over to FilterTool. Notifications from the bound layer pass through
 * layerPropertiesDidChange to a block on the main queue that refreshes the panels and the overlay.
 */
#include "QuorvinImageKit/FilterTools/AdjustmentLayerTool.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Editing/EditingLocks.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include <algorithm>
#include <array>

namespace qik {
namespace {

fnd::NotificationCenter& adjustmentCenter() { return fnd::NotificationCenter::defaultCenter(); }

// What the panels show of the layer itself.
constexpr std::array<std::string_view, 4> layerNotifications{
    ImageLayer::isClippedNotification, ImageLayer::opacityDidChangeNotification,
    ImageLayer::blendModeDidChangeNotification, editingLocksDidChangeNotification};

} // namespace

std::shared_ptr<AdjustmentLayer> AdjustmentLayerTool::adjustmentLayer() const {
    return std::dynamic_pointer_cast<AdjustmentLayer>(mostSelectedItem());
}

void AdjustmentLayerTool::setMostSelectedItem(const std::shared_ptr<ImageLayerOrAlphaChannel>& item) {
    // Taken before the base class receives the new item, because adjustmentLayer() works its
    // answer out from mostSelectedItem() on each call.
    const auto old = adjustmentLayer();
    const auto layer = std::dynamic_pointer_cast<AdjustmentLayer>(item);
    // The filter() test sends a layer that is still selected but has no filter bound through the
    // full rebinding below.
    if (old && old == layer && filter()) {
        FilterTool::setMostSelectedItem(item);
        return;
    }
    // Unbinding comes first and does not depend on the new item, so an item that is no adjustment
    // layer leaves the tool with neither filter nor observers.
    setFilter(nullptr);
    removeLayerObservers();
    FilterTool::setMostSelectedItem(item);
    if (layer) {
        registerLayerObservers(*layer);
        setFilter(layer->adjustmentFilter());
    }
}

void AdjustmentLayerTool::registerLayerObservers(const AdjustmentLayer& layer) {
    m_observedLayer = layer.notificationObject();
    // Registered under the tool's base address, so that the base's destructor removes them.
    const void* owner = static_cast<const Tool*>(this);
    for (const std::string_view name : layerNotifications) {
        adjustmentCenter().addObserver(
            name, m_observedLayer, [this](const fnd::Notification&) { layerPropertiesDidChange(); }, owner);
    }
}

void AdjustmentLayerTool::removeLayerObservers() {
    if (!m_observedLayer) {
        return;
    }
    // Must be the address used at registration. The class has two bases, so a derived pointer
    // turned into void need not equal the Tool address.
    const void* owner = static_cast<const Tool*>(this);
    for (const std::string_view name : layerNotifications) {
        adjustmentCenter().removeObserver(owner, name, m_observedLayer);
    }
    m_observedLayer = nullptr;
}

void AdjustmentLayerTool::layerPropertiesDidChange() { scheduleControlsRefresh(); }

void AdjustmentLayerTool::scheduleControlsRefresh() {
    // The captured shared pointer keeps the tool alive until the block has run. Each notification
    // queues its own block, so three changes in a row give three refreshes.
    dispatch::mainQueue()->async([self = std::static_pointer_cast<AdjustmentLayerTool>(shared_from_this())] {
        // A copy, so that a refresh which changes the tool's list cannot invalidate this loop. The
        // search below compares addresses and does not dereference a pointer to a closed panel.
        const std::vector<ToolPanel*> panels = self->toolViewControllers();
        for (ToolPanel* panel : panels) {
            // A panel refreshed before may have closed another.
            const auto& live = self->toolViewControllers();
            if (std::find(live.begin(), live.end(), panel) != live.end()) {
                panel->updateControlsFromTool();
            }
        }
        if (const auto controller = self->imageDocumentController()) {
            controller->setNeedsUpdateToolOverlay(*self);
        }
    });
}

void AdjustmentLayerTool::targetCanvasDidChange(const fnd::Notification& notification) {
    // Popping the group may release it, and the group owns this tool.
    const auto keepAlive = shared_from_this();
    FilterTool::targetCanvasDidChange(notification);
    const auto controller = imageDocumentController();
    // Binding goes through setFilter and not beginPreview, so the endPreview inside the base call
    // returns early and popping the group is left to this code.
    if (ToolGroup* group = owner(); group && controller) {
        controller->popModalToolGroup(*group);
    }
}

bool AdjustmentLayerTool::wantsContiniuousCursorUpdates() const {
    // The order matters: the base implementation calls canvasFilter(), which is a fatal error
    // without a filter.
    return filter() && FilterTool::wantsContiniuousCursorUpdates();
}

Cursor AdjustmentLayerTool::cursor(const ToolEvent& event, ImageKitView& view) {
    return filter() ? FilterTool::cursor(event, view) : arrowCursor();
}

bool AdjustmentLayerTool::drawsToolOverlay() const { return filter() && FilterTool::drawsToolOverlay(); }

void AdjustmentLayerTool::drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& dirtyRect) {
    if (filter()) {
        FilterTool::drawOverlay(view, context, dirtyRect);
    }
}

void AdjustmentLayerTool::filterMouseDown(ImageKitView& view, const ToolEvent& event, float pressure) {
    if (filter()) {
        FilterTool::filterMouseDown(view, event, pressure);
    }
}

void AdjustmentLayerTool::filterMouseDragged(ImageKitView& view, const ToolEvent& event, float pressure) {
    if (filter()) {
        FilterTool::filterMouseDragged(view, event, pressure);
    }
}

void AdjustmentLayerTool::filterMouseUp(ImageKitView& view, const ToolEvent& event, float pressure) {
    if (filter()) {
        FilterTool::filterMouseUp(view, event, pressure);
    } else {
        // With no filter bound there is nothing to finish, but information left from an earlier
        // drag must not reach the filter bound next.
        setDraggingInfo(std::nullopt);
    }
}

} // namespace qik
