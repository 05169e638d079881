// PNG through libpng. libpng reports errors by longjmp, so every libpng call runs inside
// one function per direction whose frame holds no object with a destructor.
#include "Platform/imageio/Codec_p.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/PropertyKeys.hpp"

#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <exception>
#include <new>

namespace imageio {

namespace {

constexpr std::string_view kXMPKeyword = "XML:com.adobe.xmp";
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t(64) << 20;

struct PNGState {
    std::span<const std::uint8_t> input;
    std::size_t offset = 0;
    ByteVector* output = nullptr;
    char message[200] = {};
};

void pngOnError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PNGState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message ? message : "error");
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readData(png_structp png, png_bytep out, png_size_t length) {
    auto* state = static_cast<PNGState*>(png_get_io_ptr(png));
    if (length > state->input.size() - state->offset) {
        png_error(png, "file truncated");
    }
    std::memcpy(out, state->input.data() + state->offset, length);
    state->offset += length;
}

void writeData(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<PNGState*>(png_get_io_ptr(png));
    try {
        state->output->insert(state->output->end(), data, data + length);
    } catch (...) {
        png_error(png, "out of memory");
    }
}

void flushData(png_structp) {}

// Header fields read by libpng before the image data.
struct PNGHeader {
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    bool hasTRNS = false;
    bool hasPHYs = false;
    png_uint_32 resX = 0, resY = 0;
    int resUnit = 0;
    png_bytep icc = nullptr;
    png_uint_32 iccLength = 0;
    png_bytep exif = nullptr;
    png_uint_32 exifLength = 0;
    png_colorp palette = nullptr;
    int paletteCount = 0;
    png_bytep trnsAlpha = nullptr;
    int trnsCount = 0;
};

// Output of the decoding pass.
struct PNGPixels {
    std::uint8_t* pixels = nullptr; // allocated by the caller after the header callback
    std::size_t bytesPerRow = 0;
    png_bytep* rows = nullptr;
    // A window of rows (0: `rows` holds every row), handed on when full; false ends the pass.
    std::uint32_t windowRows = 0;
    bool (*bandWritten)(void* context, std::uint32_t first, std::uint32_t count) = nullptr;
};

using HeaderCallback = bool (*)(void* context, const PNGHeader& header, png_size_t rowBytes, PNGPixels& pixels);

// Runs libpng over the input. The callback sees the header (with palette and profile,
// valid only during the call) and either stops the pass (returns false) or hands buffers
// for the rows. Returns false with state.message set when libpng failed.
bool runPNGRead(PNGState& state, HeaderCallback callback, void* context, bool decodePixels) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, pngOnError, onWarning);
    if (!png) {
        std::snprintf(state.message, sizeof state.message, "cannot create the reader");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(state.message, sizeof state.message, "cannot create the reader");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &state, readData);
    png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_WARN_DISCARD);
    // Ancillary chunks (profiles, texts) are refused beyond this size, and a declared
    // length is never allocated before it is known to fit.
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_read_info(png, info);
    PNGHeader h;
    png_get_IHDR(png, info, &h.width, &h.height, &h.bitDepth, &h.colorType, &h.interlace, nullptr, nullptr);
    h.hasTRNS = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (png_get_pHYs(png, info, &h.resX, &h.resY, &h.resUnit)) {
        h.hasPHYs = true;
    }
    {
        png_charp name = nullptr;
        int compression = 0;
        png_get_iCCP(png, info, &name, &compression, &h.icc, &h.iccLength);
    }
    png_get_eXIf_1(png, info, &h.exifLength, &h.exif);
    png_get_PLTE(png, info, &h.palette, &h.paletteCount);
    if (h.hasTRNS) {
        png_get_tRNS(png, info, &h.trnsAlpha, &h.trnsCount, nullptr);
    }

    // Samples below 8 bits come out a byte each (grey widened to the full range, palette
    // indices as they are), as the pages take them. Transparency of grey and RGB images
    // becomes an alpha channel; a palette keeps it in its colour table.
    if (h.bitDepth < 8) {
        if (h.colorType == PNG_COLOR_TYPE_GRAY) {
            png_set_expand_gray_1_2_4_to_8(png);
        } else {
            png_set_packing(png);
        }
    }
    if (h.hasTRNS && h.colorType != PNG_COLOR_TYPE_PALETTE) {
        png_set_tRNS_to_alpha(png);
    }
    if (h.bitDepth == 16 && std::endian::native == std::endian::little) {
        png_set_swap(png);
    }
    if (h.interlace != PNG_INTERLACE_NONE) {
        png_set_interlace_handling(png);
    }
    png_read_update_info(png, info);
    const png_size_t rowBytes = png_get_rowbytes(png, info);

    PNGPixels pixels;
    if (!callback(context, h, rowBytes, pixels) || !decodePixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
    }
    if (pixels.windowRows == 0) {
        png_read_image(png, pixels.rows);
    } else {
        for (png_uint_32 y = 0; y < h.height; ++y) {
            const png_uint_32 first = y - y % pixels.windowRows;
            png_read_row(png, pixels.rows[y - first], nullptr);
            if ((y + 1 - first == pixels.windowRows || y + 1 == h.height) &&
                !pixels.bandWritten(context, first, y + 1 - first)) {
                png_destroy_read_struct(&png, &info, nullptr);
                return true;
            }
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Finds the XMP and EXIF chunks anywhere in the file (they may follow the image data).
// Returns the bytes of image data (IDAT) the file holds.
std::uint64_t scanChunks(std::span<const std::uint8_t> d, MetadataBlocks& blocks) {
    std::uint64_t imageDataBytes = 0;
    ByteReader r(d, "PNG");
    {
        r.skip(8);
        while (r.remaining() >= 12) {
            const auto length = r.be(4);
            const auto type = r.bytes(4);
            if (length > r.remaining()) {
                fail(ImageIOErrorCode::corruptData, "PNG: a chunk extends beyond the end of the file");
            }
            const auto body = r.bytes(length);
            r.skip(4);
            const std::string_view t(reinterpret_cast<const char*>(type.data()), 4);
            if (t == "iTXt" && body.size() > kXMPKeyword.size() + 5 &&
                std::memcmp(body.data(), kXMPKeyword.data(), kXMPKeyword.size()) == 0 &&
                body[kXMPKeyword.size()] == 0) {
                // keyword NUL, compression flag, method, language NUL, translated keyword NUL, text
                std::size_t i = kXMPKeyword.size() + 1;
                const bool compressed = body[i] != 0;
                i += 2;
                for (int nul = 0; nul < 2 && i < body.size(); ++i) {
                    if (body[i] == 0) {
                        ++nul;
                    }
                }
                if (!compressed && i <= body.size()) {
                    blocks.xmp.assign(body.begin() + static_cast<std::ptrdiff_t>(i), body.end());
                }
            } else if (t == "eXIf" && blocks.exif.empty()) {
                blocks.exif = Bytes(body);
            } else if (t == "IDAT") {
                imageDataBytes += body.size();
            } else if (t == "IEND") {
                break;
            }
        }
    }
    return imageDataBytes;
}

// Deflate expands by at most 1032 to 1, and a row holds at least its filter byte and one
// bit a pixel: image data that cannot fill the declared rows is refused before the pixel
// memory is allocated, so a tiny file cannot ask for gigabytes.
void checkImageDataCanFill(std::uint64_t imageDataBytes, std::uint32_t width, std::uint32_t height) {
    constexpr std::uint64_t maxDeflateRatio = 1032;
    const std::uint64_t leastRawBytes = std::uint64_t(height) * (1 + (std::uint64_t(width) + 7) / 8);
    if ((imageDataBytes + 1) * maxDeflateRatio < leastRawBytes) {
        fail(ImageIOErrorCode::corruptData, "PNG image data: too little for the declared size (truncated file)");
    }
}

struct InfoContext {
    FrameInfo info;
};

bool infoCallback(void* context, const PNGHeader& h, png_size_t, PNGPixels&) {
    auto& info = static_cast<InfoContext*>(context)->info;
    info.width = h.width;
    info.height = h.height;
    info.bitsPerComponent = static_cast<std::uint32_t>(h.bitDepth);
    switch (h.colorType) {
    case PNG_COLOR_TYPE_GRAY:
        info.colorModel = ColorModel::monochrome;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        info.colorModel = ColorModel::monochrome;
        info.hasAlpha = true;
        break;
    case PNG_COLOR_TYPE_RGB:
        info.colorModel = ColorModel::rgb;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        info.colorModel = ColorModel::rgb;
        info.hasAlpha = true;
        break;
    case PNG_COLOR_TYPE_PALETTE:
        info.colorModel = ColorModel::indexed;
        break;
    default:
        info.colorModel = ColorModel::unknown;
        break;
    }
    if (h.hasTRNS) {
        info.hasAlpha = true;
    }
    if (h.hasPHYs && h.resUnit == PNG_RESOLUTION_METER && h.resX > 0 && h.resY > 0) {
        info.dpiWidth = h.resX * 0.0254;
        info.dpiHeight = h.resY * 0.0254;
    }
    if (h.icc && h.iccLength > 0) {
        info.icc = Bytes(std::span<const std::uint8_t>(h.icc, h.iccLength));
    }
    if (h.exif && h.exifLength > 0) {
        info.blocks.exif = Bytes(std::span<const std::uint8_t>(h.exif, h.exifLength));
    }
    info.formatDictionaryKey = std::string(kCGImagePropertyPNGDictionary);
    info.formatProperties.set(kCGImagePropertyPNGInterlaceType, std::int64_t(h.interlace));
    return false;
}

// The image as decode delivers it, without its pixels.
Image pngDescription(const FrameInfo& info, std::size_t bytesPerRow) {
    Image image;
    image.width = info.width;
    image.height = info.height;
    image.bitsPerComponent = deliveredBitsPerComponent(info.bitsPerComponent);
    image.colorModel = info.colorModel;
    image.alphaInfo = info.hasAlpha && info.colorModel != ColorModel::indexed ? AlphaInfo::last : AlphaInfo::none;
    image.componentsPerPixel = std::uint32_t(colorComponentCount(image.colorModel)) + (image.hasAlpha() ? 1 : 0);
    image.bytesPerRow = bytesPerRow;
    return image;
}

struct DecodeContext {
    std::uint64_t maxPixelBytes = 0;
    const FrameInfo* info = nullptr;
    const RowDestinationRequest* destinationRequest = nullptr;
    bool intoDestination = false;
    std::exception_ptr requestFailure;
    std::function<void(std::uint32_t, std::uint32_t)> bandWritten;
    ByteVector pixels;
    std::vector<png_bytep> rows;
    std::vector<std::uint8_t> colorTable;
    std::size_t bytesPerRow = 0;
    const char* failure = nullptr;
    ImageIOErrorCode failureCode = ImageIOErrorCode::corruptData;
};

bool handBand(void* context, std::uint32_t first, std::uint32_t count) {
    auto& c = *static_cast<DecodeContext*>(context);
    try {
        c.bandWritten(first, count);
        return true;
    } catch (...) {
        c.requestFailure = std::current_exception();
        return false;
    }
}

bool decodeCallback(void* context, const PNGHeader& h, png_size_t rowBytes, PNGPixels& out) {
    auto& c = *static_cast<DecodeContext*>(context);
    if (rowBytes == 0 || h.height == 0 || rowBytes > c.maxPixelBytes || h.height > c.maxPixelBytes / rowBytes) {
        c.failure = "PNG: the image exceeds the pixel memory limit";
        c.failureCode = ImageIOErrorCode::tooLarge;
        return false;
    }
    if (h.colorType == PNG_COLOR_TYPE_PALETTE) {
        if (!h.palette || h.paletteCount <= 0) {
            c.failure = "PNG: palette image without a palette";
            return false;
        }
        for (int i = 0; i < h.paletteCount; ++i) {
            c.colorTable.push_back(h.palette[i].red);
            c.colorTable.push_back(h.palette[i].green);
            c.colorTable.push_back(h.palette[i].blue);
            c.colorTable.push_back(h.trnsAlpha && i < h.trnsCount ? h.trnsAlpha[i] : 255);
        }
    }
    // Nothing thrown may cross libpng's frames: a failure of the request or of an allocation
    // ends the pass and is reported after it.
    std::optional<RowDestination> destination;
    try {
        if (c.destinationRequest) {
            Image description = pngDescription(*c.info, rowBytes);
            description.colorTable = c.colorTable;
            // Rows of an interlaced image are all rewritten by each pass.
            destination =
                askRowDestination(*c.destinationRequest, description, h.interlace == PNG_INTERLACE_NONE ? 1 : 0);
        }
        if (!destination) {
            c.pixels.resize(rowBytes * h.height);
        }
        c.rows.resize(destination && destination->windowRows ? destination->windowRows : h.height);
    } catch (const std::bad_alloc&) {
        c.failure = "PNG: cannot allocate the pixel memory";
        c.failureCode = ImageIOErrorCode::outOfMemory;
        return false;
    } catch (...) {
        c.requestFailure = std::current_exception();
        return false;
    }
    c.intoDestination = destination.has_value();
    std::uint8_t* base = destination ? destination->base : c.pixels.data();
    const std::size_t stride = destination ? destination->bytesPerRow : rowBytes;
    for (std::size_t y = 0; y < c.rows.size(); ++y) {
        c.rows[y] = base + y * stride;
    }
    c.bytesPerRow = stride;
    out.rows = c.rows.data();
    out.bytesPerRow = stride;
    if (destination && destination->windowRows) {
        c.bandWritten = std::move(destination->bandWritten);
        out.windowRows = destination->windowRows;
        out.bandWritten = handBand;
    }
    return true;
}

class PNGDecoder final : public ImageSourceDecoder {
public:
    explicit PNGDecoder(const Bytes& data) : m_data(data) {
        // The chunk lengths are checked against the file before libpng allocates any.
        MetadataBlocks blocks;
        m_imageDataBytes = scanChunks(data.span(), blocks);
        PNGState state;
        state.input = data.span();
        InfoContext ctx;
        if (!runPNGRead(state, infoCallback, &ctx, false)) {
            fail(ImageIOErrorCode::corruptData, std::string("PNG header: ") + state.message);
        }
        if (ctx.info.colorModel == ColorModel::unknown) {
            fail(ImageIOErrorCode::corruptData, "PNG header: unknown colour type");
        }
        m_info = std::move(ctx.info);
        if (!blocks.xmp.empty()) {
            m_info.blocks.xmp = std::move(blocks.xmp);
        }
        if (m_info.blocks.exif.empty()) {
            m_info.blocks.exif = std::move(blocks.exif);
        }
    }

    std::size_t count() const override { return 1; }
    const FrameInfo& info(std::size_t) override { return m_info; }

    Image decode(std::size_t index, std::uint64_t maxPixelBytes) override {
        return decodeInto(index, maxPixelBytes, {});
    }

    Image decodeInto(std::size_t, std::uint64_t maxPixelBytes, const RowDestinationRequest& destination) override {
        checkImageDataCanFill(m_imageDataBytes, m_info.width, m_info.height);
        PNGState state;
        state.input = m_data.span();
        DecodeContext ctx;
        ctx.maxPixelBytes = maxPixelBytes;
        ctx.info = &m_info;
        ctx.destinationRequest = destination ? &destination : nullptr;
        const bool ok = runPNGRead(state, decodeCallback, &ctx, true);
        if (ctx.requestFailure) {
            std::rethrow_exception(ctx.requestFailure);
        }
        if (ctx.failure) {
            fail(ctx.failureCode, ctx.failure);
        }
        if (!ok) {
            fail(ImageIOErrorCode::corruptData, std::string("PNG image data: ") + state.message);
        }
        Image image = pngDescription(m_info, ctx.bytesPerRow);
        image.colorTable = std::move(ctx.colorTable);
        if (ctx.intoDestination) {
            return image;
        }
        image.pixels = Bytes(std::move(ctx.pixels));
        image.validate();
        return image;
    }

private:
    Bytes m_data;
    FrameInfo m_info;
    std::uint64_t m_imageDataBytes = 0;
};

// --- writing ---------------------------------------------------------------------------

struct PNGWriteJob {
    const Image* image = nullptr;
    const MetadataBlocks* blocks = nullptr;
    std::optional<double> dpiWidth, dpiHeight;
    std::string iccName;
};

bool runPNGWrite(PNGState& state, const PNGWriteJob& job, std::vector<png_const_bytep>& rows,
                 std::vector<png_color>& palette, std::vector<png_byte>& trns, const char* xmpText) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, pngOnError, onWarning);
    if (!png) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const Image& im = *job.image;
    png_set_write_fn(png, &state, writeData, flushData);
    int colorType = PNG_COLOR_TYPE_RGB;
    if (im.colorModel == ColorModel::indexed) {
        colorType = PNG_COLOR_TYPE_PALETTE;
    } else if (im.colorModel == ColorModel::monochrome) {
        colorType = im.hasAlpha() ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY;
    } else {
        colorType = im.hasAlpha() ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    }
    png_set_IHDR(png, info, im.width, im.height, int(im.bitsPerComponent), colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        if (!trns.empty()) {
            png_set_tRNS(png, info, trns.data(), int(trns.size()), nullptr);
        }
    }
    if (!im.iccProfile.empty()) {
        png_set_iCCP(png, info, job.iccName.c_str(), PNG_COMPRESSION_TYPE_BASE, im.iccProfile.data(),
                     png_uint_32(im.iccProfile.size()));
    }
    if (job.dpiWidth && job.dpiHeight) {
        png_set_pHYs(png, info, png_uint_32(*job.dpiWidth / 0.0254 + 0.5), png_uint_32(*job.dpiHeight / 0.0254 + 0.5),
                     PNG_RESOLUTION_METER);
    }
    if (!job.blocks->exif.empty()) {
        png_set_eXIf_1(png, info, png_uint_32(job.blocks->exif.size()), const_cast<png_bytep>(job.blocks->exif.data()));
    }
    png_text text{};
    if (xmpText) {
        text.compression = PNG_ITXT_COMPRESSION_NONE;
        text.key = const_cast<png_charp>(kXMPKeyword.data());
        text.text = const_cast<png_charp>(xmpText);
        text.itxt_length = std::strlen(xmpText);
        text.lang = nullptr;
        text.lang_key = nullptr;
        png_set_text(png, info, &text, 1);
    }
    // One cheap filter for every row and a fast deflate level: trying all five filters per
    // row at level 6 (libpng's default) takes three times as long on photographs for
    // files about a quarter smaller.
    if (colorType != PNG_COLOR_TYPE_PALETTE && im.bitsPerComponent >= 8) {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    } else {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    }
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    if (im.bitsPerComponent == 16 && std::endian::native == std::endian::little) {
        png_set_swap(png);
    }
    png_write_rows(png, const_cast<png_bytepp>(rows.data()), im.height);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

std::unique_ptr<ImageSourceDecoder> makePNGDecoder(const Bytes& data, std::uint64_t) {
    return std::make_unique<PNGDecoder>(data);
}

ByteVector encodePNG(const std::vector<EncodeFrame>& frames, const EncodeSettings&) {
    if (frames.size() != 1) {
        fail(ImageIOErrorCode::invalidArgument, "PNG holds exactly one image");
    }
    const EncodeFrame& f = frames.front();
    const Image& im = f.image;
    const bool modelOk = im.colorModel == ColorModel::rgb || im.colorModel == ColorModel::monochrome ||
                         im.colorModel == ColorModel::indexed;
    if (!modelOk || im.sampleFormat != SampleFormat::unsignedInteger) {
        fail(ImageIOErrorCode::unsupportedType, "PNG: only grey, RGB and indexed integer images can be written");
    }
    if (im.colorModel == ColorModel::rgb && im.bitsPerComponent != 8 && im.bitsPerComponent != 16) {
        fail(ImageIOErrorCode::unsupportedType, "PNG: RGB images must have 8 or 16 bits per component");
    }
    if (im.colorModel == ColorModel::indexed && im.bitsPerComponent > 8) {
        fail(ImageIOErrorCode::unsupportedType, "PNG: indexed images have at most 8 bits per index");
    }
    if (im.hasAlpha() && im.bitsPerComponent < 8) {
        fail(ImageIOErrorCode::unsupportedType, "PNG: images with alpha need 8 or 16 bits per component");
    }
    if (im.alphaInfo == AlphaInfo::premultipliedLast) {
        fail(ImageIOErrorCode::unsupportedType, "PNG: premultiplied alpha must be unpremultiplied before writing");
    }

    PNGWriteJob job;
    job.image = &im;
    job.blocks = &f.blocks;
    job.dpiWidth = f.properties.real(kCGImagePropertyDPIWidth);
    job.dpiHeight = f.properties.real(kCGImagePropertyDPIHeight);
    if (!(job.dpiWidth && job.dpiHeight && *job.dpiWidth > 0 && *job.dpiHeight > 0 && *job.dpiWidth < 1e7 &&
          *job.dpiHeight < 1e7)) {
        job.dpiWidth.reset();
        job.dpiHeight.reset();
    }
    job.iccName = "ICC Profile";
    std::vector<png_const_bytep> rows(im.height);
    for (std::uint32_t y = 0; y < im.height; ++y) {
        rows[y] = im.row(y).data();
    }
    std::vector<png_color> palette;
    std::vector<png_byte> trns;
    for (std::size_t i = 0; i + 3 < im.colorTable.size(); i += 4) {
        palette.push_back({im.colorTable[i], im.colorTable[i + 1], im.colorTable[i + 2]});
        trns.push_back(im.colorTable[i + 3]);
    }
    while (!trns.empty() && trns.back() == 255) {
        trns.pop_back();
    }
    std::string xmp(f.blocks.xmp.begin(), f.blocks.xmp.end());
    ByteVector out;
    PNGState state;
    state.output = &out;
    if (!runPNGWrite(state, job, rows, palette, trns, f.blocks.xmp.empty() ? nullptr : xmp.c_str())) {
        fail(ImageIOErrorCode::writeFailed, std::string("PNG: ") + state.message);
    }
    return out;
}

} // namespace imageio
