// JPEG through libjpeg-turbo. libjpeg reports errors by longjmp, so every libjpeg call runs
// inside one function per direction whose frame holds no object with a destructor.
#include "Platform/imageio/Codec_p.hpp"
#include "Platform/imageio/PropertyKeys.hpp"

#include <csetjmp>
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

#include <cmath>
#include <exception>
#include <new>

namespace imageio {

namespace {

constexpr std::string_view kExifHeader{"Exif\0\0", 6};
constexpr std::string_view kXMPHeader{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::string_view kPhotoshopHeader{"Photoshop 3.0\0", 14};

struct JPEGError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated;
};

void onError(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<JPEGError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

// A file that ends inside the image data, or whose data ends at a marker before the image
// does, is reported, not decoded into grey rows: the decode ends there, as for an error (a
// progressive file's scans are read whole before the first row), so that a tiny file
// declaring a huge image costs nothing.
void onMessage(j_common_ptr cinfo, int level) {
    if (level == -1 && (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER)) {
        auto* e = reinterpret_cast<JPEGError*>(cinfo->err);
        e->truncated = true;
        (*cinfo->err->format_message)(cinfo, e->message);
        std::longjmp(e->jump, 1);
    }
}

// The IPTC block inside a Photoshop image-resource block (resource 1028).
void iptcFromResources(std::span<const std::uint8_t> d, ByteVector& iptc) {
    ByteReader r(d, "JPEG APP13");
    try {
        while (r.remaining() >= 12) {
            if (r.be(4) != 0x3842494D) { // '8BIM'
                return;
            }
            const auto id = r.be(2);
            const auto nameLength = r.be(1);
            r.skip(nameLength + ((nameLength + 1) % 2));
            const auto size = r.be(4);
            const auto body = r.bytes(size);
            if (size % 2) {
                r.skip(std::min<std::uint64_t>(1, r.remaining()));
            }
            if (id == 0x0404) {
                iptc.assign(body.begin(), body.end());
                return;
            }
        }
    } catch (const ImageIOError&) {
    }
}

struct JPEGHeader {
    JDIMENSION width = 0, height = 0;
    int components = 0;
    J_COLOR_SPACE colorSpace = JCS_UNKNOWN;
    bool adobe = false;
    int densityUnit = 0;
    UINT16 xDensity = 0, yDensity = 0;
};

struct JPEGRead {
    std::span<const std::uint8_t> input;
    bool decodePixels = false;
    std::uint64_t maxPixelBytes = 0;
    // Results.
    JPEGHeader header;
    ByteVector* pixels = nullptr; // sized by allocate() unless the rows go to the destination
    const RowDestinationRequest* destinationRequest = nullptr;
    std::optional<RowDestination> destination;
    ColorModel colorModel = ColorModel::rgb;
    std::uint8_t* rows = nullptr;
    std::size_t bytesPerRow = 0;
    bool intoDestination = false;
    std::uint32_t windowRows = 0; // 0: memory for every row
    const std::function<void(std::uint32_t, std::uint32_t)>* bandWritten = nullptr;
    bool adobeInverted = false;
    std::exception_ptr requestFailure;
    MetadataBlocks* blocks = nullptr;
    ByteVector* icc = nullptr;
    const char* failure = nullptr;
    ImageIOErrorCode failureCode = ImageIOErrorCode::corruptData;
};

// The image as decode delivers it, without its pixels.
Image jpegDescription(std::uint32_t width, std::uint32_t height, ColorModel model, std::size_t bytesPerRow) {
    Image image;
    image.width = width;
    image.height = height;
    image.bitsPerComponent = 8;
    image.colorModel = model;
    image.componentsPerPixel = std::uint32_t(colorComponentCount(model));
    image.bytesPerRow = bytesPerRow;
    return image;
}

// Nothing thrown may cross libjpeg's frames: a failure of the request or of the allocation
// is kept and reported after the decompressor is gone.
bool allocate(JPEGRead& job, std::size_t rowBytes, std::size_t height) {
    if (rowBytes == 0 || height == 0 || rowBytes > job.maxPixelBytes || height > job.maxPixelBytes / rowBytes) {
        job.failure = "JPEG: the image exceeds the pixel memory limit";
        job.failureCode = ImageIOErrorCode::tooLarge;
        return false;
    }
    try {
        if (job.destinationRequest) {
            // Scanlines come one at a time, so any window will do.
            job.destination =
                askRowDestination(*job.destinationRequest,
                                  jpegDescription(job.header.width, job.header.height, job.colorModel, rowBytes), 1);
        }
        if (job.destination) {
            job.rows = job.destination->base;
            job.bytesPerRow = job.destination->bytesPerRow;
            job.windowRows = job.destination->windowRows;
            job.bandWritten = &job.destination->bandWritten;
            job.intoDestination = true;
            return true;
        }
        job.pixels->resize(rowBytes * height);
    } catch (const std::bad_alloc&) {
        job.failure = "JPEG: cannot allocate the pixel memory";
        job.failureCode = ImageIOErrorCode::outOfMemory;
        return false;
    } catch (...) {
        job.requestFailure = std::current_exception();
        return false;
    }
    job.rows = job.pixels->data();
    job.bytesPerRow = rowBytes;
    return true;
}

// Files with the Adobe marker store CMYK inverted; hand out ink amounts.
void invertRows(std::uint8_t* rows, std::size_t bytesPerRow, std::size_t rowLength, std::uint32_t count) {
    for (std::uint32_t y = 0; y < count; ++y) {
        std::uint8_t* row = rows + std::size_t(y) * bytesPerRow;
        for (std::size_t i = 0; i < rowLength; ++i) {
            row[i] = static_cast<std::uint8_t>(255 - row[i]);
        }
    }
}

// A full window goes to the caller; what it throws is kept, as libjpeg's frames are live.
bool handBand(JPEGRead& job, std::uint32_t first, std::uint32_t count) {
    try {
        if (job.adobeInverted) {
            invertRows(job.rows, job.bytesPerRow,
                       std::size_t(job.header.width) * std::size_t(colorComponentCount(job.colorModel)), count);
        }
        (*job.bandWritten)(first, count);
        return true;
    } catch (...) {
        job.requestFailure = std::current_exception();
        return false;
    }
}

void collectMarkers(jpeg_decompress_struct& cinfo, JPEGRead& job) {
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        const std::span<const std::uint8_t> d(m->data, m->data_length);
        auto startsWith = [&](std::string_view h) {
            return d.size() >= h.size() && std::memcmp(d.data(), h.data(), h.size()) == 0;
        };
        if (m->marker == JPEG_APP0 + 1 && startsWith(kExifHeader) && job.blocks->exif.empty()) {
            job.blocks->exif = Bytes(d.subspan(6));
        } else if (m->marker == JPEG_APP0 + 1 && startsWith(kXMPHeader) && job.blocks->xmp.empty()) {
            job.blocks->xmp.assign(d.begin() + static_cast<std::ptrdiff_t>(kXMPHeader.size()), d.end());
        } else if (m->marker == JPEG_APP0 + 13 && startsWith(kPhotoshopHeader) && job.blocks->iptc.empty()) {
            iptcFromResources(d.subspan(kPhotoshopHeader.size()), job.blocks->iptc);
        }
    }
}

bool runJPEGRead(JPEGRead& job, JPEGError& err) {
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&err.manager);
    err.manager.error_exit = onError;
    err.manager.emit_message = onMessage;
    JOCTET* iccData = nullptr;
    if (setjmp(err.jump)) {
        std::free(iccData);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, job.input.data(), static_cast<unsigned long>(job.input.size()));
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 13, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    auto& h = job.header;
    h.width = cinfo.image_width;
    h.height = cinfo.image_height;
    h.components = cinfo.num_components;
    h.colorSpace = cinfo.jpeg_color_space;
    h.adobe = cinfo.saw_Adobe_marker;
    if (cinfo.saw_JFIF_marker) {
        h.densityUnit = cinfo.density_unit;
        h.xDensity = cinfo.X_density;
        h.yDensity = cinfo.Y_density;
    }
    if (!job.decodePixels) {
        collectMarkers(cinfo, job);
        unsigned int iccLength = 0;
        if (jpeg_read_icc_profile(&cinfo, &iccData, &iccLength) && iccData) {
            job.icc->assign(iccData, iccData + iccLength);
        }
        std::free(iccData);
        iccData = nullptr;
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        cinfo.out_color_space = JCS_CMYK;
    } else if (cinfo.jpeg_color_space == JCS_GRAYSCALE) {
        cinfo.out_color_space = JCS_GRAYSCALE;
    } else {
        cinfo.out_color_space = JCS_RGB;
    }
    jpeg_calc_output_dimensions(&cinfo);
    if (!allocate(job, std::size_t(cinfo.output_width) * std::size_t(cinfo.output_components), cinfo.output_height)) {
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION y = cinfo.output_scanline;
        const JDIMENSION first = job.windowRows ? y - y % job.windowRows : 0;
        JSAMPROW row = job.rows + std::size_t(y - first) * job.bytesPerRow;
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (job.windowRows &&
            (cinfo.output_scanline - first == job.windowRows || cinfo.output_scanline == cinfo.output_height)) {
            if (!handBand(job, first, cinfo.output_scanline - first)) {
                jpeg_destroy_decompress(&cinfo);
                return true;
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

class JPEGDecoder final : public ImageSourceDecoder {
public:
    explicit JPEGDecoder(const Bytes& data) : m_data(data) {
        JPEGRead job;
        job.input = data.span();
        job.blocks = &m_info.blocks;
        ByteVector icc;
        job.icc = &icc;
        JPEGError err{};
        if (!runJPEGRead(job, err)) {
            fail(ImageIOErrorCode::corruptData, std::string("JPEG header: ") + err.message);
        }
        const auto& h = job.header;
        m_info.width = h.width;
        m_info.height = h.height;
        m_info.bitsPerComponent = 8;
        switch (h.colorSpace) {
        case JCS_GRAYSCALE:
            m_info.colorModel = ColorModel::monochrome;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            m_info.colorModel = ColorModel::cmyk;
            break;
        default:
            m_info.colorModel = h.components == 3 ? ColorModel::rgb : ColorModel::unknown;
            break;
        }
        if (m_info.colorModel == ColorModel::unknown) {
            fail(ImageIOErrorCode::unsupportedType, "JPEG: unsupported colour space");
        }
        m_adobeInverted = h.adobe && m_info.colorModel == ColorModel::cmyk;
        if (h.densityUnit == 1 || h.densityUnit == 2) {
            const double f = h.densityUnit == 2 ? 2.54 : 1.0;
            if (h.xDensity > 0 && h.yDensity > 0) {
                m_info.dpiWidth = h.xDensity * f;
                m_info.dpiHeight = h.yDensity * f;
            }
        }
        if (!icc.empty()) {
            m_info.icc = Bytes(std::move(icc));
        }
        m_info.formatDictionaryKey = std::string(kCGImagePropertyJFIFDictionary);
        if (h.densityUnit != 0) {
            m_info.formatProperties.set("DensityUnit", std::int64_t(h.densityUnit));
            m_info.formatProperties.set("XDensity", std::int64_t(h.xDensity));
            m_info.formatProperties.set("YDensity", std::int64_t(h.yDensity));
        }
    }

    std::size_t count() const override { return 1; }
    const FrameInfo& info(std::size_t) override { return m_info; }

    Image decode(std::size_t index, std::uint64_t maxPixelBytes) override {
        return decodeInto(index, maxPixelBytes, {});
    }

    Image decodeInto(std::size_t, std::uint64_t maxPixelBytes, const RowDestinationRequest& destination) override {
        ByteVector pixels;
        MetadataBlocks scratch;
        JPEGRead job;
        job.input = m_data.span();
        job.decodePixels = true;
        job.maxPixelBytes = maxPixelBytes;
        job.pixels = &pixels;
        job.blocks = &scratch;
        job.destinationRequest = destination ? &destination : nullptr;
        job.colorModel = m_info.colorModel;
        job.adobeInverted = m_adobeInverted;
        JPEGError err{};
        const bool ok = runJPEGRead(job, err);
        if (job.requestFailure) {
            std::rethrow_exception(job.requestFailure);
        }
        if (job.failure) {
            fail(job.failureCode, job.failure);
        }
        if (err.truncated) {
            fail(ImageIOErrorCode::corruptData, "JPEG image data: the data ends before the image does");
        }
        if (!ok) {
            fail(ImageIOErrorCode::corruptData, std::string("JPEG image data: ") + err.message);
        }
        Image image = jpegDescription(m_info.width, m_info.height, m_info.colorModel, job.bytesPerRow);
        if (m_adobeInverted && job.windowRows == 0) {
            invertRows(job.rows, job.bytesPerRow, std::size_t(image.width) * image.componentsPerPixel, image.height);
        }
        if (job.intoDestination) {
            return image;
        }
        image.pixels = Bytes(std::move(pixels));
        image.validate();
        return image;
    }

private:
    Bytes m_data;
    FrameInfo m_info;
    bool m_adobeInverted = false;
};

// --- writing ---------------------------------------------------------------------------

struct JPEGWrite {
    const std::uint8_t* pixels = nullptr; // 8-bit, `components` per pixel, tightly packed rows
    std::uint32_t width = 0, height = 0;
    int components = 3;
    J_COLOR_SPACE colorSpace = JCS_RGB;
    int quality = 75;
    std::optional<double> dpiWidth, dpiHeight;
    const MetadataBlocks* blocks = nullptr;
    const Bytes* icc = nullptr;
    const ByteVector* app13 = nullptr;
    const ByteVector* exifMarker = nullptr;
    const ByteVector* xmpMarker = nullptr;
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
};

bool runJPEGWrite(JPEGWrite& job, JPEGError& err) {
    jpeg_compress_struct cinfo;
    cinfo.err = jpeg_std_error(&err.manager);
    err.manager.error_exit = onError;
    err.manager.emit_message = onMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(job.output);
        job.output = nullptr;
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &job.output, &job.outputSize);
    cinfo.image_width = job.width;
    cinfo.image_height = job.height;
    cinfo.input_components = job.components;
    cinfo.in_color_space = job.colorSpace;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, job.quality, TRUE);
    if (job.colorSpace == JCS_CMYK) {
        cinfo.write_Adobe_marker = TRUE;
    }
    if (job.dpiWidth && job.dpiHeight) {
        cinfo.write_JFIF_header = TRUE;
        cinfo.density_unit = 1;
        cinfo.X_density = static_cast<UINT16>(std::lround(*job.dpiWidth));
        cinfo.Y_density = static_cast<UINT16>(std::lround(*job.dpiHeight));
    }
    jpeg_start_compress(&cinfo, TRUE);
    if (!job.exifMarker->empty()) {
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, job.exifMarker->data(), unsigned(job.exifMarker->size()));
    }
    if (!job.xmpMarker->empty()) {
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, job.xmpMarker->data(), unsigned(job.xmpMarker->size()));
    }
    if (!job.app13->empty()) {
        jpeg_write_marker(&cinfo, JPEG_APP0 + 13, job.app13->data(), unsigned(job.app13->size()));
    }
    if (!job.icc->empty()) {
        jpeg_write_icc_profile(&cinfo, job.icc->data(), unsigned(job.icc->size()));
    }
    const std::size_t stride = std::size_t(job.width) * std::size_t(job.components);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(job.pixels + std::size_t(cinfo.next_scanline) * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

std::unique_ptr<ImageSourceDecoder> makeJPEGDecoder(const Bytes& data, std::uint64_t) {
    return std::make_unique<JPEGDecoder>(data);
}

ByteVector encodeJPEG(const std::vector<EncodeFrame>& frames, const EncodeSettings& settings) {
    if (frames.size() != 1) {
        fail(ImageIOErrorCode::invalidArgument, "JPEG holds exactly one image");
    }
    const EncodeFrame& f = frames.front();
    const Image& im = f.image;
    const int colour = colorComponentCount(im.colorModel);
    if ((im.colorModel != ColorModel::rgb && im.colorModel != ColorModel::monochrome &&
         im.colorModel != ColorModel::cmyk) ||
        im.sampleFormat != SampleFormat::unsignedInteger || (im.bitsPerComponent != 8 && im.bitsPerComponent != 16)) {
        fail(ImageIOErrorCode::unsupportedType, "JPEG: only 8- or 16-bit grey, RGB and CMYK images can be written");
    }
    if (im.width > JPEG_MAX_DIMENSION || im.height > JPEG_MAX_DIMENSION) {
        fail(ImageIOErrorCode::tooLarge, "JPEG: the image is wider or taller than 65500 pixels");
    }

    // JPEG keeps 8 bits and no alpha: 16-bit samples are rounded to 8, alpha is dropped,
    // and CMYK is stored inverted with the Adobe marker, as readers expect.
    ByteVector packed(std::size_t(im.width) * std::size_t(im.height) * std::size_t(colour));
    const bool invert = im.colorModel == ColorModel::cmyk;
    for (std::uint32_t y = 0; y < im.height; ++y) {
        std::uint8_t* out = packed.data() + std::size_t(y) * im.width * std::size_t(colour);
        if (im.bitsPerComponent == 8) {
            const auto row = im.rowAs<std::uint8_t>(y);
            for (std::uint32_t x = 0; x < im.width; ++x) {
                for (int c = 0; c < colour; ++c) {
                    const std::uint8_t v = row[std::size_t(x) * im.componentsPerPixel + std::size_t(c)];
                    *out++ = invert ? std::uint8_t(255 - v) : v;
                }
            }
        } else {
            const auto row = im.rowAs<std::uint16_t>(y);
            for (std::uint32_t x = 0; x < im.width; ++x) {
                for (int c = 0; c < colour; ++c) {
                    const std::uint32_t v = row[std::size_t(x) * im.componentsPerPixel + std::size_t(c)];
                    const auto b = std::uint8_t((v * 255 + 32767) / 65535);
                    *out++ = invert ? std::uint8_t(255 - b) : b;
                }
            }
        }
    }
    ByteVector exifMarker, xmpMarker, app13;
    if (!f.blocks.exif.empty() && f.blocks.exif.size() + kExifHeader.size() <= 65533) {
        exifMarker.resize(kExifHeader.size() + f.blocks.exif.size());
        std::memcpy(exifMarker.data(), kExifHeader.data(), kExifHeader.size());
        std::memcpy(exifMarker.data() + kExifHeader.size(), f.blocks.exif.data(), f.blocks.exif.size());
    }
    if (!f.blocks.xmp.empty() && f.blocks.xmp.size() + kXMPHeader.size() <= 65533) {
        xmpMarker.resize(kXMPHeader.size() + f.blocks.xmp.size());
        std::memcpy(xmpMarker.data(), kXMPHeader.data(), kXMPHeader.size());
        std::memcpy(xmpMarker.data() + kXMPHeader.size(), f.blocks.xmp.data(), f.blocks.xmp.size());
    }
    if (!f.blocks.iptc.empty() && f.blocks.iptc.size() + 40 <= 65533) {
        app13.assign(kPhotoshopHeader.begin(), kPhotoshopHeader.end());
        const std::uint8_t head[] = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0};
        app13.insert(app13.end(), std::begin(head), std::end(head));
        const auto n = static_cast<std::uint32_t>(f.blocks.iptc.size());
        for (int s = 24; s >= 0; s -= 8) {
            app13.push_back(std::uint8_t(n >> s));
        }
        app13.insert(app13.end(), f.blocks.iptc.begin(), f.blocks.iptc.end());
        if (n % 2) {
            app13.push_back(0);
        }
    }
    JPEGWrite job;
    job.pixels = packed.data();
    job.width = im.width;
    job.height = im.height;
    job.components = colour;
    job.colorSpace = im.colorModel == ColorModel::monochrome ? JCS_GRAYSCALE
                     : im.colorModel == ColorModel::cmyk     ? JCS_CMYK
                                                             : JCS_RGB;
    const double q = settings.quality.value_or(0.75);
    job.quality = std::isfinite(q) ? int(std::lround(std::clamp(q, 0.0, 1.0) * 100.0)) : 75;
    job.quality = std::max(job.quality, 1);
    job.dpiWidth = f.properties.real(kCGImagePropertyDPIWidth);
    job.dpiHeight = f.properties.real(kCGImagePropertyDPIHeight);
    if (!(job.dpiWidth && job.dpiHeight && *job.dpiWidth >= 1 && *job.dpiHeight >= 1 && *job.dpiWidth <= 65535 &&
          *job.dpiHeight <= 65535)) {
        job.dpiWidth.reset();
        job.dpiHeight.reset();
    }
    job.blocks = &f.blocks;
    job.icc = &im.iccProfile;
    job.exifMarker = &exifMarker;
    job.xmpMarker = &xmpMarker;
    job.app13 = &app13;
    JPEGError err{};
    if (!runJPEGWrite(job, err)) {
        fail(ImageIOErrorCode::writeFailed, std::string("JPEG: ") + err.message);
    }
    ByteVector out(job.output, job.output + job.outputSize);
    std::free(job.output);
    return out;
}

} // namespace imageio
