// DistanceMapNode: turns its input's shape into a distance map, lazily. An outer map gives
// how far each pixel lies outside the shape, an inner map how far inside, in pixels, by the
// chamfer transform; the map fills red, green and blue (alpha 1), intent mask. Pixels of
// the node's extent farther than the search radius from the input's extent, and the whole
// output when no map can be made (no input, empty extent, a failed transform), read
// +infinity: the far image.
//
// The map is computed on the first outputImage() after a change and kept; invalidations are
// widened by the search radius and clipped to the input's and the node's extents before
// they are passed on. The search radius is always whole (rounded up).
//
// Made with make(). Wiring, assignments and invalidations come from the main thread;
// outputImage() may run on any thread at once: the cached map is read and replaced under a
// lock, the transform runs outside it (two requests may both compute; the later store wins).
#pragma once

#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"

#include <memory>
#include <mutex>
#include <optional>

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

private:
    DistanceMapNode(DistanceMapType type, double searchLimitRadius, std::optional<double> threshold);
    void dropCache();

    DistanceMapType m_distanceMapType;
    double m_searchLimitRadius;
    std::optional<double> m_threshold;
    cg::Rect m_extent = cg::Rect::null();
    std::weak_ptr<ImageProvider> m_inputImageProvider;

    mutable std::mutex m_cacheMutex;
    mutable double m_searchLimitRadiusInOutputImageCache = 0;
    mutable std::optional<Image> m_outputImageCache;
};

} // namespace qic
