// Outline tracing of a two-level mask: one closed path for the outer boundary of every
// 8-connected region of foreground pixels and one for every hole inside such a region, in
// one labelling scan that follows each boundary as soon as it meets it.
//
// The mask is 8-bit grey, rows stored top row first; a byte of 0 is background, any other
// value foreground. Coordinates count from the bottom-left: pixel (x, y) is byte
// (height − 1 − y) × bytesPerRow + x, and a path point at (x, y) is the pixel's own integer
// coordinate, not a corner. Runs on the caller's thread and shares nothing.
#pragma once

#include "QuorvinImageCore/Paths/Path.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qic {

// Every path has line width 1, round cap and join, miter limit 10 and two subpaths: the
// traced one of corner points, simplified and closed, then the empty open one that closing
// starts. Outer boundaries come first in the order their regions were found, then holes in
// the order found. Throws ImageCoreError(parameterError) when the mask is shorter than its
// rows or bytesPerRow is less than width.
[[nodiscard]] std::vector<Path> traceOutlinePaths(std::span<const std::uint8_t> mask, std::size_t width,
                                                  std::size_t height, std::size_t bytesPerRow);

} // namespace qic
