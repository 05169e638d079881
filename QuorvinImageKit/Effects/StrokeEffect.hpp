// StrokeEffect: a band of `radius` pixels along the edge of the layer's shape (outside,
// centred on it or inside), filled by its FillGenerator: a colour, a gradient (laid out
// between the generator's points, or along the band for a shaped gradient) or a pattern.
// With `isKnockingOutContent` the layer shows what lies below it under the stroke.
#pragma once

#include "QuorvinImageKit/Effects/FilledEffect.hpp"

#include <optional>
#include <string_view>

namespace qik {

class StrokeEffect final : public FilledEffect {
public:
    static constexpr double centerRadius = 125;

    // "Outside", "Center", "Inside".
    [[nodiscard]] static std::string_view rawValue(StrokePosition position);
    [[nodiscard]] static std::optional<StrokePosition> positionWithRawValue(std::string_view raw);

    // Knocks out, outside, a colour fill.
    [[nodiscard]] static std::shared_ptr<StrokeEffect> make();
    // Needs the document's coding context in the decoder's user info.
    [[nodiscard]] static std::shared_ptr<StrokeEffect> decode(const fnd::Decoder& decoder);

    [[nodiscard]] Kind kind() const override { return Kind::stroke; }
    [[nodiscard]] std::string name() const override;
    [[nodiscard]] std::string effectDescription() const override;
    [[nodiscard]] std::shared_ptr<LayerEffect> copy() const override;
    void encode(fnd::Encoder& encoder) const override;
    // The layered file's effect descriptor (LayerEffectsPSD.cpp); `context` may be null.
    // `placement` is the layer's: the file places a layer-aligned pattern from its reference
    // point and spans a gradient over its bounds, the model counts both from its shape.
    [[nodiscard]] static std::shared_ptr<StrokeEffect> fromPSDDescriptor(const qio::PSDDescriptor& descriptor,
                                                                         const PageContainerCodingContext* context,
                                                                         const PSDEffectPlacement& placement = {});
    [[nodiscard]] std::shared_ptr<qio::PSDDescriptor> psdDescriptor() const override;

    [[nodiscard]] StrokePosition strokePosition() const { return m_strokePosition; }
    void setStrokePosition(StrokePosition position);
    [[nodiscard]] bool isKnockingOutContent() const { return m_isKnockingOutContent; }
    void setKnockingOutContent(bool knocksOut);

    [[nodiscard]] cg::Rect outputImageExtent() const override;
    [[nodiscard]] qic::Image outputImage(const qic::RenderContext& context) const override;
    // The band without the shape cut out of it, for a layer that lays an outside stroke on
    // its backdrop before its content: in the content's soft edge the two then share each
    // pixel instead of both letting the backdrop through.
    [[nodiscard]] qic::Image outputImageUnderContent(const qic::RenderContext& context) const;
    void invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) override;

private:
    StrokeEffect() = default;
    [[nodiscard]] cg::Rect grown(const cg::Rect& rect) const;
    // What a layer-aligned gradient read from or written to a layered file spans, given the
    // layer's bounds there.
    [[nodiscard]] cg::Rect gradientSpan(const cg::Rect& layerBounds) const;
    [[nodiscard]] qic::Image shapedGradient(const qic::RenderContext& context, const qic::Image& band) const;
    [[nodiscard]] qic::Image image(const qic::RenderContext& context, bool clipsToShape) const;

    bool m_isKnockingOutContent = true;
    StrokePosition m_strokePosition = StrokePosition::outside;
};

} // namespace qik
