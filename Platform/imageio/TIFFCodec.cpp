// TIFF through libtiff, over memory streams, with per-handle error handlers and libtiff's
// own allocation cap.
#include "Platform/imageio/Codec_p.hpp"
#include "Platform/imageio/PropertyKeys.hpp"
#include "Platform/imageio/TIFFExif_p.hpp"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <limits>

namespace imageio {

namespace {

struct MemoryStream {
    std::span<const std::uint8_t> input; // reading
    ByteVector* output = nullptr;        // writing
    std::uint64_t position = 0;
    std::string lastError;
};

tsize_t streamRead(thandle_t h, tdata_t buffer, tsize_t size) {
    auto* s = static_cast<MemoryStream*>(h);
    if (size <= 0) {
        return 0;
    }
    // libtiff reads back what it wrote when it links directories.
    const std::span<const std::uint8_t> data = s->output ? std::span<const std::uint8_t>(*s->output) : s->input;
    const std::uint64_t available = s->position < data.size() ? data.size() - s->position : 0;
    const auto n = std::min<std::uint64_t>(available, std::uint64_t(size));
    if (n == 0) {
        return 0; // an empty input has no data pointer to copy from
    }
    std::memcpy(buffer, data.data() + s->position, static_cast<std::size_t>(n));
    s->position += n;
    return static_cast<tsize_t>(n);
}

tsize_t streamWrite(thandle_t h, tdata_t buffer, tsize_t size) {
    auto* s = static_cast<MemoryStream*>(h);
    if (!s->output || size < 0) {
        return 0;
    }
    const std::uint64_t end = s->position + std::uint64_t(size);
    try {
        if (end > s->output->size()) {
            s->output->resize(static_cast<std::size_t>(end));
        }
    } catch (...) {
        return 0;
    }
    std::memcpy(s->output->data() + s->position, buffer, static_cast<std::size_t>(size));
    s->position = end;
    return size;
}

std::uint64_t streamSize(const MemoryStream* s) { return s->output ? s->output->size() : s->input.size(); }

toff_t streamSeek(thandle_t h, toff_t offset, int whence) {
    auto* s = static_cast<MemoryStream*>(h);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) {
        base = s->position;
    } else if (whence == SEEK_END) {
        base = streamSize(s);
    }
    if (offset > std::numeric_limits<std::uint64_t>::max() - base) {
        return static_cast<toff_t>(-1);
    }
    s->position = base + offset;
    return s->position;
}

int streamClose(thandle_t) { return 0; }
toff_t streamSizeProc(thandle_t h) { return streamSize(static_cast<MemoryStream*>(h)); }
int streamMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void streamUnmap(thandle_t, tdata_t, toff_t) {}

int tiffOnError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* s = static_cast<MemoryStream*>(user);
    char buffer[256];
    std::vsnprintf(buffer, sizeof buffer, fmt, ap);
    if (s->lastError.empty()) {
        s->lastError = std::string(module ? module : "TIFF") + ": " + buffer;
    }
    return 1;
}

int tiffOnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TIFFCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TIFFHandle = std::unique_ptr<TIFF, TIFFCloser>;

TIFFHandle openStream(MemoryStream& stream, const char* mode, std::uint64_t maxAlloc) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        return nullptr;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffOnError, &stream);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffOnWarning, &stream);
    if (maxAlloc > 0) {
        TIFFOpenOptionsSetMaxSingleMemAlloc(
            options, static_cast<tmsize_t>(
                         std::min<std::uint64_t>(maxAlloc, std::uint64_t(std::numeric_limits<tmsize_t>::max()))));
    }
    TIFF* t = TIFFClientOpenExt("memory", mode, &stream, streamRead, streamWrite, streamSeek, streamClose,
                                streamSizeProc, streamMap, streamUnmap, options);
    TIFFOpenOptionsFree(options);
    return TIFFHandle(t);
}

template <typename T>
T field(TIFF* t, ttag_t tag, T fallback) {
    T v{};
    return TIFFGetField(t, tag, &v) ? v : fallback;
}

template <typename T>
T fieldDefaulted(TIFF* t, ttag_t tag) {
    T v{};
    TIFFGetFieldDefaulted(t, tag, &v);
    return v;
}

std::string stringField(TIFF* t, ttag_t tag) {
    char* s = nullptr;
    if (TIFFGetField(t, tag, &s) && s) {
        return s;
    }
    return {};
}

Bytes blobField(TIFF* t, ttag_t tag, std::uint32_t unit = 1) {
    std::uint32_t count = 0;
    void* data = nullptr;
    if (TIFFGetField(t, tag, &count, &data) && data && count > 0 && count <= (1u << 30) / unit) {
        return Bytes(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), std::size_t(count) * unit));
    }
    return {};
}

// The layout of one directory, as the decoder will deliver it.
struct Layout {
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, samples = 0, photometric = 0, planar = 1, sampleFormat = SAMPLEFORMAT_UINT;
    std::uint16_t compression = COMPRESSION_NONE;
    ColorModel model = ColorModel::unknown;
    bool alpha = false, premultiplied = false;
    bool viaRGBA = false; // decoded through libtiff's RGBA reader (YCbCr and other odd layouts)
    bool invert = false;  // min-is-white grey
};

Layout readLayout(TIFF* t) {
    Layout l;
    l.width = field<std::uint32_t>(t, TIFFTAG_IMAGEWIDTH, 0);
    l.height = field<std::uint32_t>(t, TIFFTAG_IMAGELENGTH, 0);
    l.bits = fieldDefaulted<std::uint16_t>(t, TIFFTAG_BITSPERSAMPLE);
    l.samples = fieldDefaulted<std::uint16_t>(t, TIFFTAG_SAMPLESPERPIXEL);
    l.planar = fieldDefaulted<std::uint16_t>(t, TIFFTAG_PLANARCONFIG);
    l.sampleFormat = fieldDefaulted<std::uint16_t>(t, TIFFTAG_SAMPLEFORMAT);
    l.compression = fieldDefaulted<std::uint16_t>(t, TIFFTAG_COMPRESSION);
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &l.photometric)) {
        l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    }
    int colour = 0;
    switch (l.photometric) {
    case PHOTOMETRIC_MINISBLACK:
        l.model = ColorModel::monochrome;
        colour = 1;
        break;
    case PHOTOMETRIC_MINISWHITE:
        l.model = ColorModel::monochrome;
        colour = 1;
        l.invert = true;
        break;
    case PHOTOMETRIC_RGB:
        l.model = ColorModel::rgb;
        colour = 3;
        break;
    case PHOTOMETRIC_PALETTE:
        l.model = ColorModel::indexed;
        colour = 1;
        break;
    case PHOTOMETRIC_SEPARATED:
        if (fieldDefaulted<std::uint16_t>(t, TIFFTAG_INKSET) == INKSET_CMYK && l.samples >= 4) {
            l.model = ColorModel::cmyk;
            colour = 4;
        }
        break;
    case PHOTOMETRIC_CIELAB:
        l.model = ColorModel::lab;
        colour = 3;
        break;
    case PHOTOMETRIC_YCBCR:
        l.model = ColorModel::rgb;
        colour = 3;
        l.viaRGBA = true;
        break;
    default:
        break;
    }
    if (l.model == ColorModel::unknown || l.samples < colour) {
        fail(ImageIOErrorCode::unsupportedType,
             "TIFF: unsupported photometric interpretation " + std::to_string(l.photometric));
    }
    const bool bitsOk = l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8 || l.bits == 16 || l.bits == 32;
    if (!bitsOk) {
        fail(ImageIOErrorCode::unsupportedType, "TIFF: unsupported bits per sample " + std::to_string(l.bits));
    }
    if (l.sampleFormat == SAMPLEFORMAT_IEEEFP && l.bits != 32) {
        fail(ImageIOErrorCode::unsupportedType, "TIFF: floating-point samples other than 32-bit");
    }
    if (l.sampleFormat != SAMPLEFORMAT_UINT && l.sampleFormat != SAMPLEFORMAT_IEEEFP &&
        l.sampleFormat != SAMPLEFORMAT_VOID) {
        fail(ImageIOErrorCode::unsupportedType, "TIFF: signed integer samples");
    }
    if (l.bits == 32 && l.sampleFormat != SAMPLEFORMAT_IEEEFP) {
        fail(ImageIOErrorCode::unsupportedType, "TIFF: 32-bit integer samples");
    }
    if (l.bits < 8 && l.samples != 1) {
        l.viaRGBA = true;
    }
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    if (TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 && extra && l.samples > colour) {
        if (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA) {
            l.alpha = true;
            l.premultiplied = extra[0] == EXTRASAMPLE_ASSOCALPHA;
        }
    } else if (l.samples == colour + 1 && (l.model == ColorModel::rgb || l.model == ColorModel::monochrome)) {
        l.alpha = true; // an undeclared fourth sample of RGB is alpha in practice
    }
    if (l.viaRGBA) {
        l.bits = 8;
        l.samples = 4;
        l.model = ColorModel::rgb;
        l.alpha = true;
        l.premultiplied = false;
        l.sampleFormat = SAMPLEFORMAT_UINT;
        l.planar = PLANARCONFIG_CONTIG;
        l.invert = false;
    }
    if (l.width == 0 || l.height == 0) {
        fail(ImageIOErrorCode::corruptData, "TIFF: image without pixels");
    }
    return l;
}

std::uint32_t deliveredComponents(const Layout& l) {
    return std::uint32_t(colorComponentCount(l.model)) + (l.alpha ? 1u : 0u);
}

// Sub-byte samples (one a pixel: grey or palette) are delivered a byte each.
std::uint32_t deliveredBits(const Layout& l) { return deliveredBitsPerComponent(l.bits); }

// The most bytes one stored byte can become under a compression, or 0 where there is no
// such bound worth asking (JPEG and the rest).
std::uint64_t tiffMaximumExpansion(std::uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64; // a two-byte run of 128
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return 1032; // deflate's own limit
    case COMPRESSION_LZW:
        return 4096; // a 9-bit code that names a string of 4096 bytes, and more
    default:
        return 0;
    }
}

// The strips or tiles must be able to hold the whole image inside the file: all of it
// uncompressed, and at most what the compression can expand them to otherwise. Checked
// before the pixel memory is taken, so a header alone cannot ask for gigabytes (a deflate
// file of 139 bytes declaring 30000 x 30000 reserved 3.6 GB before its decode failed).
void checkStoredDataCanFillTheImage(TIFF* t, std::uint64_t fileSize) {
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    // A scheme libtiff cannot decode fails at the first strip anyway: before the image's
    // memory is taken, not after (a header naming an unknown one reserved 3.6 GB).
    if (!TIFFIsCODECConfigured(compression)) {
        fail(ImageIOErrorCode::unsupportedType,
             "TIFF compression " + std::to_string(compression) + " is not supported");
    }
    const std::uint64_t expansion = tiffMaximumExpansion(compression);
    if (expansion == 0) {
        return;
    }
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 1, samples = 1;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const std::uint64_t bytes = (std::uint64_t(width) * height * bits * samples + 7) / 8;
    const std::uint64_t needed = (bytes + expansion - 1) / expansion;
    std::uint64_t present = 0;
    const std::uint32_t striles = TIFFIsTiled(t) ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    for (std::uint32_t i = 0; i < striles && present < needed; ++i) {
        int error = 0;
        const std::uint64_t offset = TIFFGetStrileOffsetWithErr(t, i, &error);
        const std::uint64_t count = error ? 0 : TIFFGetStrileByteCountWithErr(t, i, &error);
        if (error || offset > fileSize || count > fileSize - offset) {
            fail(ImageIOErrorCode::corruptData, "TIFF image data: a strip lies beyond the end of the file");
        }
        present += count;
    }
    if (present < needed) {
        fail(ImageIOErrorCode::corruptData, "TIFF image data: truncated");
    }
}

class TIFFDecoder final : public ImageSourceDecoder {
public:
    // libtiff's own cap covers its single allocations (directories, strip buffers); the
    // pixel memory itself is checked against the caller's cap before it is allocated.
    TIFFDecoder(const Bytes& data, std::uint64_t maxPixelBytes)
        : m_data(data), m_maxAlloc(std::max<std::uint64_t>(maxPixelBytes, std::uint64_t(1) << 30)) {
        MemoryStream stream;
        stream.input = data.span();
        auto t = openStream(stream, "rm", m_maxAlloc);
        if (!t) {
            fail(ImageIOErrorCode::corruptData,
                 "TIFF header: " + (stream.lastError.empty() ? std::string("unreadable") : stream.lastError));
        }
        // Directories are counted by walking the chain; libtiff detects loops.
        do {
            if (m_infos.size() >= 10000) {
                fail(ImageIOErrorCode::corruptData, "TIFF: too many directories");
            }
            m_infos.push_back(readInfo(t.get(), m_infos.empty()));
        } while (TIFFReadDirectory(t.get()));
        // A chain that ends in damage loses pages; that is an error, not the end.
        if (!stream.lastError.empty()) {
            fail(ImageIOErrorCode::corruptData, "TIFF directory chain: " + stream.lastError);
        }
    }

    std::size_t count() const override { return m_infos.size(); }
    const FrameInfo& info(std::size_t index) override { return m_infos.at(index); }

    Image decode(std::size_t index, std::uint64_t maxPixelBytes) override {
        return decodeInto(index, maxPixelBytes, {});
    }

    Image decodeInto(std::size_t index, std::uint64_t maxPixelBytes, const RowDestinationRequest& request) override {
        MemoryStream stream;
        stream.input = m_data.span();
        auto t = openStream(stream, "rm", m_maxAlloc);
        if (!t || !TIFFSetDirectory(t.get(), static_cast<tdir_t>(index))) {
            fail(ImageIOErrorCode::corruptData, "TIFF directory: " + stream.lastError);
        }
        const Layout l = readLayout(t.get());
        const std::uint32_t components = deliveredComponents(l);
        checkStoredDataCanFillTheImage(t.get(), m_data.size());
        Image image;
        image.width = l.width;
        image.height = l.height;
        image.bitsPerComponent = deliveredBits(l);
        image.componentsPerPixel = components;
        image.colorModel = l.model;
        image.alphaInfo = !l.alpha ? AlphaInfo::none : l.premultiplied ? AlphaInfo::premultipliedLast : AlphaInfo::last;
        image.sampleFormat =
            l.sampleFormat == SAMPLEFORMAT_IEEEFP ? SampleFormat::floatingPoint : SampleFormat::unsignedInteger;
        image.bytesPerRow = checkedPixelRowBytes(l.width, l.height, deliveredBits(l) * components, maxPixelBytes);
        if (l.model == ColorModel::indexed) {
            image.colorTable = colorTable(t.get(), l.bits);
        }
        // libtiff's RGBA reader fills a buffer of its own, a band at a time where it can.
        const std::uint32_t rgbaBand = l.viaRGBA ? rgbaBandRows(t.get(), l) : 0;
        std::optional<RowDestination> destination =
            l.viaRGBA && rgbaBand == 0 ? std::nullopt
                                       : askRowDestination(request, image, l.viaRGBA ? rgbaBand : bandRows(t.get(), l));
        ByteVector pixels;
        Rows rows;
        if (destination) {
            rows = {destination->base, destination->bytesPerRow};
            rows.windowRows = destination->windowRows;
            rows.bandWritten = std::move(destination->bandWritten);
        } else {
            std::size_t bytesPerRow = 0;
            pixels = allocatePixels(l.width, l.height, deliveredBits(l) * components, maxPixelBytes, bytesPerRow);
            rows = {pixels.data(), bytesPerRow};
        }
        rows.finishBand = [&](std::uint32_t from, std::uint32_t to) { invertRows(l, rows, from, to); };
        auto failed = [&](const char* step) {
            fail(ImageIOErrorCode::corruptData,
                 std::string("TIFF ") + step + ": " +
                     (stream.lastError.empty() ? std::string("unreadable") : stream.lastError));
        };
        if (l.viaRGBA && destination) {
            readRGBABands(t.get(), l, rows, rgbaBand, failed);
        } else if (l.viaRGBA) {
            std::vector<std::uint32_t> raster;
            try {
                raster.resize(std::size_t(l.width) * l.height);
            } catch (...) {
                fail(ImageIOErrorCode::outOfMemory, "TIFF: cannot allocate the pixel memory");
            }
            if (!TIFFReadRGBAImageOriented(t.get(), l.width, l.height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
                failed("image data");
            }
            for (std::size_t i = 0; i < raster.size(); ++i) {
                const std::uint32_t p = raster[i];
                std::uint8_t* o = pixels.data() + i * 4;
                o[0] = TIFFGetR(p);
                o[1] = TIFFGetG(p);
                o[2] = TIFFGetB(p);
                o[3] = TIFFGetA(p);
            }
        } else if (l.planar == PLANARCONFIG_CONTIG) {
            readContiguous(t.get(), l, rows, failed);
        } else {
            readSeparate(t.get(), l, rows, components, failed);
        }
        rows.finish();
        if (destination) {
            image.bytesPerRow = destination->bytesPerRow;
            return image;
        }
        image.pixels = Bytes(std::move(pixels));
        image.validate();
        return image;
    }

private:
    // Where the delivered rows go: the decoder's buffer or the caller's, all rows or a window
    // of them handed on band by band (see RowDestination).
    struct Rows {
        std::uint8_t* base = nullptr;
        std::size_t bytesPerRow = 0;
        std::uint32_t windowRows = 0;
        std::function<void(std::uint32_t, std::uint32_t)> bandWritten;
        std::uint32_t first = 0; // of the rows held now
        std::uint32_t end = 0;
        std::function<void(std::uint32_t, std::uint32_t)> finishBand; // before a band is handed on

        [[nodiscard]] std::uint8_t* row(std::uint64_t y) const { return base + std::size_t(y - first) * bytesPerRow; }
        // Room for rows y ... y + count - 1, written next: the rows held so far are handed on
        // when they would not fit beside them.
        void reserve(std::uint32_t y, std::uint32_t count) {
            if (windowRows != 0 && y + count - first > windowRows) {
                handOn();
                first = y;
            }
            end = std::max(end, y + count);
        }
        void handOn() {
            if (end > first) {
                finishBand(first, end);
                if (windowRows != 0) {
                    bandWritten(first, end - first);
                }
            }
            first = end;
        }
        void finish() { handOn(); }
    };

    // The rows the reader writes at once into a window: a strip (or one row of a strip too
    // large to buffer), a row of tiles; nothing (all rows) for separate planes.
    static std::uint32_t bandRows(TIFF* t, const Layout& l) {
        if (l.planar != PLANARCONFIG_CONTIG) {
            return 0;
        }
        if (TIFFIsTiled(t)) {
            return std::min(field<std::uint32_t>(t, TIFFTAG_TILELENGTH, 0), l.height);
        }
        const tmsize_t scanline = TIFFScanlineSize(t);
        const std::uint32_t rowsPerStrip =
            std::max<std::uint32_t>(std::min(fieldDefaulted<std::uint32_t>(t, TIFFTAG_ROWSPERSTRIP), l.height), 1);
        return scanline > 0 && std::uint64_t(scanline) * rowsPerStrip > kLargestStripScratch ? 1 : rowsPerStrip;
    }

    // Bands of rows libtiff's RGBA reader can give one at a time, each strip or row of tiles
    // decoded once: for upright files whose strips or tiles are small enough to buffer;
    // nothing for the others, which are read whole.
    static std::uint32_t rgbaBandRows(TIFF* t, const Layout& l) {
        if (field<std::uint16_t>(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) != ORIENTATION_TOPLEFT) {
            return 0;
        }
        const std::uint32_t rows = TIFFIsTiled(t)
                                       ? field<std::uint32_t>(t, TIFFTAG_TILELENGTH, 0)
                                       : std::min(fieldDefaulted<std::uint32_t>(t, TIFFTAG_ROWSPERSTRIP), l.height);
        if (rows == 0 || std::uint64_t(rows) * l.width * 4 > kLargestStripScratch) {
            return 0;
        }
        return rows;
    }

    template <typename Failed>
    void readRGBABands(TIFF* t, const Layout& l, Rows& rows, std::uint32_t band, Failed failed) {
        char message[1024] = {};
        TIFFRGBAImage reader{};
        if (!TIFFRGBAImageOK(t, message) || !TIFFRGBAImageBegin(&reader, t, 0, message)) {
            failed("image data");
        }
        struct End {
            TIFFRGBAImage* reader;
            ~End() { TIFFRGBAImageEnd(reader); }
        } end{&reader};
        reader.req_orientation = ORIENTATION_TOPLEFT;
        std::vector<std::uint32_t> scratch(std::size_t(l.width) * band);
        for (std::uint32_t y = 0; y < l.height; y += band) {
            const std::uint32_t count = std::min(band, l.height - y);
            reader.row_offset = int(y);
            reader.col_offset = 0;
            if (!TIFFRGBAImageGet(&reader, scratch.data(), l.width, count)) {
                failed("image data");
            }
            rows.reserve(y, count);
            for (std::uint32_t r = 0; r < count; ++r) {
                std::uint8_t* out = rows.row(y + r);
                const std::uint32_t* in = scratch.data() + std::size_t(r) * l.width;
                for (std::uint32_t x = 0; x < l.width; ++x) {
                    out[4 * x] = std::uint8_t(TIFFGetR(in[x]));
                    out[4 * x + 1] = std::uint8_t(TIFFGetG(in[x]));
                    out[4 * x + 2] = std::uint8_t(TIFFGetB(in[x]));
                    out[4 * x + 3] = std::uint8_t(TIFFGetA(in[x]));
                }
            }
        }
    }

    // Grey where 0 is white: turned so that 0 is black, as for every other grey image.
    static void invertRows(const Layout& l, const Rows& rows, std::uint32_t from, std::uint32_t to) {
        if (!l.invert || l.sampleFormat == SAMPLEFORMAT_IEEEFP) {
            return;
        }
        const std::uint32_t components = deliveredComponents(l);
        for (std::uint32_t y = from; y < to; ++y) {
            std::uint8_t* row = rows.row(y);
            if (l.bits == 16) {
                auto* samples = reinterpret_cast<std::uint16_t*>(row);
                for (std::size_t x = 0; x < std::size_t(l.width) * components; x += components) {
                    samples[x] = std::uint16_t(0xFFFF - samples[x]);
                }
            } else {
                for (std::size_t x = 0; x < std::size_t(l.width) * components; x += components) {
                    row[x] = std::uint8_t(255 - row[x]);
                }
            }
        }
    }

    // A strip larger than this is read a row at a time when it cannot go straight into the
    // rows, so that no strip-sized buffer sits beside them.
    static constexpr std::uint64_t kLargestStripScratch = std::uint64_t(8) << 20;

    template <typename Failed>
    void readContiguous(TIFF* t, const Layout& l, Rows& rows, Failed failed) {
        const std::uint32_t components = deliveredComponents(l);
        const tmsize_t scanline = TIFFScanlineSize(t);
        if (scanline <= 0) {
            failed("layout");
        }
        // Stored rows that are rows as delivered: the same samples, a byte or more each.
        const bool sameSamples = components == l.samples && l.bits >= 8;
        const bool direct = sameSamples && std::size_t(scanline) == rows.bytesPerRow;
        if (TIFFIsTiled(t)) {
            const std::uint32_t tw = field<std::uint32_t>(t, TIFFTAG_TILEWIDTH, 0);
            const std::uint32_t th = field<std::uint32_t>(t, TIFFTAG_TILELENGTH, 0);
            const tmsize_t tileSize = TIFFTileSize(t);
            if (tw == 0 || th == 0 || tileSize <= 0 || std::uint64_t(tileSize) > m_maxAlloc) {
                failed("tile layout");
            }
            const tmsize_t tileRow = TIFFTileRowSize(t);
            ByteVector tile(static_cast<std::size_t>(tileSize));
            for (std::uint32_t ty = 0; ty < l.height; ty += th) {
                for (std::uint32_t tx = 0; tx < l.width; tx += tw) {
                    if (TIFFReadTile(t, tile.data(), tx, ty, 0, 0) < 0) {
                        failed("tile data");
                    }
                    const std::uint32_t tileRows = std::min(th, l.height - ty);
                    if (tx == 0) {
                        rows.reserve(ty, tileRows);
                    }
                    const std::uint32_t cols = std::min(tw, l.width - tx);
                    for (std::uint32_t r = 0; r < tileRows; ++r) {
                        copyPixels(l, tile.data() + std::size_t(r) * std::size_t(tileRow), 0, rows.row(ty + r), tx,
                                   cols);
                    }
                }
            }
            return;
        }
        const std::uint32_t rowsPerStrip = std::min(fieldDefaulted<std::uint32_t>(t, TIFFTAG_ROWSPERSTRIP), l.height);
        if ((!direct || rows.windowRows != 0) &&
            std::uint64_t(scanline) * std::max<std::uint32_t>(rowsPerStrip, 1) > kLargestStripScratch) {
            // Row by row, in order: every compression decodes its strips that way. Rows of
            // the delivered samples take the stored row straight, others go through one row;
            // a window takes a row at a time whatever the strip.
            ByteVector scratch(sameSamples ? 0 : static_cast<std::size_t>(scanline));
            for (std::uint32_t y = 0; y < l.height; ++y) {
                rows.reserve(y, 1);
                std::uint8_t* target = sameSamples ? rows.row(y) : scratch.data();
                if (TIFFReadScanline(t, target, y, 0) < 0) {
                    failed("strip data");
                }
                if (!sameSamples) {
                    copyPixels(l, scratch.data(), 0, rows.row(y), 0, l.width);
                }
            }
            return;
        }
        const tstrip_t strips = TIFFNumberOfStrips(t);
        ByteVector scratch;
        if (!direct) {
            scratch.resize(static_cast<std::size_t>(scanline) * std::max<std::uint32_t>(rowsPerStrip, 1));
        }
        for (tstrip_t s = 0; s < strips; ++s) {
            const std::uint64_t firstRow = std::uint64_t(s) * rowsPerStrip;
            if (firstRow >= l.height) {
                break;
            }
            const std::uint32_t stripRows =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(rowsPerStrip, l.height - firstRow));
            const tmsize_t want = tmsize_t(stripRows) * scanline;
            rows.reserve(std::uint32_t(firstRow), stripRows);
            std::uint8_t* target = direct ? rows.row(firstRow) : scratch.data();
            if (TIFFReadEncodedStrip(t, s, target, want) < 0) {
                failed("strip data");
            }
            if (!direct) {
                for (std::uint32_t r = 0; r < stripRows; ++r) {
                    copyPixels(l, scratch.data() + std::size_t(r) * std::size_t(scanline), 0, rows.row(firstRow + r), 0,
                               l.width);
                }
            }
        }
    }

    // Copies `count` pixels of a stored row into a delivered row, dropping samples past
    // colour and alpha.
    static void copyPixels(const Layout& l, const std::uint8_t* in, std::uint32_t inX, std::uint8_t* out,
                           std::uint32_t outX, std::uint32_t count) {
        const std::uint32_t components = deliveredComponents(l);
        if (l.bits < 8) {
            // Sub-byte samples, one a pixel (others go through the RGBA path), become a byte
            // each: palette indices as they are, grey widened.
            const unsigned mask = (1u << l.bits) - 1;
            const bool grey = l.model == ColorModel::monochrome;
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::uint64_t si = std::uint64_t(inX + i) * l.bits;
                const unsigned v = (in[si / 8] >> (8 - l.bits - si % 8)) & mask;
                out[std::size_t(outX) + i] = grey ? widenedGrey(v, l.bits) : std::uint8_t(v);
            }
            return;
        }
        const std::size_t bytes = l.bits / 8;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::memcpy(out + (std::size_t(outX) + i) * components * bytes,
                        in + (std::size_t(inX) + i) * l.samples * bytes, components * bytes);
        }
    }

    template <typename Failed>
    void readSeparate(TIFF* t, const Layout& l, Rows& rows, std::uint32_t components, Failed failed) {
        if (l.bits < 8 || TIFFIsTiled(t)) {
            fail(ImageIOErrorCode::unsupportedType, "TIFF: separate planes of tiles or sub-byte samples");
        }
        const tmsize_t scanline = TIFFScanlineSize(t);
        if (scanline <= 0 || std::uint64_t(scanline) < std::uint64_t(l.width) * (l.bits / 8)) {
            failed("layout");
        }
        ByteVector row(static_cast<std::size_t>(scanline));
        const std::size_t bytes = l.bits / 8;
        rows.reserve(0, l.height); // every plane fills every row
        for (std::uint16_t c = 0; c < components; ++c) {
            for (std::uint32_t y = 0; y < l.height; ++y) {
                if (TIFFReadScanline(t, row.data(), y, c) < 0) {
                    failed("plane data");
                }
                std::uint8_t* out = rows.row(y);
                for (std::uint32_t x = 0; x < l.width; ++x) {
                    std::memcpy(out + (std::size_t(x) * components + c) * bytes, row.data() + std::size_t(x) * bytes,
                                bytes);
                }
            }
        }
    }

    static std::vector<std::uint8_t> colorTable(TIFF* t, std::uint16_t bits) {
        std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        if (!TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b) {
            fail(ImageIOErrorCode::corruptData, "TIFF: palette image without a colour map");
        }
        const std::size_t n = std::size_t(1) << bits;
        // Maps written with 8-bit entries exist; tell them from 16-bit ones by their range.
        bool eightBit = true;
        for (std::size_t i = 0; i < n; ++i) {
            if (r[i] > 255 || g[i] > 255 || b[i] > 255) {
                eightBit = false;
            }
        }
        std::vector<std::uint8_t> table;
        for (std::size_t i = 0; i < n; ++i) {
            auto conv = [&](std::uint16_t v) { return std::uint8_t(eightBit ? v : v >> 8); };
            table.push_back(conv(r[i]));
            table.push_back(conv(g[i]));
            table.push_back(conv(b[i]));
            table.push_back(255);
        }
        return table;
    }

    FrameInfo readInfo(TIFF* t, bool first) {
        const Layout l = readLayout(t);
        FrameInfo info;
        info.width = l.width;
        info.height = l.height;
        info.bitsPerComponent = l.bits;
        info.colorModel = l.model;
        info.hasAlpha = l.alpha;
        info.isFloat = l.sampleFormat == SAMPLEFORMAT_IEEEFP;
        float xr = 0, yr = 0;
        const std::uint16_t unit = fieldDefaulted<std::uint16_t>(t, TIFFTAG_RESOLUTIONUNIT);
        const bool hasX = TIFFGetField(t, TIFFTAG_XRESOLUTION, &xr), hasY = TIFFGetField(t, TIFFTAG_YRESOLUTION, &yr);
        if (hasX && hasY && std::isfinite(xr) && std::isfinite(yr) && xr > 0 && yr > 0 &&
            (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER)) {
            const double f = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
            info.dpiWidth = xr * f;
            info.dpiHeight = yr * f;
        }
        std::uint16_t orientation = 0;
        if (TIFFGetField(t, TIFFTAG_ORIENTATION, &orientation) && orientation >= 1 && orientation <= 8) {
            info.orientation = orientation;
        }
        info.icc = blobField(t, TIFFTAG_ICCPROFILE);
        const Bytes xmp = blobField(t, TIFFTAG_XMLPACKET);
        info.blocks.xmp = xmp.toVector();
        // RichTIFFIPTC is declared as LONG by libtiff; its bytes are the IIM datasets.
        std::uint32_t iptcCount = 0;
        void* iptc = nullptr;
        if (TIFFGetField(t, TIFFTAG_RICHTIFFIPTC, &iptcCount, &iptc) && iptc && iptcCount > 0 &&
            iptcCount < (1u << 28)) {
            const auto* p = static_cast<const std::uint8_t*>(iptc);
            const std::size_t n = TIFFFieldWithTag(t, TIFFTAG_RICHTIFFIPTC) &&
                                          TIFFFieldDataType(TIFFFieldWithTag(t, TIFFTAG_RICHTIFFIPTC)) == TIFF_LONG
                                      ? std::size_t(iptcCount) * 4
                                      : iptcCount;
            info.blocks.iptc.assign(p, p + n);
        }
        // The first directory is IFD0 of an EXIF structure: the whole file serves as the block.
        if (first) {
            info.blocks.exif = m_data;
        }
        info.formatDictionaryKey = std::string(kCGImagePropertyTIFFDictionary);
        auto& d = info.formatProperties;
        d.set(kCGImagePropertyTIFFCompression, std::int64_t(l.compression));
        d.set(kCGImagePropertyTIFFPhotometricInterpretation, std::int64_t(l.photometric));
        if (info.orientation) {
            d.set(kCGImagePropertyTIFFOrientation, std::int64_t(*info.orientation));
        }
        if (hasX && std::isfinite(xr)) {
            d.set(kCGImagePropertyTIFFXResolution, double(xr));
        }
        if (hasY && std::isfinite(yr)) {
            d.set(kCGImagePropertyTIFFYResolution, double(yr));
        }
        d.set(kCGImagePropertyTIFFResolutionUnit, std::int64_t(unit));
        const std::pair<ttag_t, std::string_view> texts[] = {
            {TIFFTAG_SOFTWARE, kCGImagePropertyTIFFSoftware},
            {TIFFTAG_MAKE, kCGImagePropertyTIFFMake},
            {TIFFTAG_MODEL, kCGImagePropertyTIFFModel},
            {TIFFTAG_ARTIST, kCGImagePropertyTIFFArtist},
            {TIFFTAG_COPYRIGHT, kCGImagePropertyTIFFCopyright},
            {TIFFTAG_DATETIME, kCGImagePropertyTIFFDateTime},
            {TIFFTAG_IMAGEDESCRIPTION, kCGImagePropertyTIFFImageDescription},
            {TIFFTAG_DOCUMENTNAME, kCGImagePropertyTIFFDocumentName},
            {TIFFTAG_HOSTCOMPUTER, kCGImagePropertyTIFFHostComputer},
        };
        for (const auto& [tag, key] : texts) {
            if (auto s = stringField(t, tag); !s.empty()) {
                d.set(key, s);
            }
        }
        if (TIFFIsTiled(t)) {
            d.set(kCGImagePropertyTIFFTileWidth, std::int64_t(field<std::uint32_t>(t, TIFFTAG_TILEWIDTH, 0)));
            d.set(kCGImagePropertyTIFFTileLength, std::int64_t(field<std::uint32_t>(t, TIFFTAG_TILELENGTH, 0)));
        }
        return info;
    }

    Bytes m_data;
    std::uint64_t m_maxAlloc;
    std::vector<FrameInfo> m_infos;
};

// --- writing ---------------------------------------------------------------------------

void writeDirectory(TIFF* t, const EncodeFrame& f, MemoryStream& stream) {
    const Image& im = f.image;
    std::uint16_t photometric = PHOTOMETRIC_RGB;
    switch (im.colorModel) {
    case ColorModel::monochrome:
        photometric = PHOTOMETRIC_MINISBLACK;
        break;
    case ColorModel::rgb:
        photometric = PHOTOMETRIC_RGB;
        break;
    case ColorModel::cmyk:
        photometric = PHOTOMETRIC_SEPARATED;
        break;
    case ColorModel::indexed:
        photometric = PHOTOMETRIC_PALETTE;
        break;
    default:
        fail(ImageIOErrorCode::unsupportedType, "TIFF: only grey, RGB, CMYK and indexed images can be written");
    }
    if (im.colorModel == ColorModel::indexed && im.bitsPerComponent > 8) {
        fail(ImageIOErrorCode::unsupportedType, "TIFF: indexed images have at most 8 bits per index");
    }
    if (im.hasAlpha() && im.bitsPerComponent < 8) {
        fail(ImageIOErrorCode::unsupportedType, "TIFF: images with alpha need 8 or more bits per component");
    }
    std::uint16_t compression = COMPRESSION_NONE;
    if (const auto* tiff = f.properties.dictionary(kCGImagePropertyTIFFDictionary)) {
        if (auto c = tiff->integer(kCGImagePropertyTIFFCompression)) {
            compression = static_cast<std::uint16_t>(*c);
        }
    }
    if (compression != COMPRESSION_NONE && compression != COMPRESSION_LZW && compression != COMPRESSION_ADOBE_DEFLATE &&
        compression != COMPRESSION_PACKBITS) {
        fail(ImageIOErrorCode::unsupportedType,
             "TIFF: compression " + std::to_string(compression) + " cannot be written");
    }
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, im.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, im.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(im.bitsPerComponent));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(im.componentsPerPixel));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(
        t, TIFFTAG_SAMPLEFORMAT,
        std::uint16_t(im.sampleFormat == SampleFormat::floatingPoint ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
    if ((compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE) && im.bitsPerComponent >= 8 &&
        im.colorModel != ColorModel::indexed) {
        TIFFSetField(t, TIFFTAG_PREDICTOR,
                     std::uint16_t(im.sampleFormat == SampleFormat::floatingPoint ? PREDICTOR_FLOATINGPOINT
                                                                                  : PREDICTOR_HORIZONTAL));
    }
    if (im.hasAlpha()) {
        const std::uint16_t extra =
            im.alphaInfo == AlphaInfo::premultipliedLast ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, std::uint16_t(1), &extra);
    }
    if (im.colorModel == ColorModel::cmyk) {
        TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
    }
    std::vector<std::uint16_t> r, g, b;
    if (im.colorModel == ColorModel::indexed) {
        const std::size_t n = std::size_t(1) << im.bitsPerComponent;
        r.assign(n, 0);
        g.assign(n, 0);
        b.assign(n, 0);
        for (std::size_t i = 0; i < n && i * 4 + 3 < im.colorTable.size(); ++i) {
            r[i] = std::uint16_t(im.colorTable[i * 4] * 257);
            g[i] = std::uint16_t(im.colorTable[i * 4 + 1] * 257);
            b[i] = std::uint16_t(im.colorTable[i * 4 + 2] * 257);
        }
        TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    const auto dpiW = f.properties.real(kCGImagePropertyDPIWidth);
    const auto dpiH = f.properties.real(kCGImagePropertyDPIHeight);
    if (dpiW && dpiH && *dpiW > 0 && *dpiH > 0 && std::isfinite(*dpiW) && std::isfinite(*dpiH)) {
        TIFFSetField(t, TIFFTAG_XRESOLUTION, float(*dpiW));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, float(*dpiH));
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    if (auto o = f.properties.integer(kCGImagePropertyOrientation); o && *o >= 1 && *o <= 8) {
        TIFFSetField(t, TIFFTAG_ORIENTATION, std::uint16_t(*o));
    }
    std::vector<std::string> keep; // TIFFSetField copies, but keep texts alive for clarity
    if (const auto* tiff = f.properties.dictionary(kCGImagePropertyTIFFDictionary)) {
        const std::pair<ttag_t, std::string_view> texts[] = {
            {TIFFTAG_SOFTWARE, kCGImagePropertyTIFFSoftware},
            {TIFFTAG_MAKE, kCGImagePropertyTIFFMake},
            {TIFFTAG_MODEL, kCGImagePropertyTIFFModel},
            {TIFFTAG_ARTIST, kCGImagePropertyTIFFArtist},
            {TIFFTAG_COPYRIGHT, kCGImagePropertyTIFFCopyright},
            {TIFFTAG_DATETIME, kCGImagePropertyTIFFDateTime},
            {TIFFTAG_IMAGEDESCRIPTION, kCGImagePropertyTIFFImageDescription},
            {TIFFTAG_HOSTCOMPUTER, kCGImagePropertyTIFFHostComputer},
        };
        for (const auto& [tag, key] : texts) {
            if (auto s = tiff->text(key)) {
                keep.push_back(*s);
                TIFFSetField(t, tag, keep.back().c_str());
            }
        }
    }
    if (!im.iccProfile.empty()) {
        TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(im.iccProfile.size()), im.iccProfile.data());
    }
    if (!f.blocks.xmp.empty()) {
        TIFFSetField(t, TIFFTAG_XMLPACKET, std::uint32_t(f.blocks.xmp.size()), f.blocks.xmp.data());
    }
    // Placeholders for the EXIF and GPS directories, which are appended once libtiff is done.
    if (!f.blocks.exif.empty()) {
        const ExifPointers pointers = exifPointers(f.blocks.exif.span());
        if (pointers.exif) {
            TIFFSetField(t, TIFFTAG_EXIFIFD, std::uint64_t(0));
        }
        if (pointers.gps) {
            TIFFSetField(t, TIFFTAG_GPSIFD, std::uint64_t(0));
        }
    }
    ByteVector iptc = f.blocks.iptc;
    if (!iptc.empty()) {
        iptc.resize((iptc.size() + 3) / 4 * 4, 0);
        TIFFSetField(t, TIFFTAG_RICHTIFFIPTC, std::uint32_t(iptc.size() / 4), iptc.data());
    }
    // Strips of about 256 KiB keep both the codec and the reader efficient.
    const std::size_t row = im.bytesPerRow;
    const std::uint32_t rowsPerStrip = std::max<std::uint32_t>(
        1, std::min<std::uint32_t>(
               im.height, std::uint32_t(std::max<std::size_t>(1, (256u << 10) / std::max<std::size_t>(row, 1)))));
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    const auto packed = packedRowBytes(im.width, im.bitsPerPixel()).value_or(0);
    ByteVector strip(packed * rowsPerStrip);
    for (std::uint32_t y = 0, s = 0; y < im.height; y += rowsPerStrip, ++s) {
        const std::uint32_t rows = std::min(rowsPerStrip, im.height - y);
        for (std::uint32_t k = 0; k < rows; ++k) {
            std::memcpy(strip.data() + std::size_t(k) * packed, im.row(y + k).data(), packed);
        }
        if (TIFFWriteEncodedStrip(t, s, strip.data(), tmsize_t(std::size_t(rows) * packed)) < 0) {
            fail(ImageIOErrorCode::writeFailed, "TIFF: " + stream.lastError);
        }
    }
    if (!TIFFWriteDirectory(t)) {
        fail(ImageIOErrorCode::writeFailed, "TIFF directory: " + stream.lastError);
    }
}

} // namespace

std::unique_ptr<ImageSourceDecoder> makeTIFFDecoder(const Bytes& data, std::uint64_t maxPixelBytes) {
    return std::make_unique<TIFFDecoder>(data, maxPixelBytes);
}

ByteVector encodeTIFF(const std::vector<EncodeFrame>& frames, const EncodeSettings&) {
    if (frames.empty()) {
        fail(ImageIOErrorCode::invalidArgument, "TIFF: no image to write");
    }
    ByteVector out;
    MemoryStream stream;
    stream.output = &out;
    std::uint64_t total = 0;
    for (const auto& f : frames) {
        total += f.image.pixels.size();
    }
    // BigTIFF only when classic 32-bit offsets cannot reach the end.
    const char* mode = total > (std::uint64_t(1) << 32) - (std::uint64_t(64) << 20) ? "w8" : "w";
    auto t = openStream(stream, mode, 0);
    if (!t) {
        fail(ImageIOErrorCode::writeFailed, "TIFF: cannot start the file");
    }
    for (const auto& f : frames) {
        writeDirectory(t.get(), f, stream);
    }
    t.reset();
    if (!stream.lastError.empty()) {
        fail(ImageIOErrorCode::writeFailed, stream.lastError);
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (!frames[i].blocks.exif.empty()) {
            appendExifDirectories(out, i, frames[i].blocks.exif.span());
        }
    }
    return out;
}

} // namespace imageio
