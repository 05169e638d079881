/*
 * Turns decoded rasters into the premultiplied pixels of a page, by two routes. imageFromRaster
 * takes a complete raster and returns an image, leaving the orientation to the caller.
 * convertRowsInPlace and placeBand work on rows the decoder writes, straight into a surface, and
 * apply the orientation as they go; they share PixelConversion for the arithmetic and Placement
 * for the position. Callers ask inPlaceSurfaceFormat and exchangesSides first, to make a fitting
 * surface and pick between the two. The arithmetic of the second route follows that of the first,
 * so a change to one needs the same change in the other.
 */
#include "QuorvinImageKit/Import/ImportImages_p.hpp"

#include "Platform/dispatch/ParallelWorkers.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace qik::import_detail {

// A point goes to x' = a*x + c*y + tx and y' = b*x + d*y + ty. With orientation 6 and a 4 by 3
// raster, the top left corner (0, 3) goes to (3, 0), the right end of the first page row, so the
// stored first row is shown as the right-hand column.
cg::AffineTransform orientAndFlipTransform(std::int64_t orientation, double w, double h) {
    // Maps bitmap coordinates (bottom-left origin) to upright page rows; see the EXIF
    // meaning of each value: where the stored first row and first column are shown.
    switch (orientation) {
    case 2:
        return {-1, 0, 0, -1, w, h};
    case 3:
        return {-1, 0, 0, 1, w, 0};
    case 4:
        // The identity, because the vertical flip this orientation asks for and the flip from
        // bottom-left origin to page rows cancel out.
        return {1, 0, 0, 1, 0, 0};
    case 5:
        return {0, 1, -1, 0, h, 0};
    case 6:
        return {0, 1, 1, 0, 0, 0};
    case 7:
        return {0, -1, 1, 0, 0, w};
    case 8:
        return {0, -1, -1, 0, h, w};
    default:
        // Orientation 1 and any unknown value: only the flip to page rows.
        return {1, 0, 0, -1, 0, h};
    }
}

namespace {

// Widens an IEEE half float by moving its bits, without rounding, since a float can hold every
// half value.
float halfToFloat(std::uint16_t half) {
    const std::uint32_t sign = std::uint32_t(half & 0x8000u) << 16;
    std::uint32_t exponent = (half >> 10) & 0x1Fu;
    std::uint32_t mantissa = half & 0x3FFu;
    std::uint32_t bits = 0;
    if (exponent == 0x1F) {
        // Infinity and NaN: the exponent becomes all ones and the mantissa is kept, so a NaN stays
        // a NaN.
        bits = sign | 0x7F800000u | (mantissa << 13);
    } else if (exponent != 0) {
        // 112 is the difference between the two exponent biases, 127 and 15. For 0x3C00 the
        // exponent 15 becomes 127, which is 1.0.
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa != 0) {
        // A subnormal half is a normal float, so the mantissa is shifted until its leading bit
        // reaches the implicit place, lowering the exponent at each step. 0x0001 takes ten shifts,
        // from 113 to 103, which is 2 to the power of -24.
        exponent = 113;
        while ((mantissa & 0x400u) == 0) {
            mantissa <<= 1;
            --exponent;
        }
        bits = sign | (exponent << 23) | ((mantissa & 0x3FFu) << 13);
    } else {
        bits = sign;
    }
    return std::bit_cast<float>(bits);
}

double srgbEncoded(double linear) {
    // Clamping comes first because Lab colours can lie outside sRGB, and pow of a negative number
    // with this exponent would be NaN.
    linear = std::clamp(linear, 0.0, 1.0);
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// CIE Lab (D50 white, as ICC profiles use) to sRGB, Bradford-adapted.
void labToRGB(double l, double a, double b, double out[3]) {
    // The inverse of the Lab curve: a cube above 6/29 and a straight line below it, where the two
    // meet. L 100 with a and b 0 gives f(1) = 1, so XYZ is the white point and all three outputs
    // come out at about 1.
    const auto f = [](double t) { return t > 6.0 / 29 ? t * t * t : 3 * (6.0 / 29) * (6.0 / 29) * (t - 4.0 / 29); };
    const double fy = (l + 16) / 116;
    const double x = 0.9642 * f(fy + a / 500);
    const double y = f(fy);
    const double z = 0.8249 * f(fy - b / 200);
    out[0] = srgbEncoded(3.1338561 * x - 1.6168667 * y - 0.4906146 * z);
    out[1] = srgbEncoded(-0.9787684 * x + 1.9161415 * y + 0.0334540 * z);
    out[2] = srgbEncoded(0.0719453 * x - 0.2289914 * y + 1.4052427 * z);
}

// Reads samples of 8 or 16 bits; imageFromRaster refuses other depths before making one. It keeps
// a reference, so the raster must outlive it.
class SampleReader {
public:
    explicit SampleReader(const imageio::Image& raster) : m_raster(raster) {}

    // Component `c` of pixel `x` in row `row`, scaled to 0 ... 1 for integer samples.
    [[nodiscard]] double operator()(const std::uint8_t* row, std::uint32_t x, std::uint32_t c) const {
        // The step is the raster's own component count, so components beyond the colour and alpha
        // are stepped over.
        const std::size_t i = std::size_t(x) * m_raster.componentsPerPixel + c;
        if (m_raster.bitsPerComponent == 8) {
            return row[i] / 255.0;
        }
        std::uint16_t v = 0;
        // Copied instead of read through a pointer cast, since a row of bytes need not be aligned
        // for 16-bit access.
        std::memcpy(&v, row + 2 * i, 2);
        if (m_raster.sampleFormat == imageio::SampleFormat::floatingPoint) {
            // Float samples are not scaled and may lie outside 0 ... 1; imageFromRaster clamps
            // them when it stores the pixel.
            return halfToFloat(v);
        }
        return v / 65535.0;
    }

    // The index of pixel `x` of an indexed raster.
    [[nodiscard]] std::size_t index(const std::uint8_t* row, std::uint32_t x) const {
        if (m_raster.bitsPerComponent == 8) {
            return row[x * m_raster.componentsPerPixel];
        }
        std::uint16_t v = 0;
        std::memcpy(&v, row + 2 * std::size_t(x) * m_raster.componentsPerPixel, 2);
        return v;
    }

private:
    const imageio::Image& m_raster;
};

// Names the layouts a bitmap can take without rearranging: single-component grey without alpha and
// four-component RGBA. Everything else, RGB without alpha and half floats included, returns
// nothing and is widened pixel by pixel.
std::optional<ci::Format> directFormat(const imageio::Image& raster) {
    if (raster.sampleFormat != imageio::SampleFormat::unsignedInteger) {
        return std::nullopt;
    }
    const bool sixteen = raster.bitsPerComponent == 16;
    if (raster.colorModel == imageio::ColorModel::monochrome && !raster.hasAlpha() && raster.componentsPerPixel == 1) {
        return sixteen ? ci::Format::L16 : ci::Format::L8;
    }
    if (raster.colorModel == imageio::ColorModel::rgb && raster.hasAlpha() && raster.componentsPerPixel == 4) {
        return sixteen ? ci::Format::RGBA16 : ci::Format::RGBA8;
    }
    return std::nullopt;
}

} // namespace

ci::Image imageFromRaster(const imageio::Image& raster) {
    raster.validate();
    if (raster.bitsPerComponent != 8 && raster.bitsPerComponent != 16) {
        throw ImageKitError(ImageKitErrorKind::unsupportedColorDepth);
    }
    if (const auto format = directFormat(raster)) {
        ci::Image made = ci::Image::fromBitmap(std::as_bytes(raster.pixels.span()), raster.bytesPerRow, raster.width,
                                               raster.height, *format);
        // Straight alpha is multiplied in by the image itself; samples that are already
        // premultiplied, or have no alpha, must not be multiplied again.
        return raster.alphaInfo == imageio::AlphaInfo::last ? made.premultiplied() : made;
    }

    const bool sixteen = raster.bitsPerComponent == 16;
    const std::size_t componentBytes = sixteen ? 2 : 1;
    // Rows are packed without padding: 3 pixels of 16 bits take 3 * 4 * 2 = 24 bytes.
    const std::size_t rowBytes = std::size_t(raster.width) * 4 * componentBytes;
    auto buffer = std::make_shared<std::vector<std::byte>>(rowBytes * raster.height);
    const SampleReader sample(raster);
    const int colorComponents = imageio::colorComponentCount(raster.colorModel);
    // Table entries are four bytes, RGBA, whatever the depth of the index samples; the division
    // drops an incomplete last entry.
    const std::size_t tableEntries = raster.colorTable.size() / 4;

    for (std::uint32_t y = 0; y < raster.height; ++y) {
        const std::uint8_t* in = raster.row(y).data();
        std::byte* out = buffer->data() + y * rowBytes;
        for (std::uint32_t x = 0; x < raster.width; ++x) {
            // Opaque black is the starting value, which is also what an index beyond the table
            // keeps.
            double rgba[4] = {0, 0, 0, 1};
            switch (raster.colorModel) {
            case imageio::ColorModel::monochrome:
                rgba[0] = rgba[1] = rgba[2] = sample(in, x, 0);
                break;
            case imageio::ColorModel::rgb:
                for (int c = 0; c < 3; ++c) {
                    rgba[c] = sample(in, x, c);
                }
                break;
            case imageio::ColorModel::cmyk: {
                // Each ink removes its share of the light and black then scales the rest: cyan 0.2
                // with black 0.5 gives red 0.8 * 0.5 = 0.4.
                const double k = sample(in, x, 3);
                for (int c = 0; c < 3; ++c) {
                    rgba[c] = (1 - sample(in, x, c)) * (1 - k);
                }
                break;
            }
            case imageio::ColorModel::lab:
                // Samples of 0 ... 1 are brought to Lab ranges: L to 0 ... 100, a and b to -128
                // ... 127, so an 8-bit 128 is neutral 0. labToRGB writes three values and leaves
                // the alpha alone.
                labToRGB(sample(in, x, 0) * 100, sample(in, x, 1) * 255 - 128, sample(in, x, 2) * 255 - 128, rgba);
                break;
            case imageio::ColorModel::indexed: {
                const std::size_t i = sample.index(in, x);
                if (i < tableEntries) {
                    for (int c = 0; c < 4; ++c) {
                        rgba[c] = raster.colorTable[4 * i + c] / 255.0;
                    }
                }
                break;
            }
            default:
                throw ImageKitError(ImageKitErrorKind::unsupportedColorModel);
            }
            // Alpha follows the colour components, at index 1 for grey and 4 for CMYK. An indexed
            // pixel already has its alpha from the table.
            if (raster.hasAlpha() && raster.colorModel != imageio::ColorModel::indexed) {
                rgba[3] = sample(in, x, std::uint32_t(colorComponents));
            }
            // Straight alpha in, premultiplied out, as the bitmap format expects.
            const bool premultiplied = raster.alphaInfo == imageio::AlphaInfo::premultipliedLast;
            for (int c = 0; c < 4; ++c) {
                double v = std::clamp(rgba[c], 0.0, 1.0);
                if (c < 3 && !premultiplied) {
                    v *= std::clamp(rgba[3], 0.0, 1.0);
                }
                if (sixteen) {
                    const auto q = static_cast<std::uint16_t>(std::lround(v * 65535));
                    std::memcpy(out + (std::size_t(x) * 4 + c) * 2, &q, 2);
                } else {
                    out[std::size_t(x) * 4 + c] = static_cast<std::byte>(std::lround(v * 255));
                }
            }
        }
    }
    const auto bytes = std::span<const std::byte>(*buffer);
    return ci::Image::fromBitmap(bytes, rowBytes, raster.width, raster.height,
                                 sixteen ? ci::Format::RGBA16 : ci::Format::RGBA8);
}

namespace {

// The kinds of raster whose rows become surface pixels in place. Each output pixel takes at
// least the bytes of its input pixel, so a row converted from its last pixel to its first
// never overwrites input it has still to read.
enum class InPlaceKind { grey, greyAlpha, rgb, rgbAlpha, cmyk, indexed };

// Decides from the description alone, so it can be asked before any pixel exists. Float samples
// and Lab are left to imageFromRaster.
std::optional<InPlaceKind> inPlaceKind(const imageio::Image& d) {
    if (d.sampleFormat != imageio::SampleFormat::unsignedInteger ||
        (d.bitsPerComponent != 8 && d.bitsPerComponent != 16)) {
        return std::nullopt;
    }
    switch (d.colorModel) {
    case imageio::ColorModel::monochrome:
        return d.hasAlpha() ? InPlaceKind::greyAlpha : InPlaceKind::grey;
    case imageio::ColorModel::rgb:
        return d.hasAlpha() ? InPlaceKind::rgbAlpha : InPlaceKind::rgb;
    case imageio::ColorModel::cmyk:
        // CMYK with alpha has five samples for four in the output, which would break the rule that
        // output pixels are no smaller than input pixels.
        return d.hasAlpha() ? std::nullopt : std::optional(InPlaceKind::cmyk);
    case imageio::ColorModel::indexed:
        return d.bitsPerComponent == 8 && !d.colorTable.empty() ? std::optional(InPlaceKind::indexed) : std::nullopt;
    default:
        return std::nullopt;
    }
}

// Quantisation as the graph's stores do it: clamped, in double, halves up.
template <int Scale>
double graphLevel(float value) {
    double x = static_cast<double>(value) * Scale;
    // Written so that NaN, which fails every comparison, becomes 0 as well. A level of 127.5 then
    // rounds up to 128.
    x = x > 0 ? x : 0;
    x = x < Scale ? x : Scale;
    return static_cast<double>(static_cast<std::int32_t>(x + 0.5));
}

// Straight RGBA samples of the raster's own formats are premultiplied by the graph in float.
template <int Scale>
double graphPremultiplied(unsigned colour, unsigned alpha) {
    const float c = static_cast<float>(colour) / static_cast<float>(Scale);
    const float a = static_cast<float>(alpha) / static_cast<float>(Scale);
    // Full and zero alpha skip the multiplication, so an opaque colour comes back exactly. With 8
    // bits, colour 200 and alpha 128 give about 100.39, stored as 100.
    return graphLevel<Scale>(a == 1 ? c : (a == 0 ? 0 : c * a));
}

// 8-bit levels through the graph's premultiply, by alpha then colour.
const std::array<std::uint8_t, 256 * 256>& graphPremultiplyTable8() {
    // Built once, on first use, and constant from then on. PixelConversion fetches it in its
    // constructor, before the parallel loops start, so the workers only read it.
    static const auto table = [] {
        std::array<std::uint8_t, 256 * 256> t{};
        for (unsigned a = 0; a < 256; ++a) {
            for (unsigned c = 0; c < 256; ++c) {
                t[a * 256 + c] = static_cast<std::uint8_t>(graphPremultiplied<255>(c, a));
            }
        }
        return t;
    }();
    return table;
}

// The other kinds are widened to RGBA in double by imageFromRaster, premultiplied there.
template <int Scale>
double widenedPremultiplied(double colour, double alpha) {
    // Same steps and order as the store loop in imageFromRaster: clamp, multiply in double, round
    // with lround. Going through float as graphPremultiplied does could change the last level.
    double v = std::clamp(colour, 0.0, 1.0);
    v *= std::clamp(alpha, 0.0, 1.0);
    return static_cast<double>(std::lround(v * Scale));
}

// One pixel of a raster of the in-place kinds as the page's premultiplied pixel: ARGB8 for
// 8-bit samples, RGBA16 for 16-bit ones.
template <typename Sample>
class PixelConversion {
public:
    static constexpr bool sixteen = sizeof(Sample) == 2;
    static constexpr int scale = sixteen ? 65535 : 255;
    // Four samples per output pixel, and never less than the input pixel of the kinds inPlaceKind
    // accepts.
    static constexpr std::size_t outBytes = sixteen ? 8 : 4;

    PixelConversion(const imageio::Image& d, InPlaceKind kind)
        : m_d(d), m_kind(kind), m_inBytes(d.componentsPerPixel * sizeof(Sample)),
          m_premultiplied(d.alphaInfo == imageio::AlphaInfo::premultipliedLast),
          m_tableEntries(d.colorTable.size() / 4), m_table8(graphPremultiplyTable8()) {}

    [[nodiscard]] std::size_t inBytes() const { return m_inBytes; }

    // `in` and `out` may be the same pixel.
    void operator()(const std::uint8_t* in, std::uint8_t* out) const {
        // The input pixel is copied out in full before anything is written, which is what allows
        // both pointers to name the same bytes. Samples the raster does not have stay 0.
        Sample samples[4] = {};
        std::memcpy(samples, in, m_inBytes);
        double rgba[4] = {0, 0, 0, 0};
        convert(samples, rgba);
        if constexpr (sixteen) {
            // convert has already left whole levels in range, so the casts lose nothing.
            const std::uint16_t pixel[4] = {std::uint16_t(rgba[0]), std::uint16_t(rgba[1]), std::uint16_t(rgba[2]),
                                            std::uint16_t(rgba[3])};
            std::memcpy(out, pixel, sizeof pixel);
        } else {
            // Alpha goes first in the 8-bit format but last in the 16-bit one; this order must
            // agree with the format inPlaceSurfaceFormat reports.
            const std::uint8_t pixel[4] = {std::uint8_t(rgba[3]), std::uint8_t(rgba[0]), std::uint8_t(rgba[1]),
                                           std::uint8_t(rgba[2])};
            std::memcpy(out, pixel, sizeof pixel);
        }
    }

private:
    // The results are levels from 0 to `scale`, not fractions, with the colours already multiplied
    // by alpha.
    void convert(const Sample* in, double rgba[4]) const {
        const double unit = scale;
        switch (m_kind) {
        case InPlaceKind::grey:
            rgba[0] = rgba[1] = rgba[2] = in[0];
            rgba[3] = scale;
            break;
        case InPlaceKind::greyAlpha:
            // Straight grey takes the widening arithmetic and not the graph's, because
            // directFormat does not accept grey with alpha.
            rgba[0] = rgba[1] = rgba[2] =
                m_premultiplied ? static_cast<double>(std::lround(std::clamp(in[0] / unit, 0.0, 1.0) * scale))
                                : widenedPremultiplied<scale>(in[0] / unit, in[1] / unit);
            rgba[3] = in[1];
            break;
        case InPlaceKind::rgb:
            rgba[0] = in[0];
            rgba[1] = in[1];
            rgba[2] = in[2];
            rgba[3] = scale;
            break;
        case InPlaceKind::rgbAlpha:
            for (int c = 0; c < 3; ++c) {
                if (m_premultiplied) {
                    rgba[c] = in[c];
                } else if constexpr (sixteen) {
                    rgba[c] = graphPremultiplied<scale>(in[c], in[3]);
                } else {
                    // Indexed by alpha first, as the table was filled. At 16 bits such a table
                    // would need 65536 * 65536 entries, so that case is calculated each time.
                    rgba[c] = m_table8[std::size_t(in[3]) * 256 + in[c]];
                }
            }
            rgba[3] = in[3];
            break;
        case InPlaceKind::cmyk: {
            // In 8 bits, cyan 51 is 0.2 and black 102 is 0.4: red is 0.8 * 0.6 * 255 = 122.4,
            // stored as 122.
            const double k = in[3] / unit;
            for (int c = 0; c < 3; ++c) {
                rgba[c] = static_cast<double>(std::lround(std::clamp((1 - in[c] / unit) * (1 - k), 0.0, 1.0) * scale));
            }
            rgba[3] = scale;
            break;
        }
        case InPlaceKind::indexed: {
            const std::size_t i = in[0];
            // An index beyond the table becomes opaque black, as in imageFromRaster.
            if (i >= m_tableEntries) {
                rgba[0] = rgba[1] = rgba[2] = 0;
                rgba[3] = scale;
                break;
            }
            const double a = m_d.colorTable[4 * i + 3] / 255.0;
            for (int c = 0; c < 3; ++c) {
                rgba[c] = widenedPremultiplied<scale>(m_d.colorTable[4 * i + std::size_t(c)] / 255.0, a);
            }
            rgba[3] = static_cast<double>(std::lround(a * scale));
            break;
        }
        }
    }

    // Only a reference: the description must stay alive for as long as the conversion is used.
    const imageio::Image& m_d;
    InPlaceKind m_kind;
    std::size_t m_inBytes;
    bool m_premultiplied;
    std::size_t m_tableEntries;
    const std::array<std::uint8_t, 256 * 256>& m_table8;
};

// Where pixel (x, y) of the raster lands in the layer's surface: the orientation's transform
// and flip (orientAndFlipTransform) taken at pixel centres, in whole-pixel steps. The graph
// places the raster's first row at the top and the surface keeps the bottom row first.
struct Placement {
    // Both coordinates are linear in x and y with steps of -1, 0 or 1. For a 4 by 3 raster with
    // orientation 6, the column is 2 - y and the row is 3 - x.
    std::int64_t column0 = 0, columnPerX = 1, columnPerY = 0;
    std::int64_t row0 = 0, rowPerX = 0, rowPerY = 1;

    Placement(std::int64_t orientation, std::uint32_t width, std::uint32_t height) {
        const cg::AffineTransform t = orientAndFlipTransform(orientation, double(width), double(height));
        // c is how far the output x moves with the input y: 1 or -1 when the sides are exchanged,
        // otherwise 0. It picks the side that has become the height.
        const double turnedHeight = std::abs(t.c) > 0.5 ? width : height;
        const auto at = [&](double x, double y) {
            // Raster rows count from the top and bitmap coordinates from the bottom, hence height
            // - y. With orientation 1 and 3 rows, row 0 has its centre at 2.5, is sent to 0.5 and
            // lands in surface row 3 - 0.5 - 0.5 = 2, the last one.
            const cg::Point centre = cg::apply(t, cg::Point{x + 0.5, double(height) - y - 0.5});
            return std::pair{std::lround(centre.x - 0.5), std::lround(turnedHeight - centre.y - 0.5)};
        };
        const auto [column, row] = at(0, 0);
        column0 = column;
        row0 = row;
        // The steps are differences between neighbours. Since the mapping is linear this also
        // holds for a raster one pixel wide or high, where the neighbour lies outside it.
        columnPerX = at(1, 0).first - column;
        rowPerX = at(1, 0).second - row;
        columnPerY = at(0, 1).first - column;
        rowPerY = at(0, 1).second - row;
    }
    // The sides are exchanged: a raster row becomes a surface column.
    [[nodiscard]] bool turned() const { return columnPerY != 0; }
    [[nodiscard]] std::int64_t column(std::int64_t x, std::int64_t y) const {
        return column0 + columnPerX * x + columnPerY * y;
    }
    [[nodiscard]] std::int64_t row(std::int64_t x, std::int64_t y) const { return row0 + rowPerX * x + rowPerY * y; }
};

// Checks again that surface, description and orientation belong together, since the loops that
// follow write by calculated address. A 4 by 3 raster with orientation 6 needs a surface 3 wide
// and 4 high; a mismatch throws before any pixel is touched.
std::optional<InPlaceKind> checkedKind(const imageio::Image& description, const ci::Surface& surface,
                                       std::int64_t orientation) {
    const auto kind = inPlaceKind(description);
    const Placement placement(orientation, description.width, description.height);
    const std::int64_t width = placement.turned() ? description.height : description.width;
    const std::int64_t height = placement.turned() ? description.width : description.height;
    if (!kind || inPlaceSurfaceFormat(description) != surface.pixelFormat() || surface.width() != width ||
        surface.height() != height) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    return kind;
}

template <typename Sample>
void convertRowsOf(const imageio::Image& d, ci::Surface& surface, InPlaceKind kind, const Placement& placement) {
    const PixelConversion<Sample> convert(d, kind);
    constexpr std::size_t outBytes = PixelConversion<Sample>::outBytes;
    auto* base = static_cast<std::uint8_t*>(surface.baseAddress());
    const std::size_t stride = surface.bytesPerRow();
    const std::size_t rowBytes = std::size_t(d.width) * outBytes;
    // Orientations 2 and 3 mirror the rows, while 1 and 2 turn the row order over; 4 needs
    // neither, as the surface keeps its bottom row first.
    const bool mirrored = placement.columnPerX < 0;
    const bool turnedOver = placement.rowPerY < 0;

    // Each output pixel takes at least the bytes of its input pixel: a row converted from
    // its last pixel to its first never overwrites input it has still to read.
    const auto convertRow = [&](std::uint8_t* row) {
        // With 8-bit RGB, pixel 2 is read from bytes 6 to 8 and written to 8 to 11, while pixel 1
        // still waits untouched in bytes 3 to 5. Going upwards, pixel 0 would overwrite byte 3
        // before it was read.
        for (std::uint32_t x = d.width; x-- > 0;) {
            convert(row + std::size_t(x) * convert.inBytes(), row + std::size_t(x) * outBytes);
        }
        if (mirrored) {
            // Whole output pixels are swapped from both ends inwards, so the bytes within a pixel
            // keep their order and the middle pixel of an odd width stays put.
            for (std::uint8_t *left = row, *right = row + rowBytes - outBytes; left < right;
                 left += outBytes, right -= outBytes) {
                std::swap_ranges(left, left + outBytes, right);
            }
        }
    };
    // Each pair of rows that trade places is converted and exchanged in one pass.
    dispatch::retainParallelWorkers();
    // Half the height, rounded up: 5 rows give y 0 to 2, for the pairs 0 and 4, 1 and 3, and row 2
    // alone. Each row belongs to exactly one y, so no two tasks touch the same row.
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, (d.height + 1) / 2, 16),
                      [&](const tbb::blocked_range<std::uint32_t>& band) {
                          for (std::uint32_t y = band.begin(); y < band.end(); ++y) {
                              std::uint8_t* top = base + std::size_t(y) * stride;
                              std::uint8_t* bottom = base + std::size_t(d.height - 1 - y) * stride;
                              convertRow(top);
                              // The middle row of an odd height is its own partner. Converting it
                              // twice would read finished pixels as raw samples.
                              if (bottom != top) {
                                  convertRow(bottom);
                                  if (turnedOver) {
                                      std::swap_ranges(top, top + rowBytes, bottom);
                                  }
                              }
                          }
                      });
}

template <typename Sample>
void placeBandOf(const imageio::Image& d, const std::uint8_t* band, std::uint32_t first, std::uint32_t count,
                 ci::Surface& surface, InPlaceKind kind, const Placement& placement) {
    const PixelConversion<Sample> convert(d, kind);
    constexpr std::size_t outBytes = PixelConversion<Sample>::outBytes;
    auto* base = static_cast<std::uint8_t*>(surface.baseAddress());
    const std::size_t stride = surface.bytesPerRow();
    // Columns of the band in parallel: with the sides exchanged each goes to surface rows of
    // its own, a short run of neighbouring pixels per row.
    dispatch::retainParallelWorkers();
    tbb::parallel_for(
        tbb::blocked_range<std::uint32_t>(0, d.width, 64), [&](const tbb::blocked_range<std::uint32_t>& columns) {
            // y counts rows of the whole raster, which Placement needs, while the band's memory
            // starts at row `first`, hence y - first for the address.
            for (std::uint32_t y = first; y < first + count; ++y) {
                const std::uint8_t* in = band + std::size_t(y - first) * d.bytesPerRow;
                for (std::uint32_t x = columns.begin(); x < columns.end(); ++x) {
                    const std::size_t row = std::size_t(placement.row(x, y));
                    const std::size_t column = std::size_t(placement.column(x, y));
                    convert(in + std::size_t(x) * convert.inBytes(), base + row * stride + column * outBytes);
                }
            }
        });
}

} // namespace

// Asked before decoding, to choose the surface; nothing means the raster has to go through
// imageFromRaster.
std::optional<std::uint32_t> inPlaceSurfaceFormat(const imageio::Image& description) {
    if (!inPlaceKind(description)) {
        return std::nullopt;
    }
    return description.bitsPerComponent == 16 ? ci::kPixelFormatRGBA16 : ci::kPixelFormatARGB8;
}

// The size passed is arbitrary, as only the orientation decides whether the sides are exchanged.
bool exchangesSides(std::int64_t orientation) { return Placement(orientation, 1, 2).turned(); }

// Expects the raw rows in the surface, first raster row first and spaced by the surface's own
// stride. It must run once only, since it replaces the samples with finished pixels.
void convertRowsInPlace(const imageio::Image& description, ci::Surface& surface, std::int64_t orientation) {
    const auto kind = checkedKind(description, surface, orientation);
    const Placement placement(orientation, description.width, description.height);
    // A turned image cannot be converted within its rows; it has to go through placeBand.
    if (placement.turned()) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    if (description.bitsPerComponent == 16) {
        convertRowsOf<std::uint16_t>(description, surface, *kind, placement);
    } else {
        convertRowsOf<std::uint8_t>(description, surface, *kind, placement);
    }
}

void placeBand(const imageio::Image& description, const std::uint8_t* band, std::uint32_t first, std::uint32_t count,
               ci::Surface& surface, std::int64_t orientation) {
    const auto kind = checkedKind(description, surface, orientation);
    // Compared by subtraction so that first + count cannot overflow. With 100 rows, first 90 and
    // count 20 are refused because only 10 remain; a count of 0 passes and writes nothing.
    if (first > description.height || count > description.height - first) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    const Placement placement(orientation, description.width, description.height);
    if (description.bitsPerComponent == 16) {
        placeBandOf<std::uint16_t>(description, band, first, count, surface, *kind, placement);
    } else {
        placeBandOf<std::uint8_t>(description, band, first, count, surface, *kind, placement);
    }
}

} // namespace qik::import_detail
