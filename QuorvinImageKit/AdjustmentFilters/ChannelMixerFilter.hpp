// ChannelMixerFilter: the Channel Mixer adjustment. Each output channel is a weighted sum of
// the input's red, green and blue plus a constant (one colour matrix); in monochrome mode
// the grey mix feeds all three. Weights and constants are fractions of the full channel
// (1 is 100 %), within −2...2 wherever a value comes in from outside; the setters store what
// they are given.
//
// Keyed form: the base's keys with "Type" "Channel Mixer", "Version" 1, "Is Monochrome", and
// "Red", "Green", "Blue" when not the identity; "Gray" while monochrome or when the grey mix
// is not its default, so that a custom grey mix survives with monochrome off. PSD block
// "mixr" (44 bytes): version 1, the switch, four records of five values ×100.
//
// Main thread for the setters; filteredImage() builds a recipe on any thread.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/CurvesFilter.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"

#include <span>

namespace qik {

class ChannelMixerFilter final : public Filter, public RepresentableByTaggedPSDData {
public:
    static constexpr std::string_view filterName = "Channel Mixer";
    static constexpr std::string_view psdKey = "mixr";
    static constexpr std::size_t psdBlockSize = 44;
    static constexpr double minimumValue = -2;
    static constexpr double maximumValue = 2;

    struct ChannelMixerChannelData {
        double red = 0;
        double green = 0;
        double blue = 0;
        double constant = 0;

        friend bool operator==(const ChannelMixerChannelData&, const ChannelMixerChannelData&) = default;
        // "Red", "Green", "Blue", "Constant", all written; absent ones read as 0, values
        // outside −2...2 fail with the out-of-range error.
        void encode(fnd::Encoder& encoder) const;
        static ChannelMixerChannelData decode(const fnd::Decoder& decoder);
    };
    using ChannelData = ChannelMixerChannelData;
    // An output channel's record; monochrome is the grey mix.
    enum class Channel { red = 0, green = 1, blue = 2, monochrome = 3 };

    [[nodiscard]] static ChannelData defaultData(Channel channel);

    [[nodiscard]] static std::shared_ptr<ChannelMixerFilter> make();
    // "Version" 2 or more throws code 107.
    [[nodiscard]] static std::shared_ptr<ChannelMixerFilter> decode(const fnd::Decoder& decoder);

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] bool affectsColorOnly() const override { return true; }
    [[nodiscard]] bool hasPresets() const override { return true; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "ChannelMixerFilter"; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;
    // The base's keys, "Version" and "Is Monochrome" (the declared switch), then the channels.
    void encode(fnd::Encoder& encoder) const override;

    // A different value is undoable (no action name), told to the change observer and
    // refreshes the panes. Nothing is clamped.
    [[nodiscard]] const ChannelData& data(Channel channel) const { return m_data[static_cast<std::size_t>(channel)]; }
    void setData(Channel channel, const ChannelData& data);
    // "isMonochrome", the declared switch.
    [[nodiscard]] bool isMonochrome() const { return parameterValue(0) != 0; }
    void setMonochrome(bool monochrome) { setParameterValue(0, monochrome ? 1 : 0); }

    // The base's keys, "Is Monochrome" and "Red", "Green", "Blue", "Gray" as lists of four
    // numbers. Setting clamps each number into −2...2 and assigns it as its own change;
    // lists shorter than four, entries of another type and non-finite numbers are skipped.
    [[nodiscard]] fnd::plist::Dictionary presetProperties(bool includingDefaults) const override;
    void setPresetProperties(const fnd::plist::Dictionary& properties) override;

    // The "mixr" body; values are clamped into −2...2 and a non-finite one throws PSDError
    // writeParameterError.
    [[nodiscard]] std::vector<std::uint8_t> channelMixerData() const;
    // Version other than 1: readUnsupportedContentVersion with nothing changed; short data
    // readUnexpectedEndOfFile with what came before it assigned.
    void readChannelMixerData(std::span<const std::uint8_t> data);
    [[nodiscard]] AdjustmentPSDBlocks taggedPSDData() const override;
    // No "mixr" entry changes nothing.
    void readTaggedPSDData(const AdjustmentPSDBlocks& blocks) override;

private:
    ChannelMixerFilter();
    void changed();

    std::array<ChannelData, 4> m_data{ChannelData{1, 0, 0, 0}, ChannelData{0, 1, 0, 0}, ChannelData{0, 0, 1, 0},
                                      ChannelData{0.4, 0.4, 0.2, 0}};
};

} // namespace qik
