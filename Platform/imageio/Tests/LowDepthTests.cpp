// Files of fewer than 8 bits a sample, written by libpng and libtiff as other programs write
// them (a flat colour as a 1-bit palette, bilevel scans, small palettes with transparency):
// each decodes a byte a sample, grey widened to the full range, palette indices as stored.
#include "TestImages.hpp"

#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/PropertyKeys.hpp"

#include <array>
#include <csetjmp>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

using namespace imageio;

namespace {

using Sample = std::function<unsigned(std::uint32_t x, std::uint32_t y)>;

// Rows of one sample a pixel packed at `bits`, first pixel in the high bits.
std::vector<ByteVector> packedRows(std::uint32_t width, std::uint32_t height, unsigned bits, const Sample& sample) {
    // Each row is rounded up to whole bytes: 13 pixels at 1 bit take 2 bytes, 9 pixels at 4 bits
    // take 5. The bytes start at 0 because the loop only ORs samples in, so the padding bits at a
    // row's end stay 0.
    std::vector<ByteVector> rows(height, ByteVector((std::size_t(width) * bits + 7) / 8, 0));
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t bit = std::size_t(x) * bits;
            // The shift puts the sample in its slot counted from the top bit: at 2 bits, pixel 1
            // starts at bit 2 and is shifted by 8 - 2 - 2 = 4. This needs a depth that divides 8,
            // so that no sample straddles two bytes, and a sample below 2^bits, or it would spill
            // into its neighbour.
            rows[y][bit / 8] = std::uint8_t(rows[y][bit / 8] | (sample(x, y) << (8 - bits - bit % 8)));
        }
    }
    return rows;
}

// What writePNGFixture puts in a PNG. The rows are already packed at bitDepth, and there must be
// `height` of them. An empty palette or paletteAlpha leaves its chunk out, and transparentGrey
// counts only when paletteAlpha is empty.
struct PNGFixture {
    std::uint32_t width = 0, height = 0;
    int bitDepth = 1;
    int colorType = PNG_COLOR_TYPE_PALETTE;
    bool interlaced = false;
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;
    std::optional<png_color_16> transparentGrey;
    std::vector<ByteVector> rows;
};

// The write callback: libpng hands over the file piece by piece, and each piece goes to the end of
// the ByteVector registered with png_set_write_fn.
void appendPNGBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<ByteVector*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// libpng leaves by longjmp: nothing in this frame has a destructor.
bool writePNGFixture(const PNGFixture& f, png_bytepp rows, ByteVector& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // One exit for two failures. If a struct could not be made, the || skips setjmp, which would
    // need a valid png; any later libpng error jumps back here with a non-zero value. Neither
    // pointer changes after setjmp, so both still hold what has to be freed.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, appendPNGBytes, nullptr);
    // Hostile fixtures name indices past their palette on purpose.
    png_set_check_for_invalid_index(png, 0);
    // The header goes first, since libpng judges the palette and transparency set below by its
    // colour type and depth.
    png_set_IHDR(png, info, f.width, f.height, f.bitDepth, f.colorType,
                 f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!f.palette.empty()) {
        png_set_PLTE(png, info, f.palette.data(), int(f.palette.size()));
    }
    // PNG has one transparency chunk with two forms: a list of alphas for the leading palette
    // entries, which may be shorter than the palette, or a single grey level, passed with a count
    // of 0.
    if (!f.paletteAlpha.empty()) {
        png_set_tRNS(png, info, f.paletteAlpha.data(), int(f.paletteAlpha.size()), nullptr);
    } else if (f.transparentGrey) {
        png_set_tRNS(png, info, nullptr, 0, &*f.transparentGrey);
    }
    // What an image converter adds beside the pixels of a flat colour.
    png_set_gAMA_fixed(png, info, 45455);
    png_write_info(png, info);
    // For an interlaced file png_write_image makes all the Adam7 passes itself from the same
    // full-size rows, so the fixtures pack their rows alike in both cases.
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Builds the row pointers libpng wants here rather than in writePNGFixture, whose frame a longjmp
// may leave without running destructors. The fixture is taken by value because those pointers must
// be mutable; they point into f.rows, which has to stay unchanged until the write is over. A
// failed write fails the test but still returns the bytes so far.
ByteVector pngFile(PNGFixture f) {
    std::vector<png_bytep> rows;
    for (auto& row : f.rows) {
        rows.push_back(row.data());
    }
    ByteVector out;
    EXPECT_TRUE(writePNGFixture(f, rows.data(), out));
    return out;
}

// Packs one sample a pixel, so it suits palette and grey colour types. Palette, transparency and
// interlacing are left for the caller to set before pngFile.
PNGFixture pngFixture(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType, const Sample& sample) {
    PNGFixture f;
    f.width = width;
    f.height = height;
    f.bitDepth = bitDepth;
    f.colorType = colorType;
    f.rows = packedRows(width, height, unsigned(bitDepth), sample);
    return f;
}

// What tiffFile writes. The tests fill it by position in braces, so the order of the fields
// matters.
struct TIFFFixture {
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 1;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint32_t tileSide = 0; // strips of 4 rows when 0
    // Gives the stored value, before the photometric meaning is applied: under
    // PHOTOMETRIC_MINISWHITE a 0 is a white pixel.
    Sample sample;
};

// Writes the fixture through libtiff to a temporary file, reads the bytes back and deletes the
// file. If the file can't be opened, it records a failure and returns no bytes, which the caller's
// check for an empty file then catches.
ByteVector tiffFile(const TIFFFixture& f) {
    static int serial = 0;
    // The process id keeps test processes running side by side apart, and the serial keeps the
    // calls within one process apart.
    const auto path = std::filesystem::path(testing::TempDir()) /
                      ("low-depth-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (t == nullptr) {
        ADD_FAILURE() << "cannot write " << path;
        return {};
    }
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, f.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, f.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, f.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, f.photometric);
    TIFFSetField(t, TIFFTAG_COMPRESSION, f.compression);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (f.photometric == PHOTOMETRIC_PALETTE) {
        // A TIFF colour map has 2^bits entries of 16 bits for each channel. Multiplying by 257
        // repeats the byte, so 200 becomes 0xC8C8 and comes back as 200 when cut to 8 bits. The
        // formulas stay in range up to 4 bits: entry 15 has red 255 and green 60. The expected
        // colours of the 4-bit palette case repeat them and must change with them.
        const std::size_t n = std::size_t(1) << f.bits;
        std::vector<std::uint16_t> r(n), g(n), b(n);
        for (std::size_t i = 0; i < n; ++i) {
            r[i] = std::uint16_t(i * 17 * 257);
            g[i] = std::uint16_t((255 - i * 13) * 257);
            b[i] = std::uint16_t((i % 2 ? 200 : 40) * 257);
        }
        TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    const auto rows = packedRows(f.width, f.height, f.bits, f.sample);
    if (f.tileSide) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, f.tileSide);
        TIFFSetField(t, TIFFTAG_TILELENGTH, f.tileSide);
        const std::size_t tileRow = (std::size_t(f.tileSide) * f.bits + 7) / 8;
        for (std::uint32_t ty = 0; ty < f.height; ty += f.tileSide) {
            for (std::uint32_t tx = 0; tx < f.width; tx += f.tileSide) {
                // Tiles are stored at full size even where they hang over the image, so samples
                // outside it are written as 0. At 37 by 9 with a side of 16, tiles start at
                // columns 0, 16 and 32; the last has 5 real columns, and all three have 9 real
                // rows.
                const auto tileRows = packedRows(f.tileSide, f.tileSide, f.bits, [&](std::uint32_t x, std::uint32_t y) {
                    return tx + x < f.width && ty + y < f.height ? f.sample(tx + x, ty + y) : 0u;
                });
                ByteVector tile;
                for (const auto& row : tileRows) {
                    tile.insert(tile.end(), row.begin(), row.begin() + std::ptrdiff_t(tileRow));
                }
                TIFFWriteTile(t, tile.data(), tx, ty, 0, 0);
            }
        }
    } else {
        // Set before the first scanline, as it decides which strip a row goes to. The 9 rows of
        // the bilevel cases make strips of 4, 4 and 1, so a short last strip is covered too.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4u);
        for (std::uint32_t y = 0; y < f.height; ++y) {
            // A copy, because TIFFWriteScanline takes a mutable buffer and `rows` is const.
            ByteVector row = rows[y];
            TIFFWriteScanline(t, row.data(), y, 0);
        }
    }
    // Closing writes out the last strip and the directory, so it has to come before the file is
    // read back.
    TIFFClose(t);
    std::ifstream in(path, std::ios::binary);
    ByteVector bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(path);
    return bytes;
}

using RGBA = std::array<unsigned, 4>;

// Pixel (x, y) of a decoded 8-bit raster as straight RGBA: palette entries looked up, grey
// spread to the colours. Nothing for an index past the colour table.
std::optional<RGBA> rgbaAt(const Image& image, std::uint32_t x, std::uint32_t y) {
    // Steps by components as if they were bytes, which holds for 8-bit samples only; the callers
    // assert that depth first.
    const std::uint8_t* p = image.row(y).data() + std::size_t(x) * image.componentsPerPixel;
    switch (image.colorModel) {
    case ColorModel::indexed: {
        const std::size_t i = p[0];
        // Tests the last byte of the four-byte entry. With two entries the table has 8 bytes:
        // index 1 ends at byte 7 and is looked up, index 2 would end at byte 11 and gives nothing.
        if (4 * i + 3 >= image.colorTable.size()) {
            return std::nullopt;
        }
        return RGBA{image.colorTable[4 * i], image.colorTable[4 * i + 1], image.colorTable[4 * i + 2],
                    image.colorTable[4 * i + 3]};
    }
    case ColorModel::monochrome:
        return RGBA{p[0], p[0], p[0], image.hasAlpha() ? p[1] : 255u};
    default:
        return RGBA{p[0], p[1], p[2], image.hasAlpha() ? p[3] : 255u};
    }
}

// A different colour for each index from 0 to 15, so a wrong index shows up as a wrong colour.
// Entry 15 is 240, 30, 0; from 16 on the red would wrap.
png_color pngColor(unsigned i) { return {std::uint8_t(i * 16), std::uint8_t(255 - i * 15), std::uint8_t(i % 3 * 100)}; }

} // namespace

// Collects the cases first, each with its file and a function for the expected pixel, then runs
// the same checks over all of them.
TEST(LowDepthFiles, OpenAByteASampleWithTheirColoursAndAlpha) {
    struct Case {
        const char* name;
        ByteVector file;
        std::uint32_t storedBits;
        ColorModel model;
        std::uint32_t width, height;
        std::function<RGBA(std::uint32_t x, std::uint32_t y)> expected;
    };
    // Both patterns change along x and y, so swapped or shifted rows show. They are declared ahead
    // of `cases` and outlive it, which lets the expected-colour functions below hold them by
    // reference.
    const auto fourGrey = [](std::uint32_t x, std::uint32_t y) { return (x + 3 * y) % 16; };
    const auto pattern = [](std::uint32_t x, std::uint32_t y) { return (x / 2 + y) % 2; };
    std::vector<Case> cases;
    {
        // A flat red: a 1-bit palette of red and white, every index 0.
        PNGFixture f = pngFixture(16, 16, 1, PNG_COLOR_TYPE_PALETTE, [](std::uint32_t, std::uint32_t) { return 0u; });
        f.palette = {{255, 0, 0}, {255, 255, 255}};
        cases.push_back({"PNG 1-bit palette, flat colour", pngFile(f), 1, ColorModel::indexed, 16, 16,
                         [](std::uint32_t, std::uint32_t) {
                             return RGBA{255, 0, 0, 255};
                         }});
    }
    // 13 pixels at 1 bit leave three padding bits in the second byte, which must not turn into
    // pixels. Interlaced, the passes are narrower still: the first holds just columns 0 and 8 of
    // row 0.
    for (const bool interlaced : {false, true}) {
        PNGFixture f = pngFixture(13, 5, 1, PNG_COLOR_TYPE_PALETTE, pattern);
        f.palette = {{10, 20, 30}, {250, 240, 230}};
        f.interlaced = interlaced;
        cases.push_back({interlaced ? "PNG 1-bit palette, interlaced" : "PNG 1-bit palette, 13 wide", pngFile(f), 1,
                         ColorModel::indexed, 13, 5, [&](std::uint32_t x, std::uint32_t y) {
                             return pattern(x, y) ? RGBA{250, 240, 230, 255} : RGBA{10, 20, 30, 255};
                         }});
    }
    cases.push_back(
        {"PNG 2-bit grey",
         pngFile(pngFixture(11, 3, 2, PNG_COLOR_TYPE_GRAY, [](std::uint32_t x, std::uint32_t) { return x % 4; })), 2,
         ColorModel::monochrome, 11, 3, [](std::uint32_t x, std::uint32_t) {
             // Widening 2 bits multiplies by 255 / 3 = 85, so the levels are 0, 85, 170 and 255.
             const unsigned v = x % 4 * 85;
             return RGBA{v, v, v, 255};
         }});
    cases.push_back({"PNG 4-bit grey", pngFile(pngFixture(9, 7, 4, PNG_COLOR_TYPE_GRAY, fourGrey)), 4,
                     ColorModel::monochrome, 9, 7, [&](std::uint32_t x, std::uint32_t y) {
                         // For 4 bits the factor is 255 / 15 = 17, which takes level 15 to 255.
                         const unsigned v = fourGrey(x, y) * 17;
                         return RGBA{v, v, v, 255};
                     }});
    {
        // Grey level 1 of 2 bits is transparent: an alpha channel, the grey widened with it.
        PNGFixture f = pngFixture(10, 2, 2, PNG_COLOR_TYPE_GRAY, [](std::uint32_t x, std::uint32_t) { return x % 4; });
        // The last field is the grey level, given at the file's own depth. Level 1 must be matched
        // as stored: its pixels come out as grey 85 with alpha 0.
        f.transparentGrey = png_color_16{0, 0, 0, 0, 1};
        cases.push_back({"PNG 2-bit grey, one level transparent", pngFile(f), 2, ColorModel::monochrome, 10, 2,
                         [](std::uint32_t x, std::uint32_t) {
                             const unsigned v = x % 4 * 85;
                             return RGBA{v, v, v, x % 4 == 1 ? 0u : 255u};
                         }});
    }
    {
        // Transparency of the first five of sixteen entries; the rest are opaque.
        PNGFixture f = pngFixture(7, 6, 4, PNG_COLOR_TYPE_PALETTE, fourGrey);
        // Over 7 by 6 pixels x + 3y runs through 0 to 21, so all sixteen entries are used, both
        // those with a stored alpha and those without.
        for (unsigned i = 0; i < 16; ++i) {
            f.palette.push_back(pngColor(i));
        }
        f.paletteAlpha = {0, 40, 90, 160, 220};
        cases.push_back({"PNG 4-bit palette with transparency", pngFile(f), 4, ColorModel::indexed, 7, 6,
                         [&](std::uint32_t x, std::uint32_t y) {
                             const unsigned i = fourGrey(x, y);
                             const png_color c = pngColor(i);
                             const unsigned alpha = i < 5 ? std::array{0u, 40u, 90u, 160u, 220u}[i] : 255u;
                             return RGBA{c.red, c.green, c.blue, alpha};
                         }});
    }
    const auto bilevel = [&](std::uint16_t photometric, std::uint16_t compression, std::uint32_t width,
                             std::uint32_t tileSide) {
        return tiffFile({width, 9, 1, photometric, compression, tileSide, pattern});
    };
    const auto bilevelColour = [&](bool zeroIsWhite) {
        // zeroIsWhite is captured by value because the returned function outlives the parameter.
        // The inequality acts as an exclusive or: a stored 1 is white when 0 is black, and black
        // when 0 is white.
        return [&, zeroIsWhite](std::uint32_t x, std::uint32_t y) {
            const unsigned v = (pattern(x, y) != 0) != zeroIsWhite ? 255 : 0;
            return RGBA{v, v, v, 255};
        };
    };
    cases.push_back({"TIFF 1-bit, 0 black", bilevel(PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 13, 0), 1,
                     ColorModel::monochrome, 13, 9, bilevelColour(false)});
    cases.push_back({"TIFF 1-bit, 0 white, fax coding", bilevel(PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 13, 0),
                     1, ColorModel::monochrome, 13, 9, bilevelColour(true)});
    // A row of one pixel is a byte stored and a byte delivered.
    cases.push_back({"TIFF 1-bit, one pixel wide", bilevel(PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS, 1, 0), 1,
                     ColorModel::monochrome, 1, 9, bilevelColour(false)});
    cases.push_back({"TIFF 1-bit, tiles", bilevel(PHOTOMETRIC_MINISWHITE, COMPRESSION_LZW, 37, 16), 1,
                     ColorModel::monochrome, 37, 9, bilevelColour(true)});
    cases.push_back({"TIFF 4-bit palette", tiffFile({9, 7, 4, PHOTOMETRIC_PALETTE, COMPRESSION_LZW, 0, fourGrey}), 4,
                     ColorModel::indexed, 9, 7, [&](std::uint32_t x, std::uint32_t y) {
                         const unsigned i = fourGrey(x, y);
                         return RGBA{i * 17, 255 - i * 13, i % 2 ? 200u : 40u, 255};
                     }});
    cases.push_back({"TIFF 2-bit grey",
                     tiffFile({6, 5, 2, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE, 0,
                               [](std::uint32_t x, std::uint32_t y) { return (x + y) % 4; }}),
                     2, ColorModel::monochrome, 6, 5, [](std::uint32_t x, std::uint32_t y) {
                         const unsigned v = (x + y) % 4 * 85;
                         return RGBA{v, v, v, 255};
                     }});
    for (const std::uint32_t bits : {1u, 4u}) {
        const Image stored = test::makeImage(13, 5, ColorModel::indexed, bits, false);
        // These files come from the library's own BMP writer, so the expected pixels are taken
        // from the stored image widened to a byte a sample. The function keeps its own copy, as
        // `expected` is gone by the time the cases run.
        const Image expected = test::widened(stored);
        cases.push_back({bits == 1 ? "BMP 1-bit palette" : "BMP 4-bit palette", test::encode(kTypeBMP, {stored}), bits,
                         ColorModel::indexed, 13, 5,
                         [expected](std::uint32_t x, std::uint32_t y) { return *rgbaAt(expected, x, y); }});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        const auto source = ImageSource::create(Bytes(c.file));
        // The properties tell the file's own depth; the samples come a byte each.
        EXPECT_EQ(source->properties(0).integer(kCGImagePropertyDepth), std::int64_t(c.storedBits));
        const Image image = source->createImage(0);
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        ASSERT_EQ(image.bitsPerComponent, 8u);
        ASSERT_EQ(image.colorModel, c.model);
        // Reports the first three wrong pixels and then the total, so a broken decode does not
        // flood the log. An index past the colour table counts as wrong too.
        int wrong = 0;
        for (std::uint32_t y = 0; y < c.height; ++y) {
            for (std::uint32_t x = 0; x < c.width; ++x) {
                const auto got = rgbaAt(image, x, y);
                if (!got || *got != c.expected(x, y)) {
                    if (++wrong <= 3) {
                        ADD_FAILURE() << "pixel " << x << "," << y;
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// A palette shorter than the indices the rows name: the file opens, the indices are kept and
// the colour table holds only the entries the file has, so a reader bounded by the table
// never reads past it.
TEST(LowDepthFiles, IndicesBeyondAShortPaletteAreKeptWithTheTableAsStored) {
    // The rows name indices 0 to 3 while the palette below has two entries. Writing this works
    // because writePNGFixture turns libpng's index check off.
    PNGFixture f = pngFixture(8, 4, 2, PNG_COLOR_TYPE_PALETTE, [](std::uint32_t x, std::uint32_t) { return x % 4; });
    f.palette = {{1, 2, 3}, {4, 5, 6}};
    const auto source = ImageSource::create(Bytes(pngFile(f)));
    const Image image = source->createImage(0);
    ASSERT_EQ(image.bitsPerComponent, 8u);
    // Two entries of four bytes: the table is not padded out to the four entries that 2 bits could
    // name.
    ASSERT_EQ(image.colorTable.size(), 2u * 4);
    for (std::uint32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(image.row(3)[x], x % 4);
        // Columns 0, 1, 4 and 5 have a colour; columns 2, 3, 6 and 7 keep their index but find no
        // entry.
        EXPECT_EQ(rgbaAt(image, x, 3).has_value(), x % 4 < 2);
    }
}
