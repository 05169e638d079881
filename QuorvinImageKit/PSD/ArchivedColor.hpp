// Colours in the keyed-archive form that other versions of the program stored in layered
// files: an archive ("$archiver", "$top" with "root", "$objects") whose root object is a
// colour with a colour-space kind ("NSColorSpace": 1 or 2 RGB, 3 or 4 white) and its
// components as text ("NSRGB" "r g b [a]", "NSWhite" "w [a]"), optionally with its own
// profile ("NSCustomColorSpace" → an object with "NSICC" data). Object references are
// dictionaries {"CF$UID": index}, as property lists give them.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "QuorvinImageCore/PixelModel/RGBAPixel.hpp"

#include <optional>
#include <span>

namespace qik {

// The archived colour converted into `rgbSpace`; nothing for bytes that are no such archive
// or a colour of another kind.
[[nodiscard]] std::optional<qic::PixelRGBA32> unarchivedColor(std::span<const std::uint8_t> archive,
                                                              const cg::ColorSpace& rgbSpace);

} // namespace qik
