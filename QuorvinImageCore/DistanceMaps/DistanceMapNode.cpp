/*
 * Serves the map from a cached image when there is one; otherwise renders the seeds into plain
 * memory, runs the chamfer passes there and copies the result into a kept surface, whole or in
 * part. An input change only records a rectangle and raises the generation, and the next
 * outputImage() takes both up. Setters mark the whole field stale instead. outputImage() holds
 * m_computeMutex throughout and takes m_cacheMutex inside it for short reads and writes, so locks
 * are taken in that order.
 */
#include "QuorvinImageCore/DistanceMaps/DistanceMapNode.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/ci/Surface.hpp"
#include "QuorvinImageCore/CoreFilters/QICThresholdFilter.hpp"
#include "QuorvinImageCore/DistanceMaps/DistanceTransforms.hpp"
#include "QuorvinImageCore/DistanceMaps/DistanceTransforms_p.hpp"
#include "QuorvinImageCore/ImageOperations/IntentOperations.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"
#include "QuorvinToolKit/Diagnostics/TypeName.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace qic {

namespace {

cg::Rect grown(const cg::Rect& rect, double by) { return rect.insetBy(-by, -by); }

const ci::Context& fieldContext() {
    static const ci::Context context(ci::ContextOptions{.cacheIntermediates = false});
    return context;
}

// Truncates toward zero, so it is exact only for rectangles already on whole pixels; callers pass
// integral ones.
std::int64_t whole(double v) { return static_cast<std::int64_t>(v); }

// The seeds over `rect`, transformed and capped: beyond the radius a distance may come from
// outside the rectangle, so it is not kept.
std::vector<float> chamferField(const ci::Image& seeds, const cg::Rect& rect, double radius,
                                ci::RenderStatistics& statistics) {
    const std::int64_t w = whole(rect.size.width), h = whole(rect.size.height);
    std::vector<float> values(static_cast<std::size_t>(w * h));
    fieldContext().render(
        seeds, rect,
        ci::RenderDestination::memory(values.data(), w, h, static_cast<std::size_t>(w) * sizeof(float), ci::Format::Rf),
        {}, &statistics);
    chamferDistanceTransform(values.data(), w, h, w);
    const auto limit = static_cast<float>(radius);
    constexpr float far = std::numeric_limits<float>::infinity();
    // The test is strict, so a distance equal to the radius stays: with radius 5, 5.0 is kept and
    // 5.1 becomes +infinity.
    for (float& d : values) {
        if (d > limit) {
            d = far;
        }
    }
    return values;
}

// A surface holding a top-down field of `rect`'s size.
std::shared_ptr<ci::Surface> fieldSurface(const std::vector<float>& values, const cg::Rect& rect) {
    const std::int64_t w = whole(rect.size.width), h = whole(rect.size.height);
    auto surface = ci::Surface::make(w, h, ci::Format::Lf);
    // The exception ends in outputImage()'s catch, which answers with the far image.
    if (!surface) {
        throw std::bad_alloc();
    }
    ci::SurfaceLock lock(*surface, ci::LockOptions::readWrite);
    auto* base = static_cast<std::byte*>(surface->baseAddress());
    for (std::int64_t row = 0; row < h; ++row) {
        // Copied row by row because the surface's rows may be longer than w floats, while the
        // vector's are packed.
        std::memcpy(base + static_cast<std::size_t>(row) * surface->bytesPerRow(), values.data() + row * w,
                    static_cast<std::size_t>(w) * sizeof(float));
    }
    return surface;
}

// Writes the pixels of `part` of a top-down field over `fromRect` into the surface of the
// field over `toRect`, in place: images made of it before keep what they showed.
void patchSurface(const std::vector<float>& from, const cg::Rect& fromRect, ci::Surface& to, const cg::Rect& toRect,
                  const cg::Rect& part) {
    const std::int64_t fromWidth = whole(fromRect.size.width);
    const std::int64_t fromTop = whole(fromRect.maxY()), toTop = whole(toRect.maxY());
    const std::int64_t fromLeft = whole(fromRect.minX()), toLeft = whole(toRect.minX());
    const std::int64_t x0 = whole(part.minX()), width = whole(part.size.width);
    ci::SurfaceLock lock(to, ci::LockOptions::readWrite);
    // Must come before the first write, or images pinned to this surface would show the new
    // pixels. The rectangle is given in the surface's top-down rows, hence toTop minus the part's
    // upper edge.
    to.preserveForPins(x0 - toLeft, toTop - whole(part.maxY()), width, whole(part.size.height));
    auto* base = static_cast<std::byte*>(to.baseAddress());
    for (std::int64_t y = whole(part.minY()); y < whole(part.maxY()); ++y) {
        // Rectangles count y upward and rows count downward: with a top edge at 20, y = 19 is row
        // 0 and y = 15 is row 4. Nothing is bounds-checked here, so `part` must lie inside both
        // rectangles.
        const float* source = from.data() + (fromTop - 1 - y) * fromWidth + (x0 - fromLeft);
        auto* destination =
            reinterpret_cast<float*>(base + static_cast<std::size_t>(toTop - 1 - y) * to.bytesPerRow()) + (x0 - toLeft);
        std::memcpy(destination, source, static_cast<std::size_t>(width) * sizeof(float));
    }
}

} // namespace

DistanceMapNode::DistanceMapNode(DistanceMapType type, double searchLimitRadius, std::optional<double> threshold)
    : m_distanceMapType(type), m_searchLimitRadius(std::ceil(searchLimitRadius)), m_threshold(threshold) {}

Image DistanceMapNode::farImage() {
    static const ci::Image far = [] {
        constexpr double inf = std::numeric_limits<double>::infinity();
        return ci::Image::constant({inf, inf, inf, 1});
    }();
    return Image::mask(far);
}

// The surface itself stays until the next computation, which the stale flag makes a whole one.
// Raising the generation keeps a computation already running from storing its result as current.
void DistanceMapNode::dropCache() {
    std::lock_guard guard(m_cacheMutex);
    m_outputImageCache.reset();
    m_fieldIsStale = true;
    m_changedRect = cg::Rect::null();
    ++m_generation;
}

cg::Rect DistanceMapNode::lastComputedRect() const {
    std::lock_guard guard(m_cacheMutex);
    return m_lastComputedRect;
}

ci::RenderStatistics DistanceMapNode::lastComputationStatistics() const {
    std::lock_guard guard(m_cacheMutex);
    return m_lastStatistics;
}

void DistanceMapNode::setDistanceMapType(DistanceMapType type) {
    broadcastOutputImageChange(m_extent);
    m_distanceMapType = type;
    dropCache();
    broadcastOutputImageChange(m_extent);
}

// Compares with the radius the last cached map was made with, not the previous setting. After a
// map made at 10, setting 6 returns early and leaves that map in use, while 12 drops it.
void DistanceMapNode::setSearchLimitRadius(double radius) {
    m_searchLimitRadius = std::ceil(radius);
    double cached = 0;
    {
        std::lock_guard guard(m_cacheMutex);
        cached = m_searchLimitRadiusInOutputImageCache;
    }
    if (!(cached < m_searchLimitRadius)) {
        return;
    }
    if (const auto input = m_inputImageProvider.lock()) {
        broadcastOutputImageChange(grown(input->outputImageExtent(), m_searchLimitRadius));
    }
    dropCache();
}

// Announced twice so that consumers redraw both the area the old extent covered and the area the
// new one covers.
void DistanceMapNode::setExtent(const cg::Rect& extent) {
    broadcastOutputImageChange(m_extent);
    m_extent = extent;
    dropCache();
    broadcastOutputImageChange(m_extent);
}

void DistanceMapNode::setInputImageProvider(const std::shared_ptr<ImageProvider>& provider) {
    if (m_inputImageProvider.lock() == provider) {
        return;
    }
    broadcastOutputImageChange(m_extent);
    // shared_from_this() needs the node to be owned by a shared_ptr, which make() ensures. The
    // input is held weakly, so the node does not keep it alive.
    moveImageConsumer(shared_from_this(), m_inputImageProvider, provider);
    dropCache();
    broadcastOutputImageChange(m_extent);
}

Image DistanceMapNode::outputImage(const RenderContext& context) const {
    std::lock_guard computing(m_computeMutex);
    bool stale = true;
    cg::Rect changed = cg::Rect::null();
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(m_cacheMutex);
        if (m_outputImageCache) {
            return *m_outputImageCache;
        }
        // Read together with the generation, so that the check at the end can tell whether a
        // change arrived after this snapshot.
        stale = m_fieldIsStale;
        changed = m_changedRect;
        generation = m_generation;
    }
    const auto input = m_inputImageProvider.lock();
    if (m_extent.isEmpty() || !input) {
        return farImage();
    }
    const double radius = m_searchLimitRadius;
    // Only these pixels can have a finite distance: an input spanning 0 to 100 with radius 10
    // gives -10 to 110, cut to the node's extent.
    const cg::Rect region = grown(input->outputImageExtent(), radius).intersection(m_extent);
    if (region.isEmpty() || !detail::isUsableExtent(region)) {
        return farImage();
    }
    const cg::Rect fieldRect = distanceInputRegion(region, radius);
    cg::Rect computed = cg::Rect::null();
    ci::RenderStatistics statistics;
    try {
        ci::Image mask = maskRepresentation(input->outputImage(context)).ciImage();
        if (m_threshold) {
            mask = qic::threshold(mask, *m_threshold);
        }
        // An inner map measures to the nearest uncovered pixel, so the mask is inverted to make
        // the outside the seeds. The threshold must come first: with 0.3, a coverage of 0.4 counts
        // as inside, but inverted first it would be 0.6 and pass as a seed.
        if (m_distanceMapType == DistanceMapType::inner) {
            mask = Image::mask(mask).inverted().ciImage();
        }
        const ci::Image seeds = detail::prepareSoftDistanceField(mask, fieldRect);
        // A patch is right only over a field of the same rectangle and radius; an input extent
        // that moved changes fieldRect and so leads to a whole recompute.
        const bool patching = !stale && m_field.surface && m_field.rect == fieldRect && m_field.radius == radius;
        if (!patching) {
            // Released first, so a throw below leaves no surface behind and the node does not hold
            // two fields at once.
            m_field.surface.reset();
            m_field.surface = fieldSurface(chamferField(seeds, fieldRect, radius, statistics), fieldRect);
            m_field.rect = fieldRect;
            m_field.radius = radius;
            computed = fieldRect;
        } else if (const cg::Rect part = changed.intersection(fieldRect).integral(); !part.isEmpty()) {
            // The distances of `part` come from seeds at most the radius (and rounding) away.
            const cg::Rect local = grown(part, radius + 1).integral().intersection(fieldRect);
            // With radius 10, a change of pixels 50 to 51 was recorded as 39 to 62, and this
            // transforms 28 to 73. Only the inner part is copied, since values near the border may
            // lack seeds from beyond it.
            const std::vector<float> values = chamferField(seeds, local, radius, statistics);
            patchSurface(values, local, *m_field.surface, m_field.rect, part);
            computed = local;
        }
    } catch (...) {
        // Not kept: the next request computes it all again.
        m_field.surface.reset();
        return farImage();
    }
    // Held as it is now: the next patch writes the surface in place.
    const ci::Image field =
        ci::Image::fromSurface(m_field.surface).pinningSurfaces().offset(fieldRect.minX(), fieldRect.minY());
    // The crop to region cuts off the field's margin, whose distances may lack seeds from outside
    // fieldRect. The far image is unbounded, so the last crop brings the result back to the
    // extent.
    const Image result = Image::mask(field.cropped(region).compositedOver(farImage().ciImage()).cropped(m_extent));
    std::lock_guard guard(m_cacheMutex);
    if (!computed.isNull()) {
        m_lastComputedRect = computed;
        m_lastStatistics = std::move(statistics);
    }
    // If an invalidation or a setter came during the computation, the result is returned but not
    // cached. The recorded changes stay, so the next request covers both the old and the new ones.
    if (m_generation == generation) {
        m_outputImageCache = result;
        m_searchLimitRadiusInOutputImageCache = radius;
        m_fieldIsStale = false;
        m_changedRect = cg::Rect::null();
    }
    return result;
}

void DistanceMapNode::invalidateInputImage(ImageProvider& sender, const cg::Rect& rect) {
    const auto input = m_inputImageProvider.lock();
    if (!input) {
        return;
    }
    if (&sender != input.get()) {
        QTK_FATAL(qtk::typeName(*this) + " does not listen to changes of this sender " + qtk::typeName(sender) + ".");
    }
    {
        // Released before the broadcast: a consumer that asks for outputImage() from within it
        // would otherwise lock the same mutex twice on one thread.
        std::lock_guard guard(m_cacheMutex);
        m_outputImageCache.reset();
        // Changes add up until a computation takes them in. The extra pixel covers rounding, and
        // clipping is left to outputImage(), which knows the field's rectangle.
        m_changedRect = m_changedRect.unionWith(grown(rect, m_searchLimitRadius + 1));
        ++m_generation;
    }
    // The area is for consumers alone, and the input's extent it needs walks every layer of a
    // group: a group of thousands, each joining a page in turn, made that a square.
    if (imageConsumers().empty()) {
        return;
    }
    const cg::Rect area =
        grown(rect.intersection(input->outputImageExtent()), m_searchLimitRadius).intersection(m_extent);
    broadcastOutputImageChange(area);
}

} // namespace qic
