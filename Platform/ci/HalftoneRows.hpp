// The CMYK halftone's rows (see StylizeScreens.cpp), reachable at each width so that tests hold
// the four-ink lanes form to the plain reference.
#pragma once

#include "Platform/ci/Lanes.hpp"

#include <cstdint>

namespace ci::detail {

// The screen as the filter sets it: centre, angle (radians), period, edge softness (in
// threshold units), grey-component replacement and under-colour removal.
struct CMYKHalftoneScreen {
    double cx, cy, angle, width, softness, gcr, ucr;
};

// `count` premultiplied pixels from pixel (x, y) of `in` printed through the four screens into
// `out`. With eight lanes (AVX2) the four inks' screens step, and their coverages are worked
// out, in one vector of doubles each, without branches; each lane does what the reference does
// for that ink, so both give the same bits.
void cmykHalftonePixels(const CMYKHalftoneScreen& screen, const float* in, float* out, std::int64_t count,
                        std::int64_t x, std::int64_t y, lanes::Width width = lanes::widest());

} // namespace ci::detail
