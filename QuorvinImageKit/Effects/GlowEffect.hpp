// GlowEffect: one class for the drop shadow, inner shadow, outer glow and inner glow; the
// kind is fixed when the effect is made. Its output is the effect's colour or gradient,
// shaped like a shadow or glow of the layer's shape: a soft mask of two box blurs, or a
// precise one from the shared distance maps (glows only), widened by the spread, grown
// from the centre, steepened by a glow's range, mapped by the contour, roughened by noise, moved by the shadow offset
// and cut by the shape.
//
// Every setting follows the change protocol of LayerEffect, named after the kind.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/CurvesData.hpp"
#include "QuorvinImageKit/Effects/LayerEffect.hpp"

#include "QuorvinImageCore/Gradients/ColorGradient.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"

namespace qik {

class GlowEffect final : public LayerEffect {
public:
    enum class GlowType { innerGlow, outerGlow, innerShadow, dropShadow };
    enum class ContentType { color, gradient };
    enum class Technique { soft, precise };
    enum class GlowSource { edge, center };

    static constexpr double maximumShadowDistance = 30000;

    // With the kind's defaults (blend mode, colour, distance, opacity 0.35).
    [[nodiscard]] static std::shared_ptr<GlowEffect> make(GlowType type);
    // The keyed form of one glow of the kind its container key names.
    [[nodiscard]] static std::shared_ptr<GlowEffect> decode(const fnd::Decoder& decoder, GlowType type);

    [[nodiscard]] Kind kind() const override { return Kind::glow; }
    [[nodiscard]] std::string name() const override;
    [[nodiscard]] std::shared_ptr<LayerEffect> copy() const override;
    void encode(fnd::Encoder& encoder) const override;
    // The layered file's effect descriptor (LayerEffectsPSD.cpp); `context` may be null.
    // The kind follows the descriptor's class.
    [[nodiscard]] static std::shared_ptr<GlowEffect> fromPSDDescriptor(const qio::PSDDescriptor& descriptor,
                                                                       const PageContainerCodingContext* context);
    [[nodiscard]] std::shared_ptr<qio::PSDDescriptor> psdDescriptor() const override;

    [[nodiscard]] GlowType glowType() const { return m_glowType; }
    [[nodiscard]] bool isInner() const {
        return m_glowType == GlowType::innerGlow || m_glowType == GlowType::innerShadow;
    }
    [[nodiscard]] bool isShadow() const {
        return m_glowType == GlowType::innerShadow || m_glowType == GlowType::dropShadow;
    }

    [[nodiscard]] double noise() const { return m_noise; }
    void setNoise(double noise);
    [[nodiscard]] double spread() const { return m_spread; }
    void setSpread(double spread);
    // A glow's range: the share of its falloff the contour spans (0.5 by default, when the mask
    // is as it has always been drawn); a smaller one reaches the contour's end sooner, so the
    // glow stays full further out. Kept within minimumRange … 1; shadows have none.
    static constexpr double minimumRange = 0.01;
    [[nodiscard]] double range() const { return m_range; }
    void setRange(double range);
    [[nodiscard]] ContentType contentType() const { return m_contentType; }
    void setContentType(ContentType type);
    [[nodiscard]] const qic::PixelRGBA32& color() const { return m_color; }
    void setColor(const qic::PixelRGBA32& color);
    [[nodiscard]] const qic::ColorGradient& gradient() const { return m_gradient; }
    void setGradient(const qic::ColorGradient& gradient);
    [[nodiscard]] Technique technique() const { return m_technique; }
    // Shadows are always soft; precise is taken by glows only.
    void setTechnique(Technique technique);
    [[nodiscard]] GlowSource glowSource() const { return m_glowSource; }
    void setGlowSource(GlowSource source);
    [[nodiscard]] double shadowDistance() const { return m_shadowDistance; }
    // Kept within 0 … 30000.
    void setShadowDistance(double distance);
    [[nodiscard]] bool layerKnocksOutEffect() const { return m_layerKnocksOutEffect; }
    void setLayerKnocksOutEffect(bool knocksOut);
    [[nodiscard]] const CurvesData& effectShape() const { return m_effectShape; }
    void setEffectShape(const CurvesData& contour);

    // The offset of a shadow along the effective light angle.
    [[nodiscard]] cg::Vector shadowOffset() const;
    // An outer glow whose gradient or contour does not fade out at its size is cut there by
    // the outer distance band, whatever its technique, so it needs the outer distance map.
    [[nodiscard]] bool isCutByDistanceBand() const;

    [[nodiscard]] cg::Rect outputImageExtent() const override;
    [[nodiscard]] qic::Image outputImage(const qic::RenderContext& context) const override;
    // The same image through the general image operations whatever the settings; a soft
    // mask of the blur, spread, offset and knock-out alone is otherwise made by one fused
    // kernel on one channel, held to this within float rounding.
    [[nodiscard]] qic::Image composedOutputImage(const qic::RenderContext& context) const;
    void invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) override;

protected:
    void globalLightChange() override;

private:
    explicit GlowEffect(GlowType type);
    [[nodiscard]] std::optional<qic::Image> softShadowOutputImage(const qic::RenderContext& context) const;

    GlowType m_glowType;
    double m_noise = 0;
    double m_spread = 0;
    double m_range = 0.5;
    ContentType m_contentType = ContentType::color;
    qic::PixelRGBA32 m_color{1, 1, 1, 1};
    qic::ColorGradient m_gradient;
    Technique m_technique = Technique::soft;
    GlowSource m_glowSource = GlowSource::edge;
    double m_shadowDistance = 0;
    bool m_layerKnocksOutEffect = true;
    CurvesData m_effectShape;
};

} // namespace qik
