// QuickSelectionRegion: the region of one quick-selection stroke, a grey mask grown by
// repeated seed fills (qic::fillRegion) over the stroke's sample image, with the bytes a
// FloodFillOperation over the same image gives after every fill. What differs is who owns the memory: the
// sample's 8-bit raster (one transparent pixel of border) and the three 8-bit planes (the
// fill's marks, the hole search's, the accumulated mask) live in QuickSelectionRasters,
// which the tool keeps from stroke to stroke, so a stroke on a page whose pixels have not
// changed renders nothing and takes no fresh memory: on a 24-megapixel page those are a
// 96 MB render and 72 MB of cleared planes, most of a first dab. A new stroke clears only
// what the last one marked.
//
// The sample is rendered only as far as the fills reach: first a window around the first
// seed; a fill whose marks touch the window's edge inside the page may reach further, so
// the rest of the page is rendered and that fill run again. A fill that stays off those
// edges cannot have left the window (a way out would cross the edge), so it is the fill
// over the whole page.
//
// Coordinates are image coordinates (y up) of the creation extent; positions are shifted
// by that extent's origin and the padding into the rasters. A value: copies share the
// rasters. Main thread; each fill waits for its renders.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/ci/Surface.hpp"
#include "QuorvinImageCore/FloodFill/RegionFill.hpp"
#include "QuorvinImageCore/FloodFill/ScanlineFill.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qik {

// The memory of a stroke's region over one padded extent, made as the fills first need it.
// The sample raster stands for the image the region that made it was given; its keeper
// drops it (dropSample) when that image's pixels change.
class QuickSelectionRasters {
public:
    explicit QuickSelectionRasters(const cg::Rect& paddedExtent) : m_paddedExtent(paddedExtent) {}
    [[nodiscard]] const cg::Rect& paddedExtent() const { return m_paddedExtent; }
    // Whether any of the sample is rendered.
    [[nodiscard]] bool holdsSample() const { return m_rendered.width > 0; }
    // Forgets the rendered pixels (the memory stays, to be rendered into again).
    void dropSample() {
        m_rendered = {};
        m_state.lastWalk.reset();
    }
    // The sample's memory (null before a fill), rows of sampleStride() pixels from the top.
    [[nodiscard]] const qic::PixelARGB8* samplePixels() const { return m_sample ? m_sample->get() : nullptr; }
    [[nodiscard]] std::int64_t sampleStride() const { return m_sampleStride; }
    [[nodiscard]] std::int64_t sampleHeight() const { return m_sampleHeight; }

    // A zeroed 8-bit plane over the padded extent, rows from the top, for the fills' own
    // marks: its pages come from the system as they are first written, with no clearing pass
    // (24 MB of a 24-megapixel page's first dab each), in large pages where it can.
    class Plane {
    public:
        // None when the memory cannot be had.
        [[nodiscard]] static std::shared_ptr<Plane> make(const cg::Rect& extent);
        [[nodiscard]] std::int64_t height() const { return m_height; }
        // body(first, width, height, pixelsPerRow), as the accumulators give their rows.
        template <typename Body>
        decltype(auto) withUnsafeBuffer(Body&& body) const {
            return body(static_cast<const qic::PixelGray8*>(m_bytes.get()), m_width, m_height, m_stride);
        }
        template <typename Body>
        decltype(auto) withUnsafeMutableBuffer(Body&& body) {
            return body(m_bytes.get(), m_width, m_height, m_stride);
        }

    private:
        struct Free {
            void operator()(qic::PixelGray8* p) const;
        };
        std::unique_ptr<qic::PixelGray8, Free> m_bytes;
        std::int64_t m_width = 0, m_height = 0, m_stride = 0;
    };

private:
    friend class QuickSelectionRegion;
    cg::Rect m_paddedExtent;
    // The sample's 8-bit pixels over the padded extent (rows from the top, m_sampleStride
    // apart), zeroed (transparent) where not rendered; m_rendered the rendered box of memory
    // rows and columns, empty when none. A failure to have the memory is kept.
    std::optional<std::shared_ptr<qic::PixelARGB8>> m_sample;
    std::int64_t m_sampleWidth = 0, m_sampleHeight = 0, m_sampleStride = 0;
    qic::ScanlineBounds m_rendered{};
    // The sample's ranges (qic::sampleRanges), made with its memory and brought up to date over
    // every part rendered; null when the memory cannot be had.
    std::shared_ptr<std::uint8_t> m_ranges;
    std::int64_t m_rangesStride = 0;
    std::optional<std::shared_ptr<Plane>> m_marks;
    std::optional<std::shared_ptr<Plane>> m_outside;
    // The accumulated mask, an L8 surface the overlay shows where it lies: every write into it
    // holds its write lock and first keeps, for readers that pinned it, the box it changes.
    std::optional<std::shared_ptr<ci::Surface>> m_accumulator;
    // What the fills keep between them: where the marks are dirty, where the mask may be other
    // than 0, which parts of its rows are known full.
    qic::RegionFillState m_state;
};

class QuickSelectionRegion {
public:
    // None for an empty or infinite extent. Takes `kept` when it is over the same padded
    // extent (its sample raster then serves this image: the caller vouches that it shows the
    // same pixels), clearing what an earlier stroke left in it; else makes rasters of its own.
    // Renders nothing.
    [[nodiscard]] static std::optional<QuickSelectionRegion> make(const cg::Rect& extent, const ci::Image& image,
                                                                  std::shared_ptr<QuickSelectionRasters> kept);

    // As FloodFillOperation::fill, with its errors and its bytes.
    void fill(const qic::IntegralPoint& seed, const std::optional<qic::AnyPixel>& seedColor, float tolerance,
              std::optional<float> opaqueRadius, qic::FloodFillAntiAlias antiAlias, qic::FloodFillHoles holes);

    // As FloodFillOperation's: the mask as it is now, whatever later fills write.
    [[nodiscard]] std::optional<ci::Image> maskImage();
    // The same mask, live: a render reads it as it is when the render is set up (a picture of
    // each change, with no copy of the mask made for it).
    [[nodiscard]] std::optional<ci::Image> liveMaskImage();
    [[nodiscard]] cg::Rect markedExtent() const;
    // The boxes where the last fill may have changed the mask (none: nowhere), in the mask's
    // coordinates.
    [[nodiscard]] std::vector<cg::Rect> lastFillBoxes() const;
    [[nodiscard]] const ci::Image& sourceImage() const { return m_sourceImage; }
    [[nodiscard]] const std::shared_ptr<QuickSelectionRasters>& rasters() const { return m_rasters; }

private:
    QuickSelectionRegion(const cg::Rect& creationExtent, const ci::Image& image,
                         std::shared_ptr<QuickSelectionRasters> rasters);
    // A rectangle of the padded rasters in the mask's coordinates.
    [[nodiscard]] cg::Rect unpadded(const cg::Rect& padded) const;
    // The accumulated mask's surface, none when it cannot be had.
    [[nodiscard]] const std::shared_ptr<ci::Surface>& accumulator();
    // The sample's memory, none when it cannot be had.
    [[nodiscard]] qic::PixelARGB8* sample();
    // Renders the part of `box` (memory rows and columns) not rendered yet, or the rest of
    // the inner box when `box` is that; the rendered box grows to cover it.
    void renderSample(const qic::ScanlineBounds& box, const qic::ScanlineBounds& inner);

    cg::Rect m_creationExtent;
    ci::Image m_sourceImage;
    cg::Rect m_extent;
    qic::IntegralPoint m_padding{1, 1};
    std::shared_ptr<QuickSelectionRasters> m_rasters;
};

} // namespace qik
