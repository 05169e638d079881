// AdjustmentLayer: a layer that changes the look of everything below it. It holds one
// adjustment Filter and renders that filter applied to the composite of the layers below
// (the render context's background), limited by its layer mask while the mask is on. The
// filter's blend mode and opacity are kept equal to the layer's: the layer's values are
// copied into the filter, and a change made in the filter is taken over by the layer (with
// the layer's undo and notices). The filter's page follows the layer's.
//
// Keyed form: the shared layer keys with "Type" "Adjustment", then the filter under
// "Adjustment Filter" with its own "Type". Main thread only; made with make() or decode().
#pragma once

#include "QuorvinImageKit/Coding/CodingKeys.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"

namespace qik {

class AdjustmentLayer final : public ImageLayer, public FilterChangeObserver {
public:
    // A layer with a new InvertFilter.
    [[nodiscard]] static std::shared_ptr<AdjustmentLayer> make();
    [[nodiscard]] static std::shared_ptr<AdjustmentLayer> make(std::shared_ptr<Filter> filter);
    ~AdjustmentLayer() override;

    [[nodiscard]] std::string_view layerTypeName() const override { return kAdjustmentLayerType; }
    // Tools address the mask: the layer has no content canvas.
    [[nodiscard]] std::map<std::string, std::string> defaultViewSettings() const override {
        return {{std::string(targetCanvasSelectorKey), std::string(targetCanvasSelectorMask)}};
    }

    [[nodiscard]] const std::shared_ptr<Filter>& adjustmentFilter() const { return m_filter; }
    // Rebinds: the old filter stops reporting to the layer, the new one takes the layer's
    // blend mode and opacity. No undo, no broadcast; its page is set with the next page.
    void setAdjustmentFilter(std::shared_ptr<Filter> filter);
    // The filter kind's localized name, shown for an untitled adjustment layer.
    [[nodiscard]] std::string localizedName() const { return m_filter->localizedName(); }
    // For a clipped layer, the nearest unclipped layer below it in its group.
    [[nodiscard]] std::shared_ptr<ImageLayer> baseLayer() const;

    void setPage(const std::shared_ptr<LayerPage>& page) override;
    void convertColorSpace(const cg::ColorSpace& from, const cg::ColorSpace& to, cg::RenderingIntent intent) override;

    // An adjustment reaches as far as the layers below it.
    [[nodiscard]] cg::Rect outputImageExtent() const override { return cg::Rect::infinite(); }
    [[nodiscard]] qic::Image outputImage(const qic::RenderContext& context) const override;

    void filterWillChange(Filter&) override {}
    void filterDidChange(Filter& filter) override;

    void encode(fnd::Encoder& encoder) const override;
    // A filter kind that is unknown, or not available in this version, throws code 109.
    [[nodiscard]] static std::shared_ptr<AdjustmentLayer> decode(const fnd::Decoder& decoder);
    [[nodiscard]] std::shared_ptr<ImageLayer> copy() const override;

private:
    explicit AdjustmentLayer(std::shared_ptr<Filter> filter) : m_filter(std::move(filter)) {}
    void bindFilter();
    void copyBlendingIntoFilter();
    void observeOwnBlending();

    std::shared_ptr<Filter> m_filter;
    bool m_isCopyingIntoFilter = false;
};

} // namespace qik
