// EmbossEffect: the bevel and emboss. It builds a height field from the layer's shape (or
// its stroke's band) and the shared distance maps, shapes it with the contour and the
// texture pattern, lights it from the light angle and altitude, and paints the lit and
// shaded parts in the highlight and shadow colours over the render context's background.
// The layer then lays that result over its composite with the bevel's mode and opacity.
//
// Every setting follows the change protocol of LayerEffect, named "Bevel & Emboss"; the
// stroke settings mirror the layer's first stroke and register no undo.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/CurvesData.hpp"
#include "QuorvinImageKit/Effects/FilledEffect.hpp"

#include "QuorvinImageCore/DistanceMaps/DistanceMapNode.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

namespace qik {

class EmbossEffect final : public FilledEffect {
public:
    enum class EmbossType { innerBevel, outerBevel, emboss, pillowEmboss, strokeEmboss };
    enum class Technique { smooth, chiselHard, chiselSoft };

    // "Inner Bevel", "Outer Bevel", "Emboss", "Pillow Emboss", "Stroke Emboss".
    [[nodiscard]] static std::string_view rawValue(EmbossType type);
    [[nodiscard]] static std::optional<EmbossType> embossTypeWithRawValue(std::string_view raw);
    // "Smooth", "Chisel Hard", "Chisel Soft".
    [[nodiscard]] static std::string_view rawValue(Technique technique);
    [[nodiscard]] static std::optional<Technique> techniqueWithRawValue(std::string_view raw);

    [[nodiscard]] static std::shared_ptr<EmbossEffect> make();
    // Resolves a texture pattern through the document's coding context.
    [[nodiscard]] static std::shared_ptr<EmbossEffect> decode(const fnd::Decoder& decoder);
    ~EmbossEffect() override;

    [[nodiscard]] Kind kind() const override { return Kind::emboss; }
    [[nodiscard]] std::string name() const override;
    [[nodiscard]] std::shared_ptr<LayerEffect> copy() const override;
    void encode(fnd::Encoder& encoder) const override;
    // The layered file's effect descriptor (LayerEffectsPSD.cpp); `context` may be null.
    // `placement` is the layer's: the file places the texture from its reference point, the
    // model from its shape.
    [[nodiscard]] static std::shared_ptr<EmbossEffect> fromPSDDescriptor(const qio::PSDDescriptor& descriptor,
                                                                         const PageContainerCodingContext* context,
                                                                         const PSDEffectPlacement& placement = {});
    [[nodiscard]] std::shared_ptr<qio::PSDDescriptor> psdDescriptor() const override;
    // The texture pattern while the texture is used.
    [[nodiscard]] PatternTable usedPatterns() const override;

    [[nodiscard]] EmbossType embossType() const { return m_embossType; }
    void setEmbossType(EmbossType type);
    [[nodiscard]] Technique technique() const { return m_technique; }
    void setTechnique(Technique technique);
    [[nodiscard]] double lightAltitude() const { return m_lightAltitude; }
    // Wrapped into [0, 360), then kept at most 90.
    void setLightAltitude(double degrees);
    [[nodiscard]] double depth() const { return m_depth; }
    // Kept within 0.01 … 10.
    void setDepth(double depth);
    [[nodiscard]] bool isReversed() const { return m_isReversed; }
    void setReversed(bool reversed);
    [[nodiscard]] double blurRadius() const { return m_blurRadius; }
    // Kept within 0 … 16.
    void setBlurRadius(double radius);
    [[nodiscard]] const qic::PixelRGBA32& highlightColor() const { return m_highlightColor; }
    void setHighlightColor(const qic::PixelRGBA32& color);
    [[nodiscard]] qic::BlendMode highlightBlendMode() const { return m_highlightBlendMode; }
    void setHighlightBlendMode(qic::BlendMode mode);
    [[nodiscard]] double highlightOpacity() const { return m_highlightOpacity; }
    void setHighlightOpacity(double opacity);
    [[nodiscard]] const qic::PixelRGBA32& shadowColor() const { return m_shadowColor; }
    void setShadowColor(const qic::PixelRGBA32& color);
    [[nodiscard]] qic::BlendMode shadowBlendMode() const { return m_shadowBlendMode; }
    void setShadowBlendMode(qic::BlendMode mode);
    [[nodiscard]] double shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(double opacity);
    [[nodiscard]] double bumpPatternDepth() const { return m_bumpPatternDepth; }
    // Kept within 0 … 1; 0 uses no texture.
    void setBumpPatternDepth(double depth);
    // Its pattern and placement are the texture.
    [[nodiscard]] const std::shared_ptr<FillGenerator>& bumpPatternGenerator() const { return fillGenerator(); }
    [[nodiscard]] bool isBumpPatternInverted() const { return m_isBumpPatternInverted; }
    void setBumpPatternInverted(bool inverted);
    [[nodiscard]] const CurvesData& effectShape() const { return m_effectShape; }
    void setEffectShape(const CurvesData& contour);
    [[nodiscard]] const CurvesData& glossShape() const { return m_glossShape; }
    void setGlossShape(const CurvesData& contour);

    // The layer's first stroke, for the stroke emboss (no undo).
    [[nodiscard]] double strokeRadius() const { return m_strokeRadius; }
    void setStrokeRadius(double radius);
    [[nodiscard]] StrokePosition strokePosition() const { return m_strokePosition; }
    void setStrokePosition(StrokePosition position);

    // The light's direction: the azimuth (angle + 270, + 180 reversed) and the altitude, in
    // degrees, taken from the page while the bevel uses the global light.
    [[nodiscard]] double lightAzimuth() const;
    [[nodiscard]] double effectiveLightAltitude() const;

    void setPage(const std::shared_ptr<CanvasPage>& page) override;
    void setInputEffectShapeProvider(const std::shared_ptr<qic::ImageProvider>& provider) override;

    [[nodiscard]] cg::Rect outputImageExtent() const override;
    // The bevel painted over the context's background, with its intent.
    [[nodiscard]] qic::Image outputImage(const qic::RenderContext& context) const override;
    // The same image with every step through the general image operations; each paint other than
    // a linear dodge or burn is otherwise made by one fused kernel (BevelPaintKernel_p.hpp) and
    // only blended apart, held to this to the bit.
    [[nodiscard]] qic::Image composedOutputImage(const qic::RenderContext& context) const;
    void invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) override;

protected:
    void globalLightChange() override;

private:
    EmbossEffect();
    // How far the bevel reaches beyond the shape; none for an inside one.
    [[nodiscard]] std::optional<double> growth() const;
    void bindBumpPatternGenerator(std::shared_ptr<FillGenerator> generator);
    void updateCustomInnerDistanceMapExtent();
    // The heights inside and outside the shape, for the technique.
    [[nodiscard]] std::optional<std::pair<qic::Image, qic::Image>> heights(const qic::RenderContext& context,
                                                                           const qic::Image& shape) const;
    [[nodiscard]] qic::Image render(const qic::RenderContext& context, bool fusesPaints) const;
    // The surface's normals for the shape (or stroke band) s over the area.
    [[nodiscard]] std::optional<qic::Image> normals(const qic::RenderContext& context, const qic::Image& s,
                                                    const qic::Image& area) const;

    // The normals kept across renders, so that an edit of the light, the colours, blends,
    // opacities or the gloss contour shades them again without making them anew. Kept for the
    // settings they are made from and for one generation of the inputs (the shape, its
    // distance maps, the page's extent), which every input change moves on; not kept with a
    // texture (its generator has settings of its own) or for a render that asks for fresh output.
    struct NormalsKey {
        EmbossType embossType;
        Technique technique;
        double radius, depth, blurRadius, strokeRadius;
        StrokePosition strokePosition;
        CurvesData effectShape;
        cg::Rect extent;
        qic::RenderContext::Quality quality;
        std::uint64_t inputGeneration;
        friend bool operator==(const NormalsKey&, const NormalsKey&) = default;
    };
    struct KeptNormals {
        NormalsKey key;
        qic::Image normals;
        // The area the paints are masked by, made from the same inputs and read by both paints.
        qic::Image area;
    };
    mutable std::mutex m_normalsMutex;
    mutable std::optional<KeptNormals> m_keptNormals;
    std::atomic<std::uint64_t> m_inputGeneration = 0;

    EmbossType m_embossType = EmbossType::innerBevel;
    Technique m_technique = Technique::smooth;
    double m_lightAltitude = 30;
    double m_depth = 1;
    bool m_isReversed = false;
    double m_blurRadius = 0;
    qic::PixelRGBA32 m_highlightColor{1, 1, 1, 1};
    qic::BlendMode m_highlightBlendMode = qic::BlendMode::screen;
    double m_highlightOpacity = 0.5;
    qic::PixelRGBA32 m_shadowColor{0, 0, 0, 1};
    qic::BlendMode m_shadowBlendMode = qic::BlendMode::multiply;
    double m_shadowOpacity = 0.5;
    double m_bumpPatternDepth = 0;
    bool m_isBumpPatternInverted = false;
    CurvesData m_effectShape;
    CurvesData m_glossShape;
    double m_strokeRadius = 0;
    StrokePosition m_strokePosition = StrokePosition::inside;
    std::shared_ptr<qic::DistanceMapNode> m_customInnerDistanceMap;
    fnd::ObserverToken m_pageExtentObservation;
};

} // namespace qik
