/*
 * Keeps a layer's pixels as an optional raster plus a placement that maps it onto the page, and
 * builds the layer's image from both as a recipe on demand. Larger writes enter through
 * setPixels(), placePixelBuffer() or editPixelRows(), which hold back image broadcasts, swap the
 * raster, trim it and then announce either the changed area or the whole extents. Undo steps call
 * the methods that made the change, and this records redo. Owner and page are held weakly: without
 * an owner no undo is recorded, and without a page the output is empty.
 */
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"

#include "QuorvinImageCore/ImageOperations/BorderAwareExtents.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Coding/CodingKeys.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include "Platform/ci/Filter.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageCore/ImageGraph/RecipeBuild.hpp"
#include "QuorvinImageCore/ImageGraph/StaticImageProvider.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageCore/PixelModel/PixelRows.hpp"
#include "QuorvinToolKit/Decoding/RangeCheckedDecoding.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"
#include "QuorvinToolKit/Diagnostics/TypeName.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qik {

namespace {

fnd::NotificationCenter& paintableCenter() { return fnd::NotificationCenter::defaultCenter(); }

// What differs between two buffers, in buffer coordinates (bottom-left origin): the null
// rectangle when they are equal, none when they cannot be compared pixel by pixel. The
// same raster object is equal without looking at pixels; others are looked at once.
std::optional<cg::Rect> changedArea(const std::optional<qic::AnyPixelBuffer>& a,
                                    const std::optional<qic::AnyPixelBuffer>& b) {
    // A raster that appears or disappears has no changed pixels to point at; the caller then
    // announces whole extents.
    if (a.has_value() != b.has_value()) {
        return std::nullopt;
    }
    if (!a || &**a == &**b) {
        return cg::Rect::null();
    }
    const qic::PixelBufferType& x = **a;
    const qic::PixelBufferType& y = **b;
    // With another model, depth or size the bytes of the two rasters would not line up, so there
    // is no meaningful rectangle.
    if (x.model() != y.model() || x.bitDepth() != y.bitDepth() || !(x.size() == y.size())) {
        return std::nullopt;
    }
    // Two handles on one surface (a crop that kept everything) hold the same pixels.
    if (qic::supportsPixelRows(*a) && qic::supportsPixelRows(*b) && qic::equal(a, b)) {
        return cg::Rect::null();
    }
    const cg::Image ix = x.cgImage();
    const cg::Image iy = y.cgImage();
    // The exported images are checked as well, because the loops below walk both with a single
    // width, height and pixel size.
    if (ix.bitsPerPixel() != iy.bitsPerPixel() || ix.width() != iy.width() || ix.height() != iy.height()) {
        return std::nullopt;
    }
    const std::size_t width = ix.width();
    const std::size_t height = ix.height();
    const std::size_t pixelBytes = static_cast<std::size_t>(ix.bitsPerPixel()) / 8;
    const std::size_t rowBytes = width * pixelBytes;
    // The box starts inside out, and its values mean nothing until the flag below is set by the
    // first differing row.
    std::size_t minX = width, maxX = 0, minRow = height, maxRow = 0;
    bool any = false;
    // Columns are compared in runs of this many pixels with one memcmp each (which the
    // library vectorises); pixel by pixel only inside a run that differs.
    constexpr std::size_t run = 256;
    for (std::size_t row = 0; row < height; ++row) {
        const auto* p = reinterpret_cast<const unsigned char*>(ix.bytes().data() + row * ix.bytesPerRow());
        const auto* q = reinterpret_cast<const unsigned char*>(iy.bytes().data() + row * iy.bytesPerRow());
        // Each image is stepped by its own bytesPerRow, while just the visible width is compared:
        // padding at the end of a row may differ without counting as a change.
        if (std::memcmp(p, q, rowBytes) == 0) {
            continue;
        }
        const auto same = [&](std::size_t column, std::size_t count) {
            return std::memcmp(p + column * pixelBytes, q + column * pixelBytes, count * pixelBytes) == 0;
        };
        // Only the columns outside the box found so far need a look: the first differing
        // one left of it, the last one right of it.
        const std::size_t leftEnd = any ? minX : width;
        for (std::size_t start = 0; start < leftEnd; start += run) {
            const std::size_t end = std::min(leftEnd, start + run);
            if (same(start, end - start)) {
                continue;
            }
            std::size_t column = start;
            // Needs no bound of its own, since the run is known to contain a difference. The same
            // holds for the search from the right.
            while (same(column, 1)) {
                ++column;
            }
            minX = column;
            break;
        }
        // The mirror of the left search. With width 1000 and maxX 500 the runs are 744 to 999 and
        // then 501 to 743, shortened so as not to enter the box.
        const std::size_t rightBegin = any ? maxX + 1 : 0;
        for (std::size_t end = width; end > rightBegin;) {
            const std::size_t start = end - std::min(run, end - rightBegin);
            if (same(start, end - start)) {
                end = start;
                continue;
            }
            std::size_t column = end - 1;
            while (same(column, 1)) {
                --column;
            }
            maxX = column;
            break;
        }
        minRow = std::min(minRow, row);
        // Rows are visited in rising order, so the current differing row is the last one so far.
        maxRow = row;
        any = true;
    }
    // Beyond this check the box is valid. In a raster of 100 rows, differing rows 10 to 19 counted
    // from the top become y = 100 - 1 - 19 = 80 with a height of 10.
    if (!any) {
        return cg::Rect::null();
    }
    // Rows run from the top; buffer coordinates from the bottom.
    return cg::Rect{static_cast<double>(minX), static_cast<double>(height - 1 - maxRow),
                    static_cast<double>(maxX - minX + 1), static_cast<double>(maxRow - minRow + 1)};
}

cg::Rect paintablePageRect(const CanvasPage& page) { return page.extent(); }

// The buffer stored in documents is the vertical mirror image of the canvas's buffer. Rows
// are moved rather than rendered: a save and an open go through every layer. A save reads a
// surface raster's rows in reverse order without a copy; an open lays the decoded rows
// upside down as they come (MirroredPixelBufferDecoder).
qic::AnyPixelBuffer mirroredCopy(const qic::AnyPixelBuffer& buffer) {
    if (qic::supportsPixelRows(buffer)) {
        return qic::mirroredVertically(buffer);
    }
    // A raster without row access is mirrored by rendering it into a new one of the same model,
    // depth and size.
    const ci::Image flipped = qic::flippedVertically(buffer->image());
    const auto size = buffer->size();
    return qic::PixelBufferFactory::make(buffer->model(), buffer->bitDepth(), flipped,
                                         {0, 0, static_cast<double>(size.width), static_cast<double>(size.height)}, "");
}

} // namespace

// The provider for a preview image filter exists from the start with an empty image, so
// setPreviewImageFilter() can connect it before canvasImage() has supplied a picture.
PaintableCanvas::PaintableCanvas()
    : m_identifier(newIdentifier()),
      m_previewImageFilterInput(std::make_shared<qic::StaticImageProvider>(qic::Image::empty())) {}

PaintableCanvas::~PaintableCanvas() {
    // A canvas that goes away during a drag still has to take back its count. It does so on the
    // page that counted it, which need not be the present one.
    if (const auto page = m_placementDragging ? m_draggingPage.lock() : nullptr) {
        page->countPlacementDrag(false);
    }
    if (auto filter = m_previewFilter.lock()) {
        filter->setPreviewing(false);
    }
    if (auto filter = m_previewImageFilter.lock()) {
        filter->removeImageConsumer(*this);
    }
    if (m_ownerLocksObservation.isValid()) {
        paintableCenter().removeObserver(m_ownerLocksObservation);
    }
    // Steps that target this canvas are taken out of the owner's manager, so that none is left for
    // an object that is gone.
    if (auto* um = undoManager()) {
        um->removeAllActions(this);
    }
}

fnd::UndoManager* PaintableCanvas::undoManager() const {
    const auto owner = m_owner.lock();
    return owner ? owner->undoManager() : nullptr;
}

// Names the step being recorded, so it is called after the setter that registered it. Without an
// undo manager nothing happens.
void PaintableCanvas::setActionName(std::string_view key) const {
    if (auto* um = undoManager()) {
        um->setActionName(localizedString(key));
    }
}

// Posted when idle and merged by name and sender, so the several calls within one edit reach
// observers as one notification.
void PaintableCanvas::enqueueContentNotification() {
    fnd::Notification n;
    n.name = std::string(contentDidChangeNotification);
    n.object = notificationObject();
    // lock() gives null where shared_from_this() would throw, should no shared_ptr own the canvas.
    // Otherwise the pointer keeps the canvas alive as long as the notification.
    n.retainedObject = weak_from_this().lock();
    fnd::NotificationQueue::defaultQueue().enqueue(std::move(n), fnd::NotificationQueue::PostingStyle::whenIdle,
                                                   fnd::NotificationQueue::onName | fnd::NotificationQueue::onSender);
}

// The canvas mirrors the locks of an owner that can be locked: leaving such an owner clears them,
// joining one copies its current locks and follows later changes.
void PaintableCanvas::setOwner(const std::shared_ptr<CanvasOwner>& owner) {
    if (auto old = m_owner.lock(); old && dynamic_cast<EditingLockable*>(old.get())) {
        if (m_ownerLocksObservation.isValid()) {
            paintableCenter().removeObserver(m_ownerLocksObservation);
            m_ownerLocksObservation = {};
        }
        setLocks({});
    }
    m_owner = owner;
    if (owner) {
        if (auto* lockable = dynamic_cast<EditingLockable*>(owner.get())) {
            std::weak_ptr<PaintableCanvas> weak = weak_from_this();
            // The cast to const void* gives the address of the complete object, so the sender is
            // identified independently of the base class it is reached through. The closure holds
            // the canvas weakly, as the centre must not keep it alive.
            m_ownerLocksObservation = paintableCenter().addObserver(
                editingLocksDidChangeNotification, dynamic_cast<const void*>(owner.get()),
                [weak](const fnd::Notification&) {
                    if (auto self = weak.lock()) {
                        self->ownerLocksDidChange();
                    }
                },
                this);
            setLocks(lockable->locks());
        }
    }
}

void PaintableCanvas::ownerLocksDidChange() {
    if (auto owner = m_owner.lock()) {
        if (auto* lockable = dynamic_cast<EditingLockable*>(owner.get())) {
            setLocks(lockable->locks());
        }
    }
}

// Announced after the swap, since the output is computed from the page. Setting the same page
// again announces nothing.
void PaintableCanvas::setPage(const std::shared_ptr<CanvasPage>& page) {
    const auto old = m_page.lock();
    m_page = page;
    if (old != page) {
        broadcastOutputExtent();
    }
}

cg::ColorSpace PaintableCanvas::colorSpace() const {
    if (auto page = m_page.lock()) {
        return page->colorSpace();
    }
    return cg::ColorSpace::deviceRGB();
}

// Leaves the comparison's result in m_lastPixelChange for the caller: a null rectangle for equal
// pixels, none when a comparison was not possible. setPixels() reads it to decide what to redraw.
void PaintableCanvas::setPixelBuffer(std::optional<qic::AnyPixelBuffer> buffer) {
    // Pixels are compared once; the old buffer stays alive in the undo action.
    m_lastPixelChange = changedArea(m_pixelBuffer, buffer);
    // With equal pixels the new object is adopted quietly: no undo step, no notification and no
    // thumbnail work.
    if (m_lastPixelChange && m_lastPixelChange->isNull()) {
        m_pixelBuffer = std::move(buffer);
        return;
    }
    // A buffer of the same size under the same placement keeps the output extent, so only
    // the changed pixels need drawing again.
    const std::optional<cg::Rect> area = m_lastPixelChange ? outputAreaOfPixelChange(*m_lastPixelChange) : std::nullopt;
    // This covers the extent of the old raster, which is still in place; didChangePixels()
    // announces the new one after the swap.
    if (!area) {
        broadcastOutputExtent();
    }
    std::optional<qic::AnyPixelBuffer> previous = std::move(m_pixelBuffer);
    m_pixelBuffer = std::move(buffer);
    // The placement registers its step before the pixels do. Within one undo group steps run
    // backwards, so the raster returns first and its placement after it.
    if (!m_pixelBuffer) {
        setPixelBufferTransform(PixelBufferTransformAffine::identity());
    }
    didChangePixels(area, [previous](PaintableCanvas& canvas) { canvas.setPixelBuffer(previous); });
}

// The common end of setPixelBuffer(), editRows() and the two replace methods. Call it once the new
// raster is in place: with no area it announces the present extent, and the thumbnail recipe is
// taken from the present pixels. The undo action must lead back here, or redo would have no step.
void PaintableCanvas::didChangePixels(const std::optional<cg::Rect>& area,
                                      std::function<void(PaintableCanvas&)> undoAction) {
    // A null area (no page to draw into) announces nothing.
    if (area) {
        if (!area->isNull()) {
            broadcastOutputImageChange(*area);
        }
    } else {
        broadcastOutputExtent();
    }
    paintableCenter().post(pixelBufferDidChangeNotification, notificationObject());
    enqueueContentNotification();
    paintableCenter().post(contentExtentDidChangeNotification, notificationObject());
    if (auto* um = undoManager()) {
        um->registerUndo<PaintableCanvas>(shared_from_this(), std::move(undoAction));
    }
    scheduleThumbnailUpdate();
}

void PaintableCanvas::setPixelBufferTransform(const PixelBufferTransformAffine& transform) {
    // An equal placement is assigned without an undo step or a notification.
    if (transform == m_pixelBufferTransform) {
        m_pixelBufferTransform = transform;
        return;
    }
    // The extent is announced on both sides of the change, because the place the layer leaves
    // needs drawing as much as the place it moves to.
    broadcastOutputExtent();
    const PixelBufferTransformAffine previous = m_pixelBufferTransform;
    m_pixelBufferTransform = transform;
    broadcastOutputExtent();
    if (auto* um = undoManager()) {
        um->registerUndo<PaintableCanvas>(
            shared_from_this(), [previous](PaintableCanvas& canvas) { canvas.setPixelBufferTransform(previous); });
    }
    paintableCenter().post(pixelBufferTransformDidChangeNotification, notificationObject());
    paintableCenter().post(contentExtentDidChangeNotification, notificationObject());
    scheduleThumbnailUpdate();
}

// Repeated calls with the same value are ignored, which keeps the page's count balanced. While the
// flag is set, outputImage() may use the lower precision.
void PaintableCanvas::setPlacementDragging(bool dragging) {
    if (dragging == m_placementDragging) {
        return;
    }
    m_placementDragging = dragging;
    if (dragging) {
        // The counted page is remembered, so the end of the drag reaches that page even if the
        // canvas has been given another one meanwhile.
        m_draggingPage = m_page;
        if (const auto page = m_page.lock()) {
            page->countPlacementDrag(true);
        }
        return;
    }
    if (const auto page = std::exchange(m_draggingPage, {}).lock()) {
        page->countPlacementDrag(false);
    }
    // The picture drawn during the drag is replaced by the exact one.
    broadcastOutputImageChange(contentExtent());
    scheduleThumbnailUpdate();
}

// Overlay extents may be in buffer or page coordinates, and the helper brings both to the page.
// The old overlay's area is announced so that its drawing disappears, the new one's so that it
// appears; setting the same overlay again announces nothing.
void PaintableCanvas::setToolOverlay(const std::shared_ptr<ToolOverlayProtocol>& overlay) {
    auto placedExtent = [this](const ToolOverlayProtocol& o) {
        const cg::Rect r = o.overlayExtent();
        return o.coordinateSpace() == CoordinateSpace::pixelBuffer ? m_pixelBufferTransform.boundsWhenTransforming(r)
                                                                   : r;
    };
    const auto old = m_toolOverlay.lock();
    if (old && old != overlay) {
        broadcastOutputImageChange(placedExtent(*old));
    }
    m_toolOverlay = overlay;
    if (overlay && overlay != old) {
        broadcastOutputImageChange(placedExtent(*overlay));
    }
}

void PaintableCanvas::setFeather(double feather) {
    if (feather != m_feather) {
        broadcastOutputExtent();
    }
    const double previous = m_feather;
    // The value is stored within its limits: -3 and NaN become 0, 2000 becomes 1000. If that
    // equals the old value, no undo step is recorded.
    m_feather = std::isnan(feather) || feather < featherMin ? featherMin : std::min(feather, featherMax);
    if (m_feather == previous) {
        return;
    }
    broadcastOutputExtent();
    paintableCenter().post(featherDidChangeNotification, notificationObject());
    if (auto* um = undoManager()) {
        um->registerUndo<PaintableCanvas>(shared_from_this(),
                                          [previous](PaintableCanvas& canvas) { canvas.setFeather(previous); });
        um->setActionName(localizedString("Undo Change Feather"));
    }
}

void PaintableCanvas::setLocks(EditingLocks locks) {
    m_locks = locks;
    paintableCenter().post(locksDidChangeNotification, notificationObject());
}

void PaintableCanvas::setMetadata(std::optional<qic::ImageMetadata> metadata) {
    std::optional<qic::ImageMetadata> previous = std::move(m_metadata);
    m_metadata = std::move(metadata);
    // Equal metadata ends here, so assigning the same value adds no step to the undo history.
    if (previous == m_metadata) {
        return;
    }
    if (auto* um = undoManager()) {
        um->registerUndo<PaintableCanvas>(shared_from_this(),
                                          [previous](PaintableCanvas& canvas) { canvas.setMetadata(previous); });
        um->setActionName(localizedString("Change Metadata"));
        paintableCenter().post(metadataDidChangeNotification, notificationObject());
    }
}

// Turns a change in buffer coordinates into the page area to redraw. A null rectangle means there
// is no page to draw on; none means the reach cannot be bounded and the whole extent must be
// announced. Callers have to keep the two apart.
std::optional<cg::Rect> PaintableCanvas::outputAreaOfPixelChange(const cg::Rect& bufferRect) const {
    const auto page = m_page.lock();
    if (!page) {
        return cg::Rect::null();
    }
    // A filter may draw from anywhere (a blur, a distortion); rotated or scaled pixels are
    // resampled over a reach that depends on the scale.
    if (!m_previewFilter.expired() || !m_pixelBufferTransform.isTranslationOnly()) {
        return std::nullopt;
    }
    cg::Rect area = m_pixelBufferTransform.boundsWhenTransforming(bufferRect);
    const cg::Vector offset = m_pixelBufferTransform.offset();
    // A change at 10, 10 of 5 by 5 under the offset (100.5, 20) maps to 110.5, 30, grows to 106.5,
    // 26 of 13 by 13 and is rounded out to 106, 26 of 14 by 13. Under the offset (100, 20) it
    // stays 110, 30 of 5 by 5.
    if (offset.dx != std::floor(offset.dx) || offset.dy != std::floor(offset.dy)) {
        // Between pixels, the resampling kernel reaches three pixels.
        area = area.insetBy(-4, -4);
    }
    area = area.integral();
    if (const auto overlay = m_toolOverlay.lock()) {
        // A tool overlay may draw from the pixels under it anywhere within its own extent.
        const cg::Rect r = overlay->overlayExtent();
        area = area.unionWith(overlay->coordinateSpace() == CoordinateSpace::pixelBuffer
                                  ? m_pixelBufferTransform.boundsWhenTransforming(r)
                                  : r);
    }
    // The extent of a blurred black rectangle gives the reach as the blur filter itself reports
    // it, without rendering.
    if (m_feather > 0) {
        // The feather spreads every change over the blur's reach.
        area = ci::Image::black().cropped(area).applyingGaussianBlur(m_feather).extent();
    }
    return area;
}

bool PaintableCanvas::canBeDeleted() const {
    return !m_locks.containsAny(EditingLocks::contentLocked | EditingLocks::editingLocked);
}

// Covers the placed pixels alone: overlay, preview filter and feather do not count, and no page is
// needed, unlike in outputImageExtent().
cg::Rect PaintableCanvas::contentExtent() const {
    if (!m_pixelBuffer) {
        return cg::Rect::null();
    }
    return m_pixelBufferTransform.transform((*m_pixelBuffer)->image()).extent();
}

std::optional<ci::Image> PaintableCanvas::pixelBufferImage(CoordinateSpace space) const {
    if (!m_pixelBuffer) {
        return std::nullopt;
    }
    const ci::Image image = (*m_pixelBuffer)->image();
    return space == CoordinateSpace::pixelBuffer ? image
                                                 : m_pixelBufferTransform.transform(image, m_placementResampling);
}

// Builds the recipe in a fixed order: placement, tool overlay, preview filter, feather, density.
// Each step works on the result before it, so a preview filter sees the overlay's drawing and the
// feather blurs the filtered picture.
ci::Image PaintableCanvas::canvasImage(ci::Image::Precision precision) const {
    const auto page = m_page.lock();
    if (!page) {
        return ci::Image::empty();
    }
    const ci::Image source = m_pixelBuffer ? (*m_pixelBuffer)->image() : ci::Image::empty();
    ci::Image image = m_pixelBufferTransform.transform(source, m_placementResampling, precision);
    if (const auto overlay = m_toolOverlay.lock()) {
        const bool inBuffer = overlay->coordinateSpace() == CoordinateSpace::pixelBuffer;
        // An overlay that works in buffer coordinates gets the placed image mapped back by the
        // inverse matrix, and its result is placed again below.
        const ci::Image base = inBuffer ? image.transformed(m_pixelBufferTransform.inverseMatrix()) : image;
        ci::Image drawn = overlay->compositing(base);
        // Source-atop keeps the alpha of the image underneath, so drawing changes colour where
        // pixels exist and adds none in transparent places.
        if (m_locks.contains(EditingLocks::transparencyLocked)) {
            drawn =
                drawn.applyingFilter("CISourceAtopCompositing", {{std::string(ci::kInputBackgroundImageKey), base}});
        }
        image = inBuffer ? m_pixelBufferTransform.transform(drawn) : drawn;
        if (isMaskCanvas()) {
            image = qik_desaturated(image);
        }
    }
    if (const auto filter = m_previewFilter.lock()) {
        // The page's selection is handed to the filter to limit its effect; null leaves the filter
        // unlimited.
        const EditingMask* globalMask = page->selectionEditingMask();
        // A preview on the selection itself is not limited by itself.
        if (globalMask == dynamic_cast<const EditingMask*>(this)) {
            globalMask = nullptr;
        }
        ci::Image filtered = filter->apply(image, globalMask);
        if (m_locks.contains(EditingLocks::transparencyLocked)) {
            filtered = filtered.applyingFilter("CISourceAtopCompositing",
                                               {{std::string(ci::kInputBackgroundImageKey), image}});
        }
        image = filtered;
    }
    if (!m_previewImageFilter.expired()) {
        // Setting the input can make the filter report a change back to this canvas. The flag lets
        // invalidateInputImage() drop that report; otherwise building the image would ask for a
        // redraw that builds it again.
        m_isFeedingPreviewImageFilter = true;
        m_previewImageFilterInput->setImage(qic::Image::image(image));
        m_isFeedingPreviewImageFilter = false;
    }
    if (m_feather > 0) {
        const cg::Rect pageExtent = paintablePageRect(*page);
        const cg::Rect e = image.extent();
        if (!e.isEmpty()) {
            // b is the extent the blur reaches from the image's extent e. The two helpers weigh
            // these against the page rectangle and give the area to clamp, a, and the area to cut
            // to, c. The final crop is required, as a clamped image has no bounds.
            const cg::Rect b = ci::Image::black().cropped(e).applyingGaussianBlur(m_feather).extent();
            const cg::Rect c = qic::conditionallyCroppedBack(b, pageExtent, e);
            const cg::Rect a = qic::adjustedForConditionallyClamping(e, pageExtent);
            image = qic::bySettingExtent(image, a).clamped(a).applyingGaussianBlur(m_feather).cropped(c);
        }
    }
    if (const double d = outputDensity(); d < 1) {
        image = qic::fadedTowardWhite(image, d);
    }
    return image;
}

// Reads the extent of the full recipe, so feather, overlay and preview filter count. This builds a
// graph but renders no pixels.
cg::Rect PaintableCanvas::outputImageExtent() const {
    if (!m_page.lock()) {
        return cg::Rect::null();
    }
    return outputImage(qic::RenderContext::defaultContext()).extent();
}

qic::Image PaintableCanvas::outputImage(const qic::RenderContext& context) const {
    if (!m_page.lock()) {
        return qic::Image::empty();
    }
    // Only a picture that may come from caches (the page's shown picture) is drawn at the
    // drag's precision; merges, exports and file output ask with caching off.
    const bool dragged = m_placementDragging && !context.disableCaching;
    // The precision is also part of the key passed to RecipeBuild below, so a recipe made for a
    // drag is not handed out where the exact one is asked for.
    const auto precision = dragged ? ci::Image::Precision::unorm16 : ci::Image::Precision::exact;
    // A recipe asks for the canvas's extent and then its image: one graph for both.
    return qic::Image::image(
        qic::RecipeBuild::image(this, static_cast<int>(precision), [&] { return canvasImage(precision); }));
}

void PaintableCanvas::invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) {
    const auto filter = m_previewImageFilter.lock();
    // A report from any other sender means the connections made in setPreviewImageFilter() are
    // broken, and that ends the program.
    if (!filter || &sender != static_cast<qic::ImageProvider*>(filter.get())) {
        QTK_FATAL("Canvas " + qtk::typeName(*this) + " not listening to sender " + qtk::typeName(sender) + ".");
    }
    if (!m_isFeedingPreviewImageFilter) {
        broadcastOutputImageChange(rect);
    }
}

// The old filter is fully disconnected before the new one is connected. In this order, setting the
// same filter again leaves it observed and previewing. The filter is held weakly, so the caller
// has to keep it alive.
void PaintableCanvas::setPreviewFilter(const std::shared_ptr<CanvasPreviewFilter>& filter) {
    broadcastOutputExtent();
    const auto previous = m_previewFilter.lock();
    m_previewFilter = filter;
    if (previous) {
        previous->setChangeObserver(nullptr);
        previous->setPreviewing(false);
    }
    if (filter) {
        filter->setPreviewing(true);
        filter->setChangeObserver(shared_from_this());
        filter->setPage(m_page.lock());
    }
    broadcastOutputExtent();
}

// Applies to filters with an options dialog. While another preview is alive, the request is
// refused with a beep and the running preview stays.
void PaintableCanvas::beginPreview(const std::shared_ptr<CanvasPreviewFilter>& filter) {
    if (!filter || !filter->hasOptionsDialog()) {
        return;
    }
    if (!m_previewFilter.expired()) {
        systemBeep();
        return;
    }
    filter->setChangeObserver(shared_from_this());
    filter->setPage(m_page.lock());
    setPreviewFilter(filter);
}

// Together with filterDidChange() this brackets a change of options, so the areas covered under
// the old and the new settings are both drawn again.
void PaintableCanvas::filterWillChange(Filter&) { broadcastOutputExtent(); }

void PaintableCanvas::filterDidChange(Filter&) { broadcastOutputExtent(); }

void PaintableCanvas::setPreviewImageFilter(const std::shared_ptr<CanvasPreviewImageFilter>& filter) {
    if (const auto previous = m_previewImageFilter.lock()) {
        // An earlier filter that kept the canvas as consumer would go on reporting to
        // invalidateInputImage(), which treats a sender other than the current filter as fatal.
        previous->removeImageConsumer(*this);
    }
    broadcastOutputExtent();
    m_previewImageFilter = filter;
    if (filter) {
        filter->setInputImageProvider(m_previewImageFilterInput);
        filter->addImageConsumer(shared_from_this());
    }
    broadcastOutputExtent();
}

// Replaces the content with the image, which must be the complete new picture: when a new raster
// is made, pixels outside dirtyRect come from the image too. The rectangle states where it may
// differ from the old content, which lets writeWithinBuffer() touch those rows alone.
void PaintableCanvas::setPixels(const ci::Image& image, const cg::Rect& dirtyRect, CoordinateSpace space,
                                int bitDepth) {
    if (dirtyRect.isInfinite()) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    // Tested before the locks, so an empty write to a locked layer passes quietly instead of
    // throwing.
    if (dirtyRect.isEmpty()) {
        return;
    }
    if (m_locks.containsAny(EditingLocks::contentLocked | EditingLocks::editingLocked)) {
        throw ImageKitError(ImageKitErrorKind::lockedLayer);
    }
    cg::Rect r = dirtyRect.integral();
    ci::Image input = image;
    if (space == CoordinateSpace::page) {
        const cg::AffineTransform inverse = m_pixelBufferTransform.inverseMatrix();
        input = input.transformed(inverse);
        // Rounded outward once more, because the inverse can land between pixels. With the offset
        // (10.5, 0), a dirty rectangle at 20, 0 of 10 by 10 maps to 9.5, 0 and becomes 9, 0 of 11
        // by 10.
        r = r.applying(inverse).integral();
    }
    if (m_locks.contains(EditingLocks::transparencyLocked) && m_pixelBuffer) {
        // With transparency locked the old alpha is kept, and the crop stops the raster from
        // growing past its old extent.
        const ci::Image old = (*m_pixelBuffer)->image();
        input = input.applyingFilter("CISourceAtopCompositing", {{std::string(ci::kInputBackgroundImageKey), old}})
                    .cropped(old.extent());
    } else if (input.extent().isInfinite()) {
        // An image without bounds cannot become a raster. It is cut to the union of the dirty
        // rectangle, the old raster and the page.
        cg::Rect limit = r;
        if (m_pixelBuffer) {
            limit = limit.unionWith((*m_pixelBuffer)->image().extent());
        }
        if (auto page = m_page.lock()) {
            limit = limit.unionWith(paintablePageRect(*page));
        }
        input = input.cropped(limit);
    }
    const cg::Rect extent = input.extent().isEmpty() ? cg::Rect::null() : input.extent().integral();
    // An image with no area empties the canvas, which also resets the placement.
    if (extent.isNull() || extent.isEmpty()) {
        setPixelBuffer(std::nullopt);
        enqueueContentNotification();
        return;
    }
    if (writeWithinBuffer(input, r, extent, bitDepth)) {
        return;
    }
    // What the consumers are told is decided once the new buffer is in place: the changed
    // pixels when the buffer kept its size, placement and output extent, else both whole
    // extents. They gather the rectangles and draw later, so telling them after the swap
    // is the same as telling them before.
    const cg::Rect extentBefore = outputImageExtent();
    const PixelBufferTransformAffine placementBefore = m_pixelBufferTransform;
    setBroadcastingImageChanges(false);
    std::optional<qic::AnyPixelBuffer> made;
    // The new raster is made before anything is swapped, so a failure leaves the old pixels and
    // placement as they were. Broadcasts have to be on again before the error leaves, or the
    // canvas would stay silent.
    try {
        made = qic::PixelBufferFactory::make(colorSpaceModel(), bitDepth, input, extent, "Pixel buffer of " + m_title);
    } catch (...) {
        setBroadcastingImageChanges(true);
        broadcastOutputExtent();
        throw;
    }
    // The first buffer pixel lands where the image's first pixel lay.
    const cg::Point origin = cg::apply(m_pixelBufferTransform.transform(), extent.origin);
    setPixelBuffer(std::move(made));
    // Copied now, because the trim below may call setPixelBuffer() and overwrite the member.
    const std::optional<cg::Rect> changed = m_lastPixelChange;
    PixelBufferTransformAffine placed = m_pixelBufferTransform;
    placed.setOffset({origin.x, origin.y});
    setPixelBufferTransform(placed);
    // Compared before and after the trim: the trim can shift the offset too, even back to its
    // first value, and the changed rectangle would then refer to another raster.
    const bool keptPlacement = m_pixelBufferTransform == placementBefore;
    trimPixelBuffer();
    setBroadcastingImageChanges(true);
    const cg::Rect extentAfter = outputImageExtent();
    const std::optional<cg::Rect> area =
        changed && keptPlacement && m_pixelBufferTransform == placementBefore && extentAfter == extentBefore
            ? outputAreaOfPixelChange(*changed)
            : std::nullopt;
    if (area) {
        if (!area->isNull()) {
            broadcastOutputImageChange(*area);
        }
    } else {
        broadcastOutputImageChange(extentBefore);
        broadcastOutputImageChange(extentAfter);
    }
    enqueueContentNotification();
}

// Takes a finished raster as it is, where setPixels() would render one. The origin is given in the
// coordinates of the present buffer and mapped through the old placement before the swap. No
// changed area is worked out; the extents before and after are both announced.
void PaintableCanvas::placePixelBuffer(qic::AnyPixelBuffer buffer, cg::Point origin) {
    if (m_locks.containsAny(EditingLocks::contentLocked | EditingLocks::editingLocked)) {
        throw ImageKitError(ImageKitErrorKind::lockedLayer);
    }
    // The raster's model has to be the one this kind of canvas works with, since it is not
    // converted.
    if (buffer->model() != colorSpaceModel()) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    const cg::Rect extentBefore = outputImageExtent();
    setBroadcastingImageChanges(false);
    const cg::Point placedOrigin = cg::apply(m_pixelBufferTransform.transform(), origin);
    setPixelBuffer(std::move(buffer));
    PixelBufferTransformAffine placed = m_pixelBufferTransform;
    placed.setOffset({placedOrigin.x, placedOrigin.y});
    setPixelBufferTransform(placed);
    trimPixelBuffer();
    setBroadcastingImageChanges(true);
    broadcastOutputImageChange(extentBefore);
    broadcastOutputImageChange(outputImageExtent());
    enqueueContentNotification();
}

// Returns false when the caller has to make a new raster: no row access, or another depth, model
// or extent. True means the write is finished, including the case where nothing had to be written.
bool PaintableCanvas::writeWithinBuffer(const ci::Image& image, const cg::Rect& dirtyRect, const cg::Rect& extent,
                                        int bitDepth) {
    if (!m_pixelBuffer || !qic::supportsPixelRows(*m_pixelBuffer)) {
        return false;
    }
    const qic::AnyPixelBuffer& buffer = *m_pixelBuffer;
    const cg::Rect bounds = buffer->image().extent();
    if (buffer->bitDepth() != bitDepth || buffer->model() != colorSpaceModel() || !(extent == bounds)) {
        return false;
    }
    // The caller changed nothing outside the dirty rectangle; a rectangle over the whole
    // buffer is cheaper as a new buffer than as rows copied in.
    const cg::Rect d = dirtyRect.intersection(bounds).integral();
    if (d == bounds) {
        return false;
    }
    // The dirty rectangle lies outside the raster, for example at x = 150 beside one that is 100
    // wide.
    if (d.isNull() || d.isEmpty()) {
        enqueueContentNotification();
        return true;
    }
    putPixelRows(qic::renderedRows(buffer, image, qic::IntegralRect(d)));
    return true;
}

// The entry with checks. editRows() makes none of its own; putPixelRows() also uses it, coming
// from setPixels(), where the locks have been tested.
void PaintableCanvas::editPixelRows(const qic::IntegralRect& rect, const qic::RowEdit& edit,
                                    const qic::RowSpans& spans) {
    if (m_locks.containsAny(EditingLocks::contentLocked | EditingLocks::editingLocked)) {
        throw ImageKitError(ImageKitErrorKind::lockedLayer);
    }
    if (!m_pixelBuffer || !qic::supportsPixelRows(*m_pixelBuffer)) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    editRows(rect, edit, spans);
}

void PaintableCanvas::editRows(const qic::IntegralRect& rect, const qic::RowEdit& edit, const qic::RowSpans& spans) {
    changePixelRows([&]() -> std::optional<qic::IntegralRect> {
        qic::EditedRows edited = qic::editedRows(*m_pixelBuffer, rect, edit, spans);
        // No previous pixels means the edit left everything as it was, so there is no undo step
        // and no area to announce.
        if (!edited.previous) {
            return std::nullopt;
        }
        const qic::IntegralRect changed = edited.previous->rect;
        m_pixelBuffer = std::move(edited.buffer);
        m_lastPixelChange = changed.cgRect();
        // The undo step keeps the replaced pixels instead of the whole raster. It is registered
        // before the trim that changePixelRows() runs next, so undo reverses the trim first and
        // then finds the raster this step expects. Broadcasts made in here are held back by
        // changePixelRows().
        didChangePixels(outputAreaOfPixelChange(changed.cgRect()),
                        [previous = std::make_shared<const qic::ChangedPixels>(std::move(*edited.previous))](
                            PaintableCanvas& canvas) { canvas.replaceChangedPixels(previous); });
        return changed;
    });
}

void PaintableCanvas::putPixelRows(qic::PixelRows made) {
    const std::size_t rowBytes = static_cast<std::size_t>(made.rect.size.width) * made.bytesPerPixel;
    // The block must hold all the rows it claims. For 10 by 4 pixels of 8 bytes a row needs 80
    // bytes; with a stride of 96 the block needs 384.
    if (made.bytesPerRow < rowBytes ||
        made.bytes.size() < made.bytesPerRow * static_cast<std::size_t>(made.rect.size.height)) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    // Each row of the buffer takes the made row where it stands, its old pixels kept for undo
    // and compared in the same pass: the rectangle is not copied out first and then written.
    editRows(made.rect, [&](std::int64_t row, std::byte* pixels) {
        std::memcpy(pixels, made.bytes.data() + static_cast<std::size_t>(row) * made.bytesPerRow, rowBytes);
    });
}

// Runs the change and the trim with broadcasts held back, then announces once. The callback
// returns the changed rectangle in buffer coordinates, or none if nothing changed, in which case
// the trim is skipped as well.
void PaintableCanvas::changePixelRows(const std::function<std::optional<qic::IntegralRect>()>& change) {
    const cg::Rect extentBefore = outputImageExtent();
    const PixelBufferTransformAffine placementBefore = m_pixelBufferTransform;
    setBroadcastingImageChanges(false);
    std::optional<qic::IntegralRect> changed;
    try {
        changed = change();
        if (changed) {
            trimPixelBuffer();
        }
    } catch (...) {
        // Without this a failed change would leave the canvas unable to announce later ones.
        setBroadcastingImageChanges(true);
        throw;
    }
    setBroadcastingImageChanges(true);
    if (changed) {
        const cg::Rect extentAfter = outputImageExtent();
        // The rectangle was measured before the trim. It is used only if placement and extent are
        // as before, since a trim that moved the raster's origin would shift its coordinates.
        const std::optional<cg::Rect> reach = m_pixelBufferTransform == placementBefore && extentAfter == extentBefore
                                                  ? outputAreaOfPixelChange(changed->cgRect())
                                                  : std::nullopt;
        if (reach) {
            if (!reach->isNull()) {
                broadcastOutputImageChange(*reach);
            }
        } else {
            broadcastOutputImageChange(extentBefore);
            broadcastOutputImageChange(extentAfter);
        }
    }
    enqueueContentNotification();
}

namespace {

// Whether the buffer is a surface raster that holds the rectangle's rows.
bool holdsRowsOf(const std::optional<qic::AnyPixelBuffer>& buffer, const qic::IntegralRect& r) {
    if (!buffer || !qic::supportsPixelRows(*buffer)) {
        return false;
    }
    const qic::IntegralSize size = (*buffer)->size();
    // The far edges may touch: in a raster 100 wide, x = 90 with a width of 10 fits and a width of
    // 11 does not.
    return r.origin.x >= 0 && r.origin.y >= 0 && r.origin.x + r.size.width <= size.width &&
           r.origin.y + r.size.height <= size.height;
}

} // namespace

void PaintableCanvas::replacePixelRows(const std::shared_ptr<const qic::PixelRows>& rows,
                                       std::shared_ptr<const qic::PixelRows> previous) {
    // Undo and redo find the buffer as the write left it; anything else would be a history
    // broken by changes made while registration was off, and there is nothing to put back.
    const qic::IntegralRect& r = rows->rect;
    if (!holdsRowsOf(m_pixelBuffer, r)) {
        return;
    }
    // Undo and redo pass no previous rows, so the present ones are copied before they are
    // overwritten and serve the opposite step. A caller that already has them saves the copy.
    if (!previous) {
        previous = std::make_shared<const qic::PixelRows>(qic::copiedRows(*m_pixelBuffer, r));
    }
    m_pixelBuffer = qic::replacingRows(*m_pixelBuffer, *rows);
    m_lastPixelChange = r.cgRect();
    didChangePixels(outputAreaOfPixelChange(r.cgRect()),
                    [previous](PaintableCanvas& canvas) { canvas.replacePixelRows(previous); });
}

void PaintableCanvas::replaceChangedPixels(const std::shared_ptr<const qic::ChangedPixels>& pixels) {
    // As replacePixelRows: a buffer other than the one the edit left has nothing to put back.
    const qic::IntegralRect& r = pixels->rect;
    if (!holdsRowsOf(m_pixelBuffer, r)) {
        return;
    }
    // One call gives both the new raster and the pixels it displaced. Those become the opposite
    // step, so undo and redo alternate between the two sets.
    qic::ReplacedPixels put = qic::replacingPixels(*m_pixelBuffer, *pixels);
    m_pixelBuffer = std::move(put.buffer);
    m_lastPixelChange = r.cgRect();
    didChangePixels(outputAreaOfPixelChange(r.cgRect()),
                    [reverse = std::make_shared<const qic::ChangedPixels>(std::move(put.replaced))](
                        PaintableCanvas& canvas) { canvas.replaceChangedPixels(reverse); });
}

// Cuts the raster down to its visible part; the crop adjusts the placement so that the remaining
// pixels stay where they were on the page.
void PaintableCanvas::trimPixelBuffer() {
    if (m_pixelBuffer) {
        cropPixelBuffer((*m_pixelBuffer)->visibleExtent());
    }
}

// The rectangle is in buffer coordinates and is rounded outward to whole pixels for the comparison
// and for the new origin.
void PaintableCanvas::cropPixelBuffer(const cg::Rect& rect) {
    if (!m_pixelBuffer) {
        return;
    }
    // Nothing left: the canvas loses its pixels and keeps the identity placement.
    if (rect.isNull() || rect.isEmpty()) {
        setPixelBuffer(std::nullopt);
        return;
    }
    // A rectangle that is the buffer keeps buffer and placement: nothing to compare.
    if (rect.integral() == (*m_pixelBuffer)->image().extent()) {
        return;
    }
    auto cropped = (*m_pixelBuffer)->cropped(rect);
    if (!cropped) {
        setPixelBuffer(std::nullopt);
        return;
    }
    setPixelBuffer(std::move(cropped));
    PixelBufferTransformAffine placed = m_pixelBufferTransform;
    // The cropped raster starts at its own (0, 0), so the offset takes over the distance cut away:
    // cropping at (4, 3) under the offset (10, 5) gives (14, 8).
    const cg::Point origin = cg::apply(placed.transform(), rect.integral().origin);
    placed.setOffset({origin.x, origin.y});
    setPixelBufferTransform(placed);
}

void PaintableCanvas::clearCanvas() {
    // The group makes clearing one undo step, although pixels and placement register separately.
    const fnd::UndoGroup group(undoManager());
    setPixelBuffer(std::nullopt);
    // Removing pixels already resets the placement. This line matters for a canvas that has no
    // pixels but a placement other than identity, where setPixelBuffer() returns early.
    setPixelBufferTransform(PixelBufferTransformAffine::identity());
}

void PaintableCanvas::erasePixels(const PaintableMaskCanvas& mask) {
    const auto page = m_page.lock();
    if (!page || !m_pixelBuffer) {
        systemBeep();
        return;
    }
    // The mask lies on the page, so it is brought into buffer coordinates before it meets the
    // raster. It is then inverted, because masking keeps what is white while a white mask area is
    // what should go.
    const ci::Image maskImage = mask.outputImage(qic::RenderContext::defaultContext())
                                    .ciImage()
                                    .transformed(m_pixelBufferTransform.inverseMatrix());
    const ci::Image inverted = maskImage.applyingFilter("CIColorInvert");
    const ci::Image kept = qic::maskedByRedMask((*m_pixelBuffer)->image(), inverted);
    setPixels(kept, kept.extent(), CoordinateSpace::pixelBuffer, page->bitDepth());
    setActionName("Erase");
}

void PaintableCanvas::eraseOutOfPagePixels() {
    const auto page = m_page.lock();
    if (!page || !m_pixelBuffer) {
        return;
    }
    const cg::Rect pageExtent = paintablePageRect(*page);
    const ci::Image bufferImage = (*m_pixelBuffer)->image();
    // Content that lies wholly on the page needs no new raster and leaves no undo step.
    if (pageExtent.contains(m_pixelBufferTransform.transform(bufferImage).extent())) {
        return;
    }
    // White on the page over unbounded black, moved into buffer coordinates. A layer 200 wide
    // starting at x = 0 on a page 150 wide loses its columns 150 to 199.
    const ci::Image mask = ci::Image::white()
                               .cropped(pageExtent)
                               .compositedOver(ci::Image::black())
                               .transformed(m_pixelBufferTransform.inverseMatrix());
    const ci::Image kept = qic::maskedByRedMask(bufferImage, mask);
    setPixels(kept, bufferImage.extent(), CoordinateSpace::pixelBuffer, page->bitDepth());
}

// The conversion finishes before the swap, so an error, reported as a depth conversion failure,
// leaves the old raster in place. The placement is not touched.
void PaintableCanvas::changeBitDepth(int bitDepth) {
    if (!m_pixelBuffer) {
        return;
    }
    std::optional<qic::AnyPixelBuffer> converted;
    try {
        converted = (*m_pixelBuffer)->converted(bitDepth);
    } catch (...) {
        throw ImageKitError(ImageKitErrorKind::depthConversion);
    }
    setPixelBuffer(std::move(converted));
    broadcastOutputExtent();
}

void PaintableCanvas::convertColorSpace(const cg::ColorSpace& from, const cg::ColorSpace& to,
                                        cg::RenderingIntent intent) {
    if (!m_pixelBuffer) {
        return;
    }
    // Converted aside, as in changeBitDepth(): whatever goes wrong is reported as one error kind
    // and the canvas keeps its pixels.
    std::optional<qic::AnyPixelBuffer> converted;
    try {
        converted = (*m_pixelBuffer)->converted(from, to, intent);
    } catch (...) {
        throw ImageKitError(ImageKitErrorKind::colorSpaceConversion);
    }
    setPixelBuffer(std::move(converted));
}

// move() does not ask this itself, so callers that respect locks have to ask first.
bool PaintableCanvas::canBeMoved() const {
    return !m_locks.containsAny(EditingLocks::positionLocked | EditingLocks::editingLocked);
}

void PaintableCanvas::move(std::int64_t deltaX, std::int64_t deltaY) {
    if (!m_pixelBuffer) {
        return;
    }
    // The placement is changed on a copy and handed to the setter, which needs the old value for
    // its comparison, its undo step and the first of its two broadcasts. Pixels are not touched.
    PixelBufferTransformAffine t = m_pixelBufferTransform;
    t.move({deltaX, deltaY});
    setPixelBufferTransform(t);
    setActionName("Move");
}

void PaintableCanvas::rotate(double degrees, cg::Point anchorPoint) {
    if (!m_pixelBuffer) {
        return;
    }
    PixelBufferTransformAffine t = m_pixelBufferTransform;
    t.rotate(degrees, anchorPoint);
    setPixelBufferTransform(t);
    setActionName("Rotate");
}

void PaintableCanvas::flipHorizontally(cg::Point around) {
    setPixelBufferTransform(m_pixelBufferTransform.flippedHorizontally(around));
    setActionName("Flip Horizontally");
}

void PaintableCanvas::flipVertically(cg::Point around) {
    setPixelBufferTransform(m_pixelBufferTransform.flippedVertically(around));
    setActionName("Flip Vertically");
}

// A placement that merely shifts the raster has no rotation or scale to work into the pixels.
bool PaintableCanvas::canBeRasterized() const {
    return m_pixelBuffer && !m_pixelBufferTransform.isTranslationOnly() &&
           !m_locks.containsAny(EditingLocks::contentLocked | EditingLocks::editingLocked);
}

void PaintableCanvas::rasterizeTransform() {
    const auto page = m_page.lock();
    if (!page) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    if (!m_pixelBuffer) {
        return;
    }
    // Taken before the clear below, which drops the raster from the canvas; the recipe is what
    // still describes the old pixels.
    const ci::Image placed = m_pixelBufferTransform.transform((*m_pixelBuffer)->image());
    const fnd::UndoGroup group(undoManager());
    auto* mask = dynamic_cast<PaintableMaskCanvas*>(this);
    const std::optional<qic::PixelGray32> background =
        mask ? std::optional<qic::PixelGray32>(mask->backgroundColor()) : std::nullopt;
    // The base clear: a mask's own clear would also drop its density and feather.
    PaintableCanvas::clearCanvas();
    if (mask) {
        mask->setBackgroundColor(*background);
    }
    // After the clear the placement is the identity, so page and buffer coordinates agree and the
    // pixels are stored upright. setPixels() refuses a locked layer, which canBeRasterized() tells
    // in advance.
    setPixels(placed, placed.extent(), CoordinateSpace::page, page->bitDepth());
    setActionName("Rasterize");
}

void PaintableCanvas::resizeImage(cg::Size from, cg::Size to, PixelBufferTransformAffine::Quality quality) {
    const auto page = m_page.lock();
    if (!page) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    if (!m_pixelBuffer) {
        return;
    }
    // Closed after the locks are back, failed or not.
    const fnd::UndoGroup group(undoManager());
    const EditingLocks remembered = m_locks;
    // setPixels() throws on a locked layer, but resizing the image has to reach those too. The
    // locks are lifted for the work, and an error is held until they are back.
    setLocks({});
    std::exception_ptr failure;
    try {
        // A shift needs no resampling of its own before the scale.
        if (!m_pixelBufferTransform.isTranslationOnly()) {
            rasterizeTransform();
        }
        if (!m_pixelBuffer) {
            throw ImageKitError(ImageKitErrorKind::internalInconsistency);
        }
        const ci::Image p = m_pixelBufferTransform.transform((*m_pixelBuffer)->image());
        const cg::Rect e = p.extent();
        // An empty or unbounded extent leaves nothing to scale.
        if (!e.isEmpty() && !e.isInfinite()) {
            const double sx = to.width / from.width;
            const double sy = to.height / from.height;
            const cg::Rect a = qic::adjustedForConditionallyClamping(e, paintablePageRect(*page));
            // Scaling from 200 by 100 to 100 by 50 gives a factor of 0.5, so an area at 20, 10 of
            // 60 by 40 becomes 10, 5 of 30 by 20. Fractions are rounded outward to whole pixels.
            const cg::Rect t = cg::Rect{a.minX() * sx, a.minY() * sy, a.width() * sx, a.height() * sy}.integral();
            // Repeating the edge pixels gives the resampler colour beyond the border, so the
            // scaled edge does not turn half transparent; the crop then restores bounds.
            const ci::Image s = qic::bySettingExtent(p, a).clamped(a);
            PixelBufferTransformAffine r;
            r.setScale({sx, sy});
            r.setQuality(quality);
            const ci::Image q = r.transform(s).cropped(t);
            // The dirty rectangle covers the old area and the new one, because shrinking also
            // changes the place the layer no longer fills.
            setPixels(q, a.unionWith(q.extent()), CoordinateSpace::page, page->bitDepth());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    setLocks(remembered);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Carries over title, pixels, placement, feather, locks and metadata. Identifier, owner, page and
// running previews are not copied here.
std::shared_ptr<PaintableCanvas> PaintableCanvas::copy() const {
    auto canvas = makeEmptyCanvas();
    canvas->m_title = m_title;
    canvas->setPixelBuffer(m_pixelBuffer);
    canvas->setPixelBufferTransform(m_pixelBufferTransform);
    canvas->setFeather(m_feather);
    canvas->setLocks(m_locks);
    canvas->setMetadata(m_metadata);
    return canvas;
}

void PaintableCanvas::encode(fnd::Encoder& encoder) const {
    auto c = encoder.container();
    if (m_isEncodingIdentifier) {
        c.encode(kIdentifierKey, m_identifier);
    }
    // The placement is written only along with pixels and only if it differs from the identity, so
    // a missing key reads back as the identity.
    if (m_pixelBuffer) {
        if (!m_pixelBufferTransform.isIdentiy()) {
            c.encode("Pixel Buffer Transform", PixelBufferTransformCoder{m_pixelBufferTransform});
        }
        // Both branches store the same upside-down picture: one lets the encoder read the rows in
        // reverse, the other makes a mirrored copy first.
        if (qic::supportsPixelRows(*m_pixelBuffer)) {
            c.encode(kPixelBufferKey, qic::MirroredVerticallyEncoding{*m_pixelBuffer});
        } else {
            c.encode(kPixelBufferKey, mirroredCopy(*m_pixelBuffer));
        }
    }
    if (m_feather > 0) {
        c.encode("Feather", m_feather);
    }
    if (m_metadata) {
        c.encode("Metadata", *m_metadata);
    }
}

// Meant for a newly made canvas: fields are set directly, so loading posts nothing and records no
// undo, and a missing key leaves the initial value.
void PaintableCanvas::decodeBaseKeys(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    if (auto identifier = c.decodeIfPresent<std::string>(kIdentifierKey)) {
        m_identifier = std::move(*identifier);
    }
    if (auto transform = c.decodeIfPresent<PixelBufferTransformAffine>("Pixel Buffer Transform")) {
        m_pixelBufferTransform = *transform;
    }
    if (c.contains(kPixelBufferKey)) {
        // Stored upside down: decoded straight into the canvas's row order.
        m_pixelBuffer = c.decode<qic::MirroredPixelBufferDecoder>(kPixelBufferKey).pixelBuffer();
    }
    if (auto feather = qtk::decodeIfPresent<double>(c, "Feather", featherMin, featherMax)) {
        m_feather = *feather;
    }
    if (auto metadata = c.decodeIfPresent<qic::ImageMetadata>("Metadata")) {
        m_metadata = std::move(*metadata);
    }
}

std::shared_ptr<PaintableImageCanvas> PaintableImageCanvas::make() {
    return std::shared_ptr<PaintableImageCanvas>(new PaintableImageCanvas);
}

// An error while reading passes to the caller, and the partly filled canvas is released with its
// last pointer.
std::shared_ptr<PaintableImageCanvas> PaintableImageCanvas::decode(const fnd::Decoder& decoder) {
    auto canvas = make();
    canvas->decodeBaseKeys(decoder);
    return canvas;
}

} // namespace qik
