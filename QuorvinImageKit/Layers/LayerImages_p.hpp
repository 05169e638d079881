// Image helpers of the layer render graph.
#pragma once

#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"

#include <memory>

namespace qik {
class FillCanvas;
class ImageLayer;
} // namespace qik

namespace qik::detail {

// An image-intent image as the grey mask of its alpha (opaque white, transparent black,
// black outside its extent); a mask unchanged. Data cannot be a mask (fatal).
[[nodiscard]] qic::Image maskRepresentation(const qic::Image& image);
// Kept where the mask is white, transparent where it is black.
[[nodiscard]] qic::Image masked(const qic::Image& image, const qic::Image& mask);

// The colour a pass-through group shows where it covers, for the layers clipped to it: its
// composite `passedThrough` (which holds the backdrop `below` where the group's coverage
// `coverage`, a mask, is partial) with the backdrop's share taken out again,
// (passedThrough − (1 − s)·below) / s; the composite itself where s is 0. Premultiplied.
[[nodiscard]] qic::Image passThroughCoveredColor(const qic::Image& passedThrough, const qic::Image& below,
                                                 const qic::Image& coverage);

// The content of a layer masked by its layer mask: the shape the effects are drawn from. A
// fill cut out by a mask in use runs on past the page as far as an effect reaches, so that a
// shape crossing the page's edge is stroked and glows from its own edge there.
//
// As an outline, a fill cut out by its mask counts as opaque wherever the mask keeps it: the
// shape a stroke follows is the mask's outline, not the fill's own transparency (a gradient to
// transparent in a square shape is stroked round the square). Other content is its own outline.
class MaskedContentNode final : public qic::ImageNode, public std::enable_shared_from_this<MaskedContentNode> {
public:
    explicit MaskedContentNode(bool outline = false) : m_outline(outline) {}
    void setInputImageProvider(const std::shared_ptr<qic::ImageProvider>& provider);
    void setInputMaskProvider(const std::shared_ptr<qic::ImageProvider>& provider);
    void setLayer(const std::weak_ptr<const ImageLayer>& layer) { m_layer = layer; }
    // The layer's mask came into use or went out of it: a fill's shape grew or shrank.
    void maskUseDidChange();

    [[nodiscard]] cg::Rect outputImageExtent() const override;
    [[nodiscard]] qic::Image outputImage(const qic::RenderContext& context) const override;
    void invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) override;

private:
    // The fill the shape is cut out of, when it runs past the page.
    [[nodiscard]] const FillCanvas* reachingFill(const qic::ImageProvider& image) const;

    std::weak_ptr<qic::ImageProvider> m_image;
    std::weak_ptr<qic::ImageProvider> m_mask;
    std::weak_ptr<const ImageLayer> m_layer;
    bool m_outline;
};

} // namespace qik::detail
