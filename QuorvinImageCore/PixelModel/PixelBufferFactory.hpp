// PixelBufferFactory: turns a colour model and a bit depth into the pixel type of the table
// (RGB 8/16/32: PixelARGB8, PixelRGBA16, PixelRGBA32; monochrome: PixelGray8, PixelGray16,
// PixelGray32) and makes a SurfacePixelBuffer of it, handed out as AnyPixelBuffer.
// PixelBufferDecoder reads the persisted record ("Size", "Model", "Bit Depth",
// "Is Premultiplied", "Channels") into such a raster, with an empty title;
// MirroredPixelBufferDecoder into its vertical mirror image.
//
// No state, no locks; everything runs on the caller's thread and either returns a complete
// raster or throws (ImageCoreError, a codec's error, or the keyed decoder's own error). The
// one exception is MirroredPixelBuffersDecodedAhead, which an open sets up to decode its
// layers' records on the workers.
#pragma once

#include "QuorvinImageCore/PixelModel/SurfacePixelBuffer.hpp"

#include <any>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {
class Decoder;
namespace plist {
class Value;
} // namespace plist
} // namespace fnd

namespace qic {

struct PixelBufferFactory {
    // Model first: fileReadUnsupportedColorModelError for a model other than RGB or
    // monochrome, then fileReadUnsupportedBitDepthError for a depth other than 8, 16, 32.
    [[nodiscard]] static AnyPixelBuffer make(cg::ColorSpaceModel model, int bitDepth, const cg::Image& image,
                                             const std::optional<cg::ColorSpace>& targetColorSpace, std::string title);
    [[nodiscard]] static AnyPixelBuffer make(cg::ColorSpaceModel model, int bitDepth, const ci::Image& image,
                                             const cg::Rect& extent, std::string title);
    // The raster over a surface its maker filled, of the pixel type of its format (see
    // SurfacePixelBuffer's constructor of this form); parameterError for a format no pixel
    // type has.
    [[nodiscard]] static AnyPixelBuffer adopting(std::shared_ptr<ci::Surface> surface, std::string title);
    // Each element must hold a ChannelData of the depth's component type (parameterError
    // otherwise) and be big-endian. An unsupported depth is fileReadUnsupportedBitDepthError
    // whatever the model; a supported depth with another model fileReadUnsupportedColorModelError.
    // The channels are moved out of the list.
    [[nodiscard]] static AnyPixelBuffer make(std::vector<std::any>& channelData, bool expand16BitColorRange,
                                             const IntegralSize& size, cg::ColorSpaceModel model, int bitDepth);
};

class PixelBufferDecoder {
public:
    explicit PixelBufferDecoder(const fnd::Decoder& decoder);
    [[nodiscard]] static PixelBufferDecoder decode(const fnd::Decoder& decoder) { return PixelBufferDecoder(decoder); }

    [[nodiscard]] const AnyPixelBuffer& pixelBuffer() const { return m_pixelBuffer; }

private:
    AnyPixelBuffer m_pixelBuffer;
};

// The same record read into its vertical mirror image (the stored last row on top), as the
// document's canvases keep their buffers: the rows are laid there as they are decoded.
class MirroredPixelBufferDecoder {
public:
    explicit MirroredPixelBufferDecoder(const fnd::Decoder& decoder);
    [[nodiscard]] static MirroredPixelBufferDecoder decode(const fnd::Decoder& decoder) {
        return MirroredPixelBufferDecoder(decoder);
    }

    [[nodiscard]] const AnyPixelBuffer& pixelBuffer() const { return m_pixelBuffer; }

private:
    AnyPixelBuffer m_pixelBuffer;
};

// Records of a parsed document that MirroredPixelBufferDecoder will read, in the order it
// reads them, decoded on the workers a few ahead of the reader: one layer's streams inflate
// two at a time, so layers side by side keep the other cores busy. A decoder whose user info
// holds one under `userInfoKey` takes a record from it when that record is among the next
// few; any other record, and one whose decode here failed, it decodes itself, so the result
// and the first error (with its coding path) are those of reading in order. Records of fewer
// pixels than a worker's hand-over is worth are left to the reader. At most a few records
// are decoded or held ready at once (one fewer than the workers, no more than four), which
// bounds the memory beyond the document's own rasters; the destructor waits for those under
// way, so the records must outlive it. `take` is called from one thread.
class MirroredPixelBuffersDecodedAhead {
public:
    static constexpr std::string_view userInfoKey = "Mirrored Pixel Buffers Decoded Ahead";

    explicit MirroredPixelBuffersDecodedAhead(std::span<const fnd::plist::Value* const> records);
    ~MirroredPixelBuffersDecodedAhead();
    MirroredPixelBuffersDecodedAhead(const MirroredPixelBuffersDecodedAhead&) = delete;
    MirroredPixelBuffersDecodedAhead& operator=(const MirroredPixelBuffersDecodedAhead&) = delete;

    // The raster of `record` when it is among the next few and decoded without error; none
    // otherwise. Records before it that the reader passed over are let go.
    [[nodiscard]] std::optional<AnyPixelBuffer> take(const fnd::plist::Value& record);

private:
    struct Slot;
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::size_t m_next = 0;
    std::size_t m_started = 0;
    std::size_t m_inFlight = 1;
};

} // namespace qic
