// Windows bitmaps, read and written here: no installed library outside the GUI toolkit
// reads them. Reading covers the core and info headers (12 to 124 bytes), 1/4/8-bit
// palettes (uncompressed and run-length), 16/24/32-bit direct colour with bit fields.
// Palette images stay indexed, an index a byte; direct colour comes out as 8-bit RGB or RGBA.
#include "Platform/imageio/Codec_p.hpp"

#include "Platform/imageio/PropertyKeys.hpp"

#include <bit>
#include <cmath>

namespace imageio {

namespace {

// The compression values readHeader() lets through. The run-length forms go to decodeRLE(), the
// other three are read as plain rows, and the two bit-field forms bring their own channel masks.
constexpr std::uint32_t kRGB = 0, kRLE8 = 1, kRLE4 = 2, kBitFields = 3, kAlphaBitFields = 6;

// The header after readHeader() has checked and normalised it: width and height are positive, with
// the sign of the height kept in topDown. For images of up to 8 bits the palette holds exactly
// 2^bpp entries, so an index of bpp bits stays inside it.
struct BMPHeader {
    std::uint64_t pixelOffset = 0;
    std::uint32_t headerSize = 0;
    // Wider than the 32-bit fields they come from, so that a height of -2147483648 can be negated
    // without overflow.
    std::int64_t width = 0, height = 0;
    bool topDown = false;
    std::uint32_t bpp = 0, compression = 0, colorsUsed = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0};
    std::int32_t ppmX = 0, ppmY = 0;
    std::vector<std::uint8_t> palette; // RGBA
};

// Reads the fields in file order, then checks them, then fills in the palette or the default
// masks. The order matters: bpp is used as a shift count below, so it must have passed its check
// first.
BMPHeader readHeader(std::span<const std::uint8_t> d) {
    ByteReader r(d, "BMP header");
    BMPHeader h;
    // Passes over the signature, the file size and the reserved fields; none of them is examined
    // here.
    r.skip(10);
    h.pixelOffset = r.le(4);
    h.headerSize = static_cast<std::uint32_t>(r.le(4));
    if (h.headerSize == 12) {
        // In the 12-byte header the sizes have 16 bits. Compression and resolution do not exist
        // there and keep their zero defaults, which means uncompressed.
        h.width = std::int64_t(r.le(2));
        h.height = std::int16_t(r.le(2));
        r.skip(2);
        h.bpp = static_cast<std::uint32_t>(r.le(2));
    } else if (h.headerSize >= 40 && h.headerSize <= 124) {
        h.width = std::int32_t(r.le(4));
        h.height = std::int32_t(r.le(4));
        r.skip(2);
        h.bpp = static_cast<std::uint32_t>(r.le(2));
        h.compression = static_cast<std::uint32_t>(r.le(4));
        r.skip(4);
        h.ppmX = std::int32_t(r.le(4));
        h.ppmY = std::int32_t(r.le(4));
        h.colorsUsed = static_cast<std::uint32_t>(r.le(4));
        r.skip(4);
        if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
            // Masks follow the 40-byte header, inside larger headers or after it.
            const int n = h.compression == kAlphaBitFields || h.headerSize >= 56 ? 4 : 3;
            for (int i = 0; i < n; ++i) {
                h.masks[i] = static_cast<std::uint32_t>(r.le(4));
            }
        } else if (h.headerSize >= 56) {
            for (auto& m : h.masks) {
                m = static_cast<std::uint32_t>(r.le(4));
            }
            if (h.bpp != 32) {
                h.masks[3] = 0;
            }
        }
    } else {
        fail(ImageIOErrorCode::unsupportedType, "BMP: unknown header size " + std::to_string(h.headerSize));
    }
    if (h.height < 0) {
        h.topDown = true;
        h.height = -h.height;
    }
    if (h.width <= 0 || h.height <= 0) {
        fail(ImageIOErrorCode::corruptData, "BMP: image without pixels");
    }
    if (h.bpp != 1 && h.bpp != 4 && h.bpp != 8 && h.bpp != 16 && h.bpp != 24 && h.bpp != 32) {
        fail(ImageIOErrorCode::unsupportedType, "BMP: unsupported bits per pixel " + std::to_string(h.bpp));
    }
    const bool rle = h.compression == kRLE8 || h.compression == kRLE4;
    if ((h.compression == kRLE8 && h.bpp != 8) || (h.compression == kRLE4 && h.bpp != 4) ||
        (h.compression != kRGB && !rle && h.compression != kBitFields && h.compression != kAlphaBitFields) ||
        ((h.compression == kBitFields || h.compression == kAlphaBitFields) && h.bpp != 16 && h.bpp != 32)) {
        fail(ImageIOErrorCode::unsupportedType, "BMP: unsupported compression " + std::to_string(h.compression));
    }
    // Because of this, decodeRLE() can count rows from the bottom of the picture and the flip in
    // rowOut applies to every run-length image.
    if (rle && h.topDown) {
        fail(ImageIOErrorCode::corruptData, "BMP: run-length images cannot be top-down");
    }
    if (h.bpp <= 8) {
        // Zero colours used means a full table, so 16 entries for a 4-bit image.
        const std::uint64_t entries = h.colorsUsed ? h.colorsUsed : (1u << h.bpp);
        if (entries > 256 || entries == 0) {
            fail(ImageIOErrorCode::corruptData, "BMP: colour table size out of range");
        }
        ByteReader p(d, "BMP colour table");
        // The table follows the 14-byte file header and the info header, so with a 40-byte header
        // it starts at byte 54.
        p.seek(14 + std::uint64_t(h.headerSize) + (h.compression == kBitFields && h.headerSize == 40 ? 12 : 0));
        const int entrySize = h.headerSize == 12 ? 3 : 4;
        for (std::uint64_t i = 0; i < entries; ++i) {
            auto e = p.bytes(std::uint64_t(entrySize));
            // The file stores blue, green, red; the palette is kept as red, green, blue, alpha.
            // The fourth byte of the wider entries is not used, and each colour is made opaque.
            h.palette.insert(h.palette.end(), {e[2], e[1], e[0], 255});
        }
        // Indices beyond a short table show black rather than reading past it.
        h.palette.resize(std::size_t(4) << h.bpp, 0);
        // Gives the added entries an opaque alpha. A 4-bit image with 3 colours has 12 bytes grown
        // to 64, and the loop sets bytes 15, 19 and so on up to 63.
        for (std::size_t i = entries * 4 + 3; i < h.palette.size(); i += 4) {
            h.palette[i] = 255;
        }
    } else if (h.compression == kRGB) {
        // Without bit fields the layout is fixed: five bits a channel at 16 bits, eight at 24 and
        // 32.
        if (h.bpp == 16) {
            h.masks[0] = 0x7C00;
            h.masks[1] = 0x03E0;
            h.masks[2] = 0x001F;
        } else {
            h.masks[0] = 0x00FF0000;
            h.masks[1] = 0x0000FF00;
            h.masks[2] = 0x000000FF;
        }
        // The fourth byte of an uncompressed 32-bit pixel is not treated as alpha, so such an
        // image comes out as RGB.
        h.masks[3] = 0;
    }
    return h;
}

// Extracts a masked field scaled to 8 bits.
struct Field {
    std::uint32_t mask = 0;
    int shift = 0, bits = 0;
    explicit Field(std::uint32_t m) : mask(m) {
        if (m) {
            shift = std::countr_zero(m);
            bits = std::popcount(m);
        }
    }
    std::uint8_t operator()(std::uint32_t v) const {
        // An absent channel reads as full intensity. Returning early also avoids a division by
        // zero below, where max would be 0.
        if (!mask) {
            return 255;
        }
        const std::uint32_t x = (v & mask) >> shift;
        // Fields of eight bits or more keep their top eight, so a 10-bit 1023 becomes 255.
        if (bits >= 8) {
            return std::uint8_t(x >> (bits - 8));
        }
        const std::uint32_t max = (1u << bits) - 1;
        // Scales with rounding so that the largest value reaches 255, which a plain shift would
        // miss. With five bits, 31 gives (7905 + 15) / 31 = 255 and 16 gives (4080 + 15) / 31 =
        // 132.
        return std::uint8_t((x * 255 + max / 2) / max);
    }
};

class BMPDecoder final : public ImageSourceDecoder {
public:
    // The header is parsed during construction, so a bad one fails here and decodeInto() can rely
    // on its checks. m_data is declared before m_header and keeps the file's bytes for the later
    // decode.
    explicit BMPDecoder(const Bytes& data) : m_data(data), m_header(readHeader(data.span())) {
        const auto& h = m_header;
        m_info.width = std::uint32_t(h.width);
        m_info.height = std::uint32_t(h.height);
        if (h.bpp <= 8) {
            m_info.colorModel = ColorModel::indexed;
            // This is the depth in the file, 1, 4 or 8. The decoded image gets its own depth from
            // deliveredBitsPerComponent().
            m_info.bitsPerComponent = h.bpp;
        } else {
            m_info.colorModel = ColorModel::rgb;
            m_info.bitsPerComponent = 8;
            m_info.hasAlpha = h.masks[3] != 0;
        }
        // The file gives pixels per metre and an inch is 0.0254 m, so 2835 becomes 72.009 dpi.
        // Unless both values are positive, the fields keep their defaults.
        if (h.ppmX > 0 && h.ppmY > 0) {
            m_info.dpiWidth = h.ppmX * 0.0254;
            m_info.dpiHeight = h.ppmY * 0.0254;
        }
    }

    std::size_t count() const override { return 1; }
    const FrameInfo& info(std::size_t) override { return m_info; }

    Image decode(std::size_t index, std::uint64_t maxPixelBytes) override {
        return decodeInto(index, maxPixelBytes, {});
    }

    // Checks sizes first, then picks the memory, then writes the rows through rowOut, which hides
    // whether they go to the caller's rows or to the decoder's own. The frame index is ignored, as
    // there is one image.
    Image decodeInto(std::size_t, std::uint64_t maxPixelBytes, const RowDestinationRequest& request) override {
        const auto& h = m_header;
        const std::uint32_t components = m_info.colorModel == ColorModel::indexed ? 1 : (m_info.hasAlpha ? 4 : 3);
        const auto d = m_data.span();
        if (h.pixelOffset > d.size()) {
            fail(ImageIOErrorCode::corruptData, "BMP: pixel data beyond the end of the file");
        }
        const auto body = d.subspan(static_cast<std::size_t>(h.pixelOffset));
        const bool runLength = h.compression == kRLE8 || h.compression == kRLE4;
        // Rows are padded to a multiple of four bytes: three 24-bit pixels are 72 bits, so 12
        // bytes. The 64-bit arithmetic keeps large widths from overflowing.
        const std::uint64_t stride = (std::uint64_t(m_info.width) * h.bpp + 31) / 32 * 4;
        // Uncompressed rows must all be there; checked before the pixel memory is taken, so
        // a header alone cannot ask for gigabytes.
        if (!runLength && (m_info.height == 0 || stride == 0 || body.size() / stride < m_info.height)) {
            fail(ImageIOErrorCode::corruptData, "BMP: pixel data truncated");
        }
        const std::uint32_t bits = deliveredBitsPerComponent(m_info.bitsPerComponent);
        Image image{.width = m_info.width,
                    .height = m_info.height,
                    .bitsPerComponent = bits,
                    .componentsPerPixel = components,
                    .colorModel = m_info.colorModel,
                    .alphaInfo = m_info.hasAlpha ? AlphaInfo::last : AlphaInfo::none};
        image.bytesPerRow = checkedPixelRowBytes(m_info.width, m_info.height, bits * components, maxPixelBytes);
        if (m_info.colorModel == ColorModel::indexed) {
            image.colorTable = h.palette;
        }
        const std::size_t bytesPerRow = image.bytesPerRow;
        // Rows are stored bottom up as often as not, so the caller's memory must hold them all.
        const std::optional<RowDestination> destination = askRowDestination(request, image);
        ByteVector pixels;
        std::uint8_t* base = nullptr;
        std::size_t rowStride = bytesPerRow;
        if (destination) {
            base = destination->base;
            rowStride = destination->bytesPerRow;
            if (runLength) {
                // Runs skip pixels, which stay index 0 as in the decoder's own zeroed rows.
                for (std::uint32_t y = 0; y < m_info.height; ++y) {
                    std::memset(base + std::size_t(y) * rowStride, 0, bytesPerRow);
                }
            }
        } else {
            std::size_t allocatedRow = 0;
            pixels = allocatePixels(m_info.width, m_info.height, bits * components, maxPixelBytes, allocatedRow);
            base = pixels.data();
        }
        auto rowOut = [&](std::uint64_t fileRow) {
            // In a bottom-up file of three rows, file row 0 lands on image row 2. fileRow must be
            // below the height, or the subtraction would wrap around.
            const std::uint64_t y = h.topDown ? fileRow : m_info.height - 1 - fileRow;
            return base + y * rowStride;
        };
        if (runLength) {
            decodeRLE(body, rowOut, h.compression == kRLE4);
        } else {
            const std::uint64_t rows = m_info.height;
            const Field fr(h.masks[0]), fg(h.masks[1]), fb(h.masks[2]), fa(h.masks[3]);
            for (std::uint64_t r = 0; r < rows; ++r) {
                const std::uint8_t* in = body.data() + r * stride;
                std::uint8_t* out = rowOut(r);
                if (h.bpp == 8) {
                    std::memcpy(out, in, bytesPerRow);
                } else if (h.bpp < 8) {
                    const unsigned mask = (1u << h.bpp) - 1;
                    for (std::uint32_t x = 0; x < m_info.width; ++x) {
                        const std::size_t bit = std::size_t(x) * h.bpp;
                        // The leftmost pixel sits in the highest bits. At 4 bits, pixel 0 is
                        // shifted by 4 and pixel 1 by 0; at 1 bit, pixel 9 is in byte 1, shifted
                        // by 6.
                        out[x] = std::uint8_t((in[bit / 8] >> (8 - h.bpp - bit % 8)) & mask);
                    }
                } else if (h.bpp == 24) {
                    for (std::uint32_t x = 0; x < m_info.width; ++x) {
                        // The file stores blue first, so the outer two bytes change places.
                        out[x * 3] = in[x * 3 + 2];
                        out[x * 3 + 1] = in[x * 3 + 1];
                        out[x * 3 + 2] = in[x * 3];
                    }
                } else {
                    const int bytes = int(h.bpp / 8);
                    for (std::uint32_t x = 0; x < m_info.width; ++x) {
                        // Assembles the little-endian pixel that the masks apply to. The top byte
                        // is cast before its shift because 24 places could push a bit into the
                        // sign of an int.
                        const std::uint32_t v =
                            bytes == 2 ? std::uint32_t(in[x * 2] | (in[x * 2 + 1] << 8))
                                       : std::uint32_t(in[x * 4] | (in[x * 4 + 1] << 8) | (in[x * 4 + 2] << 16) |
                                                       (std::uint32_t(in[x * 4 + 3]) << 24));
                        std::uint8_t* p = out + std::size_t(x) * components;
                        p[0] = fr(v);
                        p[1] = fg(v);
                        p[2] = fb(v);
                        if (components == 4) {
                            p[3] = fa(v);
                        }
                    }
                }
            }
        }
        // The pixels are already in the caller's rows, so the image goes back without pixels of
        // its own and with the caller's row length.
        if (destination) {
            image.bytesPerRow = rowStride;
            return image;
        }
        image.pixels = Bytes(std::move(pixels));
        image.validate();
        return image;
    }

private:
    // Data comes in pairs of bytes: a count and a value, or a zero count and a code. The loop ends
    // at the end-of-bitmap code or once y passes the last row, so a file without that code still
    // finishes.
    template <typename RowOut>
    void decodeRLE(std::span<const std::uint8_t> body, RowOut rowOut, bool four) {
        ByteReader r(body, "BMP run-length data");
        std::uint64_t x = 0, y = 0;
        const std::uint64_t w = m_info.width, h = m_info.height;
        auto put = [&](std::uint8_t index) {
            // Pixels outside the image are dropped, but x still advances, so a run that is too
            // long neither wraps into the next row nor upsets a later jump.
            if (x < w && y < h) {
                rowOut(y)[x] = index;
            }
            ++x;
        };
        while (y < h) {
            const auto count = r.be(1);
            const auto value = r.be(1);
            if (count > 0) {
                for (std::uint64_t i = 0; i < count; ++i) {
                    // A 4-bit run alternates the two halves of its byte, high half first: count 5
                    // with value 0x12 gives 1 2 1 2 1.
                    put(four ? std::uint8_t(i % 2 ? value & 0x0F : value >> 4) : std::uint8_t(value));
                }
            } else if (value == 0) {
                x = 0;
                ++y;
            } else if (value == 1) {
                // Code 1 ends the bitmap, and rows not yet reached stay at index 0.
                return;
            } else if (value == 2) {
                // Code 2 moves the position right and on by whole rows without writing. The two
                // statements must stay in this order, as each reads the next byte.
                x += r.be(1);
                y += r.be(1);
            } else {
                // Codes from 3 up give the number of literal pixels that follow, two to a byte in
                // the 4-bit form.
                const std::uint64_t n = value;
                const std::uint64_t bytes = four ? (n + 1) / 2 : n;
                const auto run = r.bytes(bytes);
                for (std::uint64_t i = 0; i < n; ++i) {
                    put(four ? std::uint8_t(i % 2 ? run[i / 2] & 0x0F : run[i / 2] >> 4) : run[i]);
                }
                // Literal runs are padded to an even number of bytes. Five 4-bit pixels take three
                // bytes and one of padding; without the skip, later pairs would be read one byte
                // off.
                if (bytes % 2) {
                    r.skip(1);
                }
            }
        }
    }

    Bytes m_data;
    BMPHeader m_header;
    FrameInfo m_info;
};

// Writes the low n bytes, lowest first, so 0x0102 with n = 4 becomes 02 01 00 00. Higher bytes are
// cut off without notice, so the caller must know that the value fits.
void putLE(ByteVector& out, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) {
        out.push_back(std::uint8_t(v >> (8 * i)));
    }
}

} // namespace

std::unique_ptr<ImageSourceDecoder> makeBMPDecoder(const Bytes& data, std::uint64_t) {
    return std::make_unique<BMPDecoder>(data);
}

// Checks the frame, works out the sizes, then writes headers, palette and rows in file order.
// offset must equal the number of bytes written before the first row, so a change to the header or
// palette has to be made in both places.
ByteVector encodeBMP(const std::vector<EncodeFrame>& frames, const EncodeSettings&) {
    if (frames.size() != 1) {
        fail(ImageIOErrorCode::invalidArgument, "BMP holds exactly one image");
    }
    const EncodeFrame& f = frames.front();
    const Image& im = f.image;
    // The header stores width and height as signed 32-bit numbers, hence the upper limit. It also
    // keeps stride * height below 2^64, so the file size test further down works on a true
    // product.
    if (im.sampleFormat != SampleFormat::unsignedInteger || im.width > 0x7FFFFFFF || im.height > 0x7FFFFFFF ||
        (im.colorModel != ColorModel::rgb && im.colorModel != ColorModel::monochrome &&
         im.colorModel != ColorModel::indexed) ||
        (im.colorModel != ColorModel::indexed && im.bitsPerComponent != 8 && im.bitsPerComponent != 16) ||
        (im.colorModel == ColorModel::indexed && im.bitsPerComponent > 8) ||
        (im.colorModel == ColorModel::monochrome && im.hasAlpha())) {
        fail(ImageIOErrorCode::unsupportedType, "BMP: only 8- or 16-bit RGB(A), opaque grey and indexed images");
    }
    // Grey becomes an 8-bit palette of greys; RGB 24-bit; RGBA 32-bit with bit fields.
    const bool indexed = im.colorModel != ColorModel::rgb;
    // Indexed images of 2 bits are widened to 4, as readHeader() takes no 2-bit files.
    const std::uint32_t bpp = im.colorModel == ColorModel::indexed
                                  ? (im.bitsPerComponent == 2 ? 4 : im.bitsPerComponent)
                              : indexed       ? 8
                              : im.hasAlpha() ? 32
                                              : 24;
    const std::uint64_t stride = (std::uint64_t(im.width) * bpp + 31) / 32 * 4;
    // The longer header has room for the four masks, so readHeader() finds the alpha mask when the
    // file is read back.
    const std::uint32_t headerSize = bpp == 32 ? 108 : 40;
    const std::uint32_t paletteEntries = indexed ? (1u << bpp) : 0;
    // An 8-bit image starts its pixels at 14 + 40 + 1024 = 1078, a 24-bit one at 54 and a 32-bit
    // one at 122.
    const std::uint64_t offset = 14 + headerSize + paletteEntries * 4;
    const std::uint64_t fileSize = offset + stride * im.height;
    if (fileSize > 0xFFFFFFFFull) {
        fail(ImageIOErrorCode::tooLarge, "BMP: the file would exceed 4 GiB");
    }
    ByteVector out;
    out.reserve(static_cast<std::size_t>(fileSize));
    out.push_back('B');
    out.push_back('M');
    putLE(out, fileSize, 4);
    putLE(out, 0, 4);
    putLE(out, offset, 4);
    putLE(out, headerSize, 4);
    putLE(out, im.width, 4);
    // A positive height declares the rows bottom-up, which is why the loop at the end starts with
    // the last row.
    putLE(out, im.height, 4);
    putLE(out, 1, 2);
    putLE(out, bpp, 2);
    putLE(out, bpp == 32 ? kBitFields : kRGB, 4);
    putLE(out, stride * im.height, 4);
    const auto dpiW = f.properties.real(kCGImagePropertyDPIWidth).value_or(72);
    const auto dpiH = f.properties.real(kCGImagePropertyDPIHeight).value_or(72);
    // Converts to pixels per metre: 72 / 0.0254 rounds to 2835. The clamp keeps the result at or
    // under about 39.4 million, well inside the 32-bit field.
    putLE(out, std::uint32_t(std::lround(std::clamp(dpiW, 0.0, 1e6) / 0.0254)), 4);
    putLE(out, std::uint32_t(std::lround(std::clamp(dpiH, 0.0, 1e6) / 0.0254)), 4);
    putLE(out, paletteEntries, 4);
    putLE(out, 0, 4);
    if (bpp == 32) {
        putLE(out, 0x00FF0000, 4);
        putLE(out, 0x0000FF00, 4);
        putLE(out, 0x000000FF, 4);
        putLE(out, 0xFF000000, 4);
        putLE(out, 0x73524742, 4); // 'sRGB'
        // Zeroes the colour space fields that are left and completes the header: 40 + 16 for the
        // masks + 4 + 48 = 108.
        out.insert(out.end(), 48, 0);
    }
    // Writes all 2^bpp entries, as the header announced, in blue, green, red order with a zero
    // fourth byte. Entries missing from the image's table become black, and alpha in that table is
    // not kept.
    for (std::uint32_t i = 0; i < paletteEntries; ++i) {
        if (im.colorModel == ColorModel::monochrome) {
            out.insert(out.end(), {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0});
        } else if (i * 4 + 3 < im.colorTable.size()) {
            out.insert(out.end(), {im.colorTable[i * 4 + 2], im.colorTable[i * 4 + 1], im.colorTable[i * 4], 0});
        } else {
            out.insert(out.end(), 4, 0);
        }
    }
    ByteVector row(static_cast<std::size_t>(stride));
    for (std::uint32_t k = 0; k < im.height; ++k) {
        const std::uint32_t y = im.height - 1 - k;
        // The buffer is reused, and the 2-bit case combines its pixels into it with OR, so bits
        // from the previous row must be gone. It also makes the padding zero.
        std::fill(row.begin(), row.end(), 0);
        const auto in = im.row(y);
        auto sample = [&](std::size_t i) -> std::uint8_t {
            // A 16-bit sample keeps its high byte, so 0xABCD becomes 0xAB.
            return im.bitsPerComponent == 16 ? std::uint8_t(reinterpret_cast<const std::uint16_t*>(in.data())[i] >> 8)
                                             : in[i];
        };
        if (im.colorModel == ColorModel::indexed) {
            if (im.bitsPerComponent == 2) {
                for (std::uint32_t x = 0; x < im.width; ++x) {
                    // Four source pixels share a byte, two in the output, high bits first in both.
                    // Pixel 5 comes from byte 1, shifted by 4, and goes to the low half of output
                    // byte 2.
                    const unsigned v = (in[x / 4] >> (6 - 2 * (x % 4))) & 3;
                    row[x / 2] = std::uint8_t(row[x / 2] | (v << ((x % 2) ? 0 : 4)));
                }
            } else {
                // The source depth equals the file depth here, so the packed row is copied as it
                // is and the rest of the stride stays zero.
                std::memcpy(row.data(), in.data(), *packedRowBytes(im.width, im.bitsPerComponent));
            }
        } else if (im.colorModel == ColorModel::monochrome) {
            for (std::uint32_t x = 0; x < im.width; ++x) {
                row[x] = sample(x);
            }
        } else {
            const int n = bpp == 32 ? 4 : 3;
            for (std::uint32_t x = 0; x < im.width; ++x) {
                // Steps through the source by its own component count, which need not equal the n
                // bytes written for each pixel.
                const std::size_t s = std::size_t(x) * im.componentsPerPixel;
                row[std::size_t(x) * n] = sample(s + 2);
                row[std::size_t(x) * n + 1] = sample(s + 1);
                row[std::size_t(x) * n + 2] = sample(s);
                if (n == 4) {
                    row[std::size_t(x) * n + 3] = sample(s + 3);
                }
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

} // namespace imageio
