// ToneTargetColors: the three colours the black, gray and white eyedroppers of the tone
// adjustments aim at. They are user preferences, not document data: a dictionary of three
// colour texts under "com.quorvin-it.QuorvinImageKit." followed by the adjustment's type
// tag, read when an adjustment is made and written whenever one of them changes.
//
// Main thread, like the user defaults it writes.
#pragma once

#include "QuorvinImageCore/PixelModel/RGBAPixel.hpp"
#include "QuorvinImageKit/Filters/FilterCanvasEditing.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace fnd {
class UserDefaults;
}

namespace qik {

// Which eyedropper is active; never saved.
enum class ToneColorTarget { none, black, gray, white };

// The canvas cursor of an armed eyedropper; none for `none`.
[[nodiscard]] constexpr std::optional<FilterCursor> eyedropperCursor(ToneColorTarget target) {
    switch (target) {
    case ToneColorTarget::black:
        return FilterCursor::blackPoint;
    case ToneColorTarget::gray:
        return FilterCursor::grayPoint;
    case ToneColorTarget::white:
        return FilterCursor::whitePoint;
    case ToneColorTarget::none:
        break;
    }
    return std::nullopt;
}

struct ToneTargetColors {
    qic::PixelRGBA32 black{0, 0, 0, 1};
    qic::PixelRGBA32 gray{0.5f, 0.5f, 0.5f, 1};
    qic::PixelRGBA32 white{1, 1, 1, 1};

    friend bool operator==(const ToneTargetColors& a, const ToneTargetColors& b) {
        return a.black == b.black && a.gray == b.gray && a.white == b.white;
    }
    // The colour an eyedropper aims at; none for `none`.
    [[nodiscard]] qic::PixelRGBA32* color(ToneColorTarget target) {
        switch (target) {
        case ToneColorTarget::black:
            return &black;
        case ToneColorTarget::gray:
            return &gray;
        case ToneColorTarget::white:
            return &white;
        case ToneColorTarget::none:
            break;
        }
        return nullptr;
    }

    // "com.quorvin-it.QuorvinImageKit." + the type tag.
    [[nodiscard]] static std::string preferencesKey(std::string_view typeTag);
    // Entries that are text and parse as a colour replace the matching colour; anything
    // else keeps it. `grayEntry` is the middle entry's name ("Neutral Point" for Curves and
    // Levels).
    void load(const fnd::UserDefaults& defaults, std::string_view key, std::string_view grayEntry);
    void save(fnd::UserDefaults& defaults, std::string_view key, std::string_view grayEntry) const;
};

// The colour with `color`'s hue (0 when it has none) and saturation, value 0.5 and alpha 1:
// what the gray eyedroppers compare, so they correct a cast and not brightness.
[[nodiscard]] qic::PixelRGBA32 neutralizedHue(const qic::PixelRGBA32& color);

} // namespace qik
