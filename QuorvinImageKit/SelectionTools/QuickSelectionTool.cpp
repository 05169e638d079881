/*
 * Turns a brush stroke into a selection: each accepted point of the drag averages the colour under
 * a small dab and grows a region from there by flood fill. Mouse down picks the image to sample
 * and builds the region, down and drag both feed tap, and mouse up applies the accumulated mask
 * once. Between those events compositing draws the live mask over the selection, switched on by
 * the stroke's first successful fill. The rasters outlive a stroke and are tied to one page and
 * one image source; a change notice from that source only marks them stale, and the next mouse
 * down acts on it.
 */
#include "QuorvinImageKit/SelectionTools/QuickSelectionTool.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageCore/CoreFilters/ImageProcessorKernels.hpp"
#include "QuorvinImageCore/CoreFilters/QICThresholdFilter.hpp"
#include "QuorvinImageCore/ImageGraph/RenderContext.hpp"
#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/PixelModel/CIColors.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinImageKit/ImageOperations/MaximumFilter.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace qik {
namespace {

// Rounds down after clamping, so sizes are whole numbers: 63.9 becomes 63.
double quickSizeClamped(double v) { return std::floor(std::min(std::max(v, Brush::minSize), Brush::maxSize)); }

// A mean component as the nearest 8-bit level.
float quickComponent(float v) {
    // Clamps before rounding, so a mean slightly out of range still lands on a level: 0.5 gives
    // 127.5, rounds to 128 and returns 128/255.
    return static_cast<float>(std::round(std::clamp(static_cast<double>(v), 0.0, 1.0) * 255) / 255);
}

// The starting brush. Both pressure factors are 0, so pen pressure changes neither size nor
// hardness. At size 64, a tapping distance of 0.25 puts dabs 16 apart when the size factor is 1.
Brush quickSelectionBrush() {
    Brush brush;
    BrushProperty size = brush.size();
    size.value = 64;
    size.pressureFactor = 0;
    brush.setSize(size);
    BrushProperty hardness = brush.hardness();
    hardness.value = 0.95;
    hardness.pressureFactor = 0;
    brush.setHardness(hardness);
    BrushTappingDistanceProperty distance = brush.tappingDistance();
    distance.value = 0.25;
    brush.setTappingDistance(distance);
    brush.setColor(qic::PixelRGBA32{1, 1, 1, 1});
    return brush;
}

} // namespace

QuickSelectionTool::QuickSelectionTool(const std::shared_ptr<ImageKitDocumentController>& controller)
    : SelectionTool(controller, kQuickSelectionToolSettings), m_brush(quickSelectionBrush()) {
    setLocalizedName(localizedString("Quick Mask"));
    setToolTip(localizedString("Quick Mask"));
    setActionName(localizedString("Quick Mask"));
}

void QuickSelectionTool::setBrush(Brush brush) {
    // An equal brush stops here, so setting the same value again causes no redraw, no saved-state
    // change and no panel refresh.
    if (brush == m_brush) {
        return;
    }
    m_brush = std::move(brush);
    if (const auto controller = imageDocumentController()) {
        controller->setNeedsDisplayToolOverlay(*this);
        controller->showBrushSample();
        controller->invalidateRestorableState();
    }
    // After the assignment has returned, as every panel refresh of a tool.
    dispatch::mainQueue()->async([weak = std::weak_ptr(shared_from_this())] {
        // The queued block holds the tool weakly: it neither keeps the tool alive nor runs on one
        // that is gone.
        if (const auto self = weak.lock()) {
            // Iterates over a copy of the panel list, so a panel that changes the list while
            // updating cannot invalidate the loop.
            for (ToolPanel* panel : std::vector(self->toolViewControllers())) {
                panel->updateControlsFromTool();
            }
        }
    });
}

// Least distance between two dabs of a stroke, in page units. The floor of 0.75 stops a tiny brush
// from filling again on nearly every mouse event: size 1 at 0.25 would otherwise give 0.25.
double QuickSelectionTool::dabSpacing() const {
    return std::max(m_brush.size().value * m_brush.sizeFactor() * m_brush.tappingDistance().value, 0.75);
}

void QuickSelectionTool::settingDidChange() const {
    if (const auto controller = imageDocumentController()) {
        controller->invalidateRestorableState();
    }
}

std::vector<qtk::PresetSettingPtr> QuickSelectionTool::presetSettings() const {
    // The brush's size is the tool's own code; the save sheet lists it after opacity and feather.
    auto rows = SelectionTool::presetSettings();
    // The insertion point is capped at the row count, so a base list of fewer than two rows gets
    // the size at its end.
    const auto at = rows.begin() + std::min<std::ptrdiff_t>(2, std::ssize(rows));
    rows.insert(at, std::make_shared<qtk::PresetSetting>("Size", fnd::plist::Value(m_brush.size().value)));
    return rows;
}

void QuickSelectionTool::applyPreset(const fnd::plist::Dictionary& settings) {
    SelectionTool::applyPreset(settings);
    const fnd::plist::Value* size = settings.find("Size");
    const double* real = size ? size->getIf<double>() : nullptr;
    Brush brush = m_brush;
    // A preset whose size is missing or not stored as a double keeps the current size; either way
    // the value goes through the clamp.
    brush.setSizeValue(quickSizeClamped(real ? *real : m_brush.size().value));
    setBrush(std::move(brush));
}

// True while a drag would move something instead of painting. The movers are tested as well as the
// keys, so a move already begun still counts after its key is released.
bool QuickSelectionTool::isMoving(const ToolEvent& event) const {
    return event.has(ToolEvent::command) || isSpacebarDown() || pageSelectionMaskMover() || selectedPixelsMover();
}

Cursor QuickSelectionTool::cursor(const ToolEvent& event, ImageKitView& view) {
    if (isMoving(event)) {
        return SelectionTool::cursor(event, view);
    }
    const auto page = selectedPage();
    if (page && !isSelectionMaskContentLocked(*page)) {
        return crosshairCursor();
    }
    return Cursor::system(Cursor::Shape::operationNotAllowed);
}

std::shared_ptr<Brush> QuickSelectionTool::activeBrush() const {
    if (isSpacebarDown() || pageSelectionMaskMover() || selectedPixelsMover()) {
        return nullptr;
    }
    // Hands out a copy, so a caller that alters it does not alter the tool's brush.
    return std::make_shared<Brush>(m_brush);
}

std::optional<ci::Image> QuickSelectionTool::brushOutlineImage(ImageKitView& view, cg::Point mouseLocation) {
    const auto page = selectedPage();
    if (isSpacebarDown() || pageSelectionMaskMover() || selectedPixelsMover() || !page ||
        isSelectionMaskContentLocked(*page)) {
        return std::nullopt;
    }
    ci::Image sample = m_brush.brushSample();
    const cg::Rect e = sample.extent();
    // Flips the sample vertically within its own extent, y becoming 2 * minY + height - y: with
    // minY 10 and height 20, 10 goes to 30 and 30 to 10. An infinite extent has no usable middle,
    // so it is flipped about 0.
    sample = sample.transformed(e.isInfinite() ? cg::AffineTransform{1, 0, 0, -1, 0, 0}
                                               : cg::AffineTransform{1, 0, 0, -1, 0, 2 * e.minY() + e.height()});
    const double zoom = view.zoomFactor();
    if (zoom >= 2) {
        sample = sample.samplingNearest();
    }
    sample = sample.transformed(cg::AffineTransform::scale(zoom, zoom)).offset(mouseLocation.x, mouseLocation.y);
    // A ring one device pixel wide around the dab's half-covered edge, white on black.
    const double width = std::max(1.0, view.backingScaleFactor());
    // Cuts the soft dab at half coverage, which gives the ring a hard edge to follow.
    ci::Image inside = qic::threshold(qic::maskFromTransparency(sample), 0.5);
    // The coverage mask reaches everywhere (black beyond the dab): cut to the dab grown by the
    // ring, which stays clear further out, or the canvas renders the whole view per frame.
    if (const cg::Rect dab = sample.extent(); !dab.isInfinite() && !dab.isNull()) {
        // A negative inset grows the rectangle. With width 2 it grows by 5 a side, one more than
        // the 4 the black rim needs.
        inside = inside.cropped(dab.insetBy(-2 * width - 1, -2 * width - 1).integral());
    }
    // If a dilation yields nothing, the undilated shape stands in; masked by its own inverse, it
    // leaves that ring practically empty instead of failing the outline.
    const ci::Image outer = dilated(inside, width).value_or(inside);
    const ci::Image rim = dilated(inside, 2 * width).value_or(inside);
    const ci::Image outside = qic::inverted(inside);
    const ci::Image white = qik_masked(qik_masked(ci::Image::white(), outer), outside);
    const ci::Image black = qik_masked(qik_masked(ci::Image::black(), rim), outside);
    // White lies on top, so it shows from the edge out to one width, and black only in the second
    // width beyond it.
    return white.compositedOver(black).cropped(rim.extent());
}

void QuickSelectionTool::flagsChanged(const ToolEvent& event) {
    SelectionTool::flagsChanged(event);
    // The cursor and the outline both depend on modifier or spacebar state, so a key change must
    // refresh them even when the mouse is still.
    if (const auto controller = imageDocumentController()) {
        controller->updateCursor();
        controller->setNeedsDisplayToolOverlay(*this);
    }
}

// Returns the image to sample together with the provider it came from. The provider is what the
// kept rasters are matched against and what reports later changes, so the two must belong
// together.
std::pair<ci::Image, std::shared_ptr<qic::ImageProvider>> QuickSelectionTool::strokeSample(Page& page) const {
    const cg::Rect pageRect = page.extent();
    if (!sampleAllLayers()) {
        if (const auto canvas = std::dynamic_pointer_cast<PaintableCanvas>(targetCanvas())) {
            const ci::Image own =
                qic::bySettingExtent(canvas->outputImage(qic::RenderContext::defaultContext()).ciImage(), pageRect);
            // A target with nothing inside the page falls through to the whole page's image.
            if (!own.extent().isEmpty()) {
                return {own, canvas};
            }
        }
    }
    // The pointer shares ownership of the page but points at its image provider part.
    return {page.outputImage(qic::RenderContext::defaultContext()).ciImage().cropped(pageRect),
            std::shared_ptr<qic::ImageProvider>(page.shared_from_this(), &page)};
}

// Returns the rasters a new stroke may reuse, or null when the page or source differs from last
// time. Switching source also moves the tool's change subscription to the new one.
std::shared_ptr<QuickSelectionRasters>
QuickSelectionTool::keptRasters(const std::shared_ptr<Page>& page, const std::shared_ptr<qic::ImageProvider>& source) {
    const auto keptSource = m_keptSource.lock();
    if (m_keptPage.lock() != page || keptSource != source) {
        releaseKeptRasters();
        m_keptPage = page;
        m_keptSource = source;
        source->addImageConsumer(std::shared_ptr<qic::ImageConsumer>(shared_from_this(), this));
    } else if (m_kept && std::exchange(m_keptSampleStale, false)) {
        // The stale flag is cleared as it is read, and only while rasters exist. Their memory
        // stays; just the rendered pixels are forgotten, so the next fill renders the changed
        // image.
        m_kept->dropSample();
    }
    return m_kept;
}

// Unsubscribes while the source can still be reached, then forgets everything. Resetting the weak
// source first would leave the tool registered with it.
void QuickSelectionTool::releaseKeptRasters() {
    if (const auto source = m_keptSource.lock()) {
        source->removeImageConsumer(*this);
    }
    m_keptSource.reset();
    m_keptPage.reset();
    m_kept.reset();
    m_keptSampleStale = false;
}

void QuickSelectionTool::invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& /*rect*/) {
    if (m_keptSource.lock().get() == &sender) {
        // Only notes the change. The rasters may be in use by the current stroke, which goes on
        // with the image it began with; the next mouse down drops the old pixels.
        m_keptSampleStale = true;
    }
}

void QuickSelectionTool::setSelectedPage(const std::shared_ptr<Page>& page) {
    SelectionTool::setSelectedPage(page);
    // Compared after the base class has switched pages, so choosing the same page again keeps the
    // rasters.
    if (m_keptPage.lock() != page) {
        releaseKeptRasters();
    }
}

void QuickSelectionTool::willDeactivate() {
    releaseKeptRasters();
    // The region shares ownership of the rasters, so their memory is freed only once this goes
    // too.
    m_floodFill.reset();
    SelectionTool::willDeactivate();
}

void QuickSelectionTool::mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) {
    const auto page = selectedPage();
    if (!page || isSelectionMaskContentLocked(*page)) {
        systemBeep();
        return;
    }
    const cg::Point p = selectionPagePoint(view, event);
    // Command or spacebar hands the press to the base class before any stroke state is touched, so
    // no region is built for a move.
    if (event.has(ToolEvent::command) || isSpacebarDown()) {
        SelectionTool::mouseDown(view, event, pressure);
        return;
    }
    page->selectionMask()->canvas()->setToolOverlay(
        std::shared_ptr<ToolOverlayProtocol>(shared_from_this(), static_cast<ToolOverlayProtocol*>(this)));
    const auto [sample, source] = strokeSample(*page);
    // The last stroke's region and the tool's own hold let go first, so that rasters not
    // taken again (another page size) are freed before the new ones fill, not held beside them.
    auto kept = keptRasters(page, source);
    m_floodFill.reset();
    m_kept.reset();
    m_floodFill = QuickSelectionRegion::make(page->extent(), sample, std::move(kept));
    if (m_floodFill) {
        // Takes whichever rasters the region settled on: the ones offered, or new ones if the
        // padded extent differed.
        m_kept = m_floodFill->rasters();
    }
    // With no previous point, the spacing test cannot reject the stroke's first dab.
    m_lastTap.reset();
    m_strokeDidFill = false;
    tap(p);
}

void QuickSelectionTool::tap(cg::Point p) {
    const auto page = selectedPage();
    if (!page || !m_floodFill) {
        return;
    }
    if (m_lastTap && std::hypot(p.x - m_lastTap->x, p.y - m_lastTap->y) < dabSpacing()) {
        return;
    }
    // Recorded before the page test and the fill, so a point that misses the page or fails still
    // counts for spacing.
    m_lastTap = p;
    const cg::Rect pageRect = page->extent();
    Brush sampling = m_brush;
    // Only the colour sampling uses this limited size; the fill below still gets its radius from
    // the full brush.
    sampling.setSizeValue(quickSizeClamped(std::min(m_brush.size().value, samplingDabMaxSize)));
    const ci::Image dab = sampling.tapImage(p, p);
    const cg::Rect dabExtent = dab.extent();
    const ci::Image dabMask = dab.compositedOver(ci::Image::constant(qic::qik_deviceBlack));
    const qic::IntegralPoint seed(p);
    // The upper edges are excluded: on a page from 0 to 100, a seed at 99 is accepted and one at
    // 100 is not.
    if (!(seed.x >= pageRect.minX() && seed.x < pageRect.maxX() && seed.y >= pageRect.minY() &&
          seed.y < pageRect.maxY())) {
        return; // nothing to grow from outside the page
    }
    try {
        // Clamping repeats the page's edge pixels outward, so a dab hanging over the border is not
        // averaged with the transparency beyond it.
        const ci::Image sample = qic::masked(m_floodFill->sourceImage().clamped(pageRect), dabMask);
        const qic::PixelRGBA32 mean = qic::averageColor(sample, dabExtent);
        const qic::PixelARGB8 reference(quickComponent(mean.redComponent), quickComponent(mean.greenComponent),
                                        quickComponent(mean.blueComponent), quickComponent(mean.alphaComponent));
        // The fill compares against the dab's mean and not the single pixel under the seed, so one
        // noisy pixel does not decide the match. The radius is half the brush size: 32 for size
        // 64.
        m_floodFill->fill(seed, qic::AnyPixel(reference), static_cast<float>(tolerance),
                          static_cast<float>(m_brush.size().value) * 0.5f,
                          antiAlias() ? qic::FloodFillAntiAlias::on : qic::FloodFillAntiAlias::off,
                          qic::FloodFillHoles::fill);
    } catch (const std::exception&) {
        return; // a dab whose colour or fill fails is dropped
    }
    // The stroke's first fill switches the overlay on, which changes the whole page.
    const bool overlayWasOn = std::exchange(m_strokeDidFill, true);
    const auto& canvas = page->selectionMask()->canvas();
    if (!overlayWasOn || canvas->previewFilter() || canvas->previewImageFilter()) {
        // A preview filter may draw the mask from anywhere.
        canvas->broadcastOutputImageChange(pageRect);
        return;
    }
    // Each box apart: the one box of a soft edge round the page's border is the page. A fill
    // that joined nothing new leaves the mask as it was, and reports none.
    for (const cg::Rect& box : m_floodFill->lastFillBoxes()) {
        // Widened first, because blurs make pixels outside the written box change too.
        canvas->broadcastOutputImageChange(dabOutputArea(*canvas, box));
    }
}

cg::Rect QuickSelectionTool::dabOutputArea(const PaintableMaskCanvas& canvas, const cg::Rect& written) const {
    // Both blurs spread a change over their reach: the overlay's feather, then the mask's own.
    const auto spread = [](const cg::Rect& area, double radius) {
        return radius > 0 ? ci::Image::black().cropped(area).applyingGaussianBlur(radius).extent() : area;
    };
    // The second blur starts from the area the first one already reached, so the reaches add up. A
    // radius of 0 leaves the area as it is, and the result is rounded out to whole pixels.
    return spread(spread(written, feather()), canvas.feather()).integral();
}

void QuickSelectionTool::mouseDragged(ImageKitView& view, const ToolEvent& event, float pressure) {
    if (selectedPixelsMover() || pageSelectionMaskMover()) {
        SelectionTool::mouseDragged(view, event, pressure);
        return;
    }
    tap(selectionPagePoint(view, event));
}

cg::Rect QuickSelectionTool::overlayExtent() const {
    const auto page = selectedPage();
    return page ? page->extent() : cg::Rect::null();
}

ci::Image QuickSelectionTool::compositing(const ci::Image& selection) const {
    const auto page = selectedPage();
    // Until a fill has succeeded the selection is shown unchanged, so pressing the mouse alone
    // does not blank it in new selection mode.
    if (!imageDocumentController() || !page || !m_floodFill || !m_strokeDidFill) {
        return selection;
    }
    // The mask where it lies, not a copy of it for each change: a render of the overlay reads
    // the change it was set up after.
    auto operation = *m_floodFill;
    // Called on a copy because this method is const and the call is not. The copy shares the
    // rasters, so it sees the same mask.
    const auto region = operation.liveMaskImage();
    if (!region) {
        return selection;
    }
    // Outside its pixels the mask reads as its background grey, as the write at mouse up will.
    const double g = page->selectionMask()->canvas()->backgroundColor().grayComponent;
    const ci::Image base = selection.compositedOver(ci::Image::constant(ci::Color{g, g, g, 1}));
    ci::Image fill = region->compositedOver(ci::Image::constant(qic::qik_deviceBlack)).cropped(region->extent());
    if (feather() > 0) {
        // Extending the edge values before the blur keeps a region that touches the border from
        // fading there; the crop then makes the image finite again.
        fill = fill.clampedToExtent().applyingGaussianBlur(feather()).cropped(region->extent());
    }
    switch (selectionMode()) {
    case SelectionMode::newSelection:
        // Blended over black instead of the old selection, which this mode replaces. The other
        // modes blend over the base: at full opacity, adding 0.6 to 0.7 stops at 1, and
        // intersecting 0.5 with 1 leaves 0.5.
        return qic::blended(fill, ci::Image::constant(qic::qik_deviceBlack), qic::BlendMode::normal, opacity());
    case SelectionMode::add:
        return qic::blended(fill, base, qic::BlendMode::linearDodge, opacity());
    case SelectionMode::subtract:
        return qic::blended(fill, base, qic::BlendMode::subtract, opacity());
    case SelectionMode::intersect:
        return qic::blended(fill, base, qic::BlendMode::multiply, opacity());
    }
    return selection;
}

void QuickSelectionTool::mouseUp(ImageKitView& view, const ToolEvent& event, float pressure) {
    if (selectedPixelsMover() || pageSelectionMaskMover()) {
        SelectionTool::mouseUp(view, event, pressure);
        return;
    }
    const auto page = selectedPage();
    if (!page || !imageDocumentController()) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    page->selectionMask()->canvas()->setToolOverlay(nullptr);
    m_lastTap.reset();
    // Read and cleared in one step, so the next stroke starts with no fill on every path below.
    const bool didFill = std::exchange(m_strokeDidFill, false);
    if (!m_floodFill || !didFill) {
        // The overlay has just been removed, so the page is redrawn even though nothing is
        // applied.
        page->selectionMask()->canvas()->broadcastOutputImageChange(page->extent());
        return; // a stroke of misses leaves the selection and the undo history alone
    }
    // The pinned image, not the live one: the next stroke clears and refills the same surface, and
    // the applied shape must keep this stroke's bytes.
    const auto region = m_floodFill->maskImage();
    const cg::Rect pageRect = page->extent();
    if (!region || !region->extent().intersects(pageRect)) {
        return;
    }
    // The region is 0 outside the fills' boxes: a new selection renders only those.
    const ci::Image shape = region->compositedOver(ci::Image::constant(qic::qik_deviceBlack)).cropped(pageRect);
    // The marked extent covers all fills of the stroke, unlike the boxes of the last fill that tap
    // reports.
    applyBoundedShape([&] { return shape; }, m_floodFill->markedExtent());
}

} // namespace qik
