// The page alone as the bytes of one image file: what the pasteboard offers other programs
// and what a dragged page promises.
#pragma once

#include "QuorvinImageKit/Page/Page.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qik {

// The page rendered at full size as one image file of `type` (a type identifier), with
// the metadata of its first pixel layer that carries some, location included, at lossy
// quality 0.75. Throws the unknown error (900) when the rendering is empty, the type
// cannot be written or the encoding fails, and what the pixel buffer or the metadata
// throw. On the caller's thread; the page must not change meanwhile.
[[nodiscard]] std::vector<std::uint8_t> outputImageFileRepresentation(const Page& page, std::string_view type);

} // namespace qik
