// The minimum and maximum filter: each pixel the minimum (spreading the dark parts) or the
// maximum (the light parts) over a box or disc of `radius` pixels (0 … 100, slider to 25,
// default 3; a real number) about it, by the image framework's kernels "QIKMinimumFilter" and
// "QIKMaximumFilter". Its subtype and shape are declared whole numbers outside the keyed form
// and in presets as texts ("Type" "Minimum"/"Maximum", which takes the place of the base's
// name there, and "Shape" "Disc"/"Box"); a new or read filter is a minimum with a box of 3.
//
// MinimumMaximumFilter sits beside a canvas: clamped at the page edge, Replace offered and
// default. NewMinimumMaximumFilter is its twin of the image graph: same settings, no slider
// ends, no Filter menu item; each setter tells the consumers of a change over the input's
// extent (the null rectangle without an input) once when asked for another value and again
// once the stored value changed, undoable on the filter's own undo manager.
//
// Setters on the main thread; filteredImage() builds a recipe on any thread.
#pragma once

#include "QuorvinImageKit/Filters/Filter.hpp"

#include <optional>
#include <string_view>

namespace qik {

class MinimumMaximumFilter final : public Filter {
public:
    enum class Subtype { minimum = 0, maximum = 1 };
    enum class Shape { disc = 0, box = 1 };

    static constexpr std::string_view filterName = "MinimumMaximum";
    static constexpr std::string_view radiusSetting = "radius";
    static constexpr std::string_view typeSetting = "type";
    static constexpr std::string_view shapeSetting = "shape";

    [[nodiscard]] static std::shared_ptr<MinimumMaximumFilter> make();
    [[nodiscard]] static std::shared_ptr<MinimumMaximumFilter> decode(const fnd::Decoder& decoder) {
        return decoded<MinimumMaximumFilter>(decoder);
    }
    // The texts of presets (also the labels' keys), and back: exactly these texts.
    [[nodiscard]] static std::string_view subtypeName(Subtype subtype);
    [[nodiscard]] static std::optional<Subtype> subtypeNamed(std::string_view name);
    [[nodiscard]] static std::string_view shapeName(Shape shape);
    [[nodiscard]] static std::optional<Shape> shapeNamed(std::string_view name);
    // The kernel's result: a minimum or maximum over the disc or box of that radius.
    [[nodiscard]] static ci::Image ranked(const ci::Image& input, Subtype type, Shape shape, double radius);

    [[nodiscard]] std::string_view name() const override { return filterName; }
    // "Minimum/Maximum": the name is the keyed form's, not a title.
    [[nodiscard]] std::string localizedName() const override;
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "MinimumMaximumFilter"; }
    [[nodiscard]] bool clampsToPage() const override { return true; }
    [[nodiscard]] bool supportsReplaceBlendMode() const override { return true; }
    [[nodiscard]] qic::BlendMode defaultBlendMode() const override { return qic::BlendMode::replace; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override {
        return ranked(input, type(), shape(), radius());
    }
    [[nodiscard]] std::shared_ptr<Filter> copy() const override { return copiedInto(make()); }
    [[nodiscard]] fnd::plist::Dictionary presetProperties(bool includingDefaults) const override;
    void setPresetProperties(const fnd::plist::Dictionary& properties) override;

    [[nodiscard]] double radius() const { return parameterValue(0); }
    void setRadius(double radius) { setParameterValue(0, radius); }
    [[nodiscard]] Subtype type() const { return static_cast<Subtype>(static_cast<int>(parameterValue(1))); }
    void setType(Subtype type) { setParameterValue(1, static_cast<double>(type)); }
    [[nodiscard]] Shape shape() const { return static_cast<Shape>(static_cast<int>(parameterValue(2))); }
    void setShape(Shape shape) { setParameterValue(2, static_cast<double>(shape)); }

private:
    MinimumMaximumFilter();
};

class NewMinimumMaximumFilter final : public Filter {
public:
    using Subtype = MinimumMaximumFilter::Subtype;
    using Shape = MinimumMaximumFilter::Shape;

    static constexpr std::string_view filterName = "MinimumMaximum";
    static constexpr std::string_view radiusSetting = "radius";
    static constexpr std::string_view typeSetting = "type";
    static constexpr std::string_view shapeSetting = "shape";
    // The name its settings view is registered under with the filter tool.
    static constexpr std::string_view viewNibName = "NewMinimumMaximumFilterView";

    [[nodiscard]] static std::shared_ptr<NewMinimumMaximumFilter> make();

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] std::string localizedName() const override;
    [[nodiscard]] FilterApplication application() const override { return FilterApplication::imageGraph; }
    [[nodiscard]] bool supportsReplaceBlendMode() const override { return true; }
    [[nodiscard]] qic::BlendMode defaultBlendMode() const override { return qic::BlendMode::replace; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override {
        return MinimumMaximumFilter::ranked(input, type(), shape(), radius());
    }
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;
    [[nodiscard]] fnd::plist::Dictionary presetProperties(bool includingDefaults) const override;
    void setPresetProperties(const fnd::plist::Dictionary& properties) override;

    [[nodiscard]] double radius() const { return parameterValue(0); }
    void setRadius(double radius);
    [[nodiscard]] Subtype type() const { return static_cast<Subtype>(static_cast<int>(parameterValue(1))); }
    void setType(Subtype type);
    [[nodiscard]] Shape shape() const { return static_cast<Shape>(static_cast<int>(parameterValue(2))); }
    void setShape(Shape shape);

private:
    NewMinimumMaximumFilter();
    // The graph's two notices about a change of parameter `index` to `value` (clamped).
    void changeParameter(std::size_t index, double value);
};

} // namespace qik
