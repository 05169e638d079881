// Fixtures shared by the image file tests: synthetic rasters of every layout and helpers
// that encode, decode and compare them.
#pragma once

#include "Platform/imageio/ImageDestination.hpp"
#include "Platform/imageio/ImageSource.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace imageio::test {

// The standard output of a shell command (empty when it cannot start).
inline std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) {
            out.append(buffer, n);
        }
        pclose(p);
    }
    return out;
}

// A raster with a deterministic pattern in every sample; `smooth` makes gentle gradients
// that lossy codecs keep well.
inline Image makeImage(std::uint32_t width, std::uint32_t height, ColorModel model, std::uint32_t bits, bool alpha,
                       bool smooth = false, SampleFormat format = SampleFormat::unsignedInteger) {
    Image im;
    im.width = width;
    im.height = height;
    im.bitsPerComponent = bits;
    im.colorModel = model;
    im.alphaInfo = alpha ? AlphaInfo::last : AlphaInfo::none;
    im.sampleFormat = format;
    im.componentsPerPixel = std::uint32_t(colorComponentCount(model)) + (alpha ? 1 : 0);
    // The result is dereferenced directly, so callers must ask for sizes that packedRowBytes can
    // express.
    im.bytesPerRow = *packedRowBytes(width, im.bitsPerPixel());
    ByteVector px(im.bytesPerRow * height);
    const std::uint32_t c = im.componentsPerPixel;
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = px.data() + std::size_t(y) * im.bytesPerRow;
        for (std::uint32_t x = 0; x < width; ++x) {
            for (std::uint32_t k = 0; k < c; ++k) {
                // The plain pattern steps through 251 levels: x = 1, y = 0, k = 1 gives 36 / 250 =
                // 0.144, stored as 37 in 8 bits. The smooth one stays within 0.1 to 0.9, so it
                // never reaches the ends of the range.
                const double t = smooth ? 0.5 + 0.4 * std::sin((x * (k + 1) * 0.05) + y * 0.03 + k)
                                        : double((x * 7 + y * 13 + k * 29) % 251) / 250.0;
                const bool isAlpha = alpha && k == c - 1;
                // Smooth images are opaque. Otherwise every third diagonal is opaque and the rest
                // lies between 0.5 and 1, so no pixel is fully transparent.
                const double v = isAlpha ? (smooth ? 1.0 : ((x + y) % 3 == 0 ? 1.0 : 0.5 + 0.5 * t)) : t;
                const std::size_t i = std::size_t(x) * c + k;
                if (format == SampleFormat::floatingPoint) {
                    // 0 becomes -0.25 and 1 becomes 1.25. Samples are written four bytes apart, so
                    // this format has to come with 32 bits per component.
                    const float f = float(v * 1.5 - 0.25); // outside 0...1 on purpose
                    std::memcpy(row + i * 4, &f, 4);
                } else if (bits == 16) {
                    // The sample is copied in the host's byte order.
                    const auto s = std::uint16_t(std::lround(v * 65535));
                    std::memcpy(row + i * 2, &s, 2);
                } else if (bits == 8) {
                    row[i] = std::uint8_t(std::lround(v * 255));
                } else {
                    const unsigned s = unsigned(std::lround(v * ((1u << bits) - 1)));
                    // The position comes from x alone, so depths below 8 are for single-component
                    // images. With 2 bits, x = 5 starts at bit 10: byte 1, shifted left by 8 - 2 -
                    // 2 = 4. The OR relies on the buffer starting out as zeros.
                    const std::size_t bit = std::size_t(x) * bits;
                    row[bit / 8] = std::uint8_t(row[bit / 8] | (s << (8 - bits - bit % 8)));
                }
            }
        }
    }
    if (model == ColorModel::indexed) {
        const std::size_t n = std::size_t(1) << bits;
        for (std::size_t i = 0; i < n; ++i) {
            // The products wrap at 256: entry 7 is 3, 178, 35, 255. As 37 is odd, the first byte
            // differs for all entries even in a 256-colour table, so a mixed-up index shows.
            im.colorTable.insert(im.colorTable.end(),
                                 {std::uint8_t(i * 37), std::uint8_t(255 - i * 11), std::uint8_t(i * 5), 255});
        }
    }
    im.pixels = Bytes(std::move(px));
    return im;
}

// Returns an empty vector when the type has no destination or finalizing fails, so callers test
// for empty before using the bytes. The properties go to each image, not to the file as a whole.
inline ByteVector encode(std::string_view type, const std::vector<Image>& images, const PropertyDictionary& props = {},
                         const Metadata* metadata = nullptr) {
    auto dest = ImageDestination::create(type, images.size());
    if (!dest) {
        return {};
    }
    for (const auto& im : images) {
        if (metadata) {
            dest->addImageAndMetadata(im, *metadata, props);
        } else {
            dest->addImage(im, props);
        }
    }
    if (!dest->finalize()) {
        return {};
    }
    return dest->data();
}

// The raster as a decoder delivers what a file stores of it: samples below 8 bits a byte
// each, grey widened to the full range and palette indices as they are.
inline Image widened(const Image& stored) {
    if (stored.bitsPerComponent >= 8) {
        return stored;
    }
    // The copy keeps the size, model and colour table; depth, row length and pixels are then
    // replaced, while the loop still reads from the packed original.
    Image out = stored;
    out.bitsPerComponent = 8;
    out.bytesPerRow = std::size_t(stored.width) * stored.componentsPerPixel;
    ByteVector px(out.bytesPerRow * stored.height);
    const unsigned bits = stored.bitsPerComponent, mask = (1u << bits) - 1;
    for (std::uint32_t y = 0; y < stored.height; ++y) {
        const auto row = stored.row(y);
        for (std::size_t i = 0; i < out.bytesPerRow; ++i) {
            const std::size_t bit = i * bits;
            const unsigned v = (row[bit / 8] >> (8 - bits - bit % 8)) & mask;
            // Multiplying before dividing maps the top value exactly to 255: with 2 bits, 2
            // becomes 2 * 255 / 3 = 170. An index has to stay as it is, or it would point at
            // another palette entry.
            px[y * out.bytesPerRow + i] = std::uint8_t(stored.colorModel == ColorModel::indexed ? v : v * 255 / mask);
        }
    }
    out.pixels = Bytes(std::move(px));
    return out;
}

// Same samples, row by row (padding ignored).
inline bool samePixels(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height || a.bitsPerPixel() != b.bitsPerPixel()) {
        return false;
    }
    const std::size_t bits = std::size_t(a.width) * a.bitsPerPixel();
    for (std::uint32_t y = 0; y < a.height; ++y) {
        const auto ra = a.row(y), rb = b.row(y);
        if (std::memcmp(ra.data(), rb.data(), bits / 8) != 0) {
            return false;
        }
        if (bits % 8) {
            // Keeps the leading bits of a partly used last byte: 10 pixels of 1 bit compare one
            // whole byte and then two bits with mask 0xC0.
            const std::uint8_t mask = std::uint8_t(0xFF << (8 - bits % 8));
            if ((ra[bits / 8] & mask) != (rb[bits / 8] & mask)) {
                return false;
            }
        }
    }
    return true;
}

// PSNR over the colour components of two 8-bit images with the same model.
inline double psnr8(const Image& a, const Image& b) {
    const int colour = colorComponentCount(a.colorModel);
    double sum = 0;
    std::size_t n = 0;
    for (std::uint32_t y = 0; y < a.height; ++y) {
        const auto ra = a.row(y), rb = b.row(y);
        for (std::uint32_t x = 0; x < a.width; ++x) {
            for (int k = 0; k < colour; ++k) {
                const double d = double(ra[std::size_t(x) * a.componentsPerPixel + std::size_t(k)]) -
                                 double(rb[std::size_t(x) * b.componentsPerPixel + std::size_t(k)]);
                sum += d * d;
                ++n;
            }
        }
    }
    if (sum == 0) {
        // Identical images would divide by zero, so a fixed high value stands for them. For scale,
        // a difference of 1 in every sample gives about 48.1.
        return 99;
    }
    return 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

} // namespace imageio::test
