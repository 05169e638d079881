// JPEG through libjpeg-turbo. libjpeg reports errors by longjmp, so every libjpeg call runs
// inside one function per direction whose frame holds no object with a destructor.
#include "Platform/imageio/Codec_p.hpp"
#include "Platform/imageio/PropertyKeys.hpp"
#include "Platform/imageio/ReducedJPEG.hpp"

#include <csetjmp>
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

#include "Platform/dispatch/ParallelWorkers.hpp"

#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace imageio {

namespace {

// The lengths are given because the headers contain zero bytes, at which a plain C string would
// end: "Exif" plus two zeros makes 6.
constexpr std::string_view kExifHeader{"Exif\0\0", 6};
constexpr std::string_view kXMPHeader{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::string_view kPhotoshopHeader{"Photoshop 3.0\0", 14};

// libjpeg sees only `manager`, through cinfo->err, and the handlers cast that pointer back to the
// whole struct. So `manager` must stay the first member. The struct lives in the caller of the run
// functions, which lets the message outlast the jump.
struct JPEGError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated;
};

// Replaces libjpeg's default handler, which would end the process. The message is formatted before
// the jump because the landing site destroys cinfo.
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
    // Level -1 marks a warning about damaged data, levels from 0 up are trace messages. Other
    // warnings are passed over in silence and decoding goes on with what libjpeg makes of the
    // data.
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
        // The smallest record takes 12 bytes: signature 4, id 2, an empty name with its padding 2,
        // and size 4.
        while (r.remaining() >= 12) {
            if (r.be(4) != 0x3842494D) { // '8BIM'
                return;
            }
            const auto id = r.be(2);
            const auto nameLength = r.be(1);
            // The name is a length byte plus text, padded so that both together are even. Length 0
            // skips one padding byte (2 in all); length 3 skips just the text (4 in all).
            r.skip(nameLength + ((nameLength + 1) % 2));
            const auto size = r.be(4);
            const auto body = r.bytes(size);
            // Bodies are padded to an even size too, but the last one may end the data without its
            // padding byte, so no more is skipped than is left.
            if (size % 2) {
                r.skip(std::min<std::uint64_t>(1, r.remaining()));
            }
            // The first such resource wins; later ones are not read.
            if (id == 0x0404) {
                iptc.assign(body.begin(), body.end());
                return;
            }
        }
    } catch (const ImageIOError&) {
    }
}

// Copies of the header fields, so that they can be used after the decompressor is destroyed. The
// density stays 0 unless the file has a JFIF marker.
struct JPEGHeader {
    JDIMENSION width = 0, height = 0;
    int components = 0;
    J_COLOR_SPACE colorSpace = JCS_UNKNOWN;
    bool adobe = false;
    int densityUnit = 0;
    UINT16 xDensity = 0, yDensity = 0;
};

// Everything runJPEGRead takes and returns. Members with destructors sit here, in the caller's
// frame, so that a longjmp inside runJPEGRead skips none of them. A header pass needs `blocks` and
// `icc`; a pixel pass needs `pixels` and the output fields. Errors come back in three ways: a
// false return for libjpeg's own, `failure` for the memory limit or allocation, and
// `requestFailure` for an exception from the caller's functions.
struct JPEGRead {
    std::span<const std::uint8_t> input;
    bool decodePixels = false;
    std::uint64_t maxPixelBytes = 0;
    // 1, 2, 4 or 8: the DCT's own reduction, which decodes only the coefficients it needs.
    unsigned int scaleDenominator = 1;
    JDIMENSION outputWidth = 0, outputHeight = 0;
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
    // Dividing the limit avoids the overflow that rowBytes * height could have. With a limit of
    // 9,000,000 and rows of 3,000 bytes, 3,000 rows pass and 3,001 are refused. The test precedes
    // the request, so a caller is never asked about an image over the limit.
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
                                  jpegDescription(job.outputWidth, job.outputHeight, job.colorModel, rowBytes), 1);
        }
        // The request may answer with nothing; then the decoder falls through to its own buffer
        // below. When it does give memory, `pixels` stays empty and the caller's row stride is
        // used.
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
        // Rows are found by the stride, but only rowLength bytes are changed, so padding in the
        // caller's memory stays as it was.
        std::uint8_t* row = rows + std::size_t(y) * bytesPerRow;
        for (std::size_t i = 0; i < rowLength; ++i) {
            row[i] = static_cast<std::uint8_t>(255 - row[i]);
        }
    }
}

// A full window goes to the caller; what it throws is kept, as libjpeg's frames are live.
bool handBand(JPEGRead& job, std::uint32_t first, std::uint32_t count) {
    try {
        // The inversion must come before the callback, since the caller may move the band away and
        // the next one overwrites the window. decodeScaled() therefore leaves windowed images
        // alone.
        if (job.adobeInverted) {
            invertRows(job.rows, job.bytesPerRow,
                       std::size_t(job.outputWidth) * std::size_t(colorComponentCount(job.colorModel)), count);
        }
        (*job.bandWritten)(first, count);
        return true;
    } catch (...) {
        job.requestFailure = std::current_exception();
        return false;
    }
}

// Copies the EXIF, XMP and IPTC payloads out of the markers libjpeg saved, without their
// identifying headers. The first non-empty block of each kind wins. It must run before the
// decompressor is destroyed, which frees the marker list.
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
    // The handlers are installed before jpeg_create_decompress, which can itself report an error.
    cinfo.err = jpeg_std_error(&err.manager);
    err.manager.error_exit = onError;
    err.manager.emit_message = onMessage;
    JOCTET* iccData = nullptr;
    // setjmp returns 0 on the direct call; a handler's longjmp comes back here with 1, from
    // whichever libjpeg call failed below. The reason is then in `err`.
    if (setjmp(err.jump)) {
        std::free(iccData);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // libjpeg reads straight from this memory, so the input must stay alive until the decompressor
    // is destroyed.
    jpeg_mem_src(&cinfo, job.input.data(), static_cast<unsigned long>(job.input.size()));
    // Markers are kept only if asked for before jpeg_read_header. 0xFFFF is the largest length a
    // marker segment can state, so none is cut short. APP1 carries EXIF and XMP, APP2 the ICC
    // profile, APP13 the Photoshop resources.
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
    // The header pass ends here without starting decompression, so it needs no pixel memory. The
    // pixel pass must not enter this branch, as decodeScaled() leaves `icc` null.
    if (!job.decodePixels) {
        collectMarkers(cinfo, job);
        unsigned int iccLength = 0;
        // The profile may be spread over several APP2 markers; libjpeg joins them in a malloc'ed
        // buffer that the caller has to free.
        if (jpeg_read_icc_profile(&cinfo, &iccData, &iccLength) && iccData) {
            job.icc->assign(iccData, iccData + iccLength);
        }
        std::free(iccData);
        iccData = nullptr;
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    // libjpeg converts YCCK to CMYK but not to RGB, so four-component files stay CMYK. The choice
    // has to agree with the colour model set in the JPEGDecoder constructor, from which row
    // lengths and the description are computed.
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        cinfo.out_color_space = JCS_CMYK;
    } else if (cinfo.jpeg_color_space == JCS_GRAYSCALE) {
        cinfo.out_color_space = JCS_GRAYSCALE;
    } else {
        cinfo.out_color_space = JCS_RGB;
    }
    cinfo.scale_num = 1;
    cinfo.scale_denom = job.scaleDenominator;
    // Gives the scaled size before decompression starts, so the limit can be checked first.
    // Partial pixels round up: a width of 1001 at 1/4 becomes 251.
    jpeg_calc_output_dimensions(&cinfo);
    job.outputWidth = cinfo.output_width;
    job.outputHeight = cinfo.output_height;
    if (!allocate(job, std::size_t(cinfo.output_width) * std::size_t(cinfo.output_components), cinfo.output_height)) {
        jpeg_destroy_decompress(&cinfo);
        // True although nothing was decoded: libjpeg itself did not fail, and allocate() has left
        // the reason in the job for decodeScaled() to report.
        return true;
    }
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION y = cinfo.output_scanline;
        // The first row of the band that holds y. With a window of 100 rows, row 250 belongs to
        // the band starting at 200 and is written at row 50 of the window.
        const JDIMENSION first = job.windowRows ? y - y % job.windowRows : 0;
        JSAMPROW row = job.rows + std::size_t(y - first) * job.bytesPerRow;
        jpeg_read_scanlines(&cinfo, &row, 1);
        // A band is handed over when the window is full or the image ends. An image of 250 rows
        // with a window of 100 gives bands (0, 100), (100, 100) and (200, 50).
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

// Reads the headers once, in the constructor, and keeps the file's bytes; each decode starts a new
// decompressor over them. The info therefore stays the same whatever is decoded, including at a
// reduced size.
class JPEGDecoder final : public ImageSourceDecoder {
public:
    explicit JPEGDecoder(const Bytes& data) : m_data(data) {
        JPEGRead job;
        job.input = data.span();
        // Markers go straight into the frame's info. The profile takes a detour through a local
        // vector, as the info holds it as Bytes.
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
            // With three components libjpeg is asked for RGB. Any other count in a colour space
            // not listed above ends in the unsupportedType error below.
            m_info.colorModel = h.components == 3 ? ColorModel::rgb : ColorModel::unknown;
            break;
        }
        if (m_info.colorModel == ColorModel::unknown) {
            fail(ImageIOErrorCode::unsupportedType, "JPEG: unsupported colour space");
        }
        // The Adobe marker also occurs in RGB files, where it says nothing about inversion, so it
        // counts only for CMYK.
        m_adobeInverted = h.adobe && m_info.colorModel == ColorModel::cmyk;
        if (h.densityUnit == 1 || h.densityUnit == 2) {
            // Unit 1 is dots per inch, unit 2 dots per centimetre: 118 per centimetre becomes
            // 299.72 dpi. Unit 0 gives only a pixel aspect ratio, so no resolution is set for it.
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
        return decodeScaled(maxPixelBytes, destination, 1);
    }

    Image decodeScaled(std::uint64_t maxPixelBytes, const RowDestinationRequest& destination,
                       unsigned int scaleDenominator) {
        ByteVector pixels;
        // The pixel pass leaves the metadata aside; the constructor has already put it into
        // m_info.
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
        job.scaleDenominator = scaleDenominator;
        JPEGError err{};
        const bool ok = runJPEGRead(job, err);
        // The order matters. The first two kinds of failure arrive with `ok` true, so testing `ok`
        // alone would miss them. Truncation arrives with `ok` false and is tested ahead of it to
        // get a message of its own.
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
        // The size comes from the job and not from m_info, since a reduced decode delivers fewer
        // pixels than the header states.
        Image image = jpegDescription(job.outputWidth, job.outputHeight, m_info.colorModel, job.bytesPerRow);
        // Windowed bands were inverted in handBand(); a second pass here would act on rows the
        // caller has already taken.
        if (m_adobeInverted && job.windowRows == 0) {
            invertRows(job.rows, job.bytesPerRow, std::size_t(image.width) * image.componentsPerPixel, image.height);
        }
        // The pixels are in the caller's memory, so the image goes back with its description
        // alone. The buffer below is still empty in this case.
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

// Fills `rows` packed 8-bit rows of the image from row `y` on into `out`.
using JPEGRowPacking = void (*)(const Image& image, std::uint32_t y, std::uint32_t rows, bool invert,
                                std::uint8_t* out);

// One encoding task, for the whole image or for one strip. encodedJPEGStrips() copies it for each
// strip: the copies share the image, profile and marker pointers, which are only read, while
// `scratch`, `output` and the row range belong to each copy. `output` is a buffer allocated by
// libjpeg that must be released with free().
struct JPEGWrite {
    const Image* image = nullptr;
    // Packs rows into `scratch` (kJPEGPackRows rows); none when the image's rows are fed as they are.
    JPEGRowPacking pack = nullptr;
    std::uint8_t* scratch = nullptr;
    bool invert = false;
    // The rows [firstRow, firstRow + rows) of the image, encoded as an image of their own.
    std::uint32_t firstRow = 0, rows = 0;
    int components = 3;
    J_COLOR_SPACE colorSpace = JCS_RGB;
    int quality = 75;
    std::optional<double> dpiWidth, dpiHeight;
    // The application markers go only into the part that keeps its headers.
    bool markers = true;
    const Bytes* icc = nullptr;
    const ByteVector* app13 = nullptr;
    const ByteVector* exifMarker = nullptr;
    const ByteVector* xmpMarker = nullptr;
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
};

// The scratch memory is sized by this as well, so both uses have to change together.
constexpr std::uint32_t kJPEGPackRows = 16;

// Encodes the rows [firstRow, firstRow + rows) as a complete JPEG stream in memory. On success the
// caller owns job.output; on failure it is freed and set to null, and the message is in `err`.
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
    cinfo.image_width = job.image->width;
    cinfo.image_height = job.rows;
    // Component count and colour space must be set before jpeg_set_defaults, which derives the
    // file's colour space and sampling from them. Quality and header choices follow it, or the
    // defaults would overwrite them.
    cinfo.input_components = job.components;
    cinfo.in_color_space = job.colorSpace;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, job.quality, TRUE);
    if (job.colorSpace == JCS_CMYK) {
        cinfo.write_Adobe_marker = TRUE;
    }
    if (job.dpiWidth && job.dpiHeight) {
        // libjpeg writes no JFIF header for CMYK by default, and the density has no other place in
        // the stream. encodeJPEG() has limited both values to 1 to 65535, so they fit the 16-bit
        // fields.
        cinfo.write_JFIF_header = TRUE;
        cinfo.density_unit = 1;
        cinfo.X_density = static_cast<UINT16>(std::lround(*job.dpiWidth));
        cinfo.Y_density = static_cast<UINT16>(std::lround(*job.dpiHeight));
    }
    jpeg_start_compress(&cinfo, TRUE);
    // Application markers can only be written between jpeg_start_compress and the first scanline.
    if (job.markers && !job.exifMarker->empty()) {
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, job.exifMarker->data(), unsigned(job.exifMarker->size()));
    }
    if (job.markers && !job.xmpMarker->empty()) {
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, job.xmpMarker->data(), unsigned(job.xmpMarker->size()));
    }
    if (job.markers && !job.app13->empty()) {
        jpeg_write_marker(&cinfo, JPEG_APP0 + 13, job.app13->data(), unsigned(job.app13->size()));
    }
    if (job.markers && !job.icc->empty()) {
        // Splits a large profile over several APP2 markers, so it has no size limit like the one
        // encodeJPEG() puts on the other blocks.
        jpeg_write_icc_profile(&cinfo, job.icc->data(), unsigned(job.icc->size()));
    }
    const std::size_t stride = std::size_t(job.image->width) * std::size_t(job.components);
    JSAMPROW rows[kJPEGPackRows];
    while (cinfo.next_scanline < cinfo.image_height) {
        // next_scanline counts within the strip, so the strip's first row is added to find the row
        // of the image.
        const std::uint32_t y = job.firstRow + cinfo.next_scanline;
        const std::uint32_t n = std::min(kJPEGPackRows, cinfo.image_height - cinfo.next_scanline);
        for (std::uint32_t i = 0; i < n; ++i) {
            // Packed rows reuse the same scratch lines on every turn; unpacked ones point into the
            // image. The cast only satisfies libjpeg's signature, which takes non-const rows but
            // does not write to them.
            rows[i] =
                job.pack ? job.scratch + std::size_t(i) * stride : const_cast<JSAMPROW>(job.image->row(y + i).data());
        }
        if (job.pack) {
            job.pack(*job.image, y, n, job.invert, job.scratch);
        }
        jpeg_write_scanlines(&cinfo, rows, n);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// JPEG keeps 8 bits and no alpha: 16-bit samples are rounded to 8, alpha is dropped, and
// CMYK is stored inverted with the Adobe marker, as readers expect.
template <typename T>
void packJPEGRows(const Image& image, std::uint32_t y, std::uint32_t rows, bool invert, std::uint8_t* out) {
    const int colour = colorComponentCount(image.colorModel);
    for (std::uint32_t r = 0; r < rows; ++r) {
        const auto row = image.rowAs<T>(y + r);
        for (std::uint32_t x = 0; x < image.width; ++x) {
            for (int c = 0; c < colour; ++c) {
                // Stepping by componentsPerPixel while reading only the colour components is what
                // drops alpha: an RGBA pixel advances by 4 and copies 3.
                const std::uint32_t v = row[std::size_t(x) * image.componentsPerPixel + std::size_t(c)];
                // Adding half the divisor rounds to nearest: 128 becomes 0, 129 becomes 1 and
                // 65535 becomes 255. The largest intermediate value, 16,744,192, fits in 32 bits.
                const auto b =
                    std::is_same_v<T, std::uint8_t> ? std::uint8_t(v) : std::uint8_t((v * 255 + 32767) / 65535);
                *out++ = invert ? std::uint8_t(255 - b) : b;
            }
        }
    }
}

// The pixel size of a minimum coded unit under libjpeg's default sampling: RGB becomes
// YCbCr with chroma halved both ways, grey and CMYK keep every sample.
std::uint32_t jpegMCUSide(J_COLOR_SPACE space) { return space == JCS_RGB ? 16 : 8; }

// Where a libjpeg stream's parts lie: the frame header's height field, the start of scan
// and the entropy-coded data between it and the end marker.
struct JPEGStreamParts {
    // Byte offsets from the start of the stream. 0 stands for "not found", which no real part can
    // have, as the stream begins with the start marker.
    std::size_t heightField = 0;
    std::size_t startOfScan = 0;
    std::size_t dataBegin = 0;
    std::size_t dataEnd = 0;
};

// Walks the header segments up to the first start of scan and takes all that follows, up to the
// end marker, as one scan's data. That fits the streams of runJPEGWrite(), which does not ask for
// progressive output; a file with several scans would be misread.
std::optional<JPEGStreamParts> jpegStreamParts(std::span<const std::uint8_t> s) {
    JPEGStreamParts parts;
    std::size_t at = 2; // past SOI
    while (at + 4 <= s.size() && s[at] == 0xFF) {
        const std::uint8_t marker = s[at + 1];
        const std::size_t length = (std::size_t(s[at + 2]) << 8) | s[at + 3];
        if (marker >= 0xC0 && marker <= 0xC2) {
            // The frame header has the marker (2 bytes), the length (2) and the sample precision
            // (1) ahead of the height.
            parts.heightField = at + 5;
        }
        if (marker == 0xDA) {
            parts.startOfScan = at;
            // A segment's length counts its own two bytes but not the marker's two.
            parts.dataBegin = at + 2 + length;
            break;
        }
        at += 2 + length;
    }
    // The size test stands before the two reads at the end, so short data is rejected without
    // reading outside it.
    if (parts.heightField == 0 || parts.dataBegin == 0 || parts.dataBegin + 2 > s.size() || s[s.size() - 2] != 0xFF ||
        s[s.size() - 1] != 0xD9) {
        return std::nullopt;
    }
    parts.dataEnd = s.size() - 2;
    return parts;
}

ByteVector finishedJPEGOutput(JPEGWrite& job) {
    // Ownership is taken before the copy, so libjpeg's buffer is freed even if the vector cannot
    // be allocated.
    const std::unique_ptr<unsigned char, decltype(&std::free)> owned(job.output, &std::free);
    job.output = nullptr;
    return ByteVector(owned.get(), owned.get() + job.outputSize);
}

// Takes the job by value, so the scratch and output pointers set here stay out of the caller's
// copy. The scratch vector comes from outside to be reused from strip to strip; at 4,000 RGB
// pixels a row it holds 16 * 4,000 * 3 = 192,000 bytes.
ByteVector encodedJPEGPart(JPEGWrite job, std::vector<std::uint8_t>& scratch) {
    if (job.pack) {
        scratch.resize(std::size_t(kJPEGPackRows) * job.image->width * std::size_t(job.components));
        job.scratch = scratch.data();
    }
    JPEGError err{};
    if (!runJPEGWrite(job, err)) {
        fail(ImageIOErrorCode::writeFailed, std::string("JPEG: ") + err.message);
    }
    return finishedJPEGOutput(job);
}

// A large image is encoded in strips of whole MCU rows on the worker pool, each as an image
// of its own (its DC predictions start afresh, as after a restart marker), and the strips'
// entropy-coded data are joined by restart markers behind the first strip's headers, with
// the full height and the restart interval: the bytes libjpeg writes with that interval in
// one pass.
ByteVector encodedJPEGStrips(const JPEGWrite& job, std::uint32_t stripRows, std::uint32_t interval) {
    const std::uint32_t height = job.image->height;
    // Rounds up, so the last strip may be shorter: 1,000 rows in strips of 480 make three, of 480,
    // 480 and 40 rows.
    const std::size_t count = (height + stripRows - 1) / stripRows;
    std::vector<ByteVector> parts(count);
    tbb::enumerable_thread_specific<std::vector<std::uint8_t>> scratch;
    // Each task writes only its own slot in `parts` and `failures`, so no lock is needed.
    // Exceptions are kept until all strips are done, and the one with the lowest index is then
    // rethrown.
    std::vector<std::exception_ptr> failures(count);
    dispatch::retainParallelWorkers();
    tbb::parallel_for(std::size_t{0}, count, std::size_t{1}, [&](std::size_t i) {
        try {
            JPEGWrite part = job;
            part.firstRow = std::uint32_t(i) * stripRows;
            part.rows = std::min(stripRows, height - part.firstRow);
            // Only the first strip's headers reach the result. They serve all the strips because
            // quality and colour space, and with them the tables, are the same in each.
            part.markers = i == 0;
            parts[i] = encodedJPEGPart(part, scratch.local());
        } catch (...) {
            failures[i] = std::current_exception();
        }
    });
    for (const auto& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    std::vector<JPEGStreamParts> layout(count);
    std::size_t size = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto found = jpegStreamParts(parts[i]);
        if (!found) {
            fail(ImageIOErrorCode::writeFailed, "JPEG: a strip's stream is not laid out as expected");
        }
        layout[i] = *found;
        // The first strip counts with its headers, each later one with a two-byte restart marker
        // in place of them.
        size += (i == 0 ? found->dataBegin : 2) + (found->dataEnd - found->dataBegin);
    }
    constexpr std::size_t restartMarker = 6;
    ByteVector out;
    out.reserve(size + restartMarker + 2);
    const ByteVector& first = parts[0];
    out.insert(out.end(), first.begin(), first.begin() + std::ptrdiff_t(layout[0].startOfScan));
    // The first strip's header states only that strip's rows, so the full height replaces it, high
    // byte first: 3,000 is stored as 0x0B, 0xB8. The offset holds in `out` because everything
    // before the start of scan was copied from byte 0.
    out[layout[0].heightField] = std::uint8_t(height >> 8);
    out[layout[0].heightField + 1] = std::uint8_t(height);
    // The restart interval segment: marker, length 4, then the number of MCUs between restart
    // markers in 16 bits. It goes in ahead of the start of scan, as it has to be known before the
    // data is decoded.
    const std::uint8_t dri[] = {0xFF, 0xDD, 0x00, 0x04, std::uint8_t(interval >> 8), std::uint8_t(interval)};
    out.insert(out.end(), std::begin(dri), std::end(dri));
    for (std::size_t i = 0; i < count; ++i) {
        const ByteVector& p = parts[i];
        if (i == 0) {
            out.insert(out.end(), p.begin() + std::ptrdiff_t(layout[0].startOfScan),
                       p.begin() + std::ptrdiff_t(layout[0].dataEnd));
        } else {
            out.push_back(0xFF);
            // Restart markers count from 0xD0 to 0xD7 and begin again: strip 1 gets 0xD0, strip 8
            // gets 0xD7 and strip 9 gets 0xD0. Decoders use the number to notice lost data.
            out.push_back(std::uint8_t(0xD0 + (i - 1) % 8));
            out.insert(out.end(), p.begin() + std::ptrdiff_t(layout[i].dataBegin),
                       p.begin() + std::ptrdiff_t(layout[i].dataEnd));
        }
        // Swapping with an empty vector releases the strip's memory at once, where clear() would
        // keep its capacity.
        ByteVector().swap(parts[i]);
    }
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

} // namespace

// The limit is not needed yet, since the constructor reads only headers; it is passed again with
// each decode.
std::unique_ptr<ImageSourceDecoder> makeJPEGDecoder(const Bytes& data, std::uint64_t) {
    return std::make_unique<JPEGDecoder>(data);
}

Image decodeReducedJPEG(const Bytes& data, std::uint32_t longSide, std::uint64_t maxPixelBytes) {
    JPEGDecoder decoder(data);
    const FrameInfo& info = decoder.info(0);
    const std::uint32_t side = std::max(info.width, info.height);
    unsigned int denominator = 1;
    // ceil(side / d) is what libjpeg delivers at 1/d.
    while (denominator < 8 && longSide > 0 && (side + 2 * denominator - 1) / (2 * denominator) >= longSide) {
        denominator *= 2;
    }
    return decoder.decodeScaled(maxPixelBytes, {}, denominator);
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

    ByteVector exifMarker, xmpMarker, app13;
    // A marker segment holds at most 65,535 bytes including its two length bytes, which leaves
    // 65,533. A block that does not fit is left out and the image is written without it.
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
    // The 40 bytes cover what is added around the block: header 14, resource head 8, size 4 and at
    // most one byte of padding.
    if (!f.blocks.iptc.empty() && f.blocks.iptc.size() + 40 <= 65533) {
        app13.assign(kPhotoshopHeader.begin(), kPhotoshopHeader.end());
        // One image resource as iptcFromResources() reads it back: signature, id 0x0404 and an
        // empty name padded to two bytes. The size follows, high byte first, and does not include
        // the padding byte.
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
    job.image = &im;
    job.rows = im.height;
    job.components = colour;
    job.colorSpace = im.colorModel == ColorModel::monochrome ? JCS_GRAYSCALE
                     : im.colorModel == ColorModel::cmyk     ? JCS_CMYK
                                                             : JCS_RGB;
    job.invert = im.colorModel == ColorModel::cmyk;
    // Rows that already are what libjpeg takes are fed as they are; others are packed a few
    // rows at a time, never as a second copy of the image.
    const bool asStored = im.bitsPerComponent == 8 && im.componentsPerPixel == std::uint32_t(colour) && !job.invert;
    if (!asStored) {
        job.pack = im.bitsPerComponent == 8 ? &packJPEGRows<std::uint8_t> : &packJPEGRows<std::uint16_t>;
    }
    const double q = settings.quality.value_or(0.75);
    // A quality that is not finite falls back to 75, and the lowest is 1: both 0 and 0.004 end
    // there.
    job.quality = std::isfinite(q) ? int(std::lround(std::clamp(q, 0.0, 1.0) * 100.0)) : 75;
    job.quality = std::max(job.quality, 1);
    job.dpiWidth = f.properties.real(kCGImagePropertyDPIWidth);
    job.dpiHeight = f.properties.real(kCGImagePropertyDPIHeight);
    // Both densities must lie within the 16-bit field's range, or neither is written and libjpeg's
    // defaults stand.
    if (!(job.dpiWidth && job.dpiHeight && *job.dpiWidth >= 1 && *job.dpiHeight >= 1 && *job.dpiWidth <= 65535 &&
          *job.dpiHeight <= 65535)) {
        job.dpiWidth.reset();
        job.dpiHeight.reset();
    }
    job.icc = &im.iccProfile;
    // The job only points at these local vectors; they stay valid because both ways of encoding
    // finish before this function returns.
    job.exifMarker = &exifMarker;
    job.xmpMarker = &xmpMarker;
    job.app13 = &app13;

    const std::uint32_t side = jpegMCUSide(job.colorSpace);
    const std::uint64_t mcusPerRow = (im.width + side - 1) / side;
    // Aims at g_jpegStripPixels pixels a strip, but at least one MCU row, and no more than keeps
    // the restart interval within 16 bits. An RGB image 4,000 pixels wide has 250 MCUs a row, so
    // at most 262 rows. Were the aim 1,000,000 pixels, 1,000,000 / 64,000 gives 15 MCU rows:
    // strips of 240 rows and an interval of 3,750.
    const std::uint64_t mcuRows = std::clamp<std::uint64_t>(
        g_jpegStripPixels / std::max<std::uint64_t>(1, std::uint64_t(im.width) * side), 1, 0xFFFF / mcusPerRow);
    const auto stripRows = std::uint32_t(mcuRows * side);
    // Strips are used only when the image has pixels for at least two of them and is taller than
    // one; otherwise it is encoded in a single pass without restart markers.
    if (std::uint64_t(im.width) * im.height >= 2 * g_jpegStripPixels && stripRows < im.height && mcuRows > 0) {
        return encodedJPEGStrips(job, stripRows, std::uint32_t(mcuRows * mcusPerRow));
    }
    std::vector<std::uint8_t> scratch;
    return encodedJPEGPart(job, scratch);
}

} // namespace imageio
