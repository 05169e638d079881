// The distortions that move pixels about a point dragged on the canvas.
//
// TwirlFilter: swirls an elliptical area about its centre ("twirlWarp" between a
// warp that makes the ellipse a circle and its inverse). `radius` is the long semi-axis in
// whole page pixels (1 … 32000, slider to 4000, default 100), `roundness` the short axis over
// the long (0.25 … 1, default 1), `angle` the long axis's turn in whole degrees (0 … 359,
// default 0), `amount` the swirl in full turns (−2 … 2, default 0.5; the sign its direction).
// The centre starts at (0, 0) and moves to the middle of each page the filter is attached to.
// Not clamped at the page edge, so what is pulled in from beyond the input is transparent.
//
// WraparoundFilter: shifts the page content by `origin` (whole page pixels): what leaves one
// side comes back on the other ("CIAffineTile") or the uncovered area repeats the edge pixels
// ("CIAffineClamp"). The result has exactly the page's extent. The subtype is a declared
// whole number (0 repeating edges, 1 wraparound, the default) outside presets.
//
// PolarCoordinatesFilter: remaps the whole page between rectangular and polar coordinates
// about its centre ("QIKPolarCoordinatesFilter"); `inverted` (a switch, default off, in
// presets as "Inverted") runs polar to rectangular. No reset button, no points.
//
// BumpFilter ("Bump & Pinch"): pulls the pixels of an area towards its centre (amount above 0)
// or pushes them out (below 0), −1 … 1, default 0.5. Round: the ellipse of Twirl's radius,
// roundness and angle ("QIKBumpFilter"); linear: the band 2 × radius wide through the centre,
// turned by the angle ("QIKLinearBumpFilter"). The subtype is a declared whole number (0 round,
// 1 linear) and "Subtype" ("Round", "Linear") in presets. The centre moves to the middle of
// the page on every attachment.
//
// PerspectiveTransformFilter ("Perspective"): maps `sourceExtent` of the input onto the
// quadrilateral of its four corners ("projectiveWarp"; the page's y runs down,
// so `topLeft` goes to the platform's bottom left). A new observer that is a canvas with pixels
// (a preview starting on it) puts the corners on its visible pixels' box as placed on the page;
// removing the observer (the preview ending, also just before the filter tool applies) leaves
// the corners and the base settings as they are. Corners and extent are stored as given; no
// presets of their own.
//
// All five offer Replace and use it by default, write only the base keys and keep their points
// in presets as "{x, y}" texts ("Center", "Origin"). Setters on the main thread;
// filteredImage() builds a recipe on any thread.
#pragma once

#include "QuorvinImageKit/EffectFilters/DraggablePointFilter.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <string_view>

namespace qik {

class TwirlFilter final : public DraggablePointFilter {
public:
    static constexpr std::string_view filterName = "Twirl";
    static constexpr std::string_view radiusSetting = "radius";
    static constexpr std::string_view roundnessSetting = "roundness";
    static constexpr std::string_view angleSetting = "angle";
    static constexpr std::string_view amountSetting = "amount";
    static constexpr std::string_view centerKeyPath = "center";

    [[nodiscard]] static std::shared_ptr<TwirlFilter> make();
    [[nodiscard]] static std::shared_ptr<TwirlFilter> decode(const fnd::Decoder& decoder) {
        return decoded<TwirlFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "TwirlFilter"; }
    [[nodiscard]] bool clampsToPage() const override { return false; }
    [[nodiscard]] bool supportsReplaceBlendMode() const override { return true; }
    [[nodiscard]] qic::BlendMode defaultBlendMode() const override { return qic::BlendMode::replace; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;
    [[nodiscard]] fnd::plist::Dictionary presetProperties(bool includingDefaults) const override;
    void setPresetProperties(const fnd::plist::Dictionary& properties) override;
    // Another page (not none) moves the centre to its middle (halves kept), told to the
    // observer but not undoable.

    [[nodiscard]] double radius() const { return parameterValue(radiusIndex); }
    void setRadius(double radius) { setParameterValue(radiusIndex, std::round(radius)); }
    [[nodiscard]] double roundness() const { return parameterValue(roundnessIndex); }
    void setRoundness(double roundness) { setParameterValue(roundnessIndex, roundness); }
    [[nodiscard]] double angle() const { return parameterValue(angleIndex); }
    void setAngle(double angle) { setParameterValue(angleIndex, std::round(angle)); }
    [[nodiscard]] double amount() const { return parameterValue(amountIndex); }
    void setAmount(double amount) { setParameterValue(amountIndex, amount); }
    [[nodiscard]] cg::Point center() const { return draggablePoint(); }
    // A point that is not finite is ignored.
    void setCenter(cg::Point center) { setDraggablePoint(center); }

    // The warp that makes the area a circle of `radius` about the warped centre: the turn by
    // −angle, then y divided by the roundness, about the centre.
    [[nodiscard]] cg::AffineTransform areaTransform() const;

private:
    static constexpr std::size_t radiusIndex = 0;
    static constexpr std::size_t roundnessIndex = 1;
    static constexpr std::size_t angleIndex = 2;
    static constexpr std::size_t amountIndex = 3;

    TwirlFilter();
};

class WraparoundFilter final : public Filter {
public:
    enum class Subtype { repeatingEdges = 0, wraparound = 1 };

    static constexpr std::string_view filterName = "Wraparound";
    static constexpr std::string_view typeSetting = "type";
    static constexpr std::string_view originKeyPath = "origin";

    [[nodiscard]] static std::shared_ptr<WraparoundFilter> make();
    [[nodiscard]] static std::shared_ptr<WraparoundFilter> decode(const fnd::Decoder& decoder) {
        return decoded<WraparoundFilter>(decoder);
    }
    // The subtype's text ("Repeating Edges", "Wraparound"; also its label's key), and back:
    // exactly those two texts.
    [[nodiscard]] static std::string_view subtypeName(Subtype subtype);
    [[nodiscard]] static std::optional<Subtype> subtypeNamed(std::string_view name);

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "WraparoundFilter"; }
    [[nodiscard]] std::vector<std::string_view> draggablePointKeyPaths() const override { return {originKeyPath}; }
    [[nodiscard]] bool clampsToPage() const override { return false; }
    [[nodiscard]] bool supportsReplaceBlendMode() const override { return true; }
    [[nodiscard]] qic::BlendMode defaultBlendMode() const override { return qic::BlendMode::replace; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;
    [[nodiscard]] fnd::plist::Dictionary presetProperties(bool includingDefaults) const override;
    void setPresetProperties(const fnd::plist::Dictionary& properties) override;
    [[nodiscard]] std::optional<cg::Point> pointValue(std::string_view keyPath) const override;
    void setPointValue(std::string_view keyPath, cg::Point point) override;

    [[nodiscard]] Subtype type() const { return static_cast<Subtype>(static_cast<int>(parameterValue(typeIndex))); }
    void setType(Subtype type) { setParameterValue(typeIndex, static_cast<double>(type)); }
    [[nodiscard]] cg::Point origin() const { return m_origin; }
    // Rounded to whole pixels (halves away from zero); a point that is not finite is ignored.
    void setOrigin(cg::Point origin);

private:
    static constexpr std::size_t typeIndex = 0;

    WraparoundFilter();

    cg::Point m_origin{0, 0};
};

class BumpFilter final : public DraggablePointFilter {
public:
    enum class Type { round = 0, linear = 1 };

    static constexpr std::string_view filterName = "Bump & Pinch";
    static constexpr std::string_view typeSetting = "type";
    static constexpr std::string_view radiusSetting = "radius";
    static constexpr std::string_view roundnessSetting = "roundness";
    static constexpr std::string_view angleSetting = "angle";
    static constexpr std::string_view amountSetting = "amount";
    static constexpr std::string_view centerKeyPath = "center";
    // Half the length of the linear outline: far past both sides of any page.
    static constexpr double linearOutlineHalfLength = 16383.5;

    [[nodiscard]] static std::shared_ptr<BumpFilter> make();
    [[nodiscard]] static std::shared_ptr<BumpFilter> decode(const fnd::Decoder& decoder) {
        return decoded<BumpFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "BumpFilter"; }
    [[nodiscard]] bool clampsToPage() const override { return false; }
    [[nodiscard]] bool supportsReplaceBlendMode() const override { return true; }
    [[nodiscard]] qic::BlendMode defaultBlendMode() const override { return qic::BlendMode::replace; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;
    [[nodiscard]] fnd::plist::Dictionary presetProperties(bool includingDefaults) const override;
    void setPresetProperties(const fnd::plist::Dictionary& properties) override;
    // Any page (not none) moves the centre to its middle, told to the observer but not undoable.

    [[nodiscard]] Type type() const { return static_cast<Type>(static_cast<int>(parameterValue(typeIndex))); }
    // Tells the observer it will change on every assignment, the same type too.
    void setType(Type type);
    [[nodiscard]] double radius() const { return parameterValue(radiusIndex); }
    void setRadius(double radius) { setParameterValue(radiusIndex, std::round(radius)); }
    [[nodiscard]] double roundness() const { return parameterValue(roundnessIndex); }
    void setRoundness(double roundness) { setParameterValue(roundnessIndex, roundness); }
    [[nodiscard]] double angle() const { return parameterValue(angleIndex); }
    void setAngle(double angle) { setParameterValue(angleIndex, std::round(angle)); }
    [[nodiscard]] double amount() const { return parameterValue(amountIndex); }
    void setAmount(double amount) { setParameterValue(amountIndex, amount); }
    [[nodiscard]] cg::Point center() const { return draggablePoint(); }
    // A point that is not finite is ignored.
    void setCenter(cg::Point center) { setDraggablePoint(center); }
    // The linear band has a width (its pane's own row) in place of a radius and a roundness.
    [[nodiscard]] bool isSettingShown(std::string_view key) const override {
        return type() == Type::round || (key != radiusSetting && key != roundnessSetting);
    }

    // The outline's corners in page coordinates (bottom-left, bottom-right, top-right,
    // top-left): round, the box of the unturned ellipse; linear, the band turned about the
    // centre.
    [[nodiscard]] std::array<cg::Point, 4> outlineCorners() const;

private:
    static constexpr std::size_t typeIndex = 0;
    static constexpr std::size_t radiusIndex = 1;
    static constexpr std::size_t roundnessIndex = 2;
    static constexpr std::size_t angleIndex = 3;
    static constexpr std::size_t amountIndex = 4;

    BumpFilter();
};

class PerspectiveTransformFilter final : public Filter {
public:
    static constexpr std::string_view filterName = "Perspective";
    static constexpr std::string_view topLeftKeyPath = "topLeft";
    static constexpr std::string_view topRightKeyPath = "topRight";
    static constexpr std::string_view bottomLeftKeyPath = "bottomLeft";
    static constexpr std::string_view bottomRightKeyPath = "bottomRight";

    [[nodiscard]] static std::shared_ptr<PerspectiveTransformFilter> make();
    [[nodiscard]] static std::shared_ptr<PerspectiveTransformFilter> decode(const fnd::Decoder& decoder) {
        return decoded<PerspectiveTransformFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override {
        return "PerspectiveTransformFilter";
    }
    [[nodiscard]] std::vector<std::string_view> draggablePointKeyPaths() const override {
        return {topLeftKeyPath, topRightKeyPath, bottomLeftKeyPath, bottomRightKeyPath};
    }
    [[nodiscard]] bool clampsToPage() const override { return false; }
    [[nodiscard]] bool supportsReplaceBlendMode() const override { return true; }
    [[nodiscard]] qic::BlendMode defaultBlendMode() const override { return qic::BlendMode::replace; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;
    // The base's reset, then the corners of the observing canvas's visible pixels.
    void reset() override;
    void setChangeObserver(const std::shared_ptr<FilterChangeObserver>& observer) override;
    [[nodiscard]] std::optional<cg::Point> pointValue(std::string_view keyPath) const override;
    void setPointValue(std::string_view keyPath, cg::Point point) override;

    [[nodiscard]] cg::Point topLeft() const { return m_corners[0]; }
    [[nodiscard]] cg::Point topRight() const { return m_corners[1]; }
    [[nodiscard]] cg::Point bottomLeft() const { return m_corners[2]; }
    [[nodiscard]] cg::Point bottomRight() const { return m_corners[3]; }
    void setTopLeft(cg::Point p) { setCorner(0, p); }
    void setTopRight(cg::Point p) { setCorner(1, p); }
    void setBottomLeft(cg::Point p) { setCorner(2, p); }
    void setBottomRight(cg::Point p) { setCorner(3, p); }
    [[nodiscard]] cg::Rect sourceExtent() const { return m_sourceExtent; }
    void setSourceExtent(const cg::Rect& extent);

private:
    PerspectiveTransformFilter();
    void setCorner(std::size_t index, cg::Point point);

    cg::Rect m_sourceExtent = cg::Rect::null();
    // Top left, top right, bottom left, bottom right.
    std::array<cg::Point, 4> m_corners{};
};

class PolarCoordinatesFilter final : public Filter {
public:
    static constexpr std::string_view filterName = "Polar Coordinates";
    static constexpr std::string_view invertedSetting = "inverted";

    [[nodiscard]] static std::shared_ptr<PolarCoordinatesFilter> make();
    [[nodiscard]] static std::shared_ptr<PolarCoordinatesFilter> decode(const fnd::Decoder& decoder) {
        return decoded<PolarCoordinatesFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "PolarCoordinatesFilter"; }
    [[nodiscard]] bool clampsToPage() const override { return false; }
    [[nodiscard]] bool supportsReplaceBlendMode() const override { return true; }
    [[nodiscard]] bool hasResetButton() const override { return false; }
    [[nodiscard]] qic::BlendMode defaultBlendMode() const override { return qic::BlendMode::replace; }
    // Without a page, or with an empty one, the input itself.
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override { return copiedInto(make()); }

    [[nodiscard]] bool inverted() const { return parameterValue(invertedIndex) != 0; }
    // Tells the observer it will change on every assignment, the same value too.
    void setInverted(bool inverted);

private:
    static constexpr std::size_t invertedIndex = 0;

    PolarCoordinatesFilter();
};

} // namespace qik
