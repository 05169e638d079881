// QIKCrystallizeFilter: the image broken into crystal cells. Seeds lie on a grid of pitch
// "inputScale" anchored at "inputCenter" (two components), each moved within its cell by
// up to ±½ × "inputScatter" pitches by the core framework's uniform noise (read at the
// cell's index), and every pixel takes the image's colour at its nearest seed. The same
// inputs give the same cells in every run. The output reaches ⌈0.5·s + s·scatter⌉ beyond
// the input's extent; none when an input is missing, the centre has not two components or
// the pitch is not a positive finite number.
//
// Registered once, on first use, under the name "QIKCrystallizeFilter"; recipes only.
#pragma once

#include "Platform/ci/Filter.hpp"

#include <memory>
#include <optional>

namespace qik {

inline constexpr std::string_view kInputScaleKey = "inputScale";
inline constexpr std::string_view kInputScatterKey = "inputScatter";

[[nodiscard]] std::shared_ptr<ci::Filter> crystallizeFilter();
[[nodiscard]] std::optional<ci::Image> crystallized(const ci::Image& image, double scale, cg::Point center,
                                                    double scatter = 1.0);

} // namespace qik
