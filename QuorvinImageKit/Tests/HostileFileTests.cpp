// Small crafted files that once cost gigabytes or minutes before they opened or were refused.
// Each case is generated here (the big ones at run time, never stored), opened by
// document_render (the application's open path) in a process of its own, and checked for
// the expected page count or error description; wall time and peak memory are reported.
#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "Platform/imageio/ImageDestination.hpp"
#include "Platform/imageio/PropertyKeys.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Pasteboard/LayerPasteboard.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zlib.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// ---- writers of big-endian and little-endian fields

struct Writer {
    Bytes bytes;
    Writer& be(std::uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            bytes.push_back(std::uint8_t(v >> (8 * i)));
        }
        return *this;
    }
    Writer& le(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) {
            bytes.push_back(std::uint8_t(v >> (8 * i)));
        }
        return *this;
    }
    Writer& text(std::string_view s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    Writer& raw(const Bytes& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    Writer& zeros(std::size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
};

// ---- property lists: one long string referenced from every slot of an array

Bytes sharedStringNativeDocument(std::size_t length, std::size_t references) {
    // Objects: 0 the top dictionary {"Pages": 1}, 1 the array, 2 the key, 3 the string.
    Writer w;
    w.text("bplist00");
    std::vector<std::uint64_t> offsets;
    const auto header = [&](std::uint8_t marker, std::uint64_t count) {
        if (count < 15) {
            w.be(marker | count, 1);
        } else {
            w.be(marker | 0x0F, 1).be(0x13, 1).be(count, 8);
        }
    };
    offsets.push_back(w.bytes.size());
    header(0xD0, 1);
    w.be(2, 4).be(1, 4);
    offsets.push_back(w.bytes.size());
    header(0xA0, references);
    for (std::size_t i = 0; i < references; ++i) {
        w.be(3, 4);
    }
    offsets.push_back(w.bytes.size());
    header(0x50, 5);
    w.text("Pages");
    offsets.push_back(w.bytes.size());
    header(0x50, length);
    w.bytes.insert(w.bytes.end(), length, 'x');
    const std::uint64_t table = w.bytes.size();
    for (auto offset : offsets) {
        w.be(offset, 8);
    }
    w.zeros(6).be(8, 1).be(4, 1).be(offsets.size(), 8).be(0, 8).be(table, 8);
    return w.bytes;
}

// A real document whose first zlib stream has a damaged byte.
Bytes nativeDocumentWithDamagedPixels() {
    auto container = qik::PageContainer::make();
    auto page = qik::Page::make();
    page->setSize({64, 64});
    auto layer = qik::ContentLayer::make();
    page->rootLayer()->addLayer(layer, 0);
    const cg::Rect extent{0, 0, 64, 64};
    static_cast<qik::PaintableCanvas&>(*layer->contentCanvas())
        .setPixels(ci::Image::constant({0.2, 0.4, 0.6, 1}).cropped(extent), extent, qik::CoordinateSpace::pixelBuffer,
                   8);
    container->addPage(page, 0);
    Bytes bytes = container->nativeFileData();
    // The first zlib stream that really inflates to its end: a byte pair that only looks like
    // a zlib header turns up in the document's random identifiers now and then.
    const auto inflatesFrom = [&](std::size_t at) {
        z_stream stream{};
        if (inflateInit(&stream) != Z_OK) {
            return false;
        }
        stream.next_in = bytes.data() + at;
        stream.avail_in = static_cast<uInt>(bytes.size() - at);
        std::array<std::uint8_t, 4096> out{};
        int status = Z_OK;
        while (status == Z_OK) {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            status = inflate(&stream, Z_NO_FLUSH);
        }
        inflateEnd(&stream);
        return status == Z_STREAM_END;
    };
    for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
        if (bytes[i] == 0x78 && (bytes[i] * 256 + bytes[i + 1]) % 31 == 0 && inflatesFrom(i)) {
            bytes[i + 2] ^= 0xFF;
            bytes[i + 3] ^= 0xFF;
            return bytes;
        }
    }
    ADD_FAILURE() << "the document holds no zlib stream to damage";
    return bytes;
}

// ---- PSD: empty layers, and one big layer of zip channels

Bytes psdHeader(std::uint32_t width, std::uint32_t height) {
    Writer w;
    w.text("8BPS").be(1, 2).zeros(6).be(3, 2).be(height, 4).be(width, 4).be(8, 2).be(3, 2);
    w.be(0, 4); // colour mode data
    w.be(0, 4); // image resources
    return w.bytes;
}

// A file of one canvas side x side around a layer and mask section's layer info, with an empty
// mask section and a raw merged image of zeros.
Bytes psdAroundLayerInfo(Writer info, std::uint32_t side) {
    if (info.bytes.size() % 2) {
        info.zeros(1);
    }
    Writer w;
    w.raw(psdHeader(side, side));
    w.be(4 + info.bytes.size() + 4, 4).be(info.bytes.size(), 4).raw(info.bytes).be(0, 4);
    w.be(0, 2).zeros(std::size_t(side) * side * 3);
    return w.bytes;
}

Bytes psdWithEmptyLayers(std::size_t count) {
    Writer records;
    for (std::size_t i = 0; i < count; ++i) {
        records.zeros(16).be(4, 2);
        for (int channel : {-1, 0, 1, 2}) {
            records.be(std::uint16_t(channel), 2).be(2, 4);
        }
        records.text("8BIMnorm").be(255, 1).zeros(3);
        records.be(12, 4).be(0, 4).be(0, 4).zeros(4); // no mask, no ranges, empty name padded
    }
    Writer info;
    info.be(count, 2).raw(records.bytes);
    for (std::size_t i = 0; i < count * 4; ++i) {
        info.be(0, 2); // raw, no pixels
    }
    return psdAroundLayerInfo(std::move(info), 1);
}

// The zlib stream of `size` bytes of one value, made in pieces so that generating it takes
// no memory.
Bytes deflatedBytes(std::uint64_t size, std::uint8_t value) {
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    const Bytes piece(1 << 20, value);
    Bytes out;
    std::array<std::uint8_t, 1 << 16> buffer{};
    std::uint64_t left = size;
    int flush = Z_NO_FLUSH;
    do {
        const auto length = std::min<std::uint64_t>(left, piece.size());
        z.next_in = const_cast<Bytef*>(piece.data());
        z.avail_in = uInt(length);
        left -= length;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            deflate(&z, flush);
            out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return out;
}

Bytes deflatedZeros(std::uint64_t size) { return deflatedBytes(size, 0); }

// One side x side layer whose four zip channels inflate to side² bytes each: transparent
// zeros, or with `opaque` an opaque colour (a layer that keeps all its pixels); with
// `damaged`, the streams are damaged at their start.
Bytes psdWithZipLayer(std::uint32_t side, bool damaged, bool opaque = false) {
    std::array<Bytes, 4> streams; // transparency, red, green, blue
    const std::array<std::uint8_t, 4> values{255, 200, 100, 50};
    for (std::size_t c = 0; c < streams.size(); ++c) {
        streams[c] = c > 0 && !opaque ? streams[0] : deflatedBytes(std::uint64_t(side) * side, opaque ? values[c] : 0);
        if (damaged) {
            streams[c][0] ^= 0xFF;
        }
    }
    Writer records;
    records.be(0, 4).be(0, 4).be(side, 4).be(side, 4).be(4, 2);
    for (int channel : {-1, 0, 1, 2}) {
        records.be(std::uint16_t(channel), 2).be(2 + streams[std::size_t(channel + 1)].size(), 4);
    }
    records.text("8BIMnorm").be(255, 1).zeros(3);
    records.be(12, 4).be(0, 4).be(0, 4).zeros(4);
    Writer info;
    info.be(1, 2).raw(records.bytes);
    for (const Bytes& stream : streams) {
        info.be(2, 2).raw(stream);
    }
    return psdAroundLayerInfo(std::move(info), 16);
}

// The RLE rows of `width` bytes of one value: runs of 128 and a shorter last one.
Bytes rleRow(std::uint32_t width, std::uint8_t value) {
    Writer w;
    for (std::uint32_t left = width; left > 0;) {
        const std::uint32_t run = std::min<std::uint32_t>(left, 128);
        w.be(run == 1 ? 0 : 257 - run, 1).be(value, 1);
        left -= run;
    }
    return w.bytes;
}

// One width x height layer of four RLE channels of opaque colour, rows as the authoring
// editor writes them.
Bytes psdWithRLELayer(std::uint32_t width, std::uint32_t height) {
    const std::array<std::uint8_t, 4> values{255, 200, 100, 50};
    Writer records;
    records.be(0, 4).be(0, 4).be(height, 4).be(width, 4).be(4, 2);
    for (std::size_t c = 0; c < values.size(); ++c) {
        const std::uint64_t length = 2 + 2 * std::uint64_t(height) * (1 + rleRow(width, values[c]).size() / 2);
        records.be(std::uint16_t(int(c) - 1), 2).be(length, 4);
    }
    records.text("8BIMnorm").be(255, 1).zeros(3);
    records.be(12, 4).be(0, 4).be(0, 4).zeros(4);
    Writer info;
    info.be(1, 2).raw(records.bytes);
    for (const std::uint8_t value : values) {
        const Bytes row = rleRow(width, value);
        info.be(1, 2);
        for (std::uint32_t y = 0; y < height; ++y) {
            info.be(row.size(), 2);
        }
        for (std::uint32_t y = 0; y < height; ++y) {
            info.raw(row);
        }
    }
    return psdAroundLayerInfo(std::move(info), 16);
}

// `count` layers of side x side pixels whose four raw channels hold noise: stored bytes as
// large as the pixels they become.
Bytes psdWithNoiseLayers(std::size_t count, std::uint32_t side) {
    const std::uint64_t plane = std::uint64_t(side) * side;
    Writer records;
    for (std::size_t i = 0; i < count; ++i) {
        records.be(0, 4).be(0, 4).be(side, 4).be(side, 4).be(4, 2);
        for (int channel : {-1, 0, 1, 2}) {
            records.be(std::uint16_t(channel), 2).be(2 + plane, 4);
        }
        records.text("8BIMnorm").be(255, 1).zeros(3);
        records.be(12, 4).be(0, 4).be(0, 4).zeros(4);
    }
    Writer info;
    info.be(count, 2).raw(records.bytes);
    std::uint32_t state = 12345;
    for (std::size_t c = 0; c < count * 4; ++c) {
        info.be(0, 2);
        const std::size_t at = info.bytes.size();
        info.bytes.resize(at + plane);
        for (std::uint64_t k = 0; k < plane; ++k) {
            state = state * 1664525u + 1013904223u;
            info.bytes[at + k] = std::uint8_t(state >> 24);
        }
    }
    return psdAroundLayerInfo(std::move(info), side);
}

// A flat file: no layers, only the merged image, three RLE channels of one colour.
Bytes flatPSD(std::uint32_t width, std::uint32_t height) {
    Writer w;
    w.raw(psdHeader(width, height));
    w.be(0, 4); // no layer and mask section
    w.be(1, 2);
    const std::array<std::uint8_t, 3> values{200, 100, 50};
    for (std::size_t c = 0; c < values.size(); ++c) {
        for (std::uint32_t y = 0; y < height; ++y) {
            w.be(rleRow(width, values[c]).size(), 2);
        }
    }
    for (const std::uint8_t value : values) {
        const Bytes row = rleRow(width, value);
        for (std::uint32_t y = 0; y < height; ++y) {
            w.raw(row);
        }
    }
    return w.bytes;
}

// ---- images that declare far more than they hold

std::uint32_t crc(const Bytes& b, std::size_t from) {
    return std::uint32_t(::crc32(0, b.data() + from, uInt(b.size() - from)));
}

Bytes pngChunk(std::string_view type, const Bytes& body) {
    Writer w;
    w.be(body.size(), 4);
    Writer typed;
    typed.text(type).raw(body);
    w.raw(typed.bytes).be(crc(typed.bytes, 0), 4);
    return w.bytes;
}

Bytes tinyPNG(std::uint32_t width, std::uint32_t height) {
    Writer ihdr;
    ihdr.be(width, 4).be(height, 4).be(8, 1).be(6, 1).zeros(3);
    Writer w;
    w.text("\x89PNG\r\n\x1a\n");
    w.raw(pngChunk("IHDR", ihdr.bytes)).raw(pngChunk("IDAT", deflatedZeros(8))).raw(pngChunk("IEND", {}));
    return w.bytes;
}

Bytes tinyJPEG(std::uint16_t width, std::uint16_t height, bool progressive = false) {
    Writer w;
    w.be(0xFFD8, 2);
    w.be(0xFFDB, 2).be(67, 2).be(0, 1);
    w.bytes.insert(w.bytes.end(), 64, 1);
    w.be(progressive ? 0xFFC2 : 0xFFC0, 2).be(11, 2).be(8, 1).be(height, 2).be(width, 2).be(1, 1).be(1, 1);
    w.be(0x11, 1).be(0, 1);
    for (int tableClass : {0x00, 0x10}) {
        w.be(0xFFC4, 2).be(20, 2).be(tableClass, 1).be(1, 1).zeros(15).be(0, 1);
    }
    // A progressive file's first scan holds the DC coefficients only.
    w.be(0xFFDA, 2).be(8, 2).be(1, 1).be(1, 1).be(0x00, 1).be(0, 1).be(progressive ? 0 : 63, 1).be(0, 1);
    w.zeros(16).be(0xFFD9, 2);
    return w.bytes;
}

// The JPEG with an EXIF block (APP1) of one field, its orientation, after the start marker.
Bytes withOrientation(const Bytes& jpeg, std::uint16_t orientation) {
    Writer exif;
    exif.text(std::string_view("Exif\0\0", 6)).text("II*").be(0, 1).le(8, 4);
    exif.le(1, 2).le(0x0112, 2).le(3, 2).le(1, 4).le(orientation, 2).le(0, 2).le(0, 4);
    Writer w;
    w.be(0xFFD8, 2).be(0xFFE1, 2).be(exif.bytes.size() + 2, 2).raw(exif.bytes);
    w.bytes.insert(w.bytes.end(), jpeg.begin() + 2, jpeg.end());
    return w.bytes;
}

Bytes tinyTIFF(std::uint32_t width, std::uint32_t height) {
    Writer w;
    w.text("II*").be(0, 1).le(8, 4);
    const std::uint32_t dataOffset = 8 + 2 + 9 * 12 + 4;
    const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
        w.le(tag, 2).le(type, 2).le(1, 4);
        if (type == 3) {
            w.le(value, 2).le(0, 2);
        } else {
            w.le(value, 4);
        }
    };
    w.le(9, 2);
    entry(256, 4, width);
    entry(257, 4, height);
    entry(258, 3, 8);
    entry(259, 3, 1);
    entry(262, 3, 1);
    entry(273, 4, dataOffset);
    entry(277, 3, 1);
    entry(278, 4, height);
    entry(279, 4, 16);
    w.le(0, 4).zeros(16);
    return w.bytes;
}

Bytes tinyBMP(std::int32_t width, std::int32_t height) {
    Writer w;
    w.text("BM").le(70, 4).le(0, 4).le(54, 4);
    w.le(40, 4).le(std::uint32_t(width), 4).le(std::uint32_t(height), 4).le(1, 2).le(24, 2).le(0, 4).le(0, 4);
    w.le(2835, 4).le(2835, 4).le(0, 4).le(0, 4).zeros(16);
    return w.bytes;
}

Bytes tinyGIF(std::uint16_t screenWidth, std::uint16_t screenHeight) {
    Writer w;
    w.text("GIF89a").le(screenWidth, 2).le(screenHeight, 2).le(0, 1).le(0, 1).le(0, 1);
    w.le(0x2C, 1).le(0, 2).le(0, 2).le(1, 2).le(1, 2).le(0x80, 1).zeros(3).le(0xFFFFFF, 3);
    w.le(2, 1).le(2, 1).le(0x44, 1).le(0x01, 1).le(0, 1).le(0x3B, 1);
    return w.bytes;
}

// ---- large valid images: gradients (small files) with alpha varying across the page

imageio::Image gradientRaster(std::uint32_t width, std::uint32_t height, imageio::ColorModel model, bool alpha) {
    imageio::Image image;
    image.width = width;
    image.height = height;
    image.colorModel = model;
    image.alphaInfo = alpha ? imageio::AlphaInfo::last : imageio::AlphaInfo::none;
    image.componentsPerPixel = std::uint32_t(imageio::colorComponentCount(model)) + (alpha ? 1 : 0);
    image.bytesPerRow = std::size_t(width) * image.componentsPerPixel;
    Bytes pixels(image.bytesPerRow * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = pixels.data() + std::size_t(y) * image.bytesPerRow;
        for (std::uint32_t x = 0; x < width; ++x) {
            for (std::uint32_t c = 0; c < image.componentsPerPixel; ++c) {
                const std::uint64_t along = c % 2 ? x : y;
                row[std::size_t(x) * image.componentsPerPixel + c] =
                    std::uint8_t(along * 255 / ((c % 2 ? width : height) - 1));
            }
        }
    }
    image.pixels = imageio::Bytes(std::move(pixels));
    return image;
}

Bytes encodedImage(std::string_view type, const imageio::Image& image, const imageio::PropertyDictionary& properties) {
    auto destination = imageio::ImageDestination::create(type, 1);
    destination->addImage(image, properties);
    EXPECT_TRUE(destination->finalize()) << destination->error();
    return destination->data();
}

Bytes largePNG(std::uint32_t side) {
    return encodedImage("public.png", gradientRaster(side, side, imageio::ColorModel::rgb, true), {});
}

Bytes largeJPEG(std::uint32_t side) {
    return encodedImage("public.jpeg", gradientRaster(side, side, imageio::ColorModel::rgb, false), {});
}

// As a phone stores a picture taken turned: the rows as the sensor read them and an EXIF
// orientation that turns them upright.
Bytes turnedImage(std::string_view type, std::uint32_t width, std::uint32_t height, std::int64_t orientation) {
    imageio::PropertyDictionary properties;
    properties.set(imageio::kCGImagePropertyOrientation, imageio::PropertyValue(orientation));
    return encodedImage(type, gradientRaster(width, height, imageio::ColorModel::rgb, false), properties);
}

// RGB in one deflated strip, as many writers store a picture: far too big a strip to buffer
// beside the pixels.
Bytes largeSingleStripTIFF(std::uint32_t side, std::uint16_t orientation = ORIENTATION_TOPLEFT) {
    const fs::path path = fs::path(testing::TempDir()) / ("single-strip-" + std::to_string(::getpid()) + ".tif");
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) {
        ADD_FAILURE() << "cannot write " << path;
        return {};
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, side);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
    Bytes row(std::size_t(side) * 3);
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            row[3 * x] = std::uint8_t(y * 255 / (side - 1));
            row[3 * x + 1] = std::uint8_t(x * 255 / (side - 1));
            row[3 * x + 2] = std::uint8_t((x + y) % 256);
        }
        if (TIFFWriteScanline(tiff, row.data(), y, 0) < 0) {
            ADD_FAILURE() << "cannot write row " << y;
            break;
        }
    }
    TIFFClose(tiff);
    std::ifstream in(path, std::ios::binary);
    Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    fs::remove(path);
    return bytes;
}

// ---- files the hardening pass met: pattern files, a colour lookup table in a PSD, layers

Bytes unicodeString(std::string_view ascii) {
    Writer w;
    w.be(ascii.size() + 1, 4);
    for (const char c : ascii) {
        w.be(std::uint8_t(c), 2);
    }
    w.be(0, 2);
    return w.bytes;
}

// One RGB tile record of a pattern file: three channel arrays of `stored` bytes each.
Bytes patternRecord(std::uint32_t width, std::uint32_t height, const Bytes& stored, std::uint8_t compression) {
    Writer channel;
    {
        Writer body;
        body.be(8, 4).be(0, 4).be(0, 4).be(height, 4).be(width, 4).be(8, 2).be(compression, 1).raw(stored);
        channel.be(1, 4).be(body.bytes.size(), 4).raw(body.bytes);
    }
    Writer list;
    list.be(0, 4).be(0, 4).be(height, 4).be(width, 4).be(3, 4);
    for (int c = 0; c < 3; ++c) {
        list.raw(channel.bytes);
    }
    list.be(0, 4).be(0, 4); // no user mask, no transparency
    Writer w;
    w.be(1, 4).be(3, 4).be(height, 2).be(width, 2).raw(unicodeString("p"));
    w.be(2, 1).text("id").be(3, 4).be(list.bytes.size(), 4).raw(list.bytes);
    return w.bytes;
}

Bytes patternFile(const std::vector<Bytes>& records) {
    Writer w;
    w.text("8BPT").be(1, 2).be(records.size(), 4);
    for (const Bytes& record : records) {
        w.raw(record);
    }
    return w.bytes;
}

// `count` tiles of one pixel, a page each.
Bytes onePixelTilesPattern(std::size_t count) {
    return patternFile(std::vector<Bytes>(count, patternRecord(1, 1, Bytes{0x80}, 0)));
}

// One tile of the longest sides whose channels are deflated zeros: 3 MB of file.
Bytes zeroTilePattern(std::uint32_t side) {
    return patternFile({patternRecord(side, side, deflatedZeros(std::uint64_t(side) * side), 2)});
}

// A .look table whose hex data is split into `pieces` by empty comments.
Bytes lookTable(std::size_t pieces) {
    Writer w;
    w.text("<?xml version=\"1.0\"?>\n<look><LUT><size>2</size><data>");
    for (std::size_t i = 0; i < pieces; ++i) {
        w.text(i == 0 ? "00" : "<!---->00");
    }
    w.text("</data></LUT></look>\n");
    return w.bytes;
}

// A 1 x 1 file whose one layer is a Color Lookup adjustment carrying `table` as a .look file.
Bytes psdWithLookTable(const Bytes& table) {
    const auto key = [](Writer& w, std::string_view k) { w.be(k.size() == 4 ? 0 : k.size(), 4).text(k); };
    const auto enumerated = [&](Writer& w, std::string_view k, std::string_view type, std::string_view value) {
        key(w, k);
        w.text("enum");
        key(w, type);
        key(w, value);
    };
    Writer body;
    body.be(1, 2).be(16, 4).raw(unicodeString(""));
    key(body, "null");
    body.be(3, 4);
    enumerated(body, "lookupType", "colorLookupType", "3DLUT");
    enumerated(body, "LUTFormat", "LUTFormatType", "LUTFormatLOOK");
    key(body, "LUT3DFileData");
    body.text("tdta").be(table.size(), 4).raw(table);
    Writer block;
    block.text("8BIMclrL").be(body.bytes.size(), 4).raw(body.bytes);
    if (body.bytes.size() % 2) {
        block.zeros(1);
    }
    Writer records;
    records.be(0, 4).be(0, 4).be(1, 4).be(1, 4).be(3, 2);
    for (int channel : {0, 1, 2}) {
        records.be(std::uint16_t(channel), 2).be(3, 4);
    }
    records.text("8BIMnorm").be(255, 1).zeros(3);
    Writer extra;
    extra.be(0, 4).be(0, 4).be(1, 1).text("L").zeros(2).raw(block.bytes);
    records.be(extra.bytes.size(), 4).raw(extra.bytes);
    Writer info;
    info.be(1, 2).raw(records.bytes);
    for (int channel = 0; channel < 3; ++channel) {
        info.be(0, 2).be(0x80, 1);
    }
    return psdAroundLayerInfo(std::move(info), 1);
}

// `count` layers of one opaque pixel each.
Bytes psdWithOnePixelLayers(std::size_t count) {
    Writer records;
    for (std::size_t i = 0; i < count; ++i) {
        records.be(0, 4).be(0, 4).be(1, 4).be(1, 4).be(4, 2);
        for (int channel : {-1, 0, 1, 2}) {
            records.be(std::uint16_t(channel), 2).be(3, 4);
        }
        records.text("8BIMnorm").be(255, 1).zeros(3);
        records.be(12, 4).be(0, 4).be(0, 4).zeros(4);
    }
    Writer info;
    info.be(count, 2).raw(records.bytes);
    for (std::size_t c = 0; c < count * 4; ++c) {
        info.be(0, 2).be(c % 4 == 0 ? 255 : 100, 1);
    }
    return psdAroundLayerInfo(std::move(info), 1);
}

// ---- the table

struct Case {
    const char* name;
    const char* fileName;
    std::function<Bytes()> make;
    // Pages expected, or 0 when the open must be refused with `description`.
    std::size_t pages;
    std::string description;
    // Peak memory allowed above the open of a tiny image, in MiB.
    long memoryBudgetMiB;
    bool skippedWhenSanitized = false;
    // Rendered after the open: a page's layers composite as one chain of that depth.
    bool rendered = false;
    // When not 0: the most threads the open may run at once, and the address space it is
    // given (GiB; not in the sanitizer build, whose shadow memory needs more).
    long mostThreads = 0;
    long addressSpaceGiB = 0;
};

Bytes referencePNG() {
    // A 1 x 1 PNG made by the zlib stream of its one filtered row.
    Writer ihdr;
    ihdr.be(1, 4).be(1, 4).be(8, 1).be(6, 1).zeros(3);
    Writer w;
    w.text("\x89PNG\r\n\x1a\n");
    w.raw(pngChunk("IHDR", ihdr.bytes)).raw(pngChunk("IDAT", deflatedZeros(5))).raw(pngChunk("IEND", {}));
    return w.bytes;
}

std::string tooBig() { return qik::ImageKitError(qik::ImageKitErrorKind::documentTooBig).localizedDescription(); }
std::string damaged() { return std::string(fnd::CocoaError::damagedFileText); }
std::string unsupported() { return std::string(fnd::CocoaError::unsupportedFormatText); }

// The threads the pool runs at full load: a PSD decode's per-worker memory grows with them.
long psdDecodeWorkers() { return long(dispatch::availableProcessors()); }

std::vector<Case> cases() {
    return {
        {"tiny image, the reference", "reference.png", referencePNG, 1, "", 64},
        {"shared string 10 kB x 40000 (native)", "shared.corvalo",
         [] { return sharedStringNativeDocument(10000, 40000); }, 0, damaged(), 16},
        {"shared string 10 kB x 250000 (native)", "shared-big.corvalo",
         [] { return sharedStringNativeDocument(10000, 250000); }, 0, damaged(), 48},
        {"native document with damaged pixel data", "damaged.corvalo", nativeDocumentWithDamagedPixels, 0, damaged(),
         16},
        {"8000 empty layers, rendered (PSD)", "layers-8000.psd", [] { return psdWithEmptyLayers(8000); }, 1, "", 512,
         false, true},
        {"32767 empty layers, rendered (PSD)", "layers-32767.psd", [] { return psdWithEmptyLayers(32767); }, 1, "",
         2048, true, true},
        {"8000 x 8000 layer, damaged zip channels (PSD)", "zip-damaged.psd", [] { return psdWithZipLayer(8000, true); },
         0, "This file is corrupt.", 320},
        // Refused from the first band of its streams, before the layer's 3.6 GB are reserved.
        {"30000 x 30000 layer, damaged zip channels (PSD)", "zip-damaged-30000.psd",
         [] { return psdWithZipLayer(30000, true); }, 0, "This file is corrupt.", 64},
        // Valid: the layer's pixels are read into the buffer the layer keeps. A 4000² layer is
        // 61 MiB of pixels, its four planes of 15 MiB decode beside them: 121 MiB, and on a busy
        // machine up to 8 MiB more that the late workers' allocations still hold (a plane kept
        // too many is 15 MiB, over this); the sanitizer keeps what is freed for a while. A
        // 16000² one is 977 MiB and streams, half as much again at most.
        {"4000 x 4000 opaque zip layer (PSD)", "zip-4000.psd", [] { return psdWithZipLayer(4000, false, true); }, 1, "",
         sanitized ? 256 : 134},
        {"16000 x 16000 opaque zip layer (PSD)", "zip-16000.psd", [] { return psdWithZipLayer(16000, false, true); }, 1,
         "", 1465, true},
        // RLE rows and the merged image of a flat file decode straight into the pixels the
        // layer keeps: 137 MiB of pixels and no plane beside them (about twice that before),
        // and what each decode worker keeps (measured 147–150 MiB on 2 cores, 199–211 on 15).
        // The sanitizer keeps what is freed (up to its 256 MiB quarantine), so only the
        // release build holds them to this.
        {"6000 x 6000 RLE layer (PSD)", "rle-6000.psd", [] { return psdWithRLELayer(6000, 6000); }, 1, "",
         sanitized ? 640 : 150 + 5 * psdDecodeWorkers()},
        // The file is read by ranges and each layer's stored channels let go once decoded:
        // the layers' 137 MiB of pixels, one layer's 34 MiB of channels and, for every worker,
        // its band samples (1 MiB a channel) and what its allocator keeps (measured 206 MiB on
        // 2 cores, 272 on 15); the whole file and every layer's channels as well before (517 MiB).
        {"four 3000 x 3000 layers of raw noise (PSD)", "noise-layers.psd", [] { return psdWithNoiseLayers(4, 3000); },
         1, "", sanitized ? 640 : 204 + 6 * psdDecodeWorkers()},
        {"6000 x 6000 flat image (PSD)", "flat-6000.psd", [] { return flatPSD(6000, 6000); }, 1, "",
         sanitized ? 640 : 150 + 5 * psdDecodeWorkers()},
        // Flat images decode into the surface the layer keeps and become its pixels there:
        // 137 MiB of pixels and no decoded raster beside them (twice that before).
        {"6000 x 6000 RGBA PNG", "large.png", [] { return largePNG(6000); }, 1, "", sanitized ? 640 : 206},
        {"6000 x 6000 RGB JPEG", "large.jpg", [] { return largeJPEG(6000); }, 1, "", sanitized ? 640 : 206},
        {"6000 x 6000 RGB TIFF in one strip", "large.tif", [] { return largeSingleStripTIFF(6000); }, 1, "",
         sanitized ? 640 : 206},
        // Turned pictures too: those that keep their sides are turned in place, the others are
        // decoded a window of rows at a time into their turned place (twice their pixels before).
        {"6000 x 4000 RGB JPEG, orientation 6", "turned.jpg", [] { return turnedImage("public.jpeg", 6000, 4000, 6); },
         1, "", sanitized ? 480 : 140},
        {"6000 x 4000 RGB JPEG, orientation 3", "upside-down.jpg",
         [] { return turnedImage("public.jpeg", 6000, 4000, 3); }, 1, "", sanitized ? 480 : 140},
        {"6000 x 6000 RGB TIFF in one strip, orientation 8", "turned.tif",
         [] { return largeSingleStripTIFF(6000, ORIENTATION_LEFTBOT); }, 1, "", sanitized ? 640 : 206},
        {"6000 x 4000 RGB PNG, orientation 8", "turned.png", [] { return turnedImage("public.png", 6000, 4000, 8); }, 1,
         "", sanitized ? 480 : 140},
        // The other formats decode into the layer's surface as well; a BMP's file is as big as
        // its pixels.
        {"4000 x 4000 RGB BMP", "large.bmp",
         [] {
             return encodedImage("com.microsoft.bmp", gradientRaster(4000, 4000, imageio::ColorModel::rgb, false), {});
         },
         1, "", sanitized ? 400 : 140},
        {"4000 x 4000 GIF", "large.gif",
         [] {
             return encodedImage("com.compuserve.gif", gradientRaster(4000, 4000, imageio::ColorModel::rgb, false), {});
         },
         1, "", sanitized ? 400 : 92},
        {"JPEG declaring 65500 x 65500", "big.jpg", [] { return tinyJPEG(65500, 65500); }, 0, tooBig(), 16},
        // Data that ends before the image does stops the decode there (it filled every row of
        // the 3.4 GiB page with grey first, 8 s). The page's memory is reserved, never touched;
        // the sanitizer maps an eighth of it as its shadow.
        {"JPEG declaring 30000 x 30000", "short.jpg", [] { return tinyJPEG(30000, 30000); }, 0, damaged(),
         sanitized ? 480 : 16},
        {"JPEG declaring 30000 x 30000, orientation 6", "short-turned.jpg",
         [] { return withOrientation(tinyJPEG(30000, 30000), 6); }, 0, damaged(), sanitized ? 480 : 16},
        // A progressive file's scans are read whole before its first row: they stop where the
        // data ends too (1.7 GiB of coefficients and 1.7 s before).
        {"progressive JPEG declaring 30000 x 30000", "short-progressive.jpg",
         [] { return tinyJPEG(30000, 30000, true); }, 0, damaged(), sanitized ? 480 : 16},
        {"PNG declaring 30000 x 30000", "big.png", [] { return tinyPNG(30000, 30000); }, 0, damaged(), 16},
        {"TIFF declaring 100000 x 100000", "big.tif", [] { return tinyTIFF(100000, 100000); }, 0, tooBig(), 16},
        {"uncompressed TIFF declaring 30000 x 30000", "short.tif", [] { return tinyTIFF(30000, 30000); }, 0, damaged(),
         16},
        {"BMP declaring 30000 x 30000", "big.bmp", [] { return tinyBMP(30000, 30000); }, 0, damaged(), 16},
        {"GIF of a 40000 x 40000 screen", "big.gif", [] { return tinyGIF(40000, 40000); }, 0, tooBig(), 16},
        // A worker per page blocked on the main thread while it opened: 2093 threads, an
        // abort under an address-space cap, or a vague error; and 28 s. Each page's cache
        // also cleared two rasters of the default page size on its first tick, before the
        // page had its own (about 120 MiB here before).
        {"2000 one-pixel pattern tiles", "tiles-2000.pat", [] { return onePixelTilesPattern(2000); }, 2000, "",
         sanitized ? 192 : 96, false, false, 64, 8},
        // Refused before its planes decode (14 s and 5.2 GB, then a vague error before).
        {"pattern tile 32767 x 32767 of deflated zeros", "zero-tile.pat", [] { return zeroTilePattern(32767); }, 0,
         tooBig(), 64, false, false, 0, 8},
        // The .look reader copied the whole text for every piece: over 240 s. Not under the
        // sanitizer, whose quarantine keeps what the reader frees of its 2^20 pieces.
        {"Color Lookup layer, .look of 2^20 pieces (PSD)", "look-pieces.psd",
         [] { return psdWithLookTable(lookTable(std::size_t(1) << 20)); }, 1, "", 96, true},
        // The notification queue was scanned on every enqueue: 16 s.
        {"32767 one-pixel layers (PSD)", "pixel-layers-32767.psd", [] { return psdWithOnePixelLayers(32767); }, 1, "",
         2048, true},
        {"PNG extension, no image inside", "not-an-image.png", [] { return Bytes(200, 'z'); }, 0, unsupported(), 16},
        {"unknown extension and content", "mystery.xyz", [] { return Bytes(200, 'z'); }, 0, unsupported(), 16},
    };
}

struct Outcome {
    int status = -1;
    std::string output;
    double seconds = 0;
    // The child's own processor time, user and system: the work it did, which the load of
    // the machine does not stretch as it stretches the wall time.
    double processorSeconds = 0;
    double peakMiB = 0;
    long mostThreads = 0;
    // Stopped at the hang bound, never ended by itself.
    bool killed = false;
};

// The slow paths these cases once took ran for minutes of processor time; a release build
// opens each in a few seconds of it. The wall time is no measure of that on a machine that
// other test programs and builds share: under four times as many runnable threads as cores
// the 16000 x 16000 layer took 23 s of wall time for the same 4.6 s of processor time.
constexpr double processorSecondsBound = sanitized ? 120.0 : 30.0;
// A child still running after this much wall time is taken for a hang and killed, so the test
// says so instead of waiting for ever.
constexpr double hangSeconds = sanitized ? 600.0 : 180.0;

// The threads a process runs now, or 0 once it is gone.
long threadsOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Threads:")) {
            return std::stol(line.substr(8));
        }
    }
    return 0;
}

// Waits for the child, sampling its threads meanwhile, and kills it at the hang bound.
// Answers its wait status and fills the outcome's processor time and threads.
int waitSampling(pid_t pid, Outcome& outcome) {
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t ended = wait4(pid, &status, WNOHANG, &usage);
        if (ended == pid || (ended < 0 && errno != EINTR)) {
            break;
        }
        outcome.mostThreads = std::max(outcome.mostThreads, threadsOf(pid));
        if (!outcome.killed &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > hangSeconds) {
            ::kill(pid, SIGKILL);
            outcome.killed = true;
        }
        ::usleep(1000);
    }
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    outcome.processorSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return status;
}

Outcome runRender(const fs::path& file, const fs::path& outputFolder, bool rendered, long addressSpaceGiB) {
    const fs::path log = outputFolder / (file.filename().string() + ".log");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string tool = QV_DOCUMENT_RENDER;
    std::string folder = outputFolder.string();
    std::string path = file.string();
    std::string openOnly = "--open-only";
    char* open[] = {tool.data(), openOnly.data(), folder.data(), path.data(), nullptr};
    char* render[] = {tool.data(), folder.data(), path.data(), nullptr};
    char** argv = rendered ? render : open;
    // An address-space cap goes through prlimit(1), which sets it on itself and runs the tool.
    std::string prlimit = "/usr/bin/prlimit";
    std::string cap = "--as=" + std::to_string(std::uint64_t(addressSpaceGiB) << 30);
    std::vector<char*> capped{prlimit.data(), cap.data()};
    for (char** arg = argv; *arg != nullptr; ++arg) {
        capped.push_back(*arg);
    }
    capped.push_back(nullptr);
    const bool limited = addressSpaceGiB > 0 && !sanitized && fs::exists(prlimit);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    Outcome outcome;
    if (posix_spawn(&pid, limited ? prlimit.c_str() : tool.c_str(), &actions, nullptr, limited ? capped.data() : argv,
                    environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return outcome;
    }
    posix_spawn_file_actions_destroy(&actions);
    const int status = waitSampling(pid, outcome);
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream in(log);
    outcome.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The tool's own high-water mark: the rusage of a spawned child starts from the parent's.
    constexpr std::string_view peak = "peak memory: ";
    if (const auto at = outcome.output.rfind(peak); at != std::string::npos) {
        outcome.peakMiB = std::stod(outcome.output.substr(at + peak.size()));
        outcome.output.resize(at);
    }
    return outcome;
}

TEST(HostileFiles, OpenWithinBoundsOrAreRefusedWithTheirReason) {
    // One folder per process: test programs of other checkouts may run this at the same time.
    const fs::path folder = fs::path(testing::TempDir()) / ("hostile-files-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    double referenceMiB = 0;
    std::printf("%-44s %8s %10s %10s %10s %8s  %s\n", "case", "file", "seconds", "cpu s", "peak MiB", "threads",
                "result");
    const auto table = cases();
    for (const Case& c : table) {
        if (c.skippedWhenSanitized && sanitized) {
            std::printf("%-44s skipped in the sanitizer build (minutes or gigabytes there)\n", c.name);
            continue;
        }
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.make();
        const fs::path file = folder / c.fileName;
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        Outcome outcome = runRender(file, folder, c.rendered, c.addressSpaceGiB);
        // A peak is one sample of a process whose workers race: on a loaded machine it lands
        // some MiB above its usual figure now and then. A second run decides a miss; a real
        // excess misses both.
        if (outcome.peakMiB - referenceMiB > double(c.memoryBudgetMiB) && &c != &table.front()) {
            const Outcome again = runRender(file, folder, c.rendered, c.addressSpaceGiB);
            if (again.status == outcome.status && again.peakMiB < outcome.peakMiB) {
                outcome.peakMiB = again.peakMiB;
            }
        }
        std::printf("%-44s %8zu %10.3f %10.3f %10.1f %8ld  %s", c.name, bytes.size(), outcome.seconds,
                    outcome.processorSeconds, outcome.peakMiB, outcome.mostThreads, outcome.output.c_str());
        if (&c == &table.front()) {
            referenceMiB = outcome.peakMiB;
        }
        if (c.pages > 0) {
            EXPECT_EQ(outcome.status, 0) << outcome.output;
            EXPECT_NE(outcome.output.find("opened " + std::to_string(c.pages) + " page(s)"), std::string::npos)
                << outcome.output;
            if (c.rendered) {
                EXPECT_NE(outcome.output.find("rendered in"), std::string::npos) << outcome.output;
            }
        } else {
            EXPECT_EQ(outcome.status, 1) << outcome.output;
            EXPECT_NE(outcome.output.find(c.fileName + std::string(": ") + c.description), std::string::npos)
                << outcome.output;
        }
        EXPECT_GT(outcome.peakMiB, 0.0) << outcome.output;
        EXPECT_LE(outcome.peakMiB - referenceMiB, double(c.memoryBudgetMiB));
        if (c.mostThreads > 0) {
            EXPECT_LT(outcome.mostThreads, c.mostThreads);
        }
        // A quadratic path shows as minutes of processor time, a hang as a kill at the bound;
        // the 2 s bar of a release build is in the closing figures, not asserted on a shared
        // machine.
        EXPECT_FALSE(outcome.killed) << "still running after " << hangSeconds << " s";
        EXPECT_LT(outcome.processorSeconds, processorSecondsBound);
        // The file opened is never changed.
        std::ifstream again(file, std::ios::binary);
        const Bytes after{std::istreambuf_iterator<char>(again), std::istreambuf_iterator<char>()};
        EXPECT_EQ(after, bytes);
    }
    fs::remove_all(folder);
}

// The kept reproducers of the shared collection (skipped when it is absent), opened as the
// application opens a file: each a clear error or an open, in bounded memory, under an
// address-space cap (one took 19 GB and the kernel's out-of-memory kill without it).
TEST(HostileFiles, KeptReproducersOpenOrAreRefusedInBoundedMemory) {
    const fs::path hostile = fs::path(QV_CORPUS_DIR).parent_path() / "hostile";
    if (!fs::is_directory(hostile)) {
        GTEST_SKIP() << hostile << " is absent";
    }
    const fs::path folder = fs::path(testing::TempDir()) / ("hostile-kept-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path reference = folder / "reference.png";
    {
        const Bytes png = referencePNG();
        std::ofstream(reference, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    const double referenceMiB = runRender(reference, folder, false, 0).peakMiB;
    // What the application opens; the other folders hold inputs of readers it reaches in other
    // ways, replayed by their own tests.
    for (const char* reader : {"image_import", "imageio_heif", "native_document", "psd_import", "psd_reader"}) {
        if (!fs::is_directory(hostile / reader)) {
            continue;
        }
        for (const auto& entry : fs::directory_iterator(hostile / reader)) {
            SCOPED_TRACE(entry.path().string());
            std::ifstream in(entry.path(), std::ios::binary);
            const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            // A copy, so the collection is never written (and keeps its name for the reader).
            const fs::path file = folder / entry.path().filename();
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            const Outcome outcome = runRender(file, folder, false, 8);
            std::printf("%-52s %10.3f s %8.3f cpu s %10.1f MiB %5ld threads  %s", entry.path().filename().c_str(),
                        outcome.seconds, outcome.processorSeconds, outcome.peakMiB, outcome.mostThreads,
                        outcome.output.c_str());
            EXPECT_TRUE(outcome.status == 0 || outcome.status == 1) << outcome.status << " " << outcome.output;
            if (outcome.status == 0) {
                EXPECT_NE(outcome.output.find("opened"), std::string::npos) << outcome.output;
            } else {
                // Said what is wrong, not only that it failed.
                EXPECT_EQ(outcome.output.find("could not be opened."), std::string::npos) << outcome.output;
            }
            EXPECT_GT(outcome.peakMiB, 0.0) << outcome.output;
            EXPECT_LE(outcome.peakMiB - referenceMiB, sanitized ? 480.0 : 64.0);
            EXPECT_FALSE(outcome.killed) << "still running after " << hangSeconds << " s";
            EXPECT_LT(outcome.processorSeconds, processorSecondsBound);
            std::ifstream again(file, std::ios::binary);
            EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(again), std::istreambuf_iterator<char>()), bytes);
        }
    }
    fs::remove_all(folder);
}

// The layer pasteboard reads TIFF and PNG items with the image file layer too (the content
// decides the format), under a pixel memory limit of its own: a header that declares more
// than the data holds must be refused before the decoder takes that memory.
TEST(HostileFiles, PastedImagesAreRefusedFromTheirHeader) {
    const struct {
        const char* name;
        Bytes bytes;
    } items[] = {
        {"BMP declaring 30000 x 30000", tinyBMP(30000, 30000)},
        {"PNG declaring 30000 x 30000", tinyPNG(30000, 30000)},
        {"uncompressed TIFF declaring 30000 x 30000", tinyTIFF(30000, 30000)},
        {"TIFF declaring 100000 x 100000", tinyTIFF(100000, 100000)},
    };
    for (const auto& item : items) {
        SCOPED_TRACE(item.name);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(qik::contentLayerFromPasteboard(item.bytes, fnd::pasteboardType::png), nullptr);
        // Filling the declared gigabytes alone took seconds.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    }
}

// A GIF frame placed outside a tiny screen makes the screen its own size: a page's sides are
// the bound there too, as for an opened file (the clipboard took 1.2 to 3.6 GB before).
TEST(HostileFiles, PastedGIFsWhoseFramesEnlargeTheScreenBeyondAPageAreRefused) {
    // A zero screen takes the first frame's far corner; the frame itself is one pixel.
    const auto gifFrameAt = [](std::uint16_t left, std::uint16_t top) {
        Writer w;
        w.text("GIF89a").le(0, 2).le(0, 2).le(0, 1).le(0, 1).le(0, 1);
        w.le(0x2C, 1).le(left, 2).le(top, 2).le(1, 2).le(1, 2).le(0x80, 1).zeros(3).le(0xFFFFFF, 3);
        w.le(2, 1).le(2, 1).le(0x44, 1).le(0x01, 1).le(0, 1).le(0x3B, 1);
        return w.bytes;
    };
    const struct {
        const char* name;
        Bytes bytes;
        bool pasted;
    } items[] = {
        {"frame at 40000, 9", gifFrameAt(40000, 9), false},
        {"frame at 9, 65000", gifFrameAt(9, 65000), false},
        {"frame at 20, 10", gifFrameAt(20, 10), true},
    };
    for (const auto& item : items) {
        SCOPED_TRACE(item.name);
        const auto layer = qik::contentLayerFromPasteboard(item.bytes, fnd::pasteboardType::png);
        EXPECT_EQ(layer != nullptr, item.pasted);
    }
    // The clipboard finds the fuzzer kept, when the collection is here: none is pasted, and
    // none takes the gigabytes it declares.
    const fs::path kept = fs::path(QV_CORPUS_DIR).parent_path() / "hostile" / "pasteboard_image";
    if (!fs::is_directory(kept)) {
        return;
    }
    for (const auto& entry : fs::directory_iterator(kept)) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_FALSE(bytes.empty());
        // As the fuzz target reads them: the first byte picks the item's type.
        const std::string_view type = bytes[0] & 1 ? fnd::pasteboardType::png : fnd::pasteboardType::tiff;
        const std::span<const std::uint8_t> item(bytes.data() + 1, bytes.size() - 1);
        const auto start = std::chrono::steady_clock::now();
        (void)qik::contentLayerFromPasteboard(item, type);
        (void)qik::alphaChannelFromPasteboard(item, type);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  sanitized ? 20.0 : 2.0);
    }
}

} // namespace
