// SatinEffect: soft bands of one colour inside the layer's shape that follow its outline,
// made from two copies of the blurred shape moved apart along an angle: the colour shows
// where the copies differ (or, inverted, where they agree). It never reaches beyond the
// shape's rectangle; the layer confines it to the shape itself.
//
// Every setting follows the change protocol of LayerEffect, named "Satin".
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/CurvesData.hpp"
#include "QuorvinImageKit/Effects/LayerEffect.hpp"

#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"

#include <mutex>
#include <optional>

namespace qik {

class SatinEffect final : public LayerEffect {
public:
    static constexpr double minimumDistance = 1;
    static constexpr double maximumDistance = 250;

    // Black, Multiply, opacity 0.5, size 80, distance 50, angle 0, inverted.
    [[nodiscard]] static std::shared_ptr<SatinEffect> make();
    [[nodiscard]] static std::shared_ptr<SatinEffect> decode(const fnd::Decoder& decoder);

    [[nodiscard]] Kind kind() const override { return Kind::satin; }
    [[nodiscard]] std::string name() const override;
    [[nodiscard]] std::shared_ptr<LayerEffect> copy() const override;
    void encode(fnd::Encoder& encoder) const override;
    // The layered file's effect descriptor (LayerEffectsPSD.cpp); `context` may be null.
    [[nodiscard]] static std::shared_ptr<SatinEffect> fromPSDDescriptor(const qio::PSDDescriptor& descriptor,
                                                                        const PageContainerCodingContext* context);
    [[nodiscard]] std::shared_ptr<qio::PSDDescriptor> psdDescriptor() const override;

    [[nodiscard]] const qic::PixelRGBA32& color() const { return m_color; }
    void setColor(const qic::PixelRGBA32& color);
    [[nodiscard]] double angle() const { return m_angle; }
    // Wrapped into [0, 360).
    void setAngle(double degrees);
    [[nodiscard]] double distance() const { return m_distance; }
    // Kept within 1 … 250.
    void setDistance(double distance);
    [[nodiscard]] const CurvesData& effectShape() const { return m_effectShape; }
    void setEffectShape(const CurvesData& contour);
    [[nodiscard]] bool isInverted() const { return m_isInverted; }
    void setInverted(bool inverted);

    [[nodiscard]] cg::Rect outputImageExtent() const override { return shapeExtent(); }
    [[nodiscard]] qic::Image outputImage(const qic::RenderContext& context) const override;
    // The same image with the shape blurred by the general image operations (and not kept);
    // a layer's shape is otherwise blurred on one channel by one kernel (SatinBlurKernel_p.hpp),
    // held to this within float rounding.
    [[nodiscard]] qic::Image composedOutputImage(const qic::RenderContext& context) const;
    void invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) override;

private:
    SatinEffect() = default;

    // The shape blurred by the size, kept across renders: an edit of the colour, opacity,
    // blend, angle, distance, contour or inversion reads its tiles again instead of blurring
    // the shape anew. Kept for one shape provider, size and quality; dropped whenever the
    // shape changes (on or off); a render that asks for fresh output blurs afresh.
    struct BlurredShape {
        std::weak_ptr<qic::ImageProvider> provider;
        qic::RenderContext::Quality quality;
        double radius;
        qic::Image blurred;
    };
    [[nodiscard]] qic::Image blurredShape(const qic::Image& shape, const qic::RenderContext& context) const;
    // The blur itself: one channel where the shape is a layer's pixels, else the general one.
    [[nodiscard]] qic::Image shapeBlur(const qic::Image& shape, const qic::RenderContext& context) const;
    [[nodiscard]] qic::Image render(const qic::RenderContext& context, bool fusesBlur) const;
    mutable std::mutex m_blurredShapeMutex;
    mutable std::optional<BlurredShape> m_blurredShape;

    qic::PixelRGBA32 m_color{0, 0, 0, 1};
    double m_angle = 0;
    double m_distance = 50;
    CurvesData m_effectShape;
    bool m_isInverted = true;
};

} // namespace qik
