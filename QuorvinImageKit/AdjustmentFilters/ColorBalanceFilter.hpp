// ColorBalanceFilter: the Color Balance adjustment. Red, green and blue are shifted apart
// in the shadows, midtones and highlights: per channel a levels step with black point
// lift(c) = max(s) − s.c and white point top(c) = 1 − h.c + min(h), then the power
// 2^((max(m) + min(m)) / 2 − m.c); optionally the input's luminosity is kept (a Color
// blend over the opaque input, multiplied by the input's alpha). Nothing is clamped.
//
// Keyed form: the base's keys with "Type" "Color Balance", "Version" 1, "Shadow Balance",
// "Midtone Balance", "Highlight Balance" (each "Red", "Green", "Blue", only when not all 0)
// and "Is Preserving Luminosity". PSD block "blnc": nine 16-bit values ×255 (midtones too)
// and the luminosity byte.
//
// Main thread for the setters; filteredImage() builds a recipe on any thread.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/CurvesFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/TonalRange.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"

#include <array>
#include <span>

namespace qik {

class ColorBalanceFilter final : public Filter, public RepresentableByTaggedPSDData {
public:
    static constexpr std::string_view filterName = "Color Balance";
    static constexpr std::string_view psdKey = "blnc";
    // The bounds of shadow and highlight fields (shown as −100...100); midtones run −1...1.
    static constexpr double minimumBalance = -100.0 / 255;
    static constexpr double maximumBalance = 100.0 / 255;

    using TonalRange = qik::TonalRange;
    [[nodiscard]] static std::optional<TonalRange> tonalRange(std::int64_t rawValue) {
        return qik::tonalRange(rawValue);
    }

    struct ColorBalanceChannelData {
        double red = 0;
        double green = 0;
        double blue = 0;

        friend bool operator==(const ColorBalanceChannelData&, const ColorBalanceChannelData&) = default;
        [[nodiscard]] bool isZero() const { return *this == ColorBalanceChannelData{}; }
        // "Red", "Green", "Blue", all three written and required.
        void encode(fnd::Encoder& encoder) const;
        static ColorBalanceChannelData decode(const fnd::Decoder& decoder);
    };

    // The per-channel terms of the rendering, for red, green and blue.
    struct Terms {
        std::array<double, 3> lift;
        std::array<double, 3> top;
        std::array<double, 3> power;
        std::array<double, 3> scale;
    };

    [[nodiscard]] static std::shared_ptr<ColorBalanceFilter> make();
    // "Version" 2 or more throws code 107; a field outside its range code 106.
    [[nodiscard]] static std::shared_ptr<ColorBalanceFilter> decode(const fnd::Decoder& decoder);

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] bool affectsColorOnly() const override { return true; }
    [[nodiscard]] bool hasPresets() const override { return true; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "ColorBalanceFilter"; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;
    void encode(fnd::Encoder& encoder) const override;

    [[nodiscard]] static double lowerBound(TonalRange range) {
        return range == TonalRange::midtones ? -1 : minimumBalance;
    }
    [[nodiscard]] static double upperBound(TonalRange range) {
        return range == TonalRange::midtones ? 1 : maximumBalance;
    }
    // A different record is stored clamped into its range's bounds, undoable (no action
    // name), told to the change observer and refreshes the panes. NaN fields are ignored.
    [[nodiscard]] const ColorBalanceChannelData& balance(TonalRange range) const {
        return m_balances[static_cast<std::size_t>(range)];
    }
    void setBalance(TonalRange range, const ColorBalanceChannelData& balance);
    // "isPreservingLuminosity", the declared switch (written after the records).
    [[nodiscard]] bool isPreservingLuminosity() const { return parameterValue(0) != 0; }
    void setPreservingLuminosity(bool preserving) { setParameterValue(0, preserving ? 1 : 0); }

    [[nodiscard]] Terms terms() const;

    // The base's keys, "Shadows Red" … "Highlights Blue" and "Is Preserving Luminosity".
    // Setting applies each number as its own change, through the clamping setter.
    [[nodiscard]] fnd::plist::Dictionary presetProperties(bool includingDefaults) const override;
    void setPresetProperties(const fnd::plist::Dictionary& properties) override;

    // The "blnc" body: always 19 bytes.
    [[nodiscard]] std::vector<std::uint8_t> colorBalanceData() const;
    // Short data throws readUnexpectedEndOfFile with the fields before it assigned.
    void readColorBalanceData(std::span<const std::uint8_t> data);
    [[nodiscard]] AdjustmentPSDBlocks taggedPSDData() const override;
    // No "blnc" entry changes nothing.
    void readTaggedPSDData(const AdjustmentPSDBlocks& blocks) override;

private:
    ColorBalanceFilter();
    void changed();

    std::array<ColorBalanceChannelData, 3> m_balances{};
};

} // namespace qik
