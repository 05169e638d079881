// PosterizeFilter: the Posterize adjustment: every colour channel reduced to `levels`
// evenly spaced values (2…255, default 4) by the framework's posterize kernel. It has no
// presets and no reset button.
//
// Keyed form: the base's keys with "Type" "Posterize", "Version" 1, "Levels". PSD block
// "post": the level count as a signed 16-bit number and two bytes of padding.
//
// Setters run on the main thread; filteredImage() builds a recipe on any thread.
#pragma once

#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/Filters/RepresentableByTaggedPSDData.hpp"

namespace qik {

class PosterizeFilter final : public Filter, public RepresentableByTaggedPSDData {
public:
    static constexpr std::string_view filterName = "Posterize";
    static constexpr std::string_view psdKey = "post";
    static constexpr std::int64_t levelsMin = 2;
    static constexpr std::int64_t levelsMax = 255;

    [[nodiscard]] static std::shared_ptr<PosterizeFilter> make();
    // "Version" 2 or more throws code 107; "Levels" is brought into 2…255.
    [[nodiscard]] static std::shared_ptr<PosterizeFilter> decode(const fnd::Decoder& decoder);

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] bool affectsColorOnly() const override { return true; }
    [[nodiscard]] bool hasResetButton() const override { return false; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "PosterizeFilter"; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;
    void encode(fnd::Encoder& encoder) const override;

    // Clamped into 2…255; a change is undoable (no action name), reported and shown.
    [[nodiscard]] std::int64_t levels() const { return m_levels; }
    void setLevels(std::int64_t levels);

    // "levels", 2…255; a value set by key is rounded to the nearest count.
    [[nodiscard]] std::vector<FilterSetting> settings() const override;
    [[nodiscard]] std::optional<double> settingValue(std::string_view key) const override;
    void setSettingValue(std::string_view key, std::optional<double> value) override;

    // The base's entries, then "Levels"; an integer there goes through the setter.
    [[nodiscard]] fnd::plist::Dictionary presetProperties(bool includingDefaults) const override;
    void setPresetProperties(const fnd::plist::Dictionary& properties) override;

    [[nodiscard]] TaggedPSDBlocks taggedPSDData() const override;
    // No "post" changes nothing; the count is set (clamped) before the padding is read, so
    // a two-byte block applies and then throws readUnexpectedEndOfFile.
    void readTaggedPSDData(const TaggedPSDBlocks& blocks) override;

private:
    PosterizeFilter() = default;

    std::int64_t m_levels = 4;
};

} // namespace qik
