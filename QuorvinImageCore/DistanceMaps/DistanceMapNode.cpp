#include "QuorvinImageCore/DistanceMaps/DistanceMapNode.hpp"

#include "QuorvinImageCore/CoreFilters/QICThresholdFilter.hpp"
#include "QuorvinImageCore/DistanceMaps/DistanceTransforms.hpp"
#include "QuorvinImageCore/ImageOperations/IntentOperations.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"
#include "QuorvinToolKit/Diagnostics/TypeName.hpp"

#include <cmath>
#include <limits>

namespace qic {

namespace {

cg::Rect grown(const cg::Rect& rect, double by) { return rect.insetBy(-by, -by); }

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

void DistanceMapNode::dropCache() {
    std::lock_guard guard(m_cacheMutex);
    m_outputImageCache.reset();
}

void DistanceMapNode::setDistanceMapType(DistanceMapType type) {
    broadcastOutputImageChange(m_extent);
    m_distanceMapType = type;
    dropCache();
    broadcastOutputImageChange(m_extent);
}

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

void DistanceMapNode::setExtent(const cg::Rect& extent) {
    broadcastOutputImageChange(m_extent);
    m_extent = extent;
    dropCache();
    broadcastOutputImageChange(m_extent);
}

void DistanceMapNode::setInputImageProvider(const std::shared_ptr<ImageProvider>& provider) {
    const std::shared_ptr<ImageProvider> old = m_inputImageProvider.lock();
    if (old == provider) {
        return;
    }
    broadcastOutputImageChange(m_extent);
    if (old) {
        old->removeImageConsumer(*this);
    }
    m_inputImageProvider = provider;
    if (provider) {
        provider->addImageConsumer(shared_from_this());
    }
    dropCache();
    broadcastOutputImageChange(m_extent);
}

Image DistanceMapNode::outputImage(const RenderContext& context) const {
    {
        std::lock_guard guard(m_cacheMutex);
        if (m_outputImageCache) {
            return *m_outputImageCache;
        }
    }
    const auto input = m_inputImageProvider.lock();
    if (m_extent.isEmpty() || !input) {
        return farImage();
    }
    ci::Image mask = maskRepresentation(input->outputImage(context)).ciImage();
    if (m_threshold) {
        mask = qic::threshold(mask, *m_threshold);
    }
    if (m_distanceMapType == DistanceMapType::inner) {
        mask = Image::mask(mask).inverted().ciImage();
    }
    const double radius = m_searchLimitRadius;
    const cg::Rect region = grown(input->outputImageExtent(), std::ceil(radius)).intersection(m_extent);
    if (region.isEmpty()) {
        return farImage();
    }
    ci::Image map;
    try {
        map = distanceMap(mask, region, radius);
    } catch (...) {
        // Not cached: the next request tries again.
        return farImage();
    }
    const Image result =
        Image::mask(map.insertingIntermediate().compositedOver(farImage().ciImage()).cropped(m_extent));
    std::lock_guard guard(m_cacheMutex);
    m_outputImageCache = result;
    m_searchLimitRadiusInOutputImageCache = radius;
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
    dropCache();
    const cg::Rect area =
        grown(rect.intersection(input->outputImageExtent()), m_searchLimitRadius).intersection(m_extent);
    broadcastOutputImageChange(area);
}

} // namespace qic
