// BlurFilter: a blur of one of three shapes over a radius in page pixels: Gaussian
// ("CIGaussianBlur", the radius), Disc ("CIDiscBlur", the radius) or Box ("CIBoxBlur", twice
// the radius, so that the box spans the radius to either side). Shape Disc and radius 10
// (0.1 … 1000, slider to 200) at first; clamped at the page edge, Replace offered and
// default.
//
// Presets: "Shape" (the shape's text, exactly "Gaussian", "Disc" or "Box"; any other text is
// ignored) and "Radius". Keyed form: the base keys only, so a decoded filter has shape Disc
// and radius 10. Setters on the main thread; filteredImage() builds a recipe on any thread.
#pragma once

#include "QuorvinImageKit/Filters/Filter.hpp"

#include <optional>
#include <string_view>

namespace qik {

class BlurFilter final : public Filter {
public:
    enum class Shape { gaussian = 0, disc = 1, box = 2 };

    static constexpr std::string_view filterName = "Blur";
    static constexpr std::string_view shapeSetting = "shape";
    static constexpr std::string_view radiusSetting = "radius";

    // The shape's text in presets, and the shape of a text (exact match only).
    [[nodiscard]] static std::string_view rawValue(Shape shape);
    [[nodiscard]] static std::optional<Shape> shapeFromRawValue(std::string_view text);
    // The shape's name for display.
    [[nodiscard]] static std::string localizedName(Shape shape);
    using Filter::localizedName;

    [[nodiscard]] static std::shared_ptr<BlurFilter> make();
    [[nodiscard]] static std::shared_ptr<BlurFilter> decode(const fnd::Decoder& decoder) {
        return decoded<BlurFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "BlurFilter"; }
    [[nodiscard]] bool clampsToPage() const override { return true; }
    [[nodiscard]] bool supportsReplaceBlendMode() const override { return true; }
    [[nodiscard]] qic::BlendMode defaultBlendMode() const override { return qic::BlendMode::replace; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override { return copiedInto(make()); }
    [[nodiscard]] fnd::plist::Dictionary presetProperties(bool includingDefaults) const override;
    void setPresetProperties(const fnd::plist::Dictionary& properties) override;

    [[nodiscard]] Shape shape() const { return static_cast<Shape>(static_cast<int>(parameterValue(shapeIndex))); }
    void setShape(Shape shape) { setParameterValue(shapeIndex, static_cast<double>(shape)); }
    [[nodiscard]] double radius() const { return parameterValue(radiusIndex); }
    void setRadius(double radius) { setParameterValue(radiusIndex, radius); }
    [[nodiscard]] double radiusMin() const { return parameterBounds(radiusIndex).first; }
    [[nodiscard]] double radiusMax() const { return parameterBounds(radiusIndex).second; }
    [[nodiscard]] double radiusSliderMin() const;
    [[nodiscard]] double radiusSliderMax() const;

    // The platform filter the shape runs and the radius it gets.
    [[nodiscard]] std::string_view builtinFilterName() const;
    [[nodiscard]] double builtinRadius() const { return shape() == Shape::box ? 2 * radius() : radius(); }

private:
    static constexpr std::size_t shapeIndex = 0;
    static constexpr std::size_t radiusIndex = 1;

    BlurFilter();
};

} // namespace qik
