// The stylize filters that break an image into cells or screens it, or turn it into a relief
// or its edges.
//
// PixellateFilter: square cells of `scale` whole pixels (2 … 10000, slider to 200, default
// 10) on a grid anchored at `origin` (page pixels, kept as given), each one colour
// ("CIPixellate"). CrystallizeFilter: the same settings, pane and handle, crystal cells
// ("QIKCrystallizeFilter", its scatter left at 1).
//
// PointillizeFilter: dots ("QIKPointillizeFilter") of `scale` (as Pixellate's), `scaleJitter`,
// `hardness` (default 1), `scatter` (default 1), `colorJitter` (default 0.2), each 0 … 1, and
// `density` passes (whole, 1 … 10), about `origin`.
//
// HalftoneFilter: a printing screen by `pattern` (CMYK, dots, lines or circles, the platform's
// screens) of `size` whole pixels (3 … 10000, slider to 200, default 10) turned by `angle`
// (0 … 359 degrees; circles have none) about `origin`, which moves to the middle of every
// page the filter is attached to. Blends Normal.
//
// The four clamp their input at the page edge and (but Halftone) offer and default to
// Replace; they write only the base keys and keep their points in presets as "{x, y}" texts
// ("Origin"). A changed origin is told before and after, undoable, and refreshes the panes.
//
// EmbossFilter: a relief ("QIKSimpleEmbossFilter") lit from `angle` (0 … 360 degrees, default
// 135) at `height` (1 … 100 pixels, default 6) and `amount` (0.01 … 5, default 2.25), grey
// with `monochrome`. FindEdgesFilter: the inverted Sobel edges, grey with `monochrome`; it
// clamps its input at the page edge.
//
// Setters on the main thread; filteredImage() builds a recipe on any thread.
#pragma once

#include "QuorvinImageKit/EffectFilters/DraggablePointFilter.hpp"

#include <cmath>
#include <optional>
#include <string_view>

namespace qik {

// A filter whose one draggable point is the anchor of its cells or screen.
class CellOriginFilter : public DraggablePointFilter {
public:
    static constexpr std::string_view originKeyPath = "origin";

    [[nodiscard]] bool clampsToPage() const override { return true; }
    [[nodiscard]] fnd::plist::Dictionary presetProperties(bool includingDefaults) const override;
    void setPresetProperties(const fnd::plist::Dictionary& properties) override;

    [[nodiscard]] cg::Point origin() const { return draggablePoint(); }
    // Kept as given; a point that is not finite is ignored.
    void setOrigin(cg::Point origin) { setDraggablePoint(origin); }

protected:
    CellOriginFilter(Recentring recentring, std::span<const FilterParameter> parameters)
        : DraggablePointFilter(originKeyPath, recentring, parameters) {}
};

class PixellateFilter : public CellOriginFilter {
public:
    static constexpr std::string_view filterName = "Pixellate";
    static constexpr std::string_view scaleSetting = "scale";

    [[nodiscard]] static std::shared_ptr<PixellateFilter> make();
    [[nodiscard]] static std::shared_ptr<PixellateFilter> decode(const fnd::Decoder& decoder) {
        return decoded<PixellateFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "PixellateFilter"; }
    [[nodiscard]] bool supportsReplaceBlendMode() const override { return true; }
    [[nodiscard]] qic::BlendMode defaultBlendMode() const override { return qic::BlendMode::replace; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;

    [[nodiscard]] double scale() const { return parameterValue(0); }
    // Rounded (halves away from zero), then clamped.
    void setScale(double scale) { setParameterValue(0, std::round(scale)); }

protected:
    PixellateFilter();
};

class CrystallizeFilter final : public PixellateFilter {
public:
    static constexpr std::string_view filterName = "Crystallize";

    [[nodiscard]] static std::shared_ptr<CrystallizeFilter> make();
    [[nodiscard]] static std::shared_ptr<CrystallizeFilter> decode(const fnd::Decoder& decoder) {
        return decoded<CrystallizeFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;

private:
    CrystallizeFilter() = default;
};

class PointillizeFilter final : public CellOriginFilter {
public:
    static constexpr std::string_view filterName = "Pointillize";
    static constexpr std::string_view scaleSetting = "scale";
    static constexpr std::string_view scaleJitterSetting = "scaleJitter";
    static constexpr std::string_view hardnessSetting = "hardness";
    static constexpr std::string_view scatterSetting = "scatter";
    static constexpr std::string_view densitySetting = "density";
    static constexpr std::string_view colorJitterSetting = "colorJitter";

    [[nodiscard]] static std::shared_ptr<PointillizeFilter> make();
    [[nodiscard]] static std::shared_ptr<PointillizeFilter> decode(const fnd::Decoder& decoder) {
        return decoded<PointillizeFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "PointillizeFilter"; }
    [[nodiscard]] bool supportsReplaceBlendMode() const override { return true; }
    [[nodiscard]] qic::BlendMode defaultBlendMode() const override { return qic::BlendMode::replace; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;

    [[nodiscard]] double scale() const { return parameterValue(0); }
    void setScale(double scale) { setParameterValue(0, std::round(scale)); }
    [[nodiscard]] double scaleJitter() const { return parameterValue(1); }
    void setScaleJitter(double value) { setParameterValue(1, value); }
    [[nodiscard]] double hardness() const { return parameterValue(2); }
    void setHardness(double value) { setParameterValue(2, value); }
    [[nodiscard]] double scatter() const { return parameterValue(3); }
    void setScatter(double value) { setParameterValue(3, value); }
    [[nodiscard]] int density() const { return static_cast<int>(parameterValue(4)); }
    void setDensity(double value) { setParameterValue(4, value); }
    [[nodiscard]] double colorJitter() const { return parameterValue(5); }
    void setColorJitter(double value) { setParameterValue(5, value); }

private:
    PointillizeFilter();
};

class HalftoneFilter final : public CellOriginFilter {
public:
    enum class Pattern { cmyk = 0, dots = 1, lines = 2, circles = 3 };

    static constexpr std::string_view filterName = "Halftone";
    static constexpr std::string_view patternSetting = "pattern";
    static constexpr std::string_view sizeSetting = "size";
    static constexpr std::string_view angleSetting = "angle";

    [[nodiscard]] static std::shared_ptr<HalftoneFilter> make();
    [[nodiscard]] static std::shared_ptr<HalftoneFilter> decode(const fnd::Decoder& decoder) {
        return decoded<HalftoneFilter>(decoder);
    }
    // "CMYK", "Dots", "Lines", "Circles", and back: exactly those texts.
    [[nodiscard]] static std::string_view patternName(Pattern pattern);
    [[nodiscard]] static std::optional<Pattern> patternNamed(std::string_view name);
    // The platform's screen filter of the pattern.
    [[nodiscard]] static std::string_view screenFilterName(Pattern pattern);

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "HalftoneFilter"; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;
    [[nodiscard]] fnd::plist::Dictionary presetProperties(bool includingDefaults) const override;
    void setPresetProperties(const fnd::plist::Dictionary& properties) override;
    // Another page (not none) moves the origin to its middle, told to the observer but not
    // undoable.

    [[nodiscard]] Pattern pattern() const { return static_cast<Pattern>(static_cast<int>(parameterValue(0))); }
    void setPattern(Pattern pattern) { setParameterValue(0, static_cast<double>(pattern)); }
    [[nodiscard]] double size() const { return parameterValue(1); }
    void setSize(double size) { setParameterValue(1, std::round(size)); }
    [[nodiscard]] double angle() const { return parameterValue(2); }
    // Clamped first; a clamped value other than the stored one is a change (undoable, told),
    // even where rounding it gives the stored value back.
    void setAngle(double angle);
    // The circular screen has no angle: its pane hides it.
    [[nodiscard]] bool isSettingShown(std::string_view key) const override {
        return key != angleSetting || pattern() != Pattern::circles;
    }

private:
    HalftoneFilter();
};

class EmbossFilter final : public Filter {
public:
    static constexpr std::string_view filterName = "Emboss";
    static constexpr std::string_view angleSetting = "angle";
    static constexpr std::string_view heightSetting = "height";
    static constexpr std::string_view amountSetting = "amount";
    static constexpr std::string_view monochromeSetting = "monochrome";

    [[nodiscard]] static std::shared_ptr<EmbossFilter> make();
    [[nodiscard]] static std::shared_ptr<EmbossFilter> decode(const fnd::Decoder& decoder) {
        return decoded<EmbossFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "EmbossFilter"; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override { return copiedInto(make()); }

    [[nodiscard]] double angle() const { return parameterValue(0); }
    void setAngle(double value) { setParameterValue(0, value); }
    [[nodiscard]] double height() const { return parameterValue(1); }
    void setHeight(double value) { setParameterValue(1, value); }
    [[nodiscard]] double amount() const { return parameterValue(2); }
    void setAmount(double value) { setParameterValue(2, value); }
    [[nodiscard]] bool isMonochrome() const { return parameterValue(3) != 0; }
    void setMonochrome(bool on) { setParameterValue(3, on ? 1 : 0); }

private:
    EmbossFilter();
};

class FindEdgesFilter final : public Filter {
public:
    static constexpr std::string_view filterName = "Find Edges";
    static constexpr std::string_view monochromeSetting = "monochrome";

    [[nodiscard]] static std::shared_ptr<FindEdgesFilter> make();
    [[nodiscard]] static std::shared_ptr<FindEdgesFilter> decode(const fnd::Decoder& decoder) {
        return decoded<FindEdgesFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "FindEdgesFilter"; }
    [[nodiscard]] bool clampsToPage() const override { return true; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override { return copiedInto(make()); }

    [[nodiscard]] bool isMonochrome() const { return parameterValue(0) != 0; }
    void setMonochrome(bool on) { setParameterValue(0, on ? 1 : 0); }

private:
    FindEdgesFilter();
};

} // namespace qik
