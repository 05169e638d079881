// ICC profile data from files (embedded in images and documents) becoming a colour space,
// then converting colours and pixels with it.
#include "FuzzTarget.hpp"
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "Platform/cg/Color.hpp"
#include "Platform/cg/ColorSpace.hpp"
#include "Platform/cg/ColorTransform.hpp"

// A profile that yields no space ends the run early. Otherwise the space goes through a name
// lookup and comparison, single-colour conversions, then a row of pixels; the results are
// discarded, so only a crash or an escaping exception fails.
QV_FUZZ_TARGET(fuzz_icc_profile) {
    const auto space = cg::ColorSpace::fromICCData(std::span<const std::uint8_t>(data, size));
    if (!space) {
        return 0;
    }
    (void)space->name();
    (void)(*space == cg::ColorSpace::sRGB());
    // One entry more than the space's components, the extra one for alpha: an RGB space gets four
    // values of 0.5.
    std::vector<double> components(static_cast<std::size_t>(space->numberOfComponents()) + 1, 0.5);
    if (const auto colour = cg::Color::make(*space, components)) {
        (void)colour->converted(cg::ColorSpace::genericLab(), cg::RenderingIntent::absoluteColorimetric);
        (void)colour->converted(cg::ColorSpace::sRGB());
    }
    const bool grey = space->model() == cg::ColorSpaceModel::monochrome;
    // Other colour models get no pixel transform, as only grey and RGB have an input format chosen
    // here.
    if (grey || space->model() == cg::ColorSpaceModel::rgb) {
        const cg::PixelFormat format = grey ? cg::PixelFormat::gray16() : cg::PixelFormat::argb8();
        if (const auto t = cg::ColorTransform::make(*space, format, cg::ColorSpace::displayP3(),
                                                    cg::PixelFormat::rgbaf(), cg::RenderingIntent::perceptual)) {
            std::vector<std::byte> in(64 * static_cast<std::size_t>(format.bytesPerPixel()));
            for (std::size_t i = 0; i < in.size(); ++i) {
                // The cast keeps the low eight bits, so i = 7 gives 259 and stores 3; 37 is odd,
                // so 256 bytes take every value once.
                in[i] = std::byte(i * 37);
            }
            // One row of 64 pixels at 16 bytes each, four 32-bit floats, 1024 bytes in total.
            std::vector<std::byte> out(64 * 16);
            (void)t->convert({in, 64, 1, in.size()}, {out, 64, 1, out.size()});
        }
    }
    return 0;
}
