// The platform's colour-space models with their raw values, so that callers can store them
// as such. The one colour-model type of the program: image files (imageio::ColorModel) and
// colour spaces share it. Header-only.
#pragma once

#include <cstdint>

namespace cg {

enum class ColorSpaceModel : std::int32_t {
    unknown = -1,
    monochrome = 0,
    rgb = 1,
    cmyk = 2,
    lab = 3,
    deviceN = 4,
    indexed = 5,
    pattern = 6,
    xyz = 7,
};

} // namespace cg
