// SelectiveColorFilter: the Selective Color adjustment. Nine colour ranges (reds, yellows,
// greens, cyans, blues, magentas, whites, neutrals, blacks) each change the pixel's cyan,
// magenta, yellow and black inks by their own corrections, relative to the ink present or
// absolute; the arithmetic is the kernel's (ImageOperations/ColorAdjustmentKernels.hpp).
// The kernel always runs, also with every correction zero.
//
// Keyed form: the base's keys with "Type" "Selective Color", "Version" 1, one nested object
// per range that is not zero ("Red" … "Black", components "Cyan", "Magenta", "Yellow",
// "Black" when non-zero) and "Is Relative". PSD block "selc": 84 bytes.
//
// Main thread for the setters; filteredImage() builds a recipe on any thread.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/CurvesFilter.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"

#include <array>
#include <span>

namespace qik {

// The ranges in storage order (keyed form, presets, the PSD block).
enum class SelectiveColorRange {
    red = 0,
    yellow = 1,
    green = 2,
    cyan = 3,
    blue = 4,
    magenta = 5,
    white = 6,
    neutral = 7,
    black = 8,
};

class SelectiveColorFilter final : public Filter, public RepresentableByTaggedPSDData {
public:
    static constexpr std::string_view filterName = "Selective Color";
    static constexpr std::string_view psdKey = "selc";
    static constexpr std::array<SelectiveColorRange, 9> ranges{
        SelectiveColorRange::red,   SelectiveColorRange::yellow,  SelectiveColorRange::green,
        SelectiveColorRange::cyan,  SelectiveColorRange::blue,    SelectiveColorRange::magenta,
        SelectiveColorRange::white, SelectiveColorRange::neutral, SelectiveColorRange::black};
    // "Red" … "Black": the keyed and preset names of the ranges.
    [[nodiscard]] static std::string_view rangeKey(SelectiveColorRange range);

    // Signed fractions of full scale, −1...1.
    struct CorrectionData {
        double cyan = 0;
        double magenta = 0;
        double yellow = 0;
        double black = 0;

        friend bool operator==(const CorrectionData&, const CorrectionData&) = default;
        [[nodiscard]] bool isZero() const { return *this == CorrectionData{}; }
        // Keyed under "Cyan", "Magenta", "Yellow", "Black", each only when non-zero; values
        // outside −1...1 or not numbers fail.
        void encode(fnd::Encoder& encoder) const;
        static CorrectionData decode(const fnd::Decoder& decoder);
    };

    [[nodiscard]] static std::shared_ptr<SelectiveColorFilter> make();
    // "Version" 2 or more throws code 107.
    [[nodiscard]] static std::shared_ptr<SelectiveColorFilter> decode(const fnd::Decoder& decoder);

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] bool affectsColorOnly() const override { return true; }
    [[nodiscard]] bool hasPresets() const override { return true; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "SelectiveColorFilter"; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;
    void encode(fnd::Encoder& encoder) const override;

    // A different value is undoable (no action name), told to the change observer and
    // refreshes the panes; a record holding NaN is ignored.
    [[nodiscard]] const CorrectionData& correction(SelectiveColorRange range) const {
        return m_corrections[static_cast<std::size_t>(range)];
    }
    void setCorrection(SelectiveColorRange range, const CorrectionData& correction);
    // "isRelative", the declared switch (written after the corrections), on at first.
    [[nodiscard]] bool isRelative() const { return parameterValue(0) != 0; }
    void setRelative(bool relative) { setParameterValue(0, relative ? 1 : 0); }

    // The base's keys, then each range as a dictionary of all four components and
    // "Is Relative". Setting takes a range's dictionary whole (missing components are 0),
    // keeping every component within −1...1, and leaves ranges of another type alone.
    [[nodiscard]] fnd::plist::Dictionary presetProperties(bool includingDefaults) const override;
    void setPresetProperties(const fnd::plist::Dictionary& properties) override;

    // The "selc" body: always 84 bytes.
    [[nodiscard]] std::vector<std::uint8_t> selectiveColorData() const;
    // A version other than 1 throws readUnsupportedContentVersion with nothing changed;
    // short data throws readUnexpectedEndOfFile with the values before it assigned.
    void readSelectiveColorData(std::span<const std::uint8_t> data);
    [[nodiscard]] AdjustmentPSDBlocks taggedPSDData() const override;
    // No "selc" entry changes nothing.
    void readTaggedPSDData(const AdjustmentPSDBlocks& blocks) override;

private:
    SelectiveColorFilter();
    void changed();

    std::array<CorrectionData, 9> m_corrections{};
};

} // namespace qik
