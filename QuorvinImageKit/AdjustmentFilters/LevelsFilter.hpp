// LevelsFilter: the Levels adjustment. Each of red, green and blue goes through its own
// levels record, then all three through the composite record: per record
//   L(x) = oL + (oH − oL)·clamp01(F⁻¹((x − iL) / (iH − iL)))
// with F⁻¹ the inverse custom gamma of the record's gamma (transition point 0.018 when
// preserving shadow detail, else 0). Steps at identity for a whole stage are left out; the
// clamp always runs, alpha included. filteredImage() renders both stages as one lookup per
// component in a table of the composed records at every 16-bit level (the stages themselves,
// applyingChannelLevels then applyingCompositeLevels, when an input range has vanished).
//
// Keyed form: the base's keys with "Type" "Levels", "Version" 1, "Preserve Shadow Detail",
// and "RGB Levels", "Red Levels", "Green Levels", "Blue Levels" for each record not at
// identity. PSD block "levl" (also the .alv preset file): version 2 and 29 ten-byte records.
//
// Main thread for the setters; filteredImage() builds a recipe on any thread.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/CurvesFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/ToneTargetColors.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"

#include "Platform/foundation/PropertyList.hpp"

namespace qio {
class PSDScanner;
class PSDWriter;
} // namespace qio

namespace qik {

// Which record an editor works on.
enum class LevelsChannel { rgb = 0, red = 1, green = 2, blue = 3 };
[[nodiscard]] std::optional<LevelsChannel> levelsChannel(std::int64_t rawValue);

class LevelsFilter final : public Filter, public RepresentableByTaggedPSDData {
public:
    static constexpr std::string_view filterName = "Levels";
    static constexpr std::string_view psdKey = "levl";
    static constexpr double shadowDetailTransitionPoint = 0.018;
    // The largest double below 1 and the least positive double: the ends of inputLow and
    // inputHigh that keep the input range from vanishing.
    static constexpr double largestInputLow = 0.9999999999999999;
    static constexpr double leastInputHigh = 4.9406564584124654e-324;

    struct ChannelLevels {
        double inputLow = 0;
        double inputGamma = 1;
        double inputHigh = 1;
        double outputLow = 0;
        double outputHigh = 1;

        friend bool operator==(const ChannelLevels&, const ChannelLevels&) = default;
        [[nodiscard]] bool isIdentity() const { return *this == ChannelLevels{}; }

        // Keyed under "Input Low", "Input Gamma", "Input High", "Output Low", "Output High";
        // absent keys read as the identity's values, values outside 0...1 (gamma
        // 0.01...9.99) or not numbers fail.
        void encode(fnd::Encoder& encoder) const;
        static ChannelLevels decode(const fnd::Decoder& decoder);

        // One "levl" record: floor, ceiling, output floor, output ceiling (×255) and gamma
        // (×100), truncated toward zero.
        void writeLevelsRecord(qio::PSDWriter& writer) const;
        // Clamped into the fields' ranges (the ceiling at least a step above the floor);
        // short data throws readUnexpectedEndOfFile.
        static ChannelLevels readLevelsRecord(qio::PSDScanner& scanner);

        // The eyedroppers' computations: each makes `sample` come out as `target` through
        // this record alone, by moving the black point (or the output floor), the gamma, or
        // the white point (or the output ceiling).
        void setBlackPoint(double sample, double target, double transitionPoint);
        void setGrayPoint(double sample, double target, double transitionPoint);
        void setWhitePoint(double sample, double target, double transitionPoint);
    };

    [[nodiscard]] static std::shared_ptr<LevelsFilter> make();
    // "Version" 2 or more throws code 107; a record value out of range throws the decoder's
    // out-of-range error.
    [[nodiscard]] static std::shared_ptr<LevelsFilter> decode(const fnd::Decoder& decoder);

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] bool affectsColorOnly() const override { return true; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "LevelsFilter"; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;
    void encode(fnd::Encoder& encoder) const override;

    // The first stage (red, green, blue records) and the second (the composite record).
    [[nodiscard]] ci::Image applyingChannelLevels(const ci::Image& input) const;
    [[nodiscard]] ci::Image applyingCompositeLevels(const ci::Image& input) const;

    // "isPreservingShadowDetail", the declared switch (on at first).
    [[nodiscard]] bool isPreservingShadowDetail() const { return parameterValue(0) != 0; }
    void setPreservingShadowDetail(bool preserving) { setParameterValue(0, preserving ? 1 : 0); }
    [[nodiscard]] double transitionPoint() const {
        return isPreservingShadowDetail() ? shadowDetailTransitionPoint : 0;
    }
    // Each record is assigned whole; a different one is undoable (no action name) and told
    // to the change observer.
    [[nodiscard]] const ChannelLevels& levels(LevelsChannel channel) const {
        return m_levels[static_cast<std::size_t>(channel)];
    }
    void setLevels(LevelsChannel channel, const ChannelLevels& levels);

    [[nodiscard]] ToneColorTarget colorTarget() const { return m_colorTarget; }
    void setColorTarget(ToneColorTarget target) { m_colorTarget = target; }
    [[nodiscard]] const ToneTargetColors& targetColors() const { return m_targetColors; }
    void setTargetColors(const ToneTargetColors& colors);
    void loadTargetColors();
    void saveTargetColors() const;
    // The eyedropper's work once a colour is sampled from the input: the composite record
    // becomes the identity, then each channel's record takes the sample by `colorTarget`.
    void applySample(const qic::PixelRGBA32& sample);
    // The eyedropper on the canvas, as the Curves adjustment's (sampleInputColor).
    void sampleTargetColor(const FilterCanvasEvent& event);
    // The armed eyedropper's cursor; the base's without one.
    [[nodiscard]] FilterCursor cursor(const FilterCanvasEvent& event) const override;
    [[nodiscard]] std::optional<DraggingInfo> mouseDown(const FilterCanvasEvent& event) override;
    void mouseDragged(const FilterCanvasEvent& event, const std::optional<DraggingInfo>& info) override;

    // The preset form: "Preserve Shadow Detail", the 20 numbers ("RGB Input Low" …
    // "Blue Output High") and the three target colours as texts. Setting limits numbers to
    // their ranges, ignores values of other types and NaN, and assigns every field as its own
    // change. The filter's whole preset dictionary (and what reset() restores) is the
    // base's keys followed by these; setting reads the base's keys first.
    [[nodiscard]] fnd::plist::Dictionary presetProperties() const;
    [[nodiscard]] fnd::plist::Dictionary presetProperties(bool includingDefaults) const override;
    void setPresetProperties(const fnd::plist::Dictionary& properties) override;

    // The "levl" body: always 292 bytes.
    [[nodiscard]] std::vector<std::uint8_t> levelsData() const;
    // A version other than 2 throws CocoaError 259 and changes nothing; data that ends
    // inside one of the first four records throws readUnexpectedEndOfFile and changes
    // nothing either. Anything after the fourth record is not read. The block's gamma has no
    // linear segment near black: reading it turns shadow detail off.
    void readLevelsData(std::span<const std::uint8_t> data);
    [[nodiscard]] AdjustmentPSDBlocks taggedPSDData() const override;
    // No "levl" entry throws PSDError readParameterError.
    void readTaggedPSDData(const AdjustmentPSDBlocks& blocks) override;

private:
    LevelsFilter();
    void changed();

    std::array<ChannelLevels, 4> m_levels{};
    ToneColorTarget m_colorTarget = ToneColorTarget::none;
    ToneTargetColors m_targetColors;
};

} // namespace qik
