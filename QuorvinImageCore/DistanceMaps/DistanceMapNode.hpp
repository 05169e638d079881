// DistanceMapNode: turns its input's shape into a distance map, lazily. An outer map gives
// how far each pixel lies outside the shape, an inner map how far inside, in pixels, by the
// chamfer transform; the map fills red, green and blue (alpha 1), intent mask. A partly
// covered pixel seeds the map by the coverage it lacks, so distances are taken from a soft
// edge where it lies, plus ½ (a hard edge on the pixel grid gives whole pixels). Pixels of
// the node's extent farther than the search radius from the input's extent, and the whole
// output when no map can be made (no input, empty extent, a failed transform), read
// +infinity: the far image.
//
// Distances beyond the search radius read +infinity too.
//
// The map is computed on the first outputImage() after a change and kept. A change of the
// input recomputes only the pixels within the search radius + 1 of it, from the field
// grown by that much again, and gives the same pixels as a whole recompute (a distance of
// at most the radius never comes from farther than that); the kept field is written in
// place, so a change costs its neighbourhood, not the map. Assignments, and an input whose
// extent moved, recompute the whole map. Invalidations are widened by the search radius
// and clipped to the input's and the node's extents before they are passed on. The search
// radius is always whole (rounded up).
//
// Made with make(). Wiring, assignments and invalidations come from the main thread;
// outputImage() may run on any thread at once: one computation runs at a time (the kept
// field is patched in place), the cached map is read and replaced under a lock.
#pragma once

#include "Platform/ci/Context.hpp"
#include "Platform/ci/Surface.hpp"
#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qic {

class DistanceMapNode final : public ImageProvider,
                              public ImageConsumer,
                              public std::enable_shared_from_this<DistanceMapNode> {
public:
    enum class DistanceMapType { inner, outer };

    [[nodiscard]] static std::shared_ptr<DistanceMapNode> make(DistanceMapType type, double searchLimitRadius,
                                                               std::optional<double> threshold = std::nullopt) {
        return std::shared_ptr<DistanceMapNode>(new DistanceMapNode(type, searchLimitRadius, threshold));
    }

    // The constant +infinity colour (alpha 1), intent mask.
    [[nodiscard]] static Image farImage();

    [[nodiscard]] DistanceMapType distanceMapType() const { return m_distanceMapType; }
    void setDistanceMapType(DistanceMapType type);
    [[nodiscard]] double searchLimitRadius() const { return m_searchLimitRadius; }
    // Stores the ceiling; a radius above the cached map's drops it and announces the input's
    // extent grown by the new radius.
    void setSearchLimitRadius(double radius);
    [[nodiscard]] const std::optional<double>& threshold() const { return m_threshold; }
    [[nodiscard]] const cg::Rect& extent() const { return m_extent; }
    void setExtent(const cg::Rect& extent);
    [[nodiscard]] std::shared_ptr<ImageProvider> inputImageProvider() const { return m_inputImageProvider.lock(); }
    void setInputImageProvider(const std::shared_ptr<ImageProvider>& provider);

    [[nodiscard]] cg::Rect outputImageExtent() const override { return m_extent; }
    [[nodiscard]] Image outputImage(const RenderContext& context) const override;
    void invalidateInputImage(ImageProvider& sender, const cg::Rect& rect) override;

    // The rectangle the last computation transformed (the field of a whole recompute, the
    // grown neighbourhood of a change otherwise); null before the first.
    [[nodiscard]] cg::Rect lastComputedRect() const;
    // What the render of that computation's seeds computed (the input read, the seed kernel),
    // pixels by name; empty before the first.
    [[nodiscard]] ci::RenderStatistics lastComputationStatistics() const;

private:
    DistanceMapNode(DistanceMapType type, double searchLimitRadius, std::optional<double> threshold);
    void dropCache();

    // The chamfer distances over `rect`, capped at `radius`, in a surface that a change
    // patches in place (the images made of it before keep what they showed).
    struct Field {
        cg::Rect rect = cg::Rect::null();
        double radius = 0;
        std::shared_ptr<ci::Surface> surface;
    };

    DistanceMapType m_distanceMapType;
    double m_searchLimitRadius;
    std::optional<double> m_threshold;
    cg::Rect m_extent = cg::Rect::null();
    std::weak_ptr<ImageProvider> m_inputImageProvider;

    mutable std::mutex m_computeMutex;
    mutable Field m_field; // under m_computeMutex

    mutable std::mutex m_cacheMutex;
    mutable double m_searchLimitRadiusInOutputImageCache = 0;
    mutable std::optional<Image> m_outputImageCache;
    // What the kept field misses: all of it, or the pixels near the input's changes since.
    mutable bool m_fieldIsStale = true;
    mutable cg::Rect m_changedRect = cg::Rect::null();
    mutable std::uint64_t m_generation = 0;
    mutable cg::Rect m_lastComputedRect = cg::Rect::null();
    mutable ci::RenderStatistics m_lastStatistics;
};

} // namespace qic
