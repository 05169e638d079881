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
    [[nodiscard]] static std::shared_ptr<PosterizeFilter> decode(const fnd::Decoder& decoder) {
        return decoded<PosterizeFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] bool affectsColorOnly() const override { return true; }
    [[nodiscard]] bool hasResetButton() const override { return false; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "PosterizeFilter"; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override { return copiedInto(make()); }

    // "levels", a whole number clamped into 2…255 (the declared parameter); a value set by key
    // is rounded to the nearest count.
    [[nodiscard]] std::int64_t levels() const { return static_cast<std::int64_t>(parameterValue(0)); }
    void setLevels(std::int64_t levels) { setParameterValue(0, static_cast<double>(levels)); }

    [[nodiscard]] TaggedPSDBlocks taggedPSDData() const override;
    // No "post" changes nothing; the count is set (clamped) before the padding is read, so
    // a two-byte block applies and then throws readUnexpectedEndOfFile.
    void readTaggedPSDData(const TaggedPSDBlocks& blocks) override;

private:
    PosterizeFilter();
};

} // namespace qik
