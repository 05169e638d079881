// WebP through libwebp (read only): still images decoded straight into our or the caller's rows,
// animations composed frame by frame by libwebp's animation decoder. Profile, EXIF and XMP
// come from the container's chunks.
#include "Platform/imageio/Codec_p.hpp"
#include "Platform/imageio/PropertyKeys.hpp"

#include <webp/decode.h>
#include <webp/demux.h>

#include <limits>

namespace imageio {

namespace {

// Lets unique_ptr release libwebp's handles, so they are freed on the error paths too.
struct DemuxCloser {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct AnimCloser {
    void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

// Returns a copy of the first chunk with this name (libwebp counts from 1), or nothing when there
// is none. The name must have four characters, which is why "XMP " ends in a space. The copy has
// to be made before the iterator is released.
ByteVector chunk(WebPDemuxer* demux, const char* fourcc) {
    WebPChunkIterator it;
    ByteVector out;
    if (WebPDemuxGetChunk(demux, fourcc, 1, &it)) {
        out.assign(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
        WebPDemuxReleaseChunkIterator(&it);
    }
    return out;
}

class WebPDecoder final : public ImageSourceDecoder {
public:
    // Everything but the pixels is read here, so count and info need no further parsing. The code
    // after each fail call uses what was just checked and so depends on fail not returning. The
    // demuxer lives only as long as the constructor; decoding starts again from m_data.
    explicit WebPDecoder(const Bytes& data) : m_data(data) {
        WebPBitstreamFeatures features;
        if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK) {
            fail(ImageIOErrorCode::corruptData, "WebP header: unreadable");
        }
        // WebPData only points at the bytes, which therefore have to outlive the demuxer.
        WebPData webp{data.data(), data.size()};
        std::unique_ptr<WebPDemuxer, DemuxCloser> demux(WebPDemux(&webp));
        if (!demux) {
            fail(ImageIOErrorCode::corruptData, "WebP container: unreadable");
        }
        const std::uint32_t frames = WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT);
        m_animated = features.has_animation;
        m_count = m_animated ? frames : 1;
        if (m_count == 0) {
            fail(ImageIOErrorCode::corruptData, "WebP: no frame");
        }
        FrameInfo info;
        // Frames of an animation may cover just part of the canvas, but the animation decoder
        // delivers whole canvases, so the canvas size holds for every frame and one FrameInfo is
        // enough.
        info.width = m_animated ? WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH) : std::uint32_t(features.width);
        info.height = m_animated ? WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT) : std::uint32_t(features.height);
        if (info.width == 0 || info.height == 0) {
            fail(ImageIOErrorCode::corruptData, "WebP: image without pixels");
        }
        info.bitsPerComponent = 8;
        info.colorModel = ColorModel::rgb;
        // The animation decoder is asked for RGBA below, so an animation counts as having alpha
        // even if its frames are opaque.
        info.hasAlpha = features.has_alpha || m_animated;
        const ByteVector icc = chunk(demux.get(), "ICCP");
        if (!icc.empty()) {
            info.icc = Bytes(icc);
        }
        ByteVector exif = chunk(demux.get(), "EXIF");
        // Some files put this six-byte prefix before the Exif data. It is dropped so that the
        // block starts with its TIFF header; the size check keeps memcmp within short chunks.
        if (exif.size() >= 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0) {
            exif.erase(exif.begin(), exif.begin() + 6);
        }
        info.blocks.exif = Bytes(std::move(exif));
        info.blocks.xmp = chunk(demux.get(), "XMP ");
        info.formatDictionaryKey = std::string(kCGImagePropertyWebPDictionary);
        m_info = std::move(info);
    }

    std::size_t count() const override { return m_count; }
    const FrameInfo& info(std::size_t) override { return m_info; }

    Image decode(std::size_t index, std::uint64_t maxPixelBytes) override {
        return decodeInto(index, maxPixelBytes, {});
    }

    // Still images and animations share the choice of target: base and stride describe either the
    // caller's rows or a buffer allocated here, and the decoding below does not need to know
    // which.
    Image decodeInto(std::size_t index, std::uint64_t maxPixelBytes, const RowDestinationRequest& request) override {
        const std::uint32_t components = m_info.hasAlpha ? 4 : 3;
        Image image{.width = m_info.width,
                    .height = m_info.height,
                    .componentsPerPixel = components,
                    .alphaInfo = m_info.hasAlpha ? AlphaInfo::last : AlphaInfo::none};
        image.bytesPerRow = checkedPixelRowBytes(m_info.width, m_info.height, 8 * components, maxPixelBytes);
        // libwebp takes the stride as an int.
        std::optional<RowDestination> destination = askRowDestination(request, image);
        if (destination && destination->bytesPerRow > std::size_t(std::numeric_limits<int>::max())) {
            // Dropping the offer falls back to a buffer of our own, where narrowing the stride to
            // int would otherwise change its value.
            destination.reset();
        }
        ByteVector pixels;
        std::uint8_t* base = nullptr;
        if (destination) {
            base = destination->base;
            // The caller's rows may be longer than the pixels in them, so from here on the stride
            // and rowBytes can differ.
            image.bytesPerRow = destination->bytesPerRow;
        } else {
            pixels = allocatePixels(m_info.width, m_info.height, 8 * components, maxPixelBytes, image.bytesPerRow);
            base = pixels.data();
        }
        const std::size_t stride = image.bytesPerRow;
        const std::size_t rowBytes = std::size_t(m_info.width) * components;
        if (!m_animated) {
            // The last row needs only the image's own length.
            const std::size_t size = stride * (m_info.height - 1) + rowBytes;
            const bool ok = m_info.hasAlpha
                                ? WebPDecodeRGBAInto(m_data.data(), m_data.size(), base, size, int(stride)) != nullptr
                                : WebPDecodeRGBInto(m_data.data(), m_data.size(), base, size, int(stride)) != nullptr;
            if (!ok) {
                fail(ImageIOErrorCode::corruptData, "WebP image data: unreadable");
            }
        } else {
            WebPAnimDecoderOptions options;
            if (!WebPAnimDecoderOptionsInit(&options)) {
                fail(ImageIOErrorCode::corruptData, "WebP animation: decoder unavailable");
            }
            // Colour that is not premultiplied, matching the AlphaInfo::last reported in the
            // image.
            options.color_mode = MODE_RGBA;
            options.use_threads = 0;
            WebPData webp{m_data.data(), m_data.size()};
            std::unique_ptr<WebPAnimDecoder, AnimCloser> dec(WebPAnimDecoderNew(&webp, &options));
            if (!dec) {
                fail(ImageIOErrorCode::corruptData, "WebP animation: unreadable");
            }
            std::uint8_t* frame = nullptr;
            int timestamp = 0;
            // Frames build on the ones before them, and a new decoder starts at the first, so
            // index 3 composes four frames. Reading later frames costs more with each index, and
            // an index past the end fails here.
            for (std::size_t i = 0; i <= index; ++i) {
                if (!WebPAnimDecoderGetNext(dec.get(), &frame, &timestamp) || !frame) {
                    fail(ImageIOErrorCode::corruptData, "WebP animation frame: unreadable");
                }
            }
            // The canvas belongs to the decoder and is packed without gaps, so it is copied row by
            // row into the target's stride before dec goes away.
            for (std::uint32_t y = 0; y < m_info.height; ++y) {
                std::memcpy(base + std::size_t(y) * stride, frame + std::size_t(y) * rowBytes, rowBytes);
            }
        }
        // The pixels are already in the caller's rows, so the returned image carries only the
        // description and its own pixels stay empty.
        if (destination) {
            return image;
        }
        image.pixels = Bytes(std::move(pixels));
        return image;
    }

private:
    Bytes m_data;
    bool m_animated = false;
    std::size_t m_count = 1;
    FrameInfo m_info;
};

} // namespace

std::unique_ptr<ImageSourceDecoder> makeWebPDecoder(const Bytes& data, std::uint64_t) {
    return std::make_unique<WebPDecoder>(data);
}

} // namespace imageio
