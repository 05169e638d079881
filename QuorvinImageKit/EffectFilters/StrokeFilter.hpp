// StrokeFilter: a band of fill content along an outline: of the filter's own mask when it has
// one that is not empty, else of the page's selection, else of the input's opaque pixels (a
// page band for an input of empty or infinite extent). The band lies outside the outline,
// centred on it (half the radius each side) or inside it, `radius` pixels wide (0.1 ... 250);
// its far side falls off over one pixel, its near side follows the shape's own soft edge. It
// fills with whatever FillFilter fills with; the output is not masked, so a band outside the
// selection stays. Starts opaque black with the filter mask's switch off.
//
// The band comes from a Euclidean distance map of the thresholded shape's edge, searched only
// as far as the band reaches (⌈radius⌉ + 1) and rendered once into an accumulator; the masks
// are kept for the same shape image, background grey and effective radius, so a new colour or
// position reuses them. Renders may run on several threads at once: the cache is locked.
//
// Keyed form: the fill's, then "Position" ("Outside", "Center", "Inside"; another text fails
// with CocoaError 259) and "Radius" (out of bounds or not a number fails). Presets add the
// same two; an unknown position text or a radius that is not a number is ignored.
#pragma once

#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"
#include "QuorvinImageKit/EffectFilters/FillFilter.hpp"

#include <mutex>
#include <optional>

namespace qik {

class StrokeFilter final : public FillFilter {
public:
    enum class Position { outside = 0, center = 1, inside = 2 };

    static constexpr std::string_view filterName = "Stroke";
    static constexpr std::string_view positionSetting = "position";
    static constexpr std::string_view radiusSetting = "radius";

    // "Outside", "Center", "Inside"; none for another text.
    [[nodiscard]] static std::string_view rawValue(Position position);
    [[nodiscard]] static std::optional<Position> positionWithRawValue(std::string_view raw);

    [[nodiscard]] static std::shared_ptr<StrokeFilter> make();
    [[nodiscard]] static std::shared_ptr<StrokeFilter> decode(const fnd::Decoder& decoder);

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "StrokeFilter"; }
    [[nodiscard]] bool masksInput() const override { return true; }
    [[nodiscard]] bool masksOutput() const override { return false; }
    [[nodiscard]] bool supportsReplaceBlendMode() const override { return true; }

    [[nodiscard]] Position position() const {
        return static_cast<Position>(static_cast<int>(parameterValue(positionIndex)));
    }
    void setPosition(Position position) { setParameterValue(positionIndex, static_cast<double>(position)); }
    [[nodiscard]] double radius() const { return parameterValue(radiusIndex); }
    // Clamped into 0.1 ... 250; a value equal after clamping changes nothing.
    void setRadius(double radius) { setParameterValue(radiusIndex, radius); }
    [[nodiscard]] double radiusMin() const { return parameterBounds(radiusIndex).first; }
    [[nodiscard]] double radiusMax() const { return parameterBounds(radiusIndex).second; }
    [[nodiscard]] double radiusSliderMin() const;
    [[nodiscard]] double radiusSliderMax() const;
    // Half the radius when centred, else the radius.
    [[nodiscard]] double effectiveRadius() const;

    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] cg::Rect outputExtent(const cg::Rect& rect) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;
    void encode(fnd::Encoder& encoder) const override;
    [[nodiscard]] fnd::plist::Dictionary presetProperties(bool includingDefaults) const override;
    void setPresetProperties(const fnd::plist::Dictionary& properties) override;

    // How often the band's masks were made (a render that reused them counts nothing).
    [[nodiscard]] int strokeMaskBuildCount() const;

private:
    static constexpr std::size_t positionIndex = 0;
    static constexpr std::size_t radiusIndex = 1;

    struct Shape {
        ci::Image image;
        cg::Rect extent;
        float background = 0;
        bool isMask = false;
    };
    struct Masks {
        ci::Image stroke;
        ci::Image opaqueRegion;
    };

    StrokeFilter();
    [[nodiscard]] Shape shape(const ci::Image& input, const CanvasPage& page) const;
    [[nodiscard]] Masks masks(const Shape& shape, double r) const;

    mutable std::mutex m_cacheMutex;
    mutable std::optional<ci::Image> m_lastImageToStroke;
    mutable float m_lastBackground = 0;
    mutable double m_lastEffectiveRadius = 0;
    mutable std::optional<Masks> m_masks;
    mutable int m_maskBuildCount = 0;
};

} // namespace qik
