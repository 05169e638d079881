// The colour convention of the composite in the image data section. Where the composite is
// transparent, files store its colour matted against white, C' = C·a + (1 − a), beside the
// transparency channel; readers take the colour back out of the matte.
#pragma once

#include <vector>

#include "QuorvinImageCore/PixelModel/ChannelData.hpp"

namespace qio::detail {

// Red, green, blue and transparency channels of one component type, host order,
// uncompressed: the colour becomes matted against white.
void matteAgainstWhite(std::vector<qic::AnyChannelData>& channels);
// The inverse on the same kind of channels: C = (C' − (1 − a)) / a, clamped to 0 ... 1,
// where a > 0; colour under a = 0 is left as stored.
void removeWhiteMatte(std::vector<qic::AnyChannelData>& channels);
// Whether every sample of a host-order, uncompressed channel is the greatest level.
[[nodiscard]] bool isOpaque(const qic::AnyChannelData& transparency);

} // namespace qio::detail
