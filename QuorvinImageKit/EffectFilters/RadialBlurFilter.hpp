// RadialBlurFilter: a blur about a centre, along the rays from it (Zoom: "CIZoomBlur" with
// streaks `distance` page pixels long, 0.1 … 400, default 10, slider to 100) or along the
// circles about it (Spin: "QIKSpinBlurFilter" turning `angle` degrees, 0 … 180, default 10).
// Each kind keeps its own strength when the other is chosen. The centre (page coordinates,
// not bounded) is a point dragged on the canvas; it starts at (0, 0) and moves to the middle
// of each page the filter is attached to (halves kept). Clamped at the page edge; Replace
// offered and default.
//
// Presets: "Subtype" ("Zoom" or "Spin", exactly; other texts ignored), "Distance", "Angle" and
// "Center" (the point as "{x, y}"; an unreadable text reads as far as it can, the rest 0).
// Assigning the type always tells the observer it will change, even to the same type.
// Keyed form: the base keys only. Setters on the main thread; filteredImage() builds a recipe
// on any thread.
#pragma once

#include "QuorvinImageKit/EffectFilters/DraggablePointFilter.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace qik {

class RadialBlurFilter final : public DraggablePointFilter {
public:
    enum class Type { zoom = 0, spin = 1 };

    static constexpr std::string_view filterName = "Radial Blur";
    static constexpr std::string_view typeSetting = "type";
    static constexpr std::string_view distanceSetting = "distance";
    static constexpr std::string_view angleSetting = "angle";
    static constexpr std::string_view centerKeyPath = "center";

    [[nodiscard]] static std::shared_ptr<RadialBlurFilter> make();
    [[nodiscard]] static std::shared_ptr<RadialBlurFilter> decode(const fnd::Decoder& decoder) {
        return decoded<RadialBlurFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "RadialBlurFilter"; }
    [[nodiscard]] bool clampsToPage() const override { return true; }
    [[nodiscard]] bool supportsReplaceBlendMode() const override { return true; }
    [[nodiscard]] qic::BlendMode defaultBlendMode() const override { return qic::BlendMode::replace; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;
    [[nodiscard]] fnd::plist::Dictionary presetProperties(bool includingDefaults) const override;
    void setPresetProperties(const fnd::plist::Dictionary& properties) override;
    // Another page (not none) moves the centre to its middle, told to the observer but not
    // undoable.

    [[nodiscard]] Type type() const { return static_cast<Type>(static_cast<int>(parameterValue(typeIndex))); }
    void setType(Type type);
    [[nodiscard]] double distance() const { return parameterValue(distanceIndex); }
    void setDistance(double distance) { setParameterValue(distanceIndex, distance); }
    [[nodiscard]] double angle() const { return parameterValue(angleIndex); }
    void setAngle(double angle) { setParameterValue(angleIndex, angle); }
    [[nodiscard]] cg::Point center() const { return draggablePoint(); }
    // A preset's text may read as NaN or an infinity: no point to blur about, so it is ignored.
    void setCenter(cg::Point center) { setDraggablePoint(center); }
    [[nodiscard]] double distanceMin() const { return parameterBounds(distanceIndex).first; }
    [[nodiscard]] double distanceMax() const { return parameterBounds(distanceIndex).second; }
    [[nodiscard]] double distanceSliderMin() const;
    [[nodiscard]] double distanceSliderMax() const;
    [[nodiscard]] double angleMin() const { return parameterBounds(angleIndex).first; }
    [[nodiscard]] double angleMax() const { return parameterBounds(angleIndex).second; }
    // A zoom goes a distance, a spin turns through an angle: the pane shows the one in force.
    [[nodiscard]] bool isSettingShown(std::string_view key) const override {
        return (key != distanceSetting || type() == Type::zoom) && (key != angleSetting || type() == Type::spin);
    }

    // The point as presets write it ("{400, 300}"), and read back: the numbers found in
    // order, 0 for any missing.
    [[nodiscard]] static std::string pointString(cg::Point point);
    [[nodiscard]] static cg::Point pointFromString(std::string_view text);
    // The point a preset holds under the key as such a text; none where it holds no text there.
    [[nodiscard]] static std::optional<cg::Point> presetPoint(const fnd::plist::Dictionary& properties,
                                                              std::string_view key);

private:
    static constexpr std::size_t typeIndex = 0;
    static constexpr std::size_t distanceIndex = 1;
    static constexpr std::size_t angleIndex = 2;

    RadialBlurFilter();
};

} // namespace qik
