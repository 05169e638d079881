#include "QuorvinImageKit/PaintingTools/MagicEraserTool.hpp"

#include "Platform/ci/LevelRows.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/dispatch/ParallelWorkers.hpp"
#include "QuorvinImageCore/CoreFilters/ColorSampler.hpp"
#include "QuorvinImageCore/FloodFill/FloodFillProcessorKernel.hpp"
#include "QuorvinImageCore/FloodFill/PixelBufferFloodFill.hpp"
#include "QuorvinImageCore/FloodFill/RegionFill.hpp"
#include "QuorvinImageCore/FloodFill/ScanlineFill.hpp"
#include "QuorvinImageCore/Gradients/ColorMap.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/PaintingTools/SoftEdgePatches.hpp"
#include "QuorvinImageKit/Tools/GestureUndo.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

namespace qik {
namespace {

cg::Rect eraserPageRect(const Page& page) {
    const auto size = page.size();
    return {0, 0, static_cast<double>(size.width), static_cast<double>(size.height)};
}

cg::Point eraserPagePoint(ImageKitView& view, const ToolEvent& event) {
    return view.convertPointToPage(view.convertPointFromWindow(event.locationInWindow));
}

bool eraserPageContains(const cg::Rect& r, cg::Point p) {
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

// The seed fill of whichever RGB raster the factory made.
template <typename Element>
std::optional<qic::FloodFillArea> eraserFloodFill(const qic::AnyPixelBuffer& buffer, std::int64_t x, std::int64_t y,
                                                  float tolerance, qic::FloodFillAntiAlias antiAlias) {
    if (const auto* plain = buffer.as<qic::PixelBuffer<Element>>()) {
        return qic::floodFillMaskArea(*plain, x, y, tolerance, antiAlias);
    }
    if (const auto* surface = buffer.as<qic::SurfacePixelBuffer<Element>>()) {
        return qic::floodFillMaskArea(*surface, x, y, tolerance, antiAlias);
    }
    return std::nullopt;
}

qic::FloodFillArea eraserRegionFloodFill(const qic::AnyPixelBuffer& buffer, std::int64_t x, std::int64_t y,
                                         float tolerance, qic::FloodFillAntiAlias antiAlias) {
    if (auto m = eraserFloodFill<qic::PixelARGB8>(buffer, x, y, tolerance, antiAlias)) {
        return *m;
    }
    if (auto m = eraserFloodFill<qic::PixelRGBA16>(buffer, x, y, tolerance, antiAlias)) {
        return *m;
    }
    if (auto m = eraserFloodFill<qic::PixelRGBA32>(buffer, x, y, tolerance, antiAlias)) {
        return *m;
    }
    throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
}

// The pixel type of the sample raster the rendered route makes at `bitDepth`, when the levels
// route can stand for it: ARGB8 at 8 bits, RGBA16 at 16. The scanline test is the largest
// component difference, so the levels' own component order does not matter.
template <typename F>
bool withLevelsPixel(int bitDepth, F&& f) {
    if (bitDepth == 8) {
        f(std::type_identity<qic::PixelARGB8>{});
        return true;
    }
    if (bitDepth == 16) {
        f(std::type_identity<qic::PixelRGBA16>{});
        return true;
    }
    return false;
}

// Whether the canvas's raster is one the levels route clears in place: a surface raster of
// the page's depth (the rendered write would otherwise convert it), placed by a whole-pixel
// shift, without a transparency lock (under which the write keeps the alpha).
bool clearsInPlace(const PaintableCanvas& canvas, int bitDepth) {
    const auto& buffer = canvas.pixelBuffer();
    if (!buffer || canvas.locks().contains(EditingLocks::transparencyLocked) || !qic::supportsPixelRows(*buffer) ||
        (*buffer)->bitDepth() != bitDepth || (*buffer)->model() != cg::ColorSpaceModel::rgb) {
        return false;
    }
    const cg::AffineTransform t = canvas.pixelBufferTransform().transform();
    return t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && std::floor(t.tx) == t.tx && std::floor(t.ty) == t.ty;
}

// The scanline fill of the rendered route (the sample raster's), run on the levels where they
// lie: marks in `plane` (rows from the top of `r`, cleared), and the box of the marks in page
// coordinates (null when none). None when the levels do not stand for every pixel.
template <typename Element>
std::optional<cg::Rect> fillOnLevels(const ci::Image& sample, const cg::Rect& r, const qic::IntegralPoint& seed,
                                     float tolerance, typename Element::ComponentType* plane) {
    const auto width = static_cast<std::int64_t>(r.width()), height = static_cast<std::int64_t>(r.height());
    std::optional<cg::Rect> box;
    const bool read = ci::readLevels(sample, r, [&](const ci::LevelRows& rows) {
        const std::int64_t bytes = rows.pixelBytes();
        if (bytes != static_cast<std::int64_t>(sizeof(Element)) || rows.onlyWhereOpaque || rows.stride % bytes != 0 ||
            reinterpret_cast<std::uintptr_t>(rows.data) % alignof(Element) != 0) {
            return;
        }
        // Rows from the top, as the fill walks them; the levels count rows from the bottom.
        const auto* top = reinterpret_cast<const Element*>(rows.at(rows.x0, rows.y0 + height - 1));
        qic::ScanlineBounds filled{};
        (void)qic::scanlineFill(top, -rows.stride / bytes, plane, width, width, height,
                                seed.x - static_cast<std::int64_t>(r.minX()),
                                seed.y - static_cast<std::int64_t>(r.minY()), std::optional<Element>{}, tolerance,
                                qic::ScanlineBounds{0, 0, width, height}, std::nullopt, &filled);
        box = filled.width == 0 ? cg::Rect::null()
                                : cg::Rect(r.minX() + double(filled.x), r.maxY() - double(filled.y + filled.height),
                                           double(filled.width), double(filled.height));
    });
    return read ? box : std::nullopt;
}

// The rectangle of the raster that stays visible after an erase that trims it (marked pixels
// cleared, the edge's pieces laid on as rendered), or a rectangle holding it: none when the
// erase keeps the raster's rectangle or leaves nothing. Only a raster that is its visible
// extent now qualifies, so that a trim is the erase's doing (a raster left with clear margins
// is trimmed only by a write that changes something). The pieces count with their own visible
// pixels, the other pixels as the marks leave them.
std::optional<qic::IntegralRect> trimmedByTheErase(const qic::AnyPixelBuffer& buffer, const qic::ClearingMarks& marks,
                                                   const SoftEdgePatches& edge) {
    const auto size = buffer->size();
    const cg::Rect bounds(0, 0, static_cast<double>(size.width), static_cast<double>(size.height));
    // A side the marks do not reach keeps the visible pixels that hold it there (a click on a
    // small region reads no more than before).
    const qic::IntegralRect& r = marks.rect;
    const bool reachesASide = r.origin.x == 0 || r.origin.y == 0 || r.origin.x + r.size.width == size.width ||
                              r.origin.y + r.size.height == size.height;
    if (!reachesASide || !(buffer->visibleExtent() == bounds)) {
        return std::nullopt;
    }
    cg::Rect kept = qic::visibleExtentClearing(buffer, marks);
    kept = kept.isEmpty() ? cg::Rect::null() : kept;
    for (const auto& band : edge) {
        for (const SoftEdgePatch& patch : band) {
            kept = kept.unionWith(qic::visibleExtentOfRows(buffer, patch.pixels));
        }
    }
    if (kept.isNull() || kept.isEmpty() || kept == bounds) {
        return std::nullopt;
    }
    return qic::IntegralRect(kept);
}

} // namespace

MagicEraserTool::MagicEraserTool(const std::shared_ptr<ImageKitDocumentController>& controller) : Tool(controller) {
    setLocalizedName(localizedString("Magic Eraser"));
    setToolTip(localizedString("Magic Eraser"));
    m_actionName = localizedString("Magic Eraser");
    declareOptionSettings(kMagicEraserToolSettings);
}

bool MagicEraserTool::isTargetValid() const {
    const auto canvas = std::dynamic_pointer_cast<PaintableImageCanvas>(targetCanvas());
    return canvas && canvas->pixelBuffer();
}

std::shared_ptr<PaintableImageCanvas> MagicEraserTool::editableTarget() const {
    auto canvas = std::dynamic_pointer_cast<PaintableImageCanvas>(targetCanvas());
    if (!selectedPage() || !canvas || !canvas->pixelBuffer() ||
        canvas->locks().containsAny(EditingLocks{EditingLocks::contentLocked, EditingLocks::editingLocked})) {
        return nullptr;
    }
    return canvas;
}

void MagicEraserTool::canvasLocksDidChange(const fnd::Notification& notification) {
    Tool::canvasLocksDidChange(notification);
    dispatch::mainQueue()->async([weak = std::weak_ptr<Tool>(shared_from_this())] {
        if (const auto self = weak.lock()) {
            for (ToolPanel* panel : std::vector(self->toolViewControllers())) {
                panel->updateControlsFromTool();
            }
        }
    });
}

Cursor MagicEraserTool::cursor(const ToolEvent& event, ImageKitView& view) {
    if (!editableTarget()) {
        return Cursor::system(Cursor::Shape::operationNotAllowed);
    }
    return eraserPageContains(eraserPageRect(*selectedPage()), eraserPagePoint(view, event))
               ? crosshairCursor()
               : Cursor::system(Cursor::Shape::arrow);
}

void MagicEraserTool::mouseDown(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    const double opacity = this->opacity();
    const double feather = this->feather();
    const double tolerance = this->tolerance();
    const auto canvas = editableTarget();
    if (!canvas) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    const auto page = selectedPage();
    const ci::Image canvasImage = *canvas->pixelBufferImage(CoordinateSpace::page);
    const cg::Rect pageRect = eraserPageRect(*page);
    const cg::Point p = eraserPagePoint(view, event);
    if (!eraserPageContains(pageRect, p)) {
        systemBeep();
        return;
    }
    const ci::Image sampleSource =
        sampleAllLayers() ? page->outputImage(qic::RenderContext::defaultContext()).ciImage() : canvasImage;
    const auto x = static_cast<std::int64_t>(std::trunc(p.x));
    const auto y = static_cast<std::int64_t>(std::trunc(p.y));
    // At tolerance 0 the exact colour is meant: neither edge is graded then (the contiguous
    // grading takes no zero tolerance, in the fill's float, and the global one is not asked for).
    const bool graded = antiAlias() && (contiguous() ? static_cast<float>(tolerance) > 0 : tolerance > 0);
    const auto& channel = page->selectionMask();
    const auto selection = channel ? channel->canvas() : nullptr;
    if (feather <= 0 && opacity >= 1 && !(selection && !selection->isEmpty()) &&
        eraseOnLevels(*canvas, sampleSource.cropped(pageRect), canvasImage, pageRect, {x, y}, tolerance, graded)) {
        return;
    }
    const qic::AnyPixelBuffer sample =
        qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, page->bitDepth(), sampleSource.cropped(pageRect),
                                      pageRect, "Magic Eraser Sample Buffer");
    const auto edges = antiAlias() ? qic::FloodFillAntiAlias::on : qic::FloodFillAntiAlias::off;
    ci::Image mask;
    cg::Rect written = pageRect;
    if (contiguous()) {
        auto area = eraserRegionFloodFill(sample, x, y, static_cast<float>(tolerance), edges);
        mask = std::move(area.mask);
        // Outside the filled box nothing is erased, unless a feather spreads the edge: only
        // the box is rendered, written and kept for undo.
        if (feather <= 0 && !area.bounds.isNull() && !area.bounds.isEmpty()) {
            written = area.bounds.intersection(pageRect);
        }
    } else if (const auto pixel = sample->subscript(x, y)) {
        // The raster's colour is premultiplied and the colour test wants it straight: a seed
        // that is not opaque matched nothing, not even itself.
        const ci::Color color = ci::straightened(std::visit([](const auto& px) { return px.ciColor(); }, *pixel));
        mask = qic::selectionMask(sample->image(), color, tolerance,
                                  graded ? qic::EdgeAntiAliasing::on : qic::EdgeAntiAliasing::off);
    } else {
        mask = ci::Image::black();
    }
    if (feather > 0) {
        // Cut to the page first: the clamp would otherwise repeat whatever lies beyond it,
        // and the blur pull that into the page's edge.
        mask = mask.cropped(pageRect)
                   .clampedToExtent()
                   .applyingGaussianBlur(feather)
                   .compositedOver(ci::Image::black())
                   .cropped(pageRect);
    }
    if (opacity < 1) {
        mask = mask.applyingFilter("CIColorMatrix", {{"inputRVector", ci::Vector{opacity, 0, 0, 0}},
                                                     {"inputGVector", ci::Vector{0, opacity, 0, 0}},
                                                     {"inputBVector", ci::Vector{0, 0, opacity, 0}}});
    }
    // A write that fails is taken back whole: the gesture reverts as it goes.
    GestureUndo undo;
    undo.open(canvas->undoManager());
    if (selection && !selection->isEmpty()) {
        mask = qik_masked(mask, selection->maskImage()).compositedOver(ci::Image::black()).cropped(pageRect);
    }
    const ci::Image keep = qic::inverted(mask);
    canvas->setPixels(qic::masked(canvasImage, keep), written, CoordinateSpace::page, page->bitDepth());
    undo.commit(m_actionName);
}

std::byte* MagicEraserTool::clearedMarksPlane(std::size_t size, bool overwritten) {
    const bool grown = m_marksPlane.size() < size;
    std::byte* plane = qic::reusedBlock(m_marksPlane, size);
    const MarksBox written = std::exchange(m_marksWritten, MarksBox{});
    const bool within =
        written.rows == 0 || (written.top + written.rows - 1) * written.rowBytes + written.left + written.bytes <= size;
    if (overwritten && (m_marksPlane.size() == size || (!written.all && within))) {
        return plane;
    }
    if (grown || written.all) {
        // The whole block: what lies beyond `size` is not written now and must stay 0 for a
        // later click on a larger plane.
        const std::size_t all = m_marksPlane.size();
        dispatch::retainParallelWorkers();
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, all, std::size_t{1} << 20),
            [&](const tbb::blocked_range<std::size_t>& bytes) { std::memset(plane + bytes.begin(), 0, bytes.size()); });
    } else if (written.rows > 0) {
        // The last click's box, in its layout, lies within the block: its rows of rowBytes
        // bytes were all in that click's plane, which was no larger.
        const auto rowBytes = static_cast<std::int64_t>(written.rowBytes);
        qic::clearRegionRows({reinterpret_cast<std::uint8_t*>(plane), rowBytes}, rowBytes,
                             static_cast<std::int64_t>(m_marksPlane.size()) / rowBytes,
                             {static_cast<std::int64_t>(written.left), static_cast<std::int64_t>(written.top),
                              static_cast<std::int64_t>(written.bytes), static_cast<std::int64_t>(written.rows)});
    }
    return plane;
}

void MagicEraserTool::marksWritten(std::size_t rowBytes, std::size_t top, std::size_t rows, std::size_t left,
                                   std::size_t bytes) {
    m_marksWritten = MarksBox{rowBytes, top, rows, left, bytes, false};
}

bool MagicEraserTool::eraseOnLevels(PaintableImageCanvas& canvas, const ci::Image& sample, const ci::Image& layer,
                                    const cg::Rect& pageRect, const qic::IntegralPoint& seed, double tolerance,
                                    bool graded) {
    const int bitDepth = selectedPage()->bitDepth();
    if (!clearsInPlace(canvas, bitDepth)) {
        return false;
    }
    const qic::IntegralRect page(pageRect);
    const auto width = static_cast<std::size_t>(page.size.width), height = static_cast<std::size_t>(page.size.height);
    const auto tolerance32 = static_cast<float>(tolerance);
    std::optional<cg::Rect> box;
    // The marks: the fill's components (8 or 16 bits) contiguous, bytes for the global test.
    std::size_t markBytes = 1;
    std::byte* plane = nullptr;
    // The seed's colour as it stands (premultiplied): what the rendered route grades by, and
    // tests (straight) when global.
    const auto color = qic::color(sample, seed);
    if (!color) {
        return false;
    }
    const ci::Color seedColor{color->redComponent, color->greenComponent, color->blueComponent, color->alphaComponent};
    if (contiguous()) {
        (void)withLevelsPixel(bitDepth, [&]<typename Element>(std::type_identity<Element>) {
            using C = typename Element::ComponentType;
            markBytes = sizeof(C);
            // The fill takes marked pixels for walls: the plane starts clear.
            plane = clearedMarksPlane(width * height * sizeof(C), false);
            box = fillOnLevels<Element>(sample, pageRect, seed, tolerance32, reinterpret_cast<C*>(plane));
        });
    } else if (bitDepth == 8 || bitDepth == 16) {
        // Every byte of the page's plane is written: only what lies beyond it is cleared.
        plane = clearedMarksPlane(width * height, true);
        box = qic::matchingLevels(sample, pageRect, *color, tolerance, reinterpret_cast<std::uint8_t*>(plane), width);
    }
    // Beyond the box of its marks a fill leaves 0 (the fill marks only the pixels it joins, the
    // global test writes 0 where it does not match); without a box the plane's bytes are not
    // known.
    if (box && !box->isNull()) {
        marksWritten(width * markBytes, static_cast<std::size_t>(pageRect.maxY() - box->maxY()),
                     static_cast<std::size_t>(box->height()),
                     static_cast<std::size_t>(box->minX() - pageRect.minX()) * markBytes,
                     static_cast<std::size_t>(box->width()) * markBytes);
    } else if (box) {
        marksWritten(0, 0, 0, 0, 0);
    }
    // Beyond the raster the layer is clear and erasing changes nothing; the rendered route is
    // left to say so.
    const cg::AffineTransform t = canvas.pixelBufferTransform().transform();
    const auto size = (*canvas.pixelBuffer())->size();
    if (!box || !(box->isNull() || cg::Rect(t.tx, t.ty, double(size.width), double(size.height)).contains(*box))) {
        return false;
    }
    GestureUndo undo;
    undo.open(canvas.undoManager());
    if (!box->isNull()) {
        const qic::IntegralRect rect(static_cast<std::int64_t>(box->minX() - t.tx),
                                     static_cast<std::int64_t>(box->minY() - t.ty),
                                     static_cast<std::int64_t>(box->width()), static_cast<std::int64_t>(box->height()));
        const auto left = static_cast<std::size_t>(box->minX() - pageRect.minX());
        const auto top = static_cast<std::size_t>(pageRect.maxY() - box->maxY());
        const std::size_t rowBytes = width * markBytes;
        const std::byte* first = plane + top * rowBytes + left * markBytes;
        SoftEdgePatches edge;
        if (graded) {
            // The edge pixels as the rendered route renders them, from the pixels as they are.
            const ci::Image area = [&] {
                if (!contiguous()) {
                    return qic::selectionMask(sample, ci::straightened(seedColor), tolerance,
                                              qic::EdgeAntiAliasing::on);
                }
                // The marks of the box alone (the image takes a copy); beyond it they are 0, as
                // the black they are composited over.
                const auto bytes = std::span(first, static_cast<std::size_t>(rect.size.height - 1) * rowBytes +
                                                        static_cast<std::size_t>(rect.size.width) * markBytes);
                const ci::Image hard = ci::Image::fromBitmap(bytes, rowBytes, rect.size.width, rect.size.height,
                                                             markBytes == 1 ? ci::Format::L8 : ci::Format::L16)
                                           .offset(box->minX(), box->minY())
                                           .compositedOver(ci::Image::black());
                return qic::floodFillGradedMask(hard, sample, seedColor, tolerance32);
            }();
            const ci::Image result =
                qic::masked(layer, qic::inverted(area)).transformed(canvas.pixelBufferTransform().inverseMatrix());
            const qic::AnyPixelBuffer& buffer = *canvas.pixelBuffer();
            edge = markBytes == 1
                       ? softEdgePatches(
                             buffer, result,
                             FillMarks<std::uint8_t>{reinterpret_cast<const std::uint8_t*>(first), rowBytes, *box},
                             pageRect, rect, BeyondThePage::clear)
                       : softEdgePatches(
                             buffer, result,
                             FillMarks<std::uint16_t>{reinterpret_cast<const std::uint16_t*>(first), rowBytes, *box},
                             pageRect, rect, BeyondThePage::clear);
        }
        const std::size_t pixelBytes = bitDepth == 8 ? sizeof(std::uint32_t) : sizeof(std::uint64_t);
        // Row `row` of the box, its pixels from the box's column `left` on, `count` of them:
        // the marked ones cleared, the edge's pieces laid on.
        const auto eraseRow = [&](std::int64_t row, std::byte* pixels, std::int64_t left, std::int64_t count) {
            const std::byte* marks =
                first + static_cast<std::size_t>(row) * rowBytes + static_cast<std::size_t>(left) * markBytes;
            if (markBytes == sizeof(std::uint16_t)) {
                setMarkedPixels<std::uint64_t>(pixels, reinterpret_cast<const std::uint16_t*>(marks), count, 0);
            } else if (bitDepth == 8) {
                setMarkedPixels<std::uint32_t>(pixels, reinterpret_cast<const std::uint8_t*>(marks), count, 0);
            } else {
                setMarkedPixels<std::uint64_t>(pixels, reinterpret_cast<const std::uint8_t*>(marks), count, 0);
            }
            pasteSoftEdge(edge, row, pixels, pixelBytes, left, count);
        };
        const qic::AnyPixelBuffer& buffer = *canvas.pixelBuffer();
        if (const auto crop = trimmedByTheErase(buffer, {first, rowBytes, markBytes, rect}, edge)) {
            // The erase takes a side of the layer away: the trimmed raster is written at once
            // and the layer's raster kept whole for undo, rather than erased in place, scanned
            // and copied into the trimmed one (fresh memory costs most of the click).
            const qic::IntegralRect& c = *crop;
            const std::int64_t from = std::max(c.origin.x, rect.origin.x);
            const std::int64_t to = std::min(c.origin.x + c.size.width, rect.origin.x + rect.size.width);
            const std::int64_t rowsAbove = rect.origin.y + rect.size.height - (c.origin.y + c.size.height);
            qic::AnyPixelBuffer made = qic::editedCrop(buffer, c, [&](std::int64_t row, std::byte* pixels) {
                const std::int64_t boxRow = row + rowsAbove;
                if (boxRow >= 0 && boxRow < rect.size.height && from < to) {
                    eraseRow(boxRow, pixels + static_cast<std::size_t>(from - c.origin.x) * pixelBytes,
                             from - rect.origin.x, to - from);
                }
            });
            canvas.placePixelBuffer(std::move(made),
                                    {static_cast<double>(c.origin.x), static_cast<double>(c.origin.y)});
        } else {
            canvas.editPixelRows(
                rect, [&](std::int64_t row, std::byte* pixels) { eraseRow(row, pixels, 0, rect.size.width); },
                [&](std::int64_t row, std::vector<qic::ColumnSpan>& spans) {
                    const std::byte* marks = first + static_cast<std::size_t>(row) * rowBytes;
                    if (markBytes == sizeof(std::uint16_t)) {
                        filledSpans(reinterpret_cast<const std::uint16_t*>(marks), rect.size.width, edge, row, spans);
                    } else {
                        filledSpans(reinterpret_cast<const std::uint8_t*>(marks), rect.size.width, edge, row, spans);
                    }
                });
        }
    }
    undo.commit(m_actionName);
    return true;
}

} // namespace qik
