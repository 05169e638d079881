// The first picture of an image file as an image of the graph, upright: turned as the
// orientation of its properties says (2 ... 8; any other value leaves it as stored), its
// top row at the top of the extent (0, 0, width, height), samples taken as the file holds
// them (no colour matching). For the users that want a file's picture without a page.
//
// Runs on the caller's thread; the file is read whole.
#pragma once

#include "Platform/ci/Image.hpp"

#include <cstdint>
#include <filesystem>

namespace qik {

// Throws CocoaError 259 (file corrupt) for a file that cannot be read, is no image this
// program reads, has no picture or whose picture cannot be decoded or would take more than
// `maxPixelBytes` of samples (refused from its header, before decoding).
[[nodiscard]] ci::Image uprightImageFromFile(const std::filesystem::path& path, std::uint64_t maxPixelBytes);

} // namespace qik
