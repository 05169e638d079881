// BlackWhiteFilter: the Black & White adjustment. The image becomes grey through the
// "bwConversion" kernel with six factors, one per hue range (red, yellow, green, cyan, blue,
// magenta; 1 is 100 %, each within −2...3), clamped into 0...1; with toning on, the grey is
// tinted by a colour through a Color blend over the opaque grey, multiplied by the grey's
// alpha.
//
// Keyed form: the base's keys with "Type" "Black & White", "Version" 1, the six factors
// ("Red", "Green", "Blue", "Cyan", "Magenta", "Yellow") and, only with toning on, "Is Toning"
// and "Color Tone". PSD block "blwh": descriptor version 16 and a descriptor of the factors
// ×100 ("Rd  ", "Grn ", "Bl  ", "Cyn ", "Mgnt", "Yllw"), "useTint" and "tintColor" (RGBC).
//
// Main thread for the setters; filteredImage() builds a recipe on any thread.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/CurvesFilter.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/ImageOperations/BlackWhiteConversion.hpp"

#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"

#include <array>
#include <span>

namespace qik {

class BlackWhiteFilter final : public Filter, public RepresentableByTaggedPSDData {
public:
    static constexpr std::string_view filterName = "Black & White";
    static constexpr std::string_view psdKey = "blwh";
    static constexpr double minimumFactor = -2;
    static constexpr double maximumFactor = 3;
    static qic::PixelRGBA32 defaultColorTone() { return {0.88f, 0.83f, 0.70f, 1.0f}; }

    // The hue ranges, in the order of the factors' declaration.
    enum class HueRange { red, yellow, green, cyan, blue, magenta };
    static constexpr std::array<HueRange, 6> hueRanges{HueRange::red,  HueRange::yellow, HueRange::green,
                                                       HueRange::cyan, HueRange::blue,   HueRange::magenta};
    // "Red" … "Magenta": the keyed name and preset key of a range's factor.
    [[nodiscard]] static std::string_view factorKey(HueRange range);

    [[nodiscard]] static std::shared_ptr<BlackWhiteFilter> make();
    // "Version" 2 or more throws code 107; a factor outside −2...3 the out-of-range error.
    [[nodiscard]] static std::shared_ptr<BlackWhiteFilter> decode(const fnd::Decoder& decoder);

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] bool affectsColorOnly() const override { return true; }
    [[nodiscard]] bool hasPresets() const override { return true; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "BlackWhiteFilter"; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;
    void encode(fnd::Encoder& encoder) const override;

    // Stored clamped into −2...3 (NaN keeps the value); a different stored value is
    // undoable (no action name), told to the change observer and refreshes the panes.
    [[nodiscard]] double factor(HueRange range) const { return m_factors[static_cast<std::size_t>(range)]; }
    void setFactor(HueRange range, double value);
    [[nodiscard]] BlackWhiteFactors factors() const;
    // "isToning", the declared switch (in the keyed form only when on, between the factors
    // and the tone).
    [[nodiscard]] bool isToning() const { return parameterValue(0) != 0; }
    void setToning(bool toning) { setParameterValue(0, toning ? 1 : 0); }
    // Stored with alpha 1.
    [[nodiscard]] const qic::PixelRGBA32& colorTone() const { return m_colorTone; }
    void setColorTone(const qic::PixelRGBA32& color);

    // The base's keys, the six factors, "Is Toning" and "Color Tone" (the colour's text).
    // Setting skips entries of another type, unparsable colours and non-finite numbers.
    [[nodiscard]] fnd::plist::Dictionary presetProperties(bool includingDefaults) const override;
    void setPresetProperties(const fnd::plist::Dictionary& properties) override;

    // The "blwh" body. The tint's components are clamped into 0...1; a non-finite one
    // throws PSDError writeParameterError.
    [[nodiscard]] std::vector<std::uint8_t> blackWhiteData() const;
    // A missing or mistyped factor throws readCorruptFile before any is assigned; with
    // "useTint" true, a missing or mistyped "tintColor" readCorruptFile after the factors and
    // the switch; an unreadable descriptor the descriptor reader's PSDError.
    void readBlackWhiteData(std::span<const std::uint8_t> data);
    [[nodiscard]] AdjustmentPSDBlocks taggedPSDData() const override;
    // No "blwh" entry changes nothing.
    void readTaggedPSDData(const AdjustmentPSDBlocks& blocks) override;

private:
    BlackWhiteFilter();
    void changed();

    std::array<double, 6> m_factors{0.4, 0.6, 0.4, 0.6, 0.2, 0.8};
    qic::PixelRGBA32 m_colorTone = defaultColorTone();
};

} // namespace qik
