#include "QuorvinImageKit/SelectionTools/ShapeSelectionTool.hpp"

#include "Platform/cg/Color.hpp"
#include "Platform/cg/ColorSpace.hpp"
#include "QuorvinImageCore/Paths/Path.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"
#include "QuorvinImageKit/Tools/SnappingController.hpp"

#include <array>
#include <cmath>
#include <exception>

namespace qik {
namespace {

[[noreturn]] void shapeInconsistency() { throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency); }

} // namespace

// ---- The shape mover

SelectionShapeMover::SelectionShapeMover(const std::shared_ptr<ShapeSelectionTool>& tool) : m_tool(tool) {
    if (const auto controller = tool ? tool->imageDocumentController() : nullptr) {
        for (ImageKitView* view : controller->imageViews()) {
            view->setInPanningMode(false);
        }
    }
}

SelectionShapeMover::~SelectionShapeMover() {
    if (const auto tool = m_tool.lock()) {
        tool->setAlignmentGuides(std::nullopt, std::nullopt);
    }
}

void SelectionShapeMover::drag(ImageKitView& view, const ToolEvent& event) {
    const auto tool = m_tool.lock();
    const auto rounded = [&] {
        const cg::Point p = selectionPagePoint(view, event);
        return cg::Point{roundedHalfAway(p.x), roundedHalfAway(p.y)};
    };
    if (!m_draggingDidBegin) {
        m_startingPoint = rounded();
        const auto* builder = tool ? tool->selectionShapeBuilder() : nullptr;
        m_shapeOrigin = builder ? builder->bounds().origin : cg::Point{};
        m_draggingDidBegin = true;
        return;
    }
    const auto page = tool ? tool->selectedPage() : nullptr;
    if (!page) {
        shapeInconsistency();
    }
    auto* builder = tool->selectionShapeBuilder();
    const cg::Point p = rounded();
    cg::Point d{p.x - m_startingPoint.x, p.y - m_startingPoint.y};
    if (event.has(ToolEvent::shift)) {
        if (std::abs(d.x) <= std::abs(d.y)) {
            d.x = 0;
        } else {
            d.y = 0;
        }
    }
    const cg::Rect current = builder ? builder->bounds() : cg::Rect::null();
    std::vector<cg::Point> points;
    if (builder) {
        const cg::Rect candidate = cg::Rect{{m_shapeOrigin.x + d.x, m_shapeOrigin.y + d.y}, current.size}.integral();
        const auto nine =
            snappingPoints(FourPointsRect({candidate.minX(), candidate.minY()}, {candidate.maxX(), candidate.minY()},
                                          {candidate.maxX(), candidate.maxY()}, {candidate.minX(), candidate.maxY()}));
        points.assign(nine.begin(), nine.end());
    }
    const auto [xs, ys] = alignmentGuideCoordinates(page->extent());
    const auto snap = sharedSnappingController().snapToGuides(points, xs, ys, event, view, p);
    tool->setAlignmentGuides(snap.horizontalGuide, snap.verticalGuide);
    if (builder) {
        const auto dx =
            static_cast<std::int64_t>(roundedHalfAway(d.x + snap.offsetX - (current.origin.x - m_shapeOrigin.x)));
        const auto dy =
            static_cast<std::int64_t>(roundedHalfAway(d.y + snap.offsetY - (current.origin.y - m_shapeOrigin.y)));
        builder->move(qic::IntegralVector{dx, dy});
    }
    tool->requestOverlayUpdate();
}

// ---- The tool

void ShapeSelectionTool::applySelectionShape() {
    std::exception_ptr failure;
    try {
        if (!m_builder) {
            shapeInconsistency();
        }
        applyShapeImage(m_builder->makeShapeImage());
    } catch (...) {
        failure = std::current_exception();
    }
    endSelectionShape();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void ShapeSelectionTool::endSelectionShape() {
    stopMarchingAnts();
    m_builder.reset();
    scheduleToolRefresh();
    m_mover.reset();
    setAlignmentGuides(std::nullopt, std::nullopt);
}

void ShapeSelectionTool::setSpacebarDown(bool down) {
    const bool changed = down != isSpacebarDown();
    SelectionTool::setSpacebarDown(down);
    if (!changed) {
        return;
    }
    if (down && m_builder && !m_mover) {
        m_mover =
            std::make_unique<SelectionShapeMover>(std::static_pointer_cast<ShapeSelectionTool>(shared_from_this()));
    } else if (!down) {
        m_mover.reset();
    }
}

void ShapeSelectionTool::willDeactivate() {
    SelectionTool::willDeactivate();
    endSelectionShape();
}

void ShapeSelectionTool::flagsChanged(const ToolEvent& event) {
    if (m_builder) {
        m_builder->flagsChanged(event);
    }
    if (const auto controller = imageDocumentController()) {
        controller->updateCursor();
    }
}

bool ShapeSelectionTool::cancelOperation() {
    if (!m_builder) {
        return false;
    }
    endSelectionShape();
    return true;
}

Cursor ShapeSelectionTool::cursor(const ToolEvent& event, ImageKitView& view) {
    if (event.has(ToolEvent::command) || isSpacebarDown() || m_mover || pageSelectionMaskMover()) {
        return SelectionTool::cursor(event, view);
    }
    if (m_builder) {
        return m_builder->cursor(event, view);
    }
    return crosshairCursor();
}

void ShapeSelectionTool::mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) {
    if (event.has(ToolEvent::command) || isSpacebarDown()) {
        SelectionTool::mouseDown(view, event, pressure);
        return;
    }
    if (!m_builder) {
        m_builder = makeSelectionShapeBuilder();
        scheduleToolRefresh();
    }
    if (m_builder) {
        m_builder->mouseDown(view, event, pressure);
    }
}

void ShapeSelectionTool::mouseDragged(ImageKitView& view, const ToolEvent& event, float pressure) {
    if (pageSelectionMaskMover() || selectedPixelsMover()) {
        SelectionTool::mouseDragged(view, event, pressure);
        return;
    }
    if (m_mover) {
        m_mover->drag(view, event);
    } else if (m_builder) {
        m_builder->mouseDragged(view, event, pressure);
    }
}

void ShapeSelectionTool::mouseUp(ImageKitView& view, const ToolEvent& event, float pressure) {
    if (m_builder) {
        try {
            m_builder->mouseUp(view, event, pressure);
        } catch (...) {
            m_mover.reset();
            throw;
        }
    }
    std::exception_ptr failure;
    try {
        SelectionTool::mouseUp(view, event, pressure);
    } catch (...) {
        failure = std::current_exception();
    }
    m_mover.reset();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void ShapeSelectionTool::drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& dirtyRect) {
    context.saveGState();
    SelectionTool::drawOverlay(view, context, dirtyRect);
    if (m_builder) {
        m_builder->drawOverlay(view, context, dirtyRect);
    }
    context.restoreGState();
}

void strokeSelectionOutline(const cg::Path& pagePath, const SelectionTool& tool, ImageKitView& view,
                            cg::BitmapContext& context) {
    qic::Path path(view.convertPathFromPage(pagePath));
    if (std::remainder(view.backingScaleFactor(), 2.0) != 0) {
        path.centerPoints();
    } else {
        path.floorPoints();
    }
    const cg::Path aligned = path.cgPath();
    context.saveGState();
    context.setShouldAntialias(false);
    context.setLineWidth(1);
    context.setStrokeColor(cg::Color::gray(cg::ColorSpace::deviceGray(), 0, 1));
    context.addPath(aligned);
    context.strokePath();
    static constexpr std::array<double, 2> dashes{6, 6};
    context.setStrokeColor(cg::Color::gray(cg::ColorSpace::deviceGray(), 1, 1));
    context.setLineDash(tool.marchingAntsPhase(), dashes);
    context.addPath(aligned);
    context.strokePath();
    context.restoreGState();
}

} // namespace qik
