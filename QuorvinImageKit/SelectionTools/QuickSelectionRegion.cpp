#include "QuorvinImageKit/SelectionTools/QuickSelectionRegion.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/ci/Filter.hpp"
#include "Platform/ci/LargePages.hpp"
#include "Platform/ci/LevelRows.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/FloodFill/ScanlineFill.hpp"
#include "QuorvinImageCore/Gradients/ColorMap.hpp"
#include "QuorvinImageCore/ImageGraph/ImageAccumulator.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/ImageOperations/MaskMixing.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <span>
#include <variant>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

namespace qik {

namespace {

using Mask = qic::MemoryImageAccumulator<qic::PixelGray8>;

// 1 − the largest component distance to a colour given premultiplied, as the flood fills
// grade their soft edges by (the distance kernel premultiplies what it is given).
ci::Image similarityTo(const ci::Image& image, const ci::Color& premultiplied) {
    const double a = premultiplied.alpha;
    const ci::Color straight =
        a != 0 ? ci::Color{premultiplied.red / a, premultiplied.green / a, premultiplied.blue / a, a}
               : ci::Color{0, 0, 0, a};
    return qic::inverted(qic::maxDistanceMask(image, straight));
}

// Made on first use; a failure (null) is kept.
template <typename Raster>
const std::shared_ptr<Raster>& lazyMask(std::optional<std::shared_ptr<Raster>>& slot, const cg::Rect& extent) {
    if (!slot) {
        slot = Raster::make(extent);
    }
    return *slot;
}

// The memory rows and columns of the box copied out as an image at `rect` (the same box in
// image coordinates), so a fill never copies the whole page to read the pixels it changed.
ci::Image accumulatedBox(const Mask& mask, const qic::ScanlineBounds& box, const cg::Rect& rect) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(box.width * box.height));
    mask.withUnsafeBuffer([&](const qic::PixelGray8* first, std::int64_t, std::int64_t, std::int64_t pixelsPerRow) {
        for (std::int64_t row = 0; row < box.height; ++row) {
            const qic::PixelGray8* from = first + (box.y + row) * pixelsPerRow + box.x;
            std::transform(from, from + box.width, bytes.begin() + row * box.width,
                           [](const qic::PixelGray8& p) { return p.grayComponent; });
        }
    });
    return ci::Image::fromBitmap(std::as_bytes(std::span(bytes)), static_cast<std::size_t>(box.width), box.width,
                                 box.height, qic::PixelGray8::ciFormat, qic::PixelGray8::deviceColorSpace())
        .offset(rect.minX(), rect.minY());
}

// Memory rows and columns of the raster (rows from the top) that an image rectangle covers,
// for a raster over `extent` with `height` rows.
qic::ScanlineBounds boundsIn(const cg::Rect& rect, const cg::Rect& extent, std::int64_t height) {
    const cg::Rect r = rect.integral();
    const auto x = static_cast<std::int64_t>(r.minX() - extent.minX());
    const auto h = static_cast<std::int64_t>(r.height());
    const auto y = height - static_cast<std::int64_t>(r.minY() - extent.minY()) - h;
    return {x, y, static_cast<std::int64_t>(r.width()), h};
}

template <typename Raster>
void clearRows(Raster& mask, const qic::ScanlineBounds& box) {
    mask.withUnsafeMutableBuffer(
        [&](qic::PixelGray8* first, std::int64_t width, std::int64_t height, std::int64_t stride) {
            const std::int64_t x0 = std::clamp<std::int64_t>(box.x, 0, width);
            const std::int64_t x1 = std::clamp<std::int64_t>(box.x + box.width, 0, width);
            const std::int64_t y0 = std::clamp<std::int64_t>(box.y, 0, height);
            const std::int64_t y1 = std::clamp<std::int64_t>(box.y + box.height, 0, height);
            if (x1 <= x0) {
                return;
            }
            // A whole page's box is 24 MB on a large page: cleared in bands on every core.
            tbb::parallel_for(tbb::blocked_range<std::int64_t>(y0, std::max(y0, y1), 64), [&](const auto& rows) {
                for (std::int64_t row = rows.begin(); row < rows.end(); ++row) {
                    std::memset(&first[row * stride + x0].grayComponent, 0, static_cast<std::size_t>(x1 - x0));
                }
            });
        });
}

// Whether every byte of a part of a row is 255.
bool isFull(const std::uint8_t* bytes, std::int64_t count) {
    std::uint8_t all = 255;
    for (std::int64_t x = 0; x < count; ++x) {
        all = static_cast<std::uint8_t>(all & bytes[x]);
    }
    return all == 255;
}

// Bytes of a grey raster from the first element of its box on, rows `stride` apart.
struct GreyRows {
    const std::uint8_t* first;
    std::int64_t stride;
    [[nodiscard]] const std::uint8_t* row(std::int64_t r) const { return first + r * stride; }
};

// A box (columns and rows of `rows`) as an 8-bit grey image at `rect`.
ci::Image bytesImage(const GreyRows& rows, const qic::ScanlineBounds& box, const cg::Rect& rect) {
    std::vector<std::uint8_t> part(static_cast<std::size_t>(box.width * box.height));
    for (std::int64_t row = 0; row < box.height; ++row) {
        const std::uint8_t* from = rows.row(box.y + row) + box.x;
        std::copy(from, from + box.width, part.begin() + row * box.width);
    }
    return ci::Image::fromBitmap(std::as_bytes(std::span(part)), static_cast<std::size_t>(box.width), box.width,
                                 box.height, qic::PixelGray8::ciFormat, qic::PixelGray8::deviceColorSpace())
        .offset(rect.minX(), rect.minY());
}

// The sample's pixels of a box of memory rows as an image where the raster's own image has
// them (rows from the bottom of the raster).
ci::Image sampleBox(const QuickSelectionRasters& rasters, const qic::ScanlineBounds& box) {
    std::vector<qic::PixelARGB8> part(static_cast<std::size_t>(box.width * box.height));
    for (std::int64_t row = 0; row < box.height; ++row) {
        const qic::PixelARGB8* from = rasters.samplePixels() + (box.y + row) * rasters.sampleStride() + box.x;
        std::copy(from, from + box.width, part.begin() + row * box.width);
    }
    return ci::Image::fromBitmap(std::as_bytes(std::span(part)), static_cast<std::size_t>(box.width) * 4, box.width,
                                 box.height, qic::PixelARGB8::ciFormat, qic::PixelARGB8::deviceColorSpace())
        .offset(double(box.x), double(rasters.sampleHeight() - box.y - box.height));
}

// The window of the sample the first fill renders, in pixels a side: a fill that stays inside
// it renders no more of the page.
constexpr std::int64_t kSampleWindow = 1024;

// The soft edge and the screen merge are rendered as images over the box, in each tile of
// this size, of the pixels where they may do more than a plain union.
constexpr std::int64_t kRecipeTile = 256;
// A tile's pixels of soft edge are boxed this many rows at a time, so that an edge turning
// in a tile (a page's corner) is not one box over the whole tile.
constexpr std::int64_t kBoxRows = 32;

// Boxes of soft edge joined where their union wastes little, as the thin boxes a page's
// border gives each tile: a render costs far more than a few thousand pixels of it. A union
// that would meet a third box is not made, so that no box's render reads what another's
// writes; pixels a union adds are ones the merge leaves as they are.
constexpr std::int64_t kBoxSlack = 4096;
// Nor longer than this, so that a page's border is several renders the workers share.
constexpr std::int64_t kLongestBox = 1024;

void joinThinBoxes(std::vector<qic::ScanlineBounds>& boxes) {
    constexpr std::int64_t kLargest = std::int64_t(1) << 20, kMostBoxes = 256;
    if (boxes.size() > static_cast<std::size_t>(kMostBoxes)) {
        return;
    }
    const auto area = [](const qic::ScanlineBounds& b) { return b.width * b.height; };
    // The area of the boxes each one joins: what a union wastes is counted against them.
    std::vector<std::int64_t> content;
    for (const auto& box : boxes) {
        content.push_back(area(box));
    }
    const auto meet = [](const qic::ScanlineBounds& a, const qic::ScanlineBounds& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    };
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                const qic::ScanlineBounds& a = boxes[i];
                const qic::ScanlineBounds& b = boxes[j];
                const std::int64_t x = std::min(a.x, b.x), y = std::min(a.y, b.y);
                const qic::ScanlineBounds u{x, y, std::max(a.x + a.width, b.x + b.width) - x,
                                            std::max(a.y + a.height, b.y + b.height) - y};
                if (area(u) > content[i] + content[j] + kBoxSlack || area(u) > kLargest ||
                    std::max(u.width, u.height) > kLongestBox) {
                    continue;
                }
                bool clear = true;
                for (std::size_t k = 0; k < boxes.size() && clear; ++k) {
                    clear = k == i || k == j || !meet(u, boxes[k]);
                }
                if (clear) {
                    boxes[i] = u;
                    content[i] += content[j];
                    boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
                    content.erase(content.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                    --j;
                }
            }
        }
    }
}

qic::ScanlineBounds boundsOf(const cg::Rect& rect) {
    const cg::Rect r = rect.integral();
    return {static_cast<std::int64_t>(r.minX()), static_cast<std::int64_t>(r.minY()),
            static_cast<std::int64_t>(r.width()), static_cast<std::int64_t>(r.height())};
}

} // namespace

void QuickSelectionRasters::Plane::Free::operator()(qic::PixelGray8* p) const { std::free(p); }

std::shared_ptr<QuickSelectionRasters::Plane> QuickSelectionRasters::Plane::make(const cg::Rect& extent) {
    const cg::Rect r = extent.integral();
    constexpr double limit = double(std::int64_t(1) << 31);
    if (r.isEmpty() || r.isInfinite() || r.width() > limit || r.height() > limit) {
        return nullptr;
    }
    auto plane = std::make_shared<Plane>();
    plane->m_width = static_cast<std::int64_t>(r.width());
    plane->m_height = static_cast<std::int64_t>(r.height());
    plane->m_stride = (plane->m_width + 63) / 64 * 64;
    plane->m_bytes.reset(static_cast<qic::PixelGray8*>(
        ci::zeroedLargeBlock(static_cast<std::size_t>(plane->m_stride) * static_cast<std::size_t>(plane->m_height))));
    return plane->m_bytes ? plane : nullptr;
}

std::optional<QuickSelectionRegion> QuickSelectionRegion::make(const cg::Rect& extent, const ci::Image& image,
                                                               std::shared_ptr<QuickSelectionRasters> kept) {
    if (extent.isEmpty() || extent.isInfinite()) {
        return std::nullopt;
    }
    return QuickSelectionRegion(extent, image, std::move(kept));
}

QuickSelectionRegion::QuickSelectionRegion(const cg::Rect& creationExtent, const ci::Image& image,
                                           std::shared_ptr<QuickSelectionRasters> rasters)
    : m_creationExtent(creationExtent) {
    const auto dx = static_cast<double>(m_padding.x), dy = static_cast<double>(m_padding.y);
    m_extent = creationExtent.offsetBy(dx, dy);
    const cg::Rect padded = m_extent.insetBy(-dx, -dy);
    m_sourceImage = image.offset(dx, dy).cropped(m_extent);
    if (!rasters || rasters->m_paddedExtent != padded) {
        rasters = std::make_shared<QuickSelectionRasters>(padded);
    }
    m_rasters = std::move(rasters);
    // The accumulated mask starts empty: only the last stroke's box can hold anything.
    auto& accumulated = m_rasters->m_accumulated;
    if (!accumulated.isNull() && m_rasters->m_accumulator && *m_rasters->m_accumulator) {
        Mask& accumulator = **m_rasters->m_accumulator;
        clearRows(accumulator, boundsIn(accumulated, padded, accumulator.height()));
    }
    accumulated = cg::Rect::null();
    std::fill(m_rasters->m_fullBlocks.begin(), m_rasters->m_fullBlocks.end(), std::uint8_t{0});
}

qic::PixelARGB8* QuickSelectionRegion::sample() {
    auto& sample = m_rasters->m_sample;
    if (!sample) {
        const cg::Rect r = m_rasters->m_paddedExtent.integral();
        const auto width = static_cast<std::int64_t>(r.width()), height = static_cast<std::int64_t>(r.height());
        const std::int64_t stride = (width + 15) / 16 * 16;
        // Zeroed (transparent) pages taken as the renders first write them.
        auto* block = static_cast<qic::PixelARGB8*>(
            std::calloc(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height), sizeof(qic::PixelARGB8)));
        sample = std::shared_ptr<qic::PixelARGB8>(block, [](qic::PixelARGB8* p) { std::free(p); });
        m_rasters->m_sampleWidth = width;
        m_rasters->m_sampleHeight = height;
        m_rasters->m_sampleStride = stride;
    }
    return sample->get();
}

void QuickSelectionRegion::renderSample(const qic::ScanlineBounds& box, const qic::ScanlineBounds& inner) {
    // As a byte-backed raster is rendered from a graph: no cached intermediates, high-quality
    // downsampling (never destroyed: renders on workers may outlive exit).
    static const ci::Context& context = *new ci::Context([] {
        ci::ContextOptions options;
        options.cacheIntermediates = false;
        options.highQualityDownsample = true;
        return options;
    }());
    QuickSelectionRasters& r = *m_rasters;
    const std::int64_t w = r.m_sampleWidth, h = r.m_sampleHeight;
    // A lone 8-bit layer's levels are copied where they lie instead of rendered (its render
    // gives those very levels): over the page's own pixels; the border around them stays
    // transparent, as nothing ever writes it otherwise. False where they do not stand for the
    // image, which is then rendered.
    const auto copyLevels = [&](const cg::Rect& rect, qic::PixelARGB8* first, std::int64_t stride) {
        const cg::Rect inside = rect.intersection(m_sourceImage.extent());
        if (inside.isNull() || inside.isEmpty()) {
            return true;
        }
        bool copied = false;
        const bool read = ci::readLevels(m_sourceImage, inside, [&](const ci::LevelRows& rows) {
            // Where each of alpha, red, green and blue sits in the levels' pixel.
            std::array<int, 4> at{};
            switch (rows.order) {
            case ci::Format::RGBA8:
                at = {3, 0, 1, 2};
                break;
            case ci::Format::BGRA8:
                at = {3, 2, 1, 0};
                break;
            case ci::Format::ARGB8:
                at = {0, 1, 2, 3};
                break;
            default:
                return; // 16-bit levels round on the way to 8 bits: rendered
            }
            const auto x0 = static_cast<std::int64_t>(inside.minX()),
                       top = static_cast<std::int64_t>(inside.maxY()) - 1;
            const auto columns = static_cast<std::int64_t>(inside.width());
            const auto rowCount = static_cast<std::int64_t>(inside.height());
            if (rows.onlyWhereOpaque) {
                for (std::int64_t k = 0; k < rowCount; ++k) {
                    const std::uint8_t* from = rows.at(x0, top - k);
                    for (std::int64_t x = 0; x < columns; ++x) {
                        if (from[4 * x + at[0]] != 255) {
                            return; // a level over the ground's colour is not the image's
                        }
                    }
                }
            }
            const auto firstRow = static_cast<std::int64_t>(rect.maxY()) - 1 - top;
            const auto firstColumn = x0 - static_cast<std::int64_t>(rect.minX());
            tbb::parallel_for(std::int64_t{0}, rowCount, [&](std::int64_t k) {
                const std::uint8_t* from = rows.at(x0, top - k);
                auto* to = reinterpret_cast<std::uint8_t*>(first + (firstRow + k) * stride + firstColumn);
                const int ia = at[0], ir = at[1], ig = at[2], ib = at[3];
                for (std::int64_t x = 0; x < columns; ++x) {
                    to[4 * x] = from[4 * x + ia];
                    to[4 * x + 1] = from[4 * x + ir];
                    to[4 * x + 2] = from[4 * x + ig];
                    to[4 * x + 3] = from[4 * x + ib];
                }
            });
            copied = true;
        });
        return read && copied;
    };
    const auto render = [&](const qic::ScanlineBounds& part) {
        if (part.width < 1 || part.height < 1) {
            return;
        }
        // Memory rows from the top; the image's rows count from the padded extent's bottom.
        const cg::Rect rect(r.m_paddedExtent.minX() + double(part.x),
                            r.m_paddedExtent.minY() + double(h - part.y - part.height), double(part.width),
                            double(part.height));
        qic::PixelARGB8* first = r.m_sample->get() + part.y * r.m_sampleStride + part.x;
        if (copyLevels(rect, first, r.m_sampleStride)) {
            return;
        }
        context.render(m_sourceImage, rect,
                       ci::RenderDestination::memory(first, part.width, part.height,
                                                     static_cast<std::size_t>(r.m_sampleStride) * 4,
                                                     qic::PixelARGB8::ciFormat));
    };
    const qic::ScanlineBounds& done = r.m_rendered;
    const bool whole = box.x == inner.x && box.y == inner.y && box.width == inner.width && box.height == inner.height;
    if (!whole && done.width < 1) {
        render(box);
        r.m_rendered = box;
        return;
    }
    // The rest of the raster around what is rendered: the rows above and below it, then the
    // columns on either side.
    if (done.width < 1) {
        render({0, 0, w, h});
    } else {
        render({0, 0, w, done.y});
        render({0, done.y + done.height, w, h - done.y - done.height});
        render({0, done.y, done.x, done.height});
        render({done.x + done.width, done.y, w - done.x - done.width, done.height});
    }
    r.m_rendered = {0, 0, w, h};
}

void QuickSelectionRegion::fill(const qic::IntegralPoint& seed, const std::optional<qic::AnyPixel>& seedColor,
                                float tolerance, std::optional<float> opaqueRadius, qic::FloodFillAntiAlias antiAlias,
                                qic::FloodFillHoles holes) {
    // No threshold can be made of it; selecting nothing silently would hide the caller's fault.
    if (std::isnan(tolerance)) {
        throw qic::ImageCoreError(qic::ImageCoreErrorCode::parameterError);
    }
    // A radius that is not a finite number gives no circle to test against.
    if (opaqueRadius && !std::isfinite(*opaqueRadius)) {
        throw qic::ImageCoreError(qic::ImageCoreErrorCode::parameterError);
    }
    const auto sx = static_cast<double>(seed.x), sy = static_cast<double>(seed.y);
    if (!(sx >= m_creationExtent.minX() && sx < m_creationExtent.maxX() && sy >= m_creationExtent.minY() &&
          sy < m_creationExtent.maxY())) {
        return;
    }
    qic::PixelARGB8* const image = sample();
    if (image == nullptr) {
        return;
    }
    const cg::Rect& padded = m_rasters->m_paddedExtent;
    const auto& maskBuffer = lazyMask(m_rasters->m_marks, padded);
    const auto& accumulator = lazyMask(m_rasters->m_accumulator, padded);
    if (!maskBuffer || !accumulator) {
        return;
    }
    // Refused before anything is written, as the edge grading would refuse it.
    if (antiAlias == qic::FloodFillAntiAlias::on && !(tolerance > 0 && tolerance <= 1)) {
        throw qic::ImageCoreError(qic::ImageCoreErrorCode::parameterError);
    }
    // Only what the last fill marked is cleared, so a fill costs the area it grows.
    auto& marksDirty = m_rasters->m_marksDirty;
    if (marksDirty) {
        clearRows(*maskBuffer, boundsIn(*marksDirty, padded, maskBuffer->height()));
        marksDirty.reset();
    }

    // Raster indices: shifted by the creation origin, then by the padding.
    const std::int64_t px = seed.x - static_cast<std::int64_t>(std::floor(m_creationExtent.minX())) + m_padding.x;
    const std::int64_t py = seed.y - static_cast<std::int64_t>(std::floor(m_creationExtent.minY())) + m_padding.y;
    const auto colour =
        seedColor
            ? std::optional<qic::PixelARGB8>(std::visit([](const auto& p) { return qic::PixelARGB8(p); }, *seedColor))
            : std::nullopt;
    const qic::ScanlineBounds inner = boundsOf(m_extent.offsetBy(-padded.minX(), -padded.minY()));
    const std::int64_t rasterHeight = m_rasters->m_sampleHeight, seedRow = rasterHeight - 1 - py;
    // The first fill renders a window around its seed; the rest of the page waits until a
    // fill reaches the window's edge.
    const qic::ScanlineBounds& rendered = m_rasters->m_rendered;
    if (m_rasters->holdsSample() && !(px >= rendered.x && px < rendered.x + rendered.width && seedRow >= rendered.y &&
                                      seedRow < rendered.y + rendered.height)) {
        renderSample(inner, inner); // a seed outside the window: the rest of the page
    }
    if (!m_rasters->holdsSample()) {
        const std::int64_t x0 = std::max<std::int64_t>(0, px - kSampleWindow / 2);
        const std::int64_t y0 = std::max<std::int64_t>(0, seedRow - kSampleWindow / 2);
        renderSample({x0, y0, std::min(m_rasters->m_sampleWidth, x0 + kSampleWindow) - x0,
                      std::min(rasterHeight, y0 + kSampleWindow) - y0},
                     inner);
    }
    qic::ScanlineBounds marked{};
    std::int64_t joined = 0;
    qic::PixelARGB8 used{};
    for (;;) {
        const qic::ScanlineBounds& done = m_rasters->m_rendered;
        const std::int64_t left = std::max(done.x, inner.x), top = std::max(done.y, inner.y);
        const qic::ScanlineBounds bounds{left, top, std::min(done.x + done.width, inner.x + inner.width) - left,
                                         std::min(done.y + done.height, inner.y + inner.height) - top};
        used = maskBuffer->withUnsafeMutableBuffer(
            [&](qic::PixelGray8* mask, std::int64_t width, std::int64_t height, std::int64_t maskStride) {
                return qic::scanlineFill(static_cast<const qic::PixelARGB8*>(image), m_rasters->m_sampleStride,
                                         &mask->grayComponent, maskStride, width, height, px, py, colour, tolerance,
                                         bounds, opaqueRadius, &marked, qic::ScanlineTiling{}, &joined);
            });
        // Off the edges the window has inside the page, the fill is the whole page's.
        const bool reachesEdge =
            marked.width > 0 &&
            ((bounds.x > inner.x && marked.x == bounds.x) || (bounds.y > inner.y && marked.y == bounds.y) ||
             (bounds.x + bounds.width < inner.x + inner.width && marked.x + marked.width == bounds.x + bounds.width) ||
             (bounds.y + bounds.height < inner.y + inner.height &&
              marked.y + marked.height == bounds.y + bounds.height));
        if (!reachesEdge) {
            break;
        }
        clearRows(*maskBuffer, marked);
        renderSample(inner, inner);
    }
    if (marked.width < 1) {
        return; // nothing joined: the union is unchanged
    }
    // Image rectangles of memory rows: the marked box, and it grown by the one-pixel ring that
    // the padding guarantees is unmarked. Outside the ring this fill leaves every pixel at 0.
    const auto rectOf = [&](const qic::ScanlineBounds& b) {
        return cg::Rect(padded.minX() + double(b.x), padded.minY() + double(rasterHeight - b.y - b.height),
                        double(b.width), double(b.height));
    };
    const qic::ScanlineBounds ring{marked.x - 1, marked.y - 1, marked.width + 2, marked.height + 2};
    marksDirty = rectOf(marked);
    auto& accumulated = m_rasters->m_accumulated;
    accumulated = accumulated.isNull() ? rectOf(ring) : accumulated.unionWith(rectOf(ring));
    // This fill's levels over the ring box: the marks, or with the holes filled everything the
    // unselected page around the ring does not reach (the search's own marks turned over in place).
    GreyRows hard{nullptr, 0};
    maskBuffer->withUnsafeBuffer([&](const qic::PixelGray8* first, std::int64_t, std::int64_t, std::int64_t stride) {
        hard = {&first[ring.y * stride + ring.x].grayComponent, stride};
    });
    // A fill that marked its whole box has no hole: its marks are the filled levels already.
    if (holes == qic::FloodFillHoles::fill && joined != marked.width * marked.height) {
        if (const auto& outside = lazyMask(m_rasters->m_outside, padded)) {
            clearRows(*outside, ring);
            maskBuffer->withUnsafeBuffer([&](const qic::PixelGray8* selection, std::int64_t width, std::int64_t height,
                                             std::int64_t stride) {
                outside->withUnsafeMutableBuffer([&](qic::PixelGray8* out, std::int64_t, std::int64_t,
                                                     std::int64_t outStride) {
                    // From a corner of the ring: every unselected pixel it reaches. The ring
                    // joins the rest of the unselected page, so what it misses is a hole.
                    qic::PixelGray8 zero;
                    zero.grayComponent = 0;
                    qic::scanlineFill(selection, stride, &out->grayComponent, outStride, width, height, ring.x,
                                      height - 1 - ring.y, std::optional<qic::PixelGray8>(zero),
                                      std::numeric_limits<float>::min(), ring, std::nullopt);
                    auto* first = reinterpret_cast<std::uint8_t*>(out + ring.y * outStride + ring.x);
                    const std::int64_t ringWidth = ring.width;
                    tbb::parallel_for(std::int64_t{0}, ring.height, [first, outStride, ringWidth](std::int64_t row) {
                        // Locals: a byte store may alias the captures, which would reload the
                        // width after every byte and keep the loop out of vector lanes.
                        std::uint8_t* const r = first + row * outStride;
                        const std::int64_t columns = ringWidth;
                        for (std::int64_t x = 0; x < columns; ++x) {
                            r[x] = static_cast<std::uint8_t>(255 - r[x]);
                        }
                    });
                    hard = {first, outStride};
                });
            });
        }
    }
    const bool graded = antiAlias == qic::FloodFillAntiAlias::on;

    // Where the levels are 0 or 1 and, graded, no neighbour differs, the edge grading leaves
    // them as they are and the screen merge is a union: 0 keeps the mask, 1 sets it. Written
    // straight into the mask's bytes, bands of tile rows in parallel, each noting the box of
    // the other pixels in each of its tiles.
    // Tile columns are the raster's blocks of columns, so that what is known full of a block
    // serves every later fill.
    const std::int64_t firstBlock = ring.x / kRecipeTile;
    const std::int64_t tileColumns = (ring.x + ring.width - 1) / kRecipeTile - firstBlock + 1;
    const std::int64_t tileRows = (ring.height + kRecipeTile - 1) / kRecipeTile;
    constexpr std::int64_t boxBands = kRecipeTile / kBoxRows;
    std::vector<std::optional<qic::ScanlineBounds>> boxes(static_cast<std::size_t>(tileColumns * tileRows * boxBands));
    auto& fullBlocks = m_rasters->m_fullBlocks;
    const std::int64_t blocksAcross = (m_rasters->m_sampleWidth + kRecipeTile - 1) / kRecipeTile;
    if (fullBlocks.empty()) {
        fullBlocks.assign(static_cast<std::size_t>(blocksAcross * rasterHeight), 0);
    }
    accumulator->withUnsafeMutableBuffer([&](qic::PixelGray8* acc, std::int64_t, std::int64_t, std::int64_t stride) {
        tbb::parallel_for(std::int64_t{0}, tileRows, [&](std::int64_t band) {
            std::vector<std::uint8_t> vertical(static_cast<std::size_t>(ring.width)),
                flags(static_cast<std::size_t>(ring.width));
            const std::int64_t rowEnd = std::min(ring.height, (band + 1) * kRecipeTile);
            for (std::int64_t row = band * kRecipeTile; row < rowEnd; ++row) {
                const std::uint8_t* up = hard.row(std::max<std::int64_t>(row - 1, 0));
                const std::uint8_t* mid = hard.row(row);
                const std::uint8_t* down = hard.row(std::min(row + 1, ring.height - 1));
                auto* out = reinterpret_cast<std::uint8_t*>(acc + (ring.y + row) * stride + ring.x);
                std::uint8_t* known = &fullBlocks[static_cast<std::size_t>((ring.y + row) * blocksAcross)];
                for (std::int64_t t = 0; t < tileColumns; ++t) {
                    const std::int64_t block = firstBlock + t;
                    const std::int64_t blockStart = block * kRecipeTile;
                    const std::int64_t blockEnd = std::min(m_rasters->m_sampleWidth, blockStart + kRecipeTile);
                    const std::int64_t x0 = std::max<std::int64_t>(0, blockStart - ring.x);
                    const std::int64_t x1 = std::min(ring.width, blockEnd - ring.x);
                    // Where the mask is full already, the union and the screen merge both leave
                    // it full (the mask never falls within a stroke): a further dab over a
                    // selected page does no work there, and once a block's row is seen full it
                    // is not read again.
                    const bool wholeBlock = x0 + ring.x == blockStart && x1 + ring.x == blockEnd;
                    if (known[block] != 0) {
                        continue;
                    }
                    if (isFull(out + x0, x1 - x0)) {
                        known[block] = wholeBlock ? 1 : 0;
                        continue;
                    }
                    // The flags of the tile's part of the row, from its own pixels and their
                    // neighbours one past either side.
                    const std::int64_t h0 = std::max<std::int64_t>(x0 - 1, 0), h1 = std::min(ring.width, x1 + 1);
                    qic::floodFillRecipeFlags(up + h0, mid + h0, down + h0, h1 - h0, graded, vertical.data() + h0,
                                              flags.data() + h0);
                    // Locals: a byte store may alias anything, which would reload the bounds and
                    // the flags' address at every pixel and keep the loop out of vector lanes.
                    const std::uint8_t* flagged = flags.data();
                    const std::int64_t end = x1;
                    // 255 where the level is 1 and unflagged, else the mask's own (a select written
                    // as an or, which the compiler keeps in vector lanes).
                    for (std::int64_t x = x0; x < end; ++x) {
                        const auto set = static_cast<std::uint8_t>((mid[x] == 255) & (flagged[x] == 0));
                        out[x] = static_cast<std::uint8_t>(out[x] | static_cast<std::uint8_t>(0 - set));
                    }
                    if (wholeBlock && isFull(out + x0, x1 - x0)) {
                        known[block] = 1; // flagged pixels here merge over 255 and stay so
                    }
                    // Most rows of a large region have no flag: the library's byte search.
                    const void* firstFlag = std::memchr(flags.data() + x0, 1, static_cast<std::size_t>(x1 - x0));
                    if (firstFlag == nullptr) {
                        continue;
                    }
                    const std::int64_t left = static_cast<const std::uint8_t*>(firstFlag) - flags.data();
                    std::int64_t right = x1 - 1;
                    while (flags[static_cast<std::size_t>(right)] == 0) {
                        --right;
                    }
                    auto& box = boxes[static_cast<std::size_t>((row / kBoxRows) * tileColumns + t)];
                    if (!box) {
                        box = qic::ScanlineBounds{left, row, right - left + 1, 1};
                    } else {
                        const std::int64_t l = std::min(box->x, left), r = std::max(box->x + box->width - 1, right);
                        box = qic::ScanlineBounds{l, box->y, r - l + 1, row - box->y + 1};
                    }
                }
            }
        });
    });
    // Everything else (the soft edge) goes through the grading and the merge as images, over
    // each tile's box of such pixels, where the mask still holds its old levels. The boxes lie
    // in tiles of their own and read only their own levels, so each is made on a worker: its
    // merge rendered as the accumulator's own render would write it, then laid into the rows.
    // A tile column's boxes one above the other joined first where that wastes little (their
    // union stays in the column, apart from every other box), then any that may be.
    std::vector<qic::ScanlineBounds> edgeBoxes;
    const std::int64_t boxRows = (ring.height + kBoxRows - 1) / kBoxRows;
    for (std::int64_t t = 0; t < tileColumns; ++t) {
        std::optional<qic::ScanlineBounds> open;
        std::int64_t content = 0; // the area of the boxes joined in `open`
        for (std::int64_t r = 0; r < boxRows; ++r) {
            const auto& box = boxes[static_cast<std::size_t>(r * tileColumns + t)];
            if (!box) {
                continue;
            }
            if (open) {
                const std::int64_t x = std::min(open->x, box->x);
                const qic::ScanlineBounds u{x, open->y, std::max(open->x + open->width, box->x + box->width) - x,
                                            box->y + box->height - open->y};
                if (u.width * u.height <= content + box->width * box->height + kBoxSlack && u.height <= kLongestBox) {
                    open = u;
                    content += box->width * box->height;
                    continue;
                }
                edgeBoxes.push_back(*open);
            }
            open = box;
            content = box->width * box->height;
        }
        if (open) {
            edgeBoxes.push_back(*open);
        }
    }
    joinThinBoxes(edgeBoxes);
    const ci::Context& context = qic::detail::memoryAccumulatorContext();
    accumulator->withUnsafeMutableBuffer([&](qic::PixelGray8* acc, std::int64_t, std::int64_t, std::int64_t stride) {
        tbb::parallel_for(std::size_t{0}, edgeBoxes.size(), [&](std::size_t i) {
            const qic::ScanlineBounds& box = edgeBoxes[i];
            // The levels one pixel past the box (the Sobel's neighbours), clamped to the ring.
            const std::int64_t x0 = std::max<std::int64_t>(0, box.x - 1), y0 = std::max<std::int64_t>(0, box.y - 1);
            const qic::ScanlineBounds near{x0, y0, std::min(ring.width, box.x + box.width + 1) - x0,
                                           std::min(ring.height, box.y + box.height + 1) - y0};
            const qic::ScanlineBounds nearInRaster{ring.x + near.x, ring.y + near.y, near.width, near.height};
            const qic::ScanlineBounds boxInRaster{ring.x + box.x, ring.y + box.y, box.width, box.height};
            ci::Image mask = bytesImage(hard, near, rectOf(nearInRaster));
            if (graded) {
                // The grading reads the closeness only where the levels are: the sample's
                // pixels of that box, not a copy of the whole raster.
                mask = qic::antiAliasEdges(mask, similarityTo(sampleBox(*m_rasters, nearInRaster), used.ciColor()),
                                           double(tolerance));
            }
            const cg::Rect boxRect = rectOf(boxInRaster);
            const ci::Image merged = mask.applyingFilter(
                "CIScreenBlendMode", {{"inputBackgroundImage", accumulatedBox(*accumulator, boxInRaster, boxRect)}});
            std::vector<std::uint8_t> levels(static_cast<std::size_t>(box.width * box.height));
            context.render(merged, boxRect,
                           ci::RenderDestination::memory(levels.data(), box.width, box.height,
                                                         static_cast<std::size_t>(box.width), ci::Format::L8));
            for (std::int64_t row = 0; row < box.height; ++row) {
                std::copy_n(levels.begin() + row * box.width, box.width,
                            reinterpret_cast<std::uint8_t*>(acc + (boxInRaster.y + row) * stride + boxInRaster.x));
            }
        });
    });
}

cg::Rect QuickSelectionRegion::markedExtent() const {
    const cg::Rect& accumulated = m_rasters->m_accumulated;
    if (accumulated.isNull()) {
        return cg::Rect::null();
    }
    return accumulated.offsetBy(-static_cast<double>(m_padding.x), -static_cast<double>(m_padding.y));
}

std::optional<ci::Image> QuickSelectionRegion::maskImage() {
    const auto& accumulator = lazyMask(m_rasters->m_accumulator, m_rasters->m_paddedExtent);
    if (!accumulator) {
        return std::nullopt;
    }
    return accumulator->image().offset(-static_cast<double>(m_padding.x), -static_cast<double>(m_padding.y));
}

} // namespace qik
