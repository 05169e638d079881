/*
 * Fills the target canvas with the paint bucket's content or with a dragged gradient. FillTool
 * does its work in one click: it samples the page or the canvas, finds the matching area by flood
 * fill or by colour, then writes one pixel value straight into the raster's rows or blends an
 * image and hands it to setPixels(). GradientTool works over a drag: meanwhile it is the target's
 * overlay and compositing() shows the gradient, and mouseUp() writes the blend into the canvas.
 * Both refuse locked canvases, honour the page's selection and refresh their panels in a later
 * main queue task.
 */
#include "QuorvinImageKit/PaintingTools/FillTools.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/dispatch/ParallelWorkers.hpp"
#include "QuorvinImageCore/CoreFilters/ColorSampler.hpp"
#include "QuorvinImageCore/FloodFill/FloodFillProcessorKernel.hpp"
#include "QuorvinImageCore/Gradients/ColorMap.hpp"
#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/ImageOperations/Opacity.hpp"
#include "QuorvinImageCore/PixelModel/PixelRows.hpp"
#include "QuorvinImageCore/PixelModel/SurfacePixelBuffer.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/PaintingTools/BrushTools.hpp"
#include "QuorvinImageKit/PaintingTools/PaintingToolKinds.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <vector>

namespace qik {
namespace {

// The transparency lock is not among them: such a canvas can still be filled, but fillableRaster()
// keeps it from the direct write.
constexpr EditingLocks kFillToolRefusingLocks{EditingLocks::contentLocked, EditingLocks::editingLocked};

cg::Point fillToolPagePoint(ImageKitView& view, const ToolEvent& event) {
    return view.convertPointToPage(view.convertPointFromWindow(event.locationInWindow));
}

cg::Rect fillToolPageRect(const Page& page) {
    const auto size = page.size();
    return {0, 0, static_cast<double>(size.width), static_cast<double>(size.height)};
}

// Half-open, as rectangles contain points: x equal to the width lies outside.
bool fillToolPageContains(const cg::Rect& r, cg::Point p) {
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

// A pixel or mask canvas that the content and all-editing locks leave open.
std::shared_ptr<PaintableCanvas> unlockedPaintable(const std::shared_ptr<Canvas>& canvas) {
    auto paintable = std::dynamic_pointer_cast<PaintableCanvas>(canvas);
    return paintable && !paintable->locks().containsAny(kFillToolRefusingLocks) ? paintable : nullptr;
}

// The selection's canvas when it limits an edit of `target`: none on the selection's own
// canvas and for a selection that covers the whole page.
std::shared_ptr<PaintableMaskCanvas> limitingSelection(const Page& page, const std::shared_ptr<Canvas>& target) {
    const auto& channel = page.selectionMask();
    const auto mask = channel ? channel->canvas() : nullptr;
    if (!mask || std::static_pointer_cast<Canvas>(mask) == target || mask->isEmpty()) {
        return nullptr;
    }
    return mask;
}

const qic::RenderContext& fillToolContext() { return qic::RenderContext::defaultContext(); }

// Renders a global fill's mask as levels on every core; nothing of it is needed again.
const ci::Context& fillToolLevelsContext() {
    static const ci::Context& context = *new ci::Context({.cacheIntermediates = false}); // renders may outlive exit
    return context;
}

// A missing key and a value of another type both give nothing, so the caller can keep its present
// setting.
std::optional<bool> fillPresetFlag(const fnd::plist::Dictionary& settings, std::string_view key) {
    const fnd::plist::Value* value = settings.find(key);
    const bool* flag = value ? value->getIf<bool>() : nullptr;
    return flag ? std::optional(*flag) : std::nullopt;
}

// A mode that the tools do not take still passes here; their setBlendMode() drops it and the old
// mode stays.
std::optional<qic::BlendMode> fillPresetMode(const fnd::plist::Dictionary& settings) {
    const fnd::plist::Value* value = settings.find("Mode");
    const std::string* name = value ? value->getIf<std::string>() : nullptr;
    return name ? qic::blendModeNamed(*name) : std::nullopt;
}

// The keys of "x" and "d": no modifier but the keypad's, no caps lock.
bool isPlainFillToolKey(const ToolEvent& event) {
    return !event.characters.empty() && event.modifiers == 0 && !event.capsLock;
}

// After the current event, every open panel of the tool re-reads it; with `invalidatesState`
// the window's restorable state is invalidated, and with `colorChanged` the document is also
// told of the tool's new primary colour.
void refreshFillToolPanelsLater(Tool& tool, bool invalidatesState, bool colorChanged = false) {
    // The tool is held weakly, so a refresh still waiting in the queue neither keeps a closed tool
    // alive nor runs on one that is gone.
    dispatch::mainQueue()->async([weak = std::weak_ptr<Tool>(tool.shared_from_this()), invalidatesState, colorChanged] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        for (ToolPanel* panel : std::vector(self->toolViewControllers())) {
            panel->updateControlsFromTool();
        }
        if (const auto controller = self->imageDocumentController(); controller && invalidatesState) {
            controller->invalidateRestorableState();
            // Nested in the test of invalidatesState: colorChanged without it has no effect.
            if (colorChanged) {
                controller->toolPrimaryColorDidChange(*self);
            }
        }
    });
}

} // namespace

// ---- paint bucket

// The canvas's raster when a contiguous fill may be written into it byte by byte: 8-bit
// colour over a surface, placed by a whole-pixel shift, covering the page (so the write stays
// within it, as the image write does) and not keeping its transparency.
const qic::SurfacePixelBuffer<qic::PixelARGB8>* fillableRaster(const PaintableCanvas& canvas, const Page& page) {
    const auto& buffer = canvas.pixelBuffer();
    if (!buffer || page.bitDepth() != 8 || canvas.locks().contains(EditingLocks::transparencyLocked) ||
        !qic::supportsPixelRows(*buffer)) {
        return nullptr;
    }
    const cg::AffineTransform t = canvas.pixelBufferTransform().transform();
    // With no scale or rotation and a whole shift, page column x is raster column x - tx, one
    // pixel for one pixel. A shift of (12, -3) passes; one of (12.5, 0) would put page pixels
    // across two raster columns and is refused.
    if (!(t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && std::floor(t.tx) == t.tx && std::floor(t.ty) == t.ty)) {
        return nullptr;
    }
    const auto* raster = buffer->as<qic::SurfacePixelBuffer<qic::PixelARGB8>>();
    const auto size = (*buffer)->size();
    const cg::Rect placed(t.tx, t.ty, double(size.width), double(size.height));
    // Covering the page matters as much as the pixel type: a raster as large as the page but
    // shifted by (10, 0) leaves the page's first ten columns without bytes to write, and the fill
    // then takes the image path.
    return raster && placed.contains(fillToolPageRect(page)) ? raster : nullptr;
}

// mouseDown() relies on this choice: it writes just the filled box, which holds as long as a clear
// fill leaves the pixels beneath it unchanged in every mode let through here.
bool isFillToolBlendMode(qic::BlendMode mode) {
    return mode != qic::BlendMode::passThrough && mode != qic::BlendMode::replace;
}

FillTool::FillTool(const std::shared_ptr<ImageKitDocumentController>& controller)
    : Tool(controller), m_fillGenerator(FillFilter::make()) {
    setLocalizedName(localizedString("Paint Bucket"));
    setToolTip(localizedString("Paint Bucket"));
    m_actionName = localizedString("Paint Bucket Fill");
    // The content is a setting of the tool, not of the document: no undo for its edits.
    m_fillGenerator->setPreviewing(true);
    // The generator holds the colour and the base class gets a copy. The call names Tool because
    // this class's own setPrimaryColor() sends a colour the other way, into the generator.
    Tool::setPrimaryColor(m_fillGenerator->color());
    declareOptionSettings(kFillToolSettings);
}

void FillTool::setUp() {
    Tool::setUp();
    // Done here and not in the constructor, since shared_from_this() works only once a shared_ptr
    // owns the tool.
    m_fillGenerator->setChangeObserver(std::dynamic_pointer_cast<FillTool>(shared_from_this()));
    m_fillGenerator->setPage(selectedPage());
}

void FillTool::settingDidChange() const {
    if (const auto controller = imageDocumentController()) {
        controller->invalidateRestorableState();
    }
}

void FillTool::setBlendMode(qic::BlendMode mode) {
    if (!isFillToolBlendMode(mode)) {
        return;
    }
    m_blendMode = mode;
    settingDidChange();
}

void FillTool::setPrimaryColor(std::optional<qic::PixelRGBA32> color) {
    // Only the generator is set; the base class gets the colour in filterDidChange(), when the
    // generator reports its change. No colour stands for opaque black.
    m_fillGenerator->setColor(color.value_or(qic::PixelRGBA32{0, 0, 0, 1}));
}

void FillTool::setSelectedPage(const std::shared_ptr<Page>& page) {
    Tool::setSelectedPage(page);
    if (!m_fillGenerator) {
        return;
    }
    const auto& mask = m_fillGenerator->filterMask();
    // Read before setPage() and compared after it, so the mask announces a change only when its
    // page has really become another one. Without a new page the announced area is null.
    const auto before = mask ? mask->page() : nullptr;
    m_fillGenerator->setPage(page);
    if (mask && before != mask->page()) {
        mask->broadcastOutputImageChange(page ? mask->outputImage(fillToolContext()).ciImage().extent()
                                              : cg::Rect::null());
    }
}

std::shared_ptr<PaintableCanvas> FillTool::editableTarget() const {
    return selectedPage() ? unlockedPaintable(targetCanvas()) : nullptr;
}

// Judges the kind of canvas alone: a locked one is still valid here and is turned away by
// editableTarget().
bool FillTool::isTargetValid() const { return std::dynamic_pointer_cast<PaintableCanvas>(targetCanvas()) != nullptr; }

std::vector<qtk::PresetSettingPtr> FillTool::presetSettings() const {
    std::vector<qtk::PresetSettingPtr> rows{
        std::make_shared<qtk::PresetSetting>("Mode", fnd::plist::Value(std::string(qic::name(m_blendMode))))};
    for (auto& row : optionSettings().presetSettings()) {
        rows.push_back(std::move(row));
    }
    return rows;
}

void FillTool::applyPreset(const fnd::plist::Dictionary& settings) {
    if (const auto mode = fillPresetMode(settings)) {
        setBlendMode(*mode);
    }
    Tool::applyPreset(settings);
}

void FillTool::canvasLocksDidChange(const fnd::Notification& notification) {
    Tool::canvasLocksDidChange(notification);
    // A lock alters no setting of the tool, so the panels are refreshed but the restorable state
    // is left as it is.
    refreshFillToolPanelsLater(*this, false);
}

Cursor FillTool::cursor(const ToolEvent& event, ImageKitView& view) {
    if (!editableTarget()) {
        return Cursor::system(Cursor::Shape::operationNotAllowed);
    }
    // The page can be dereferenced untested, because editableTarget() gives null when none is
    // selected.
    return fillToolPageContains(fillToolPageRect(*selectedPage()), fillToolPagePoint(view, event))
               ? crosshairCursor()
               : Cursor::system(Cursor::Shape::arrow);
}

void FillTool::mouseDown(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    const auto canvas = editableTarget();
    // A missing or locked target ends in an error, while a click outside the page just beeps; both
    // leave the canvas as it was.
    if (!canvas) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    const auto page = selectedPage();
    const cg::Rect pageRect = fillToolPageRect(*page);
    const cg::Point p = fillToolPagePoint(view, event);
    if (!fillToolPageContains(pageRect, p)) {
        systemBeep();
        return;
    }
    // The sample decides which pixels match; it does not decide where the fill goes, which is the
    // target canvas even when the whole page is sampled. Both searches run over the page's
    // rectangle, so the sample is given that extent.
    const ci::Image sample = qic::bySettingExtent(sampleAllLayers() ? page->outputImage(fillToolContext()).ciImage()
                                                                    : canvas->outputImage(fillToolContext()).ciImage(),
                                                  pageRect);
    const ci::Image content = m_fillGenerator->filteredImage(ci::Image::empty()).cropped(pageRect);
    const qic::IntegralPoint seed(p);
    ci::Image area;
    cg::Rect written = pageRect;
    if (contiguous()) {
        const auto levels = qic::floodFillLevels(sample, pageRect, seed, tolerance());
        if (writesLevelsAsTheyStand(canvas, *page)) {
            ci::Surface& surface = *levels.levels;
            // The lock has to last until writeLevels() is done, since the rows are read through
            // the surface's raw address; it ends with the return below.
            const ci::SurfaceLock lock(surface, ci::LockOptions::readOnly);
            const std::optional<ci::Image> soft =
                antiAlias()
                    ? std::optional(qic::floodFillArea(levels, pageRect, tolerance(), qic::FloodFillAntiAlias::on).mask)
                    : std::nullopt;
            writeLevels(*canvas,
                        {static_cast<const std::uint8_t*>(surface.baseAddress()), surface.bytesPerRow(), levels.bounds},
                        soft, content, seed, pageRect);
            return;
        }
        auto filled = qic::floodFillArea(levels, pageRect, tolerance(),
                                         antiAlias() ? qic::FloodFillAntiAlias::on : qic::FloodFillAntiAlias::off);
        area = std::move(filled.mask);
        // Outside the filled box the fill is clear, which every mode of the tool composites to
        // the pixels already there: only the box is rendered, written and kept for undo.
        if (canvas->pixelBuffer()) {
            // A canvas without pixels does not come here, and its first write covers the whole
            // page.
            written = filled.bounds;
        }
    } else {
        const auto seedColor = qic::color(sample, seed);
        if (!seedColor) {
            throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
        }
        // The sampled colour is premultiplied; the colour test wants it straight.
        const ci::Color straight = ci::straightened(
            {seedColor->redComponent, seedColor->greenComponent, seedColor->blueComponent, seedColor->alphaComponent});
        // At tolerance 0 the exact colour is meant, and an edge graded by similarity has
        // nothing to grade: the graded mask takes no zero tolerance.
        const bool graded = antiAlias() && tolerance() > 0;
        area = qic::selectionMask(sample, straight, tolerance(),
                                  graded ? qic::EdgeAntiAliasing::on : qic::EdgeAntiAliasing::off);
        if (writesLevelsAsTheyStand(canvas, *page)) {
            // The hard mask as levels, then the write of the contiguous fill: the layer's own
            // levels are tested where they lie, or else the page is rendered once as 8-bit
            // levels, rather than through the blend.
            const qic::IntegralRect page8(pageRect);
            // One byte for each pixel and no padding between rows: a page of 3000 by 2000 takes a
            // plane of 6,000,000 bytes.
            const auto bytesPerRow = static_cast<std::size_t>(page8.size.width);
            std::uint8_t* plane = matchPlane(bytesPerRow * static_cast<std::size_t>(page8.size.height));
            // Three answers are told apart below. No value means that the levels could not be
            // tested where they lie, and the mask is rendered instead; a null rectangle means that
            // they were tested and nothing matched; any other rectangle is the box around the
            // matches.
            std::optional<cg::Rect> bounds =
                qic::matchingLevels(sample, pageRect, *seedColor, tolerance(), plane, bytesPerRow);
            if (!bounds) {
                // Every byte is rendered: the plane needs no clearing first.
                fillToolLevelsContext().render(
                    qic::selectionMask(sample, straight, tolerance(), qic::EdgeAntiAliasing::off), pageRect,
                    ci::RenderDestination::memory(plane, page8.size.width, page8.size.height, bytesPerRow,
                                                  ci::Format::L8));
                bounds = qic::nonZeroLevelsBounds(plane, bytesPerRow, pageRect);
            } else if (bounds->isNull()) {
                bounds.reset();
            }
            // By now no value means no match, whichever way the plane was filled, and the click
            // ends without a write.
            if (!bounds) {
                return;
            }
            // The plane's first row is the page's highest y, so the rows to skip are counted down
            // from maxY. On a page 200 wide and 100 high, a box from x 12 and from y 20 to 70
            // gives left 12 and top 30, and its levels start at byte 30 * 200 + 12 = 6012.
            const std::int64_t left = static_cast<std::int64_t>(bounds->minX() - pageRect.minX());
            const std::int64_t top = static_cast<std::int64_t>(pageRect.maxY() - bounds->maxY());
            writeLevels(*canvas,
                        {plane + static_cast<std::size_t>(top) * bytesPerRow + static_cast<std::size_t>(left),
                         bytesPerRow, *bounds},
                        graded ? std::optional(area) : std::nullopt, content, seed, pageRect);
            return;
        }
    }
    // The general path, for whatever writeLevels() cannot take: content, area mask, selection and
    // opacity are worked into one image, which is then blended once with the canvas.
    ci::Image fill = qic::masked(content, area).cropped(pageRect);
    if (const auto selection = limitingSelection(*page, canvas)) {
        fill = qik_masked(fill, selection->outputImage(fillToolContext()).ciImage());
    }
    // The opacity goes into the fill itself, which is why the blend below runs at 1.0. Given in
    // both places it would count twice: 0.5 would act as 0.25.
    fill = qic::applying(fill, opacity());
    ci::Image result = fill;
    // With no pixels there is nothing to blend with, and the fill itself becomes the result
    // whatever the mode.
    if (canvas->pixelBuffer()) {
        result = qic::blended(fill, *canvas->pixelBufferImage(CoordinateSpace::page), m_blendMode, 1.0);
    }
    canvas->setPixels(result, written, CoordinateSpace::page, page->bitDepth());
    if (auto* undo = canvas->undoManager()) {
        undo->setActionName(m_actionName);
    }
}

// The block belongs to the tool and is used again by later fills, so the pointer must not be kept
// past the fill that asked for it.
std::uint8_t* FillTool::matchPlane(std::size_t size) { return qic::reusedBlock(m_matchPlane, size); }

// Decides between the direct write and the blend. A see-through colour, a lower opacity, another
// mode or a selection that limits the fill makes the result depend on the pixel beneath, and a
// gradient or pattern has no single value to store; each of these sends the fill through the
// blend.
bool FillTool::writesLevelsAsTheyStand(const std::shared_ptr<PaintableCanvas>& canvas, const Page& page) const {
    // An opaque colour at full opacity in mode normal replaces what it covers whatever lay
    // there, and the fill covers whole pixels away from its edge: each such pixel takes one
    // value, and only the soft edge (when there is one) needs the blend.
    return m_blendMode == qic::BlendMode::normal && opacity() == 1 &&
           m_fillGenerator->contentType() == FillFilter::ContentType::color &&
           m_fillGenerator->color().alphaComponent == 1 && !limitingSelection(page, canvas) &&
           fillableRaster(*canvas, page) != nullptr;
}

// To be called only after writesLevelsAsTheyStand() has agreed: it dereferences the pixel buffer,
// cuts the shift to whole numbers and stores one value in every marked pixel, which is right only
// under those conditions.
void FillTool::writeLevels(PaintableCanvas& canvas, const FillLevels& levels, const std::optional<ci::Image>& softArea,
                           const ci::Image& content, const qic::IntegralPoint& seed, const cg::Rect& pageRect) {
    const qic::AnyPixelBuffer& buffer = *canvas.pixelBuffer();
    const cg::AffineTransform t = canvas.pixelBufferTransform().transform();
    // The box and the seed in the raster's coordinates.
    const auto dx = static_cast<std::int64_t>(t.tx), dy = static_cast<std::int64_t>(t.ty);
    // Page to raster is a subtraction of the shift: with the raster placed at (-20, 0), a box that
    // starts at page x 5 starts at raster column 25.
    const qic::IntegralRect box(
        static_cast<std::int64_t>(levels.bounds.minX()) - dx, static_cast<std::int64_t>(levels.bounds.minY()) - dy,
        static_cast<std::int64_t>(levels.bounds.width()), static_cast<std::int64_t>(levels.bounds.height()));
    // The filled value as the image write renders it, taken at the seed (always filled): the
    // same recipe with the fill's mask, 1 there, standing for the whole mask.
    const cg::Rect seedPixel(double(seed.x), double(seed.y), 1, 1);
    const ci::Image seedArea = ci::Image::constant(ci::Color{1, 1, 1, 1}).cropped(seedPixel);
    const ci::Image seedFill = qic::blended(qic::applying(qic::masked(content, seedArea).cropped(seedPixel), opacity()),
                                            *canvas.pixelBufferImage(CoordinateSpace::page), m_blendMode, 1.0);
    const qic::PixelRows value =
        qic::renderedRows(buffer, seedFill.transformed(canvas.pixelBufferTransform().inverseMatrix()),
                          qic::IntegralRect(seed.x - dx, seed.y - dy, 1, 1));
    // The soft edge is rendered from the pixels as they are, before any is written.
    const SoftEdgePatches edge =
        softArea ? softEdgePatches(canvas, levels, *softArea, content, pageRect, box) : SoftEdgePatches{};
    const std::size_t pixelBytes = value.bytes.size();
    // One rendered pixel has to fill exactly the 32-bit word that is copied into the marked
    // pixels; any other size throws before a row is touched.
    if (pixelBytes != sizeof(std::uint32_t)) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    std::uint32_t filledValue = 0;
    std::memcpy(&filledValue, value.bytes.data(), sizeof filledValue);
    // The order in the first callback matters: the flat value goes over all marked pixels of the
    // row, then the soft edge over that. Pasted first, the edge would be overwritten wherever its
    // pixels are marked. The second callback lists the row's columns from the same levels and the
    // same edge, so that the spans agree with what was written.
    canvas.editPixelRows(
        box,
        [&](std::int64_t row, std::byte* pixels) {
            setMarkedPixels(pixels, levels.row(row), box.size.width, filledValue);
            pasteSoftEdge(edge, row, pixels, pixelBytes);
        },
        [&](std::int64_t row, std::vector<qic::ColumnSpan>& spans) {
            filledSpans(levels.row(row), box.size.width, edge, row, spans);
        });
    if (auto* undo = canvas.undoManager()) {
        undo->setActionName(m_actionName);
    }
}

SoftEdgePatches FillTool::softEdgePatches(const PaintableCanvas& canvas, const FillLevels& levels,
                                          const ci::Image& area, const ci::Image& content, const cg::Rect& pageRect,
                                          const qic::IntegralRect& box) const {
    // The soft mask is cut to the page and its edge repeats outwards there.
    const ci::Image fill = qic::applying(qic::masked(content, area).cropped(pageRect), opacity());
    // The blend is made in page coordinates and then moved by the inverse of the raster's
    // placement, because the box counts in raster pixels.
    const ci::Image result = qic::blended(fill, *canvas.pixelBufferImage(CoordinateSpace::page), m_blendMode, 1.0)
                                 .transformed(canvas.pixelBufferTransform().inverseMatrix());
    // The qualified name picks the free function; the method of the same name would hide it here.
    return qik::softEdgePatches(*canvas.pixelBuffer(), result, levels, pageRect, box, BeyondThePage::repeated);
}

void FillTool::flagsChanged(const ToolEvent& event) { sampleColorOnOptionAlone(*this, event); }

bool FillTool::keyDown(const ToolEvent& event) {
    if (!isPlainFillToolKey(event)) {
        return false;
    }
    if (event.characters == "x") {
        // A held key repeats. The repeats are taken, so they go no further, but not acted on, or
        // the colour would flip back and forth while the key is down.
        if (!event.isRepeat) {
            const auto& c = m_fillGenerator->color();
            // Each component is mirrored between 0 and 1 and the alpha is kept: (1, 0.25, 0)
            // becomes (0, 0.75, 1), and a second press brings the first colour back.
            m_fillGenerator->setColor(
                {1 - c.redComponent, 1 - c.greenComponent, 1 - c.blueComponent, c.alphaComponent});
        }
        return true;
    }
    if (event.characters == "d") {
        if (!event.isRepeat) {
            m_fillGenerator->setColor({0.5f, 0.5f, 0.5f, 1.0f});
        }
        return true;
    }
    return false;
}

void FillTool::filterWillChange(Filter& /*filter*/) {}

void FillTool::filterDidChange(Filter& /*filter*/) {
    // The copy into the base class must not go through this class's setPrimaryColor(), which would
    // set the generator again from within its own change notice. Both flags are set for any change
    // of the content, so the document also hears of the colour when something else was edited.
    Tool::setPrimaryColor(m_fillGenerator->color());
    refreshFillToolPanelsLater(*this, true, true);
}

// ---- gradient

GradientTool::GradientTool(const std::shared_ptr<ImageKitDocumentController>& controller) : Tool(controller) {
    setLocalizedName(localizedString("Gradient"));
    setToolTip(localizedString("Gradient"));
    declareOptionSettings(kGradientToolSettings);
}

void GradientTool::setBlendMode(qic::BlendMode mode) {
    if (!isFillToolBlendMode(mode)) {
        return;
    }
    m_blendMode = mode;
    if (const auto controller = imageDocumentController()) {
        controller->invalidateRestorableState();
    }
}

void GradientTool::updateToolViewControllersLater() { refreshFillToolPanelsLater(*this, true); }

void GradientTool::setGradientType(qic::GradientType type) {
    const auto old = std::exchange(m_gradientType, type);
    // Setting the same type again leaves the panels and the restorable state alone.
    if (qic::rawValue(old) != qic::rawValue(type)) {
        updateToolViewControllersLater();
    }
}

void GradientTool::setGradient(const qic::ColorGradient& gradient) {
    if (m_gradient == gradient) {
        return;
    }
    m_gradient = gradient;
    updateToolViewControllersLater();
}

void GradientTool::setDither(bool dither) {
    m_dither = dither;
    updateToolViewControllersLater();
}

bool GradientTool::isTargetValid() const {
    return std::dynamic_pointer_cast<PaintableCanvas>(targetCanvas()) != nullptr;
}

std::vector<qtk::PresetSettingPtr> GradientTool::presetSettings() const {
    // front() needs kGradientToolSettings to declare at least one setting. Only the first is
    // taken, so a further declared setting would need a row of its own here.
    return {
        std::make_shared<qtk::PresetSetting>("Mode", fnd::plist::Value(std::string(qic::name(m_blendMode)))),
        optionSettings().presetSettings().front(),
        std::make_shared<qtk::PresetSetting>("Gradient Type",
                                             fnd::plist::Value(std::string(qic::rawValue(m_gradientType)))),
        std::make_shared<qtk::PresetSetting>("Gradient", fnd::plist::Value(m_gradient.plistRepresentation())),
        std::make_shared<qtk::PresetSetting>("Dither", fnd::plist::Value(m_dither)),
    };
}

void GradientTool::applyPreset(const fnd::plist::Dictionary& settings) {
    if (const auto mode = fillPresetMode(settings)) {
        setBlendMode(*mode);
    }
    Tool::applyPreset(settings);
    // Each step may fail by itself: a missing key, a value that is not a string or an unknown name
    // leaves the gradient type as it was, and the rest of the preset still applies.
    if (const fnd::plist::Value* value = settings.find("Gradient Type")) {
        if (const std::string* raw = value->getIf<std::string>()) {
            if (const auto type = qic::gradientTypeWithRawValue(*raw)) {
                setGradientType(*type);
            }
        }
    }
    if (const fnd::plist::Value* value = settings.find("Gradient")) {
        if (const auto* plist = value->getIf<fnd::plist::Dictionary>()) {
            if (const auto gradient = qic::ColorGradient::fromPlistRepresentation(*plist)) {
                setGradient(*gradient);
            }
        }
    }
    // A preset without a usable value keeps the present choice. The call still refreshes the
    // panels, since setDither() does not compare old and new.
    setDither(fillPresetFlag(settings, "Dither").value_or(m_dither));
}

void GradientTool::canvasLocksDidChange(const fnd::Notification& notification) {
    Tool::canvasLocksDidChange(notification);
    refreshFillToolPanelsLater(*this, false);
}

Cursor GradientTool::cursor(const ToolEvent& /*event*/, ImageKitView& /*view*/) {
    return unlockedPaintable(targetCanvas()) ? crosshairCursor() : Cursor::system(Cursor::Shape::operationNotAllowed);
}

void GradientTool::mouseDown(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    const auto page = selectedPage();
    const auto canvas = unlockedPaintable(targetCanvas());
    if (!page || !canvas) {
        systemBeep();
        return;
    }
    m_target = canvas;
    // For the length of the drag the tool is the canvas's overlay, and compositing() lays the
    // gradient over its image. mouseUp() and cancelOperation() take it off again.
    canvas->setToolOverlay(std::dynamic_pointer_cast<GradientTool>(shared_from_this()));
    // Chosen once, at the press, and locked again at each use: a selection that disappears during
    // the drag simply stops limiting the gradient.
    m_selectionMask = limitingSelection(*page, canvas);
    // The end point stays unset until the first drag event, so a plain click yields no gradient
    // and writes nothing.
    m_startPoint = fillToolPagePoint(view, event);
    invalidateGradientOverlay();
}

void GradientTool::mouseDragged(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    if (!m_startPoint) {
        return;
    }
    cg::Point p = fillToolPagePoint(view, event);
    const cg::Point s = *m_startPoint;
    if (event.modifiers == ToolEvent::shift && !event.capsLock) {
        const double dx = p.x - s.x;
        const double dy = p.y - s.y;
        // Adding 7.5 turns the floor below into rounding to the nearest 15 degrees. A drag at 50
        // degrees gives 57.5, floor(57.5 / 15) is 3, and the line snaps to 45. At 52.5 the sum is
        // 60, an exact multiple, and the point is left where it is.
        const double a = std::atan2(dy, dx) * 180 / std::numbers::pi + 7.5;
        // A drag half-way between two multiples keeps its point; the comparison allows for
        // the rounding of the conversions from the window, or no drag would ever be half-way.
        if (std::abs(std::remainder(a, 15)) > 1e-9) {
            // The length of the drag is kept and only its direction changes.
            const double r = std::hypot(dx, dy);
            const double b = std::floor(a / 15) * 15 * std::numbers::pi / 180;
            p = {s.x + std::cos(b) * r, s.y + std::sin(b) * r};
        }
    }
    m_endPoint = p;
    invalidateGradientOverlay();
    if (const auto controller = imageDocumentController()) {
        controller->setNeedsUpdateToolOverlay(*this);
    }
}

std::optional<ci::Image> GradientTool::gradientImage() const {
    const auto controller = imageDocumentController();
    const auto page = controller ? controller->selectedPage() : nullptr;
    if (!page || !m_startPoint || !m_endPoint) {
        return std::nullopt;
    }
    // Dithering is told the highest level of the page's depth: 255 for 8 bits, 65535 for any other
    // depth. No value turns it off.
    const std::optional<std::int64_t> levels =
        m_dither ? std::optional<std::int64_t>(page->bitDepth() == 8 ? 255 : 65535) : std::nullopt;
    ci::Image image = m_gradient.image(m_gradientType, *m_startPoint, *m_endPoint, qic::YAxis::down, levels);
    if (const auto mask = m_selectionMask.lock()) {
        image = qik_masked(image, mask->outputImage(fillToolContext()).ciImage());
    }
    // mouseUp() passes this image's extent to setPixels(), so the crop is also what bounds the
    // write to the page.
    return image.cropped(fillToolPageRect(*page));
}

void GradientTool::invalidateGradientOverlay() const {
    const auto target = m_target.lock();
    const auto page = selectedPage();
    if (target && page) {
        target->broadcastOutputImageChange(fillToolPageRect(*page));
    }
}

void GradientTool::endDrag() {
    // The points go before the target, because invalidateGradientOverlay() does nothing once
    // m_target is gone. With either point missing gradientImage() is empty, so the redraw it asks
    // for shows the canvas without the gradient.
    m_startPoint.reset();
    invalidateGradientOverlay();
    m_endPoint.reset();
    invalidateGradientOverlay();
    m_target.reset();
    m_selectionMask.reset();
}

void GradientTool::mouseUp(ImageKitView& /*view*/, const ToolEvent& /*event*/, float /*pressure*/) {
    if (const auto target = m_target.lock()) {
        // The overlay comes off before the write; otherwise the gradient would show twice, in the
        // new pixels and again through compositing().
        target->setToolOverlay(nullptr);
        const auto page = selectedPage();
        const auto gradient = gradientImage();
        if (page && gradient) {
            const ci::Image source =
                target->pixelBuffer() ? *target->pixelBufferImage(CoordinateSpace::page) : ci::Image::empty();
            // The same blend as in compositing(), here with the canvas's stored pixels beneath, or
            // an empty image when it has none.
            const ci::Image result = qic::blended(*gradient, source, m_blendMode, opacity());
            try {
                target->setPixels(result, gradient->extent(), CoordinateSpace::page, page->bitDepth());
            } catch (...) {
                // A failed write ends the drag as well. Otherwise the start point would stay set
                // and later drag events would go on with it.
                endDrag();
                throw;
            }
            if (auto* undo = target->undoManager()) {
                undo->setActionName(localizedString("Gradient"));
            }
        }
    }
    if (const auto controller = imageDocumentController()) {
        controller->setNeedsUpdateToolOverlay(*this);
    }
    // Comes last, since the gradient above is made from the points and the selection that this
    // clears. It also runs when the target has gone meanwhile.
    endDrag();
}

bool GradientTool::cancelOperation() {
    // A target that is still there marks a drag under way. Nothing has been written by then, so
    // there are no pixels to restore, and the result tells whether there was something to cancel.
    const auto target = m_target.lock();
    if (!target) {
        return false;
    }
    target->setToolOverlay(nullptr);
    endDrag();
    return true;
}

bool GradientTool::keyDown(const ToolEvent& event) {
    if (!isPlainFillToolKey(event)) {
        return false;
    }
    if (event.characters == "x") {
        if (!event.isRepeat) {
            // Reversed in a copy, because setGradient() compares with the present gradient: with
            // m_gradient itself reversed it would see no difference and refresh nothing.
            qic::ColorGradient reversed = m_gradient;
            reversed.reverse();
            setGradient(reversed);
        }
        return true;
    }
    if (event.characters == "d") {
        if (!event.isRepeat) {
            // Steps through a ring of three: black to white, black to transparent, white to
            // transparent, and round again. Any other gradient goes to black to white first.
            if (m_gradient == qic::ColorGradient::blackToWhite()) {
                setGradient(qic::ColorGradient::blackToTransparent());
            } else if (m_gradient == qic::ColorGradient::blackToTransparent()) {
                setGradient(qic::ColorGradient::whiteToTransparent());
            } else {
                setGradient(qic::ColorGradient::blackToWhite());
            }
        }
        return true;
    }
    return false;
}

void GradientTool::drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& /*dirtyRect*/) {
    if (!m_startPoint || !m_endPoint) {
        return;
    }
    // Both points are converted to view coordinates before drawing, so the line widths and the
    // crosses, 5 units to each side, keep their size at every zoom.
    const cg::Point s = view.convertPointFromPage(*m_startPoint);
    const cg::Point e = view.convertPointFromPage(*m_endPoint);
    cg::Path line;
    line.moveTo(s);
    line.addLineTo(e);
    // A white line under a black one shows on any picture.
    context.saveGState();
    context.setStrokeColor(cg::Color::gray(cg::ColorSpace::deviceGray(), 1));
    context.setLineWidth(2);
    context.stroke(line);
    context.setStrokeColor(cg::Color::gray(cg::ColorSpace::deviceGray(), 0));
    context.setLineWidth(1);
    context.stroke(line);
    cg::Path crosses;
    for (const cg::Point c : {s, e}) {
        crosses.moveTo({c.x - 5, c.y});
        crosses.addLineTo({c.x + 5, c.y});
        crosses.moveTo({c.x, c.y - 5});
        crosses.addLineTo({c.x, c.y + 5});
    }
    context.setStrokeColor(cg::Color::gray(cg::ColorSpace::deviceGray(), 0.5));
    context.stroke(crosses);
    context.restoreGState();
}

// The whole page, just as invalidateGradientOverlay() announces it, and null when there is no
// page.
cg::Rect GradientTool::overlayExtent() const {
    const auto page = selectedPage();
    return page ? fillToolPageRect(*page) : cg::Rect::null();
}

ci::Image GradientTool::compositing(const ci::Image& image) const {
    const auto gradient = gradientImage();
    // Until there are two points the image is handed back unchanged, so a press alone alters
    // nothing on the canvas.
    return gradient ? qic::blended(*gradient, image, m_blendMode, opacity()) : image;
}

// ---- group

FillToolGroup::FillToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller) : ToolGroup(controller) {
    appendTools(*this, paintingToolFamily().tools, controller, true);
}

} // namespace qik
