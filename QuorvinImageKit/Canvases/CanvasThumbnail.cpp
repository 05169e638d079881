// The canvas's small picture for panels and indicators, made on first request and then
// refreshed in the background a quarter of a second after the last change.
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/PixelModel/PixelRows.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Editing/CanvasPage.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/Thumbnails/ThumbnailRenderer.hpp"

#include "Platform/foundation/NotificationCenter.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

namespace qik {

namespace {
constexpr auto kThumbnailRefreshDelay = std::chrono::milliseconds(250);

// The size of a raster's averaged thumbnail: the scaled render's integral extent, without its
// rounding error.
qic::IntegralSize averagedSize(qic::IntegralSize from, cg::Size maxSize) {
    const double s = std::min(
        {1.0, maxSize.width / static_cast<double>(from.width), maxSize.height / static_cast<double>(from.height)});
    const auto side = [s](std::int64_t length) {
        return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(static_cast<double>(length) * s - 1e-6)), 1,
                                        length);
    };
    return {side(from.width), side(from.height)};
}

// A scaled render of a large layer pulls the whole raster through the resampler in float for
// every tile of the small picture (seconds and hundreds of megabytes for a 24-megapixel layer,
// each layer row of a freshly opened file); the raster read once in place costs milliseconds.
// A whole-pixel or fractional move does not show at this size. None for a raster without rows
// of its own.
std::optional<cg::Image> averagedThumbnailOf(const qic::AnyPixelBuffer& buffer, cg::Size maxSize) {
    const qic::IntegralSize from = buffer->size();
    if (from.width <= 0 || from.height <= 0) {
        return std::nullopt;
    }
    try {
        const ci::Image small = qic::areaAveraged(buffer, averagedSize(from, maxSize));
        return thumbnailImage(qic::flippedVerticallyWithin(small, small.extent()), maxSize);
    } catch (const qic::ImageCoreError&) {
        return std::nullopt;
    }
}

} // namespace

std::function<cg::Image()> PaintableCanvas::thumbnailRenderer() const {
    // The placed buffer's recipe is made here, on the main thread (a raster fills its
    // caches without locks); the recipe itself renders on any thread.
    std::optional<ci::Image> placed;
    if (m_pixelBuffer) {
        placed = m_pixelBufferTransform.transform((*m_pixelBuffer)->image());
    }
    return [placed = std::move(placed)]() -> cg::Image {
        const cg::Size maxSize{thumbnailMaxWidth, thumbnailMaxHeight};
        if (!placed) {
            return blankImage(maxSize);
        }
        const ci::Image mirrored = qic::flippedVerticallyWithin(*placed, placed->extent());
        const ci::Image scaled = qik_proportionallyScaledDown(mirrored, maxSize);
        const cg::Rect extent = scaled.extent();
        // The picture starts at its own corner, whatever the placement's offset.
        const ci::Image atOrigin = scaled.transformed(cg::AffineTransform::translation(-extent.minX(), -extent.minY()));
        return thumbnailImage(atOrigin, maxSize);
    };
}

std::optional<cg::Image> PaintableCanvas::averagedThumbnail() const {
    if (!m_pixelBuffer || isMaskCanvas() || !m_pixelBufferTransform.isTranslationOnly()) {
        return std::nullopt;
    }
    return averagedThumbnailOf(*m_pixelBuffer, {thumbnailMaxWidth, thumbnailMaxHeight});
}

cg::Image PaintableCanvas::thumbnail() {
    if (m_thumbnail) {
        return *m_thumbnail;
    }
    // The first one is made on the main thread, where the raster may be read in place (a
    // refresh renders on a worker from the recipe it is given). A layer row of a freshly
    // opened file asks while its window is built: the average (some 20 ms a 24-megapixel
    // layer) waits until the page has shown its first picture, and the row shows a blank of
    // its size until it is posted.
    if (m_pixelBuffer && !isMaskCanvas() && m_pixelBufferTransform.isTranslationOnly()) {
        const qic::IntegralSize from = (*m_pixelBuffer)->size();
        if (from.width > 0 && from.height > 0) {
            queueFirstThumbnail();
            const qic::IntegralSize size = averagedSize(from, {thumbnailMaxWidth, thumbnailMaxHeight});
            return blankImage({static_cast<double>(size.width), static_cast<double>(size.height)});
        }
    }
    const cg::Image made = makeThumbnail();
    setStoredThumbnail(made);
    return made;
}

void PaintableCanvas::queueFirstThumbnail() {
    if (m_isFirstThumbnailQueued) {
        return;
    }
    m_isFirstThumbnailQueued = true;
    std::weak_ptr<PaintableCanvas> weak = std::const_pointer_cast<PaintableCanvas>(shared_from_this());
    auto first = [weak] {
        const auto canvas = weak.lock();
        if (!canvas) {
            return;
        }
        canvas->m_isFirstThumbnailQueued = false;
        if (canvas->m_thumbnail) {
            return;
        }
        std::optional<cg::Image> made = canvas->averagedThumbnail();
        canvas->setStoredThumbnail(made ? *made : canvas->makeThumbnail());
    };
    if (const auto page = m_page.lock()) {
        page->afterFirstPicture(std::move(first));
    } else {
        dispatch::mainQueue()->async(std::move(first));
    }
}

void PaintableCanvas::setStoredThumbnail(std::optional<cg::Image> thumbnail) {
    m_thumbnail = std::move(thumbnail);
    if (m_thumbnail) {
        fnd::NotificationCenter::defaultCenter().post(thumbnailDidChangeNotification, notificationObject());
    }
}

void PaintableCanvas::scheduleThumbnailUpdate() {
    if (!m_thumbnail) {
        return;
    }
    if (m_thumbnailWorkItem) {
        m_thumbnailWorkItem->cancel();
    }
    std::function<cg::Image()> render = thumbnailRenderer();
    std::weak_ptr<PaintableCanvas> weak = std::const_pointer_cast<PaintableCanvas>(shared_from_this());
    auto box = std::make_shared<std::weak_ptr<dispatch::WorkItem>>();
    auto item = dispatch::WorkItem::make([weak, box, render = std::move(render)] {
        auto workItem = box->lock();
        if (!workItem || weak.expired()) {
            return;
        }
        cg::Image image = render();
        if (workItem->isCancelled()) {
            return;
        }
        dispatch::mainQueue()->async([weak, image = std::move(image)] {
            if (auto canvas = weak.lock()) {
                canvas->setStoredThumbnail(image);
            }
        });
    });
    *box = item;
    m_thumbnailWorkItem = item;
    dispatch::globalQueue(dispatch::QoS::background)->asyncAfter(dispatch::now() + kThumbnailRefreshDelay, item);
}

} // namespace qik
