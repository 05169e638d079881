// The six pixel types in one include, with the interfaces each satisfies.
#pragma once

#include "QuorvinImageCore/PixelModel/GrayPixel.hpp"
#include "QuorvinImageCore/PixelModel/RGBAPixel.hpp"

namespace qic {

static_assert(RGBAPixel<PixelARGB8> && Pixel8<PixelARGB8>);
static_assert(RGBAPixel<PixelRGBA16> && Pixel16<PixelRGBA16>);
static_assert(RGBAPixel<PixelRGBA32> && Pixel32<PixelRGBA32>);
static_assert(GrayPixel<PixelGray8> && Pixel8<PixelGray8>);
static_assert(GrayPixel<PixelGray16> && Pixel16<PixelGray16>);
static_assert(GrayPixel<PixelGray32> && Pixel32<PixelGray32>);

} // namespace qic
