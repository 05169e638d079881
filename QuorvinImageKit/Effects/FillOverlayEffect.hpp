// FillOverlayEffect: covers the layer's shape with its FillGenerator's colour, gradient or
// pattern; the kind is the generator's content type. Its image fills the shape's
// rectangle; the layer confines it to the shape.
#pragma once

#include "QuorvinImageKit/Effects/FilledEffect.hpp"

namespace qik {

class FillOverlayEffect final : public FilledEffect {
public:
    // A colour fill whose positions follow the layer.
    [[nodiscard]] static std::shared_ptr<FillOverlayEffect> make();
    [[nodiscard]] static std::shared_ptr<FillOverlayEffect> decode(const fnd::Decoder& decoder);

    [[nodiscard]] Kind kind() const override { return Kind::fillOverlay; }
    [[nodiscard]] std::string name() const override;
    [[nodiscard]] std::string effectDescription() const override;
    [[nodiscard]] std::shared_ptr<LayerEffect> copy() const override;
    void encode(fnd::Encoder& encoder) const override;
    // The layered file's effect descriptor (LayerEffectsPSD.cpp); `context` may be null.
    // The kind of content follows the descriptor's class.
    // `placement` is the layer's: the file places a layer-aligned pattern from its reference
    // point and spans a gradient over its bounds, the model counts both from its shape.
    [[nodiscard]] static std::shared_ptr<FillOverlayEffect> fromPSDDescriptor(const qio::PSDDescriptor& descriptor,
                                                                              const PageContainerCodingContext* context,
                                                                              const PSDEffectPlacement& placement = {});
    [[nodiscard]] std::shared_ptr<qio::PSDDescriptor> psdDescriptor() const override;

    [[nodiscard]] const std::shared_ptr<FillGenerator>& generator() const { return fillGenerator(); }

    [[nodiscard]] cg::Rect outputImageExtent() const override { return shapeExtent(); }
    [[nodiscard]] qic::Image outputImage(const qic::RenderContext& context) const override;
    void invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) override;

private:
    FillOverlayEffect() = default;
};

} // namespace qik
