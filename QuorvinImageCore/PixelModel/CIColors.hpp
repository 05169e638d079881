// Fixed image-graph colours shared by the canvas view, brushes, selection and retouch
// tools. Constants, safe to read from any thread. An image of infinite extent filled with
// one of them is ci::Image::constant(colour).
#pragma once

#include "Platform/ci/Values.hpp"

namespace qic {

inline constexpr ci::Color qik_clearColor{0, 0, 0, 0};
inline constexpr ci::Color qik_deviceBlack{0, 0, 0, 1};
inline constexpr ci::Color qik_deviceWhite{1, 1, 1, 1};
inline constexpr ci::Color qik_deviceVeryLightGray{0.85, 0.85, 0.85, 1};
inline constexpr ci::Color qik_deviceGray{0.5, 0.5, 0.5, 1};
inline constexpr ci::Color qik_deviceDarkGray{0.25, 0.25, 0.25, 1};
inline constexpr ci::Color qik_deviceRed{1, 0, 0, 1};

} // namespace qic
