// HueSaturationFilter: the Hue & Saturation adjustment. Either a master shift of hue,
// saturation and lightness for all colours plus six shifts restricted to fuzzy hue ranges
// around red, yellow, green, cyan, blue and magenta, or (colorizing) one fixed hue and
// saturation for every pixel. The edits of the ranges a pixel's hue lies in are weighted by how
// far inside each range the hue lies and combined with the master's as other editors' files
// show them drawn (qik_hueSaturationAdjusted); defaults add nothing, so a fresh filter hands
// back its input.
//
// Keyed form: the base's keys with "Type" "Hue & Saturation", "Version" 1, "Is Colorizing",
// "All Colors", "Red" … "Magenta" and "Colorization", each only when it differs from its
// default. PSD block "hue2": 100 bytes (version 2, the colorize flag, the colorization, the
// master and six colour records).
//
// Main thread for the setters; filteredImage() builds a recipe on any thread.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/CurvesFilter.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"

#include <array>
#include <optional>
#include <span>

namespace qik {

// The six hue ranges, in the order they are applied and stored.
enum class HueColor { red = 0, yellow = 1, green = 2, cyan = 3, blue = 4, magenta = 5 };

class HueSaturationFilter final : public Filter, public RepresentableByTaggedPSDData {
public:
    static constexpr std::string_view filterName = "Hue & Saturation";
    static constexpr std::string_view psdKey = "hue2";
    static constexpr std::array<HueColor, 6> colors{HueColor::red,  HueColor::yellow, HueColor::green,
                                                    HueColor::cyan, HueColor::blue,   HueColor::magenta};

    // Four hue bounds in degrees: fading in from lowerOuter, fully in from lowerInner to
    // upperInner, faded out at upperOuter. Stored as given (a document may hold bounds
    // outside 0...360); valid when the wrapped bounds are in cyclic order passing 0° at
    // most once.
    struct FuzzyColorRange {
        double lowerOuter = 0;
        double lowerInner = 0;
        double upperInner = 0;
        double upperOuter = 0;

        friend bool operator==(const FuzzyColorRange&, const FuzzyColorRange&) = default;
        // Exactly four bounds forming a valid range, else ImageKitError unknownError (701).
        [[nodiscard]] static FuzzyColorRange fromBounds(std::span<const double> bounds);
        [[nodiscard]] static bool isValid(std::span<const double> bounds);
        [[nodiscard]] bool isValid() const;
        [[nodiscard]] std::array<double, 4> bounds() const { return {lowerOuter, lowerInner, upperInner, upperOuter}; }
        // Every bound wrapped into [0, 360).
        [[nodiscard]] FuzzyColorRange normalized() const;
        // 360 added from the first bound below its predecessor on, so that the bounds
        // never decrease (the bounds themselves are not wrapped first).
        [[nodiscard]] FuzzyColorRange unwrapped() const;
    };

    struct HueAdjustment {
        std::optional<FuzzyColorRange> range;
        double hueRotationAngle = 0;
        double saturation = 0;
        double lightness = 0;

        friend bool operator==(const HueAdjustment&, const HueAdjustment&) = default;
        // No range and nothing changed.
        [[nodiscard]] bool isNeutral() const { return *this == HueAdjustment{}; }
        // The default of each colour: its range, nothing changed.
        [[nodiscard]] static const HueAdjustment& defaultFor(HueColor color);

        // Keyed under "Range" (four numbers), "Hue", "Saturation", "Lightness", each only
        // when present or non-zero; saturation and lightness must lie within −1...1.
        void encode(fnd::Encoder& encoder) const;
        static HueAdjustment decode(const fnd::Decoder& decoder);
    };

    struct HueColorization {
        double hue = 57;
        double saturation = 0.25;
        double lightness = 0;

        friend bool operator==(const HueColorization&, const HueColorization&) = default;
        // "Hue" and "Saturation" always, "Lightness" when non-zero; saturation within 0...1,
        // lightness within −1...1.
        void encode(fnd::Encoder& encoder) const;
        static HueColorization decode(const fnd::Decoder& decoder);
    };

    [[nodiscard]] static std::shared_ptr<HueSaturationFilter> make();
    // "Version" 2 or more throws code 107; an invalid "Range" code 701; numbers out of
    // range the decoder's out-of-range error; "Is Colorizing" without "Colorization" the
    // missing key.
    [[nodiscard]] static std::shared_ptr<HueSaturationFilter> decode(const fnd::Decoder& decoder);

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] bool affectsColorOnly() const override { return true; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "HueSaturationFilter"; }
    // The edited ranges and the master in one pass (qik_hueSaturationAdjusted); the colorize
    // alone while colorizing.
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;
    void encode(fnd::Encoder& encoder) const override;
    // The base settings, then every parameter's default, each through its setter.
    void reset() override;

    // Each assignment that changes a value is undoable (no action name), told to the change
    // observer and refreshes the panes. A value holding NaN is ignored. The master never
    // keeps a range; a colour given none gets its default range.
    // "isColorizing", the declared switch (in the keyed form only when on; not in presets).
    [[nodiscard]] bool isColorizing() const { return parameterValue(0) != 0; }
    void setColorizing(bool colorizing) { setParameterValue(0, colorizing ? 1 : 0); }
    [[nodiscard]] const HueAdjustment& hueAdjustment() const { return m_master; }
    void setHueAdjustment(const HueAdjustment& adjustment);
    [[nodiscard]] const HueAdjustment& colorAdjustment(HueColor color) const {
        return m_colors[static_cast<std::size_t>(color)];
    }
    void setColorAdjustment(HueColor color, const HueAdjustment& adjustment);
    [[nodiscard]] const HueColorization& colorization() const { return m_colorization; }
    void setColorization(const HueColorization& colorization);

    // The "hue2" body: 100 bytes. A value that is not finite throws PSDError
    // writeParameterError; hues and bounds are wrapped as the reader wraps them and
    // fractions brought into their ranges, so every field holds what it is given.
    [[nodiscard]] std::vector<std::uint8_t> hueSaturationData() const;
    // A version other than 2 throws readUnsupportedContentVersion with nothing changed;
    // short data throws readUnexpectedEndOfFile and an invalid colour range code 701, the
    // values before them assigned. While colorizing, the colour records are taken only when
    // all six are whole and valid, and their absence is no error.
    void readHueSaturationData(std::span<const std::uint8_t> data);
    [[nodiscard]] AdjustmentPSDBlocks taggedPSDData() const override;
    // No "hue2" entry changes nothing.
    void readTaggedPSDData(const AdjustmentPSDBlocks& blocks) override;

private:
    HueSaturationFilter();
    void changed();

    HueAdjustment m_master;
    std::array<HueAdjustment, 6> m_colors{
        HueAdjustment::defaultFor(HueColor::red),   HueAdjustment::defaultFor(HueColor::yellow),
        HueAdjustment::defaultFor(HueColor::green), HueAdjustment::defaultFor(HueColor::cyan),
        HueAdjustment::defaultFor(HueColor::blue),  HueAdjustment::defaultFor(HueColor::magenta)};
    HueColorization m_colorization;
};

// Angles reduced into [0, 360) and (−180, 180] (fmod, then shifted).
[[nodiscard]] double hueAngle(double angle);
[[nodiscard]] double signedHueAngle(double angle);

} // namespace qik
