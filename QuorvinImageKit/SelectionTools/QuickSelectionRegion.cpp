#include "QuorvinImageKit/SelectionTools/QuickSelectionRegion.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/ci/LargePages.hpp"
#include "Platform/ci/LevelRows.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

namespace qik {

namespace {

// The mask's bytes as the region fill takes them.
qic::RegionFillPlane planeOf(ci::Surface& surface) {
    return {static_cast<std::uint8_t*>(surface.baseAddress()), static_cast<std::int64_t>(surface.bytesPerRow())};
}

// The window of the sample the first fill renders, in pixels a side: a fill that stays inside
// it renders no more of the page.
constexpr std::int64_t kSampleWindow = 1024;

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
    qic::RegionFillState& state = m_rasters->m_state;
    if (!state.accumulated.isNull() && m_rasters->m_accumulator && *m_rasters->m_accumulator) {
        ci::Surface& accumulator = **m_rasters->m_accumulator;
        const qic::ScanlineBounds box = qic::regionRowsOf(state.accumulated, padded, accumulator.height());
        const ci::SurfaceLock lock(accumulator, ci::LockOptions::readWrite);
        accumulator.preserveForPins(box.x, box.y, box.width, box.height);
        qic::clearRegionRows(planeOf(accumulator), accumulator.width(), accumulator.height(), box);
    }
    state.accumulated = cg::Rect::null();
    std::fill(state.fullBlocks.begin(), state.fullBlocks.end(), std::uint8_t{0});
    // The image is the caller's word for the same pixels: no walk of an earlier stroke is taken.
    state.lastWalk.reset();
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
        // Made with the sample, so that they stand for the memory they describe.
        const std::int64_t rangesStride = 8 * ((width + qic::kSampleRangeColumns - 1) / qic::kSampleRangeColumns);
        auto* ranges = static_cast<std::uint8_t*>(
            std::calloc(static_cast<std::size_t>(rangesStride) * static_cast<std::size_t>(height), 1));
        m_rasters->m_ranges = std::shared_ptr<std::uint8_t>(ranges, [](std::uint8_t* p) { std::free(p); });
        m_rasters->m_rangesStride = rangesStride;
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
    // The rows of the part the copy wrote (memory rows, counted from `first`'s), whose ranges it
    // brought up to date as it wrote them, while they were still in the cache.
    std::int64_t copiedFrom = 0, copiedRows = 0;
    const auto copyLevels = [&](const cg::Rect& rect, qic::PixelARGB8* first, std::int64_t stride,
                                const qic::ScanlineBounds& part) {
        copiedRows = 0;
        const cg::Rect inside = rect.intersection(m_sourceImage.extent());
        if (inside.isNull() || inside.isEmpty()) {
            return true;
        }
        bool copied = false;
        const bool read = ci::readLevels(m_sourceImage, inside, [&](const ci::LevelRows& rows) {
            if (rows.order != ci::Format::RGBA8 && rows.order != ci::Format::BGRA8 && rows.order != ci::Format::ARGB8) {
                return; // 16-bit levels round on the way to 8 bits: rendered
            }
            // Where each of red, green, blue and alpha sits in the levels' pixel.
            const std::array<std::size_t, 4> at = ci::levelPositions(rows.order);
            const auto x0 = static_cast<std::int64_t>(inside.minX()),
                       top = static_cast<std::int64_t>(inside.maxY()) - 1;
            const auto columns = static_cast<std::int64_t>(inside.width());
            const auto rowCount = static_cast<std::int64_t>(inside.height());
            if (rows.onlyWhereOpaque) {
                for (std::int64_t k = 0; k < rowCount; ++k) {
                    const std::uint8_t* from = rows.at(x0, top - k);
                    for (std::int64_t x = 0; x < columns; ++x) {
                        if (from[4 * x + at[3]] != 255) {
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
                const std::size_t ia = at[3], ir = at[0], ig = at[1], ib = at[2];
                for (std::int64_t x = 0; x < columns; ++x) {
                    to[4 * x] = from[4 * x + ia];
                    to[4 * x + 1] = from[4 * x + ir];
                    to[4 * x + 2] = from[4 * x + ig];
                    to[4 * x + 3] = from[4 * x + ib];
                }
                if (r.m_ranges) {
                    const std::int64_t row = part.y + firstRow + k;
                    qic::sampleRowRanges(r.m_sample->get() + row * r.m_sampleStride, w, part.x, part.x + part.width,
                                         r.m_ranges.get() + row * r.m_rangesStride);
                }
            });
            copied = true;
            copiedFrom = firstRow;
            copiedRows = rowCount;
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
        if (!copyLevels(rect, first, r.m_sampleStride, part)) {
            copiedRows = 0;
            context.render(m_sourceImage, rect,
                           ci::RenderDestination::memory(first, part.width, part.height,
                                                         static_cast<std::size_t>(r.m_sampleStride) * 4,
                                                         qic::PixelARGB8::ciFormat));
        }
        if (r.m_ranges) {
            // The rows the copy did not write (the transparent border, or all of a render).
            const auto ranges = [&](std::int64_t from, std::int64_t count) {
                qic::sampleRanges(r.m_sample->get(), r.m_sampleStride, w, {part.x, part.y + from, part.width, count},
                                  r.m_ranges.get(), r.m_rangesStride);
            };
            if (copiedRows == 0) {
                ranges(0, part.height);
            } else {
                ranges(0, copiedFrom);
                ranges(copiedFrom + copiedRows, part.height - copiedFrom - copiedRows);
            }
        }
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
    QuickSelectionRasters& r = *m_rasters;
    const cg::Rect& padded = r.m_paddedExtent;
    const auto rasters = [&]() -> std::optional<qic::RegionFillRasters> {
        const qic::PixelARGB8* image = sample();
        if (image == nullptr) {
            return std::nullopt;
        }
        const auto& marks = qic::lazyRegionRaster(r.m_marks, padded);
        const auto& mask = accumulator();
        if (!marks || !mask) {
            return std::nullopt;
        }
        return qic::RegionFillRasters{image,           r.m_sampleStride, qic::regionPlaneOf(*marks), planeOf(*mask),
                                      r.m_sampleWidth, r.m_sampleHeight, r.m_ranges.get(),           r.m_rangesStride};
    };
    // The page's box inside the padding, in memory rows and columns.
    const qic::ScanlineBounds inner{m_padding.x, m_padding.y, r.m_sampleWidth - 2 * m_padding.x,
                                    r.m_sampleHeight - 2 * m_padding.y};
    qic::RegionFillOptions options;
    options.rememberFullRows = true;
    // The sample's pixels change only as it renders further (which moves the fills' bounds) or
    // when it is dropped (which drops the last walk).
    options.reuseWalk = true;
    options.rendered = &r.m_rendered;
    options.renderRest = [&] { renderSample(inner, inner); };
    // The first fill renders a window around its seed; the rest of the page waits until a
    // fill reaches the window's edge.
    options.willFillFrom = [&](std::int64_t column, std::int64_t row) {
        const qic::ScanlineBounds& rendered = r.m_rendered;
        if (r.holdsSample() && !(column >= rendered.x && column < rendered.x + rendered.width && row >= rendered.y &&
                                 row < rendered.y + rendered.height)) {
            renderSample(inner, inner); // a seed outside the window: the rest of the page
        }
        if (!r.holdsSample()) {
            const std::int64_t x0 = std::max<std::int64_t>(0, column - kSampleWindow / 2);
            const std::int64_t y0 = std::max<std::int64_t>(0, row - kSampleWindow / 2);
            renderSample({x0, y0, std::min(r.m_sampleWidth, x0 + kSampleWindow) - x0,
                          std::min(r.m_sampleHeight, y0 + kSampleWindow) - y0},
                         inner);
        }
    };
    options.outside = [&] {
        const auto& outside = qic::lazyRegionRaster(r.m_outside, padded);
        return outside ? qic::regionPlaneOf(*outside) : qic::RegionFillPlane{};
    };
    // The mask is written in place under its write lock; a reader pinned before keeps the box's
    // old bytes (a render of the last change still in flight, or a mask image handed out).
    options.willWrite = [&](const qic::ScanlineBounds& box) {
        ci::Surface& mask = *accumulator();
        mask.lock(ci::LockOptions::readWrite);
        try {
            mask.preserveForPins(box.x, box.y, box.width, box.height);
        } catch (...) {
            // didWrite never runs when this throws (out of memory for the old bytes): a lock
            // left held would stall every later fill and reader of the mask.
            mask.unlock(ci::LockOptions::readWrite);
            throw;
        }
    };
    options.didWrite = [&] { accumulator()->unlock(ci::LockOptions::readWrite); };
    // Isolated: a thread waiting in the fill's parallel loops under the mask's write lock takes
    // none of the pool's other work, which might want that lock and wait on its own thread.
    tbb::this_task_arena::isolate([&] {
        qic::fillRegion({seed, seedColor, tolerance, opaqueRadius, antiAlias, holes}, m_creationExtent, m_padding,
                        rasters, r.m_state, options);
    });
}

cg::Rect QuickSelectionRegion::markedExtent() const { return unpadded(m_rasters->m_state.accumulated); }

std::vector<cg::Rect> QuickSelectionRegion::lastFillBoxes() const {
    std::vector<cg::Rect> boxes;
    for (const cg::Rect& box : m_rasters->m_state.lastWritten) {
        boxes.push_back(unpadded(box));
    }
    return boxes;
}

cg::Rect QuickSelectionRegion::unpadded(const cg::Rect& padded) const {
    if (padded.isNull()) {
        return cg::Rect::null();
    }
    return padded.offsetBy(-static_cast<double>(m_padding.x), -static_cast<double>(m_padding.y));
}

const std::shared_ptr<ci::Surface>& QuickSelectionRegion::accumulator() {
    auto& slot = m_rasters->m_accumulator;
    if (!slot) {
        const cg::Rect r = m_rasters->m_paddedExtent.integral();
        slot = ci::Surface::make(static_cast<std::int64_t>(r.width()), static_cast<std::int64_t>(r.height()),
                                 ci::Format::L8);
    }
    return *slot;
}

std::optional<ci::Image> QuickSelectionRegion::liveMaskImage() {
    const auto& mask = accumulator();
    if (!mask) {
        return std::nullopt;
    }
    // Its rows cover the padded extent, whose origin lies the padding below the creation extent's.
    const cg::Rect& padded = m_rasters->m_paddedExtent;
    return ci::Image::fromSurface(mask).offset(padded.minX() - static_cast<double>(m_padding.x),
                                               padded.minY() - static_cast<double>(m_padding.y));
}

std::optional<ci::Image> QuickSelectionRegion::maskImage() {
    const auto live = liveMaskImage();
    return live ? std::optional(live->pinningSurfaces()) : std::nullopt;
}

} // namespace qik
