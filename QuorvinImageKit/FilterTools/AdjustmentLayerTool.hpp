// AdjustmentLayerTool: the one tool of the adjustment-layer tool group. It is a FilterTool
// bound to the adjustment of the document's most selected item while that item is an
// adjustment layer, so every change made in its panels changes the layer itself; nothing is
// previewed on a canvas and nothing is applied at the end.
//
// Binding follows the most selected item: the same adjustment layer again keeps everything;
// another adjustment layer rebinds; anything else (another kind of layer, a channel, the page,
// nothing) leaves the tool without a filter and observing nothing. While bound, the layer's
// clipping, opacity, blend-mode and lock notifications refresh the tool's panels on the next
// turn of the main queue. Any change of the target canvas ends the edit: the tool asks the
// window to pop its group. Canvas events and queries while unbound are ignored.
//
// Made with Tool::make<AdjustmentLayerTool>(controller). Main thread.
#pragma once

#include "QuorvinImageKit/FilterTools/FilterTool.hpp"

#include <memory>
#include <string_view>

namespace qik {

class AdjustmentLayer;

class AdjustmentLayerTool final : public FilterTool {
public:
    static constexpr std::string_view toolName = "AdjustmentLayerTool";

    [[nodiscard]] std::string_view name() const override { return toolName; }

    // The bound adjustment layer; none while the most selected item is no adjustment layer.
    [[nodiscard]] std::shared_ptr<AdjustmentLayer> adjustmentLayer() const;

    // ---- Tool
    void setMostSelectedItem(const std::shared_ptr<ImageLayerOrAlphaChannel>& item) override;
    void targetCanvasDidChange(const fnd::Notification& notification) override;
    [[nodiscard]] bool wantsContiniuousCursorUpdates() const override;
    [[nodiscard]] Cursor cursor(const ToolEvent& event, ImageKitView& view) override;
    [[nodiscard]] bool drawsToolOverlay() const override;
    void drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& dirtyRect) override;

    // The layer announced a change of its clipping, opacity, blend mode or locks.
    void layerPropertiesDidChange();

protected:
    void filterMouseDown(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void filterMouseDragged(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void filterMouseUp(ImageKitView& view, const ToolEvent& event, float pressure) override;

private:
    explicit AdjustmentLayerTool(const std::shared_ptr<ImageKitDocumentController>& controller)
        : FilterTool(controller) {}
    friend class Tool;

    void registerLayerObservers(const AdjustmentLayer& layer);
    void removeLayerObservers();
    // Later on the main queue: every live panel refreshes, then one overlay refresh.
    void scheduleControlsRefresh();

    // The layer's address as the sender of the observed notifications; none while unbound.
    const void* m_observedLayer = nullptr;
};

} // namespace qik
