// The colour space of the desktop's display: the profile an X11 colour manager publishes on
// the root window (`_ICC_PROFILE`, or `_ICC_PROFILE_<n>` for screen n), else sRGB, which is
// also what Wayland and the offscreen platform get. Main thread.
#pragma once

#include "Platform/cg/ColorSpace.hpp"

#include <cstdint>
#include <optional>
#include <span>

class QScreen;

namespace corvalo {

// The space of a published profile: none for missing data, data that is not a profile, or
// a profile of another model than RGB (the canvas paints RGB).
[[nodiscard]] std::optional<cg::ColorSpace> displayColorSpaceFromProfile(std::span<const std::uint8_t> profile);
// The screen's space; sRGB when nothing usable is published.
[[nodiscard]] cg::ColorSpace displayColorSpace(const QScreen* screen);

} // namespace corvalo
