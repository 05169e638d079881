// SurfacePixelBuffer<Element>: the raster over a surface (ci::Surface), the one that the
// factory and the persisted-buffer decoder hand out. Same interface as PixelBuffer; pixels
// live in the surface's memory (rows padded to the surface's alignment, top row first, pixel
// (x, y) at element (height − 1 − y) × pixelsPerRow + x, colour premultiplied).
//
// The surface is the single copy of the pixels: `image` wraps it live without copying, a
// render writes straight into it, `cgImage` shares it. A buffer never changes after its
// constructor returns, except through `replacingRows` in place when no other copy and no
// `cgImage` holds it (PixelRows.hpp); constructors wait for their render, so a failed render
// throws rather than passing as a blank raster. Every read takes the surface's read lock, every fill its
// write lock. Copies share the surface and the caches, which take a lock: a document's snapshot
// is written on a worker while the document is drawn on the main thread. Two buffers are equal
// only when they share their surface.
#pragma once

#include "Platform/ci/Surface.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"
#include "QuorvinImageCore/PixelModel/PixelRows.hpp"
#include "QuorvinToolKit/Memory/ValueCache.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qic {

// The surface pixel-format code of a pixel type: 32, "l64r", "RGfA", "L008", "L016", "L00f".
template <Pixel Element>
[[nodiscard]] constexpr std::optional<std::uint32_t> surfacePixelFormat() {
    if constexpr (Element::bitDepth == 32) {
        return Element::componentCount == 1 ? ci::kPixelFormatLf : ci::kPixelFormatRGBAf;
    } else if constexpr (Element::bitDepth == 16) {
        return Element::componentCount == 1 ? ci::kPixelFormatL16 : ci::kPixelFormatRGBA16;
    } else if constexpr (Element::bitDepth == 8) {
        return Element::componentCount == 1 ? ci::kPixelFormatL8 : ci::kPixelFormatARGB8;
    } else {
        return std::nullopt;
    }
}

template <Pixel Element>
class SurfacePixelBuffer {
public:
    using ElementType = Element;
    using ComponentType = typename Element::ComponentType;
    using Channel = ChannelData<ComponentType>;

    // Draws the image into a new surface of its size (colour space as PixelBuffer chooses it).
    SurfacePixelBuffer(const cg::Image& image, const std::optional<cg::ColorSpace>& targetColorSpace,
                       std::string title);
    // Renders `extent` of the image, made integral, into a new surface on the calling thread.
    SurfacePixelBuffer(const ci::Image& image, const cg::Rect& extent, std::string title);
    // Takes over a surface its maker filled with pixels of this type (premultiplied, top row
    // first), with no copy: parameterError for a surface of another pixel format or one that
    // is held elsewhere as well.
    SurfacePixelBuffer(std::shared_ptr<ci::Surface> surface, std::string title);
    // Which row of the stored channels becomes the raster's top row.
    enum class StoredRows { topFirst, bottomFirst };
    // From one stored channel per component, as PixelBuffer's constructor of the same form;
    // with `bottomFirst` the channels' rows are laid from the last row up, the vertical mirror
    // image, with no pass over the pixels to turn them over.
    SurfacePixelBuffer(const IntegralSize& size, std::vector<Channel>& channels, bool expand16BitColorRange,
                       std::string title, StoredRows rows = StoredRows::topFirst);

    [[nodiscard]] const std::string& title() const { return m_title; }
    [[nodiscard]] IntegralSize size() const { return m_size; }
    [[nodiscard]] cg::ColorSpaceModel model() const { return Element::model; }
    [[nodiscard]] bool isMonochrome() const { return Element::componentCount == 1; }
    [[nodiscard]] int channelCount() const { return Element::componentCount; }
    [[nodiscard]] int bitDepth() const { return Element::bitDepth; }
    [[nodiscard]] std::int64_t pixelsPerRow() const { return m_pixelsPerRow; }
    [[nodiscard]] const std::shared_ptr<ci::Surface>& surface() const { return m_surface; }

    // The live image over the surface, cached.
    [[nodiscard]] ci::Image image() const;
    [[nodiscard]] cg::Image cgImage() const;
    // Over the surface's bytes, no copy; parameterError for a space of another model.
    [[nodiscard]] cg::Image cgImage(const cg::ColorSpace& colorSpace, cg::RenderingIntent intent) const;

    [[nodiscard]] std::vector<AnyChannelData> compressedChannels(bool reduced16BitColorRange,
                                                                 ChannelDataCompressionType compression,
                                                                 PredictionType prediction,
                                                                 IneffectiveCompression ineffective) const;

    [[nodiscard]] std::optional<Element> subscript(std::int64_t x, std::int64_t y) const;
    [[nodiscard]] cg::Rect visibleExtent() const;
    template <Pixel Background>
    [[nodiscard]] cg::Rect trimmedExtent(const Background& background) const {
        return trimmedExtentOf(Element(background));
    }
    [[nodiscard]] std::optional<SurfacePixelBuffer> cropped(const cg::Rect& rect) const;
    [[nodiscard]] SurfacePixelBuffer converted(const cg::ColorSpace& from, const cg::ColorSpace& to,
                                               cg::RenderingIntent intent) const;
    [[nodiscard]] AnyPixelBuffer converted(int bitDepth) const;
    void encode(fnd::Encoder& encoder) const;
    // The persisted record of the raster upside down, read straight from the rows in reverse
    // order: what mirroredVertically(RowWrite::onCopy).encode writes, without the copy.
    void encodeMirroredVertically(fnd::Encoder& encoder) const;

    friend bool operator==(const SurfacePixelBuffer& a, const SurfacePixelBuffer& b) {
        return a.m_surface == b.m_surface;
    }

    // Typed read access to the rows; the caller holds the surface's read lock.
    [[nodiscard]] detail::RasterView<Element> view() const;

    // The rectangle-wise operations of PixelRows.hpp. Every copy of a raster shares its
    // caches, so a raster whose caches nobody else holds is the only copy of its pixels.
    [[nodiscard]] bool isSoleCopy() const { return m_image.use_count() == 1; }
    [[nodiscard]] PixelRows rows(const IntegralRect& rect) const;
    // Into `out`, its bytes reused.
    void rows(const IntegralRect& rect, PixelRows& out) const;
    void renderedRows(const ci::Image& image, const IntegralRect& rect, PixelRows& out) const;
    enum class RowWrite { inPlace, onCopy };
    // In place only when the caller has made sure no other holder sees these pixels.
    [[nodiscard]] SurfacePixelBuffer replacingRows(const PixelRows& rows, RowWrite write) const;
    // The raster upside down, by moving rows.
    [[nodiscard]] SurfacePixelBuffer mirroredVertically(RowWrite write) const;
    // `rect` passed through `edit` (editedRows in PixelRows.hpp); `previous` gets the old
    // values of what changed, or none.
    [[nodiscard]] SurfacePixelBuffer editingRows(const IntegralRect& rect, const RowEdit& edit, RowWrite write,
                                                 std::optional<ChangedPixels>& previous,
                                                 const RowSpans& spans = {}) const;
    // The crop and the visible extents of editedCrop, visibleExtentClearing and
    // visibleExtentOfRows in PixelRows.hpp.
    [[nodiscard]] SurfacePixelBuffer editedCrop(const IntegralRect& crop, const RowEdit& edit) const;
    [[nodiscard]] cg::Rect visibleExtentClearing(const ClearingMarks& marks) const;
    [[nodiscard]] static cg::Rect visibleExtentOfRows(const PixelRows& rows);
    // The kept pixels put back (replacingPixels in PixelRows.hpp); `replaced` gets what they replace.
    [[nodiscard]] SurfacePixelBuffer replacingPixels(const ChangedPixels& pixels, RowWrite write,
                                                     ChangedPixels& replaced) const;

private:
    friend struct detail::RasterCrop;
    [[nodiscard]] cg::Rect trimmedExtentOf(const Element& background) const;
    [[nodiscard]] std::vector<Channel> channels(bool reduced16BitColorRange, bool rowsReversed = false) const;
    void makeSurface(const IntegralSize& size);
    // A new raster of the pixels of `rect` (inside this one) on a surface of its own.
    [[nodiscard]] SurfacePixelBuffer copiedRect(const IntegralRect& rect) const;
    void checkRows(const IntegralRect& rect) const;
    // This raster to write into: itself in place, or a copy of its pixels on a new surface.
    [[nodiscard]] SurfacePixelBuffer toWrite(RowWrite write) const;
    // `out` sized and described for `rect`, its bytes left as they were.
    void shapeRows(const IntegralRect& rect, PixelRows& out) const;
    // The visible extent after `rows` replace their rectangle, when the cached extent and
    // the rows decide it; none when only a scan would.
    [[nodiscard]] std::optional<cg::Rect> visibleExtentAfter(const PixelRows& rows) const;
    // The same for the rectangle `r` whose new pixels `own` shows.
    [[nodiscard]] std::optional<cg::Rect> visibleExtentAfter(const IntegralRect& r,
                                                             const detail::RasterView<Element>& own) const;

    std::string m_title;
    IntegralSize m_size;
    std::int64_t m_pixelsPerRow = 0;
    std::shared_ptr<ci::Surface> m_surface;
    std::shared_ptr<qtk::ValueCache<ci::Image>> m_image;
    std::shared_ptr<qtk::ValueCache<cg::Rect>> m_visibleExtent;
};

extern template class SurfacePixelBuffer<PixelARGB8>;
extern template class SurfacePixelBuffer<PixelRGBA16>;
extern template class SurfacePixelBuffer<PixelRGBA32>;
extern template class SurfacePixelBuffer<PixelGray8>;
extern template class SurfacePixelBuffer<PixelGray16>;
extern template class SurfacePixelBuffer<PixelGray32>;

} // namespace qic
