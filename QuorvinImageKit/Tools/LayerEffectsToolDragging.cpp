// The layer effects tool on the canvas: the press that picks what a drag changes, the drag
// arithmetic of offsets, fill points and pattern origins, and the overlay of handles and guides.
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Canvases/Canvas.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"
#include "QuorvinImageKit/Tools/LayerEffectsTool.hpp"
#include "QuorvinImageKit/Tools/SnappingController.hpp"

#include <cmath>
#include <numbers>

namespace qik {
namespace {

// Window to view to page: mouseDown and mouseDragged both take their points this way, so
// differences between them are in page units whatever the zoom.
cg::Point layerPagePoint(const ImageKitView& view, const ToolEvent& event) {
    return view.convertPointToPage(view.convertPointFromWindow(event.locationInWindow));
}

// Length and light angle of the offset from `origin` to `point`: the inverse of
// offsetAlongAngle (a zero offset counts as 0° before the turn, so 270).
struct OffsetPolar {
    double distance;
    double angle;
};
// Subtracting 90 makes an offset along positive y angle 0. From (0, 0) to (0, 10) atan2 gives 90,
// so the result is distance 10 at angle 0; to (10, 0) it gives 0 - 90 = -90, wrapped to 270.
OffsetPolar polarOffset(cg::Point origin, cg::Point point) {
    const double dx = point.x - origin.x;
    const double dy = point.y - origin.y;
    return {std::hypot(dx, dy), wrappedDegrees(std::atan2(dy, dx) * 180 / std::numbers::pi - 90)};
}

// Unit-sized moves of a fill: whole pixels, halves away from zero.
cg::Point movedByWholePixels(cg::Point original, cg::Point from, cg::Point to) {
    // The move is rounded, not the position, so a fraction in the original stays. Original (10.25,
    // 4) dragged from (100, 100) to (102.5, 98.6) moves by (3, -1) and lands on (13.25, 3).
    return {original.x + std::round(to.x - from.x), original.y + std::round(to.y - from.y)};
}

// Borrowed pointer: the page reference taken here ends on return, so use the manager at once and
// don't store it. Null when the effect has no page.
fnd::UndoManager* undoManagerOf(const LayerEffect& effect) {
    const auto page = effect.page();
    return page ? page->undoManager() : nullptr;
}

// A white ring with a dark rim, as the other canvas handles: visible on light and dark pixels.
void layerDrawHandle(const ImageKitView& view, cg::BitmapContext& context, cg::Point pagePoint) {
    constexpr double side = 9;
    const cg::Point v = view.convertPointFromPage(pagePoint);
    // floor(-4.5) is -5, so the square runs from 5 before the rounded centre to 4 after it: a
    // centre at 20.3 gives 15 to 24. The point is converted to the view before the size is added,
    // which keeps the handle 9 units wide at any zoom.
    const double offset = std::floor(-side / 2);
    const cg::Rect r{std::round(v.x) + offset, std::round(v.y) + offset, side, side};
    context.saveGState();
    cg::Path ring;
    // The half-unit inset keeps the 1-wide rim inside the 9-unit square and centres it on whole
    // units.
    ring.addEllipse(r.insetBy(0.5, 0.5));
    context.setFillColor(cg::Color::rgb(cg::ColorSpace::sRGB(), 1, 1, 1, 0.9));
    context.fill(ring);
    context.setLineWidth(1);
    context.setStrokeColor(cg::Color::rgb(cg::ColorSpace::sRGB(), 0, 0, 0, 0.8));
    context.stroke(ring);
    context.restoreGState();
}

} // namespace

// Chooses from the selected effect's kind which record the gesture will change and leaves the
// original values in it. If no record is made, no undo group is opened and mouseDragged does
// nothing for this press.
void LayerEffectsTool::mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) {
    const auto canvas = targetCanvas();
    const auto canvasPage = canvas ? canvas->page() : nullptr;
    const auto layer = targetLayer();
    // An alpha channel, nothing selected or a canvas without page: there is nothing for this
    // tool to edit, as the forbidden cursor already says; the click is not an error.
    if (!canvasPage || !layer) {
        return;
    }
    if (layer->locks().contains(EditingLocks::editingLocked)) {
        systemBeep();
        return;
    }
    const auto effect = selectedEffect();
    if (!effect) {
        return;
    }
    ImageKitEvent recorded{event, &view, std::dynamic_pointer_cast<Page>(canvasPage), pressure};
    const cg::Point p = layerPagePoint(view, event);
    // Handles are tested with the view point while the generator's points are page points; the
    // offset arithmetic below uses the page point p instead.
    const cg::Point inView = view.convertPointFromWindow(event.locationInWindow);
    std::optional<DraggingInfo> info;
    switch (effect->kind()) {
    case LayerEffect::Kind::emboss:
    case LayerEffect::Kind::fillOverlay:
    case LayerEffect::Kind::stroke: {
        const auto generator = draggableGenerator(*effect);
        if (!generator) {
            break;
        }
        // A bevel's texture is a pattern origin whatever the generator holds.
        const auto type = effect->kind() == LayerEffect::Kind::emboss ? FillGenerator::ContentType::pattern
                                                                      : generator->contentType();
        if (type == FillGenerator::ContentType::pattern) {
            info = PatternDrag{generator, generator->patternOrigin()};
        } else if (type == FillGenerator::ContentType::gradient) {
            // The points found here become the drag's original position, so the handle moves by
            // the pointer's travel and does not jump to the pointer. A press near neither point
            // starts no drag.
            const cg::Point from = generator->absoluteGradientFromPoint();
            const cg::Point to = generator->absoluteGradientToPoint();
            // The start point wins where the two overlap.
            if (isPointNearHandle(view, inView, from)) {
                info = GradientDrag{generator, GradientDrag::Point::from, from};
            } else if (isPointNearHandle(view, inView, to)) {
                info = GradientDrag{generator, GradientDrag::Point::to, to};
            }
        }
        break;
    }
    case LayerEffect::Kind::glow: {
        const auto glow = std::static_pointer_cast<GlowEffect>(effect);
        // A glow that is not a shadow has no offset to drag, so the press is dropped.
        if (glow->isShadow()) {
            const cg::Vector offset = glow->shadowOffset();
            // Pressing at (50, 40) with an offset of (6, -8) puts the virtual origin at (44, 48).
            // Until the pointer moves, polarOffset from there gives the same (6, -8), so the
            // shadow doesn't jump wherever the press falls.
            info = ShadowDrag{glow, {p.x - offset.dx, p.y - offset.dy}};
        }
        break;
    }
    case LayerEffect::Kind::satin: {
        const auto satin = std::static_pointer_cast<SatinEffect>(effect);
        // The satin keeps angle and distance, so they are turned into a vector first; polarOffset
        // turns the dragged vector back.
        const cg::Vector offset = offsetAlongAngle(satin->angle(), satin->distance());
        info = SatinDrag{satin, {p.x - offset.dx, p.y - offset.dy}};
        break;
    }
    }
    m_draggingInfo = info;
    if (!m_draggingInfo) {
        return;
    }
    m_mouseDownEvent = recorded;
    // Opened only once there is something to drag, so a click beside the handles leaves no empty
    // group. mouseUp closes it.
    m_gestureUndo.open(canvasPage->undoManager(), canvasPage);
    SnappingController& snapping = sharedSnappingController();
    // The snapping controller is shared with other tools; without this start the first step would
    // be compared with the point and guides of an earlier gesture.
    snapping.setPreviousPoint(p);
    snapping.setPreviousGuides({});
}

// Works out the position from the original and the whole travel since the press, not from the
// previous step, so neither rounding nor a snap adds up over the drag. Needs m_mouseDownEvent to
// be set, which mouseDragged checks before calling.
void LayerEffectsTool::dragFillPoint(ImageKitView& view, const ToolEvent& event, const CanvasPage& page,
                                     cg::Point original, cg::Point mouseInPage,
                                     const std::function<void(cg::Point)>& apply) {
    const cg::Point start = m_mouseDownEvent->view->convertPointToPage(
        m_mouseDownEvent->view->convertPointFromWindow(m_mouseDownEvent->event.locationInWindow));
    const cg::Point candidate = movedByWholePixels(original, start, mouseInPage);
    const auto size = page.size();
    const auto [xs, ys] =
        alignmentGuideCoordinates({0, 0, static_cast<double>(size.width), static_cast<double>(size.height)});
    // Only the dragged point itself is offered for snapping. The correction is added after the
    // whole-pixel rounding and is not rounded itself.
    const auto snap = sharedSnappingController().snapToGuides({candidate}, xs, ys, event, view, mouseInPage);
    apply({candidate.x + snap.offsetX, candidate.y + snap.offsetY});
    storeGuides(snap.horizontalGuide, snap.verticalGuide);
}

// Compares both guides before storing either, and asks for a redraw after the new value is in
// place. Empty values are stored too, so a guide vanishes at the first step that no longer snaps.
void LayerEffectsTool::storeGuides(std::optional<double> horizontal, std::optional<double> vertical) {
    const bool horizontalChanged = horizontal != m_horizontalAlignmentGuide;
    const bool verticalChanged = vertical != m_verticalAlignmentGuide;
    m_horizontalAlignmentGuide = horizontal;
    if (horizontalChanged) {
        requestOverlayUpdate();
    }
    m_verticalAlignmentGuide = vertical;
    if (verticalChanged) {
        requestOverlayUpdate();
    }
}

// Applies the whole travel to the record chosen at the press. The records hold their objects
// weakly: when an effect or generator has gone during the drag, the step changes nothing.
void LayerEffectsTool::mouseDragged(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    const auto canvas = targetCanvas();
    const auto page = canvas ? canvas->page() : nullptr;
    if (!page || !m_draggingInfo || !m_mouseDownEvent) {
        return;
    }
    const cg::Point p = layerPagePoint(view, event);
    SnappingController& snapping = sharedSnappingController();
    if (const auto* drag = std::get_if<PatternDrag>(&*m_draggingInfo)) {
        if (const auto generator = drag->generator.lock()) {
            dragFillPoint(view, event, *page, drag->originalPatternOrigin, p,
                          [&](cg::Point at) { generator->setPatternOrigin(at); });
        }
    } else if (const auto* drag = std::get_if<GradientDrag>(&*m_draggingInfo)) {
        if (const auto generator = drag->generator.lock()) {
            // The record's choice of end point holds for the whole drag, even when the two points
            // cross each other on the way.
            const bool to = drag->draggedPoint == GradientDrag::Point::to;
            dragFillPoint(view, event, *page, drag->originalPosition, p, [&](cg::Point at) {
                if (to) {
                    generator->setAbsoluteGradientToPoint(at);
                } else {
                    generator->setAbsoluteGradientFromPoint(at);
                }
            });
        }
    } else if (const auto* drag = std::get_if<ShadowDrag>(&*m_draggingInfo)) {
        if (const auto shadow = drag->shadow.lock()) {
            // Only the angle is snapped, the distance follows the pointer freely. With the virtual
            // origin at (44, 48) and the pointer at (44, 58) this gives distance 10 and angle 0.
            const auto [distance, rawAngle] = polarOffset(drag->virtualShadowOrigin, p);
            // Snapped against the shadow's own angle, also while it follows the global light.
            const double angle = snapping.snapAngle(rawAngle, shadow->lightAngle());
            // Holds distance and angle together as one group inside the gesture's; it lasts to the
            // end of this block, so it must be declared before the setters.
            const fnd::UndoGroup step(undoManagerOf(*shadow));
            shadow->setShadowDistance(distance);
            // With global light the new angle goes to the page and the shadow's own angle stays as
            // it was. If the effect's page is not a Page, just the distance changes.
            if (!shadow->isUsingGlobalLight()) {
                shadow->setLightAngle(angle);
            } else if (const auto lightPage = std::dynamic_pointer_cast<Page>(shadow->page())) {
                lightPage->setGlobalLightAngle(angle);
            }
        }
    } else if (const auto* drag = std::get_if<SatinDrag>(&*m_draggingInfo)) {
        if (const auto satin = drag->satin.lock()) {
            const auto [distance, rawAngle] = polarOffset(drag->virtualOrigin, p);
            const double angle = snapping.snapAngle(rawAngle, satin->angle());
            const fnd::UndoGroup step(undoManagerOf(*satin));
            satin->setDistance(distance);
            satin->setAngle(angle);
        }
    }
}

void LayerEffectsTool::mouseUp(ImageKitView& /*view*/, const ToolEvent& /*event*/, float /*pressure*/) {
    // Closed on the manager that opened it, while its page lives.
    if (m_gestureUndo.isOpen()) {
        m_gestureUndo.commit();
    }
    // Forgetting the record ends the gesture: a drag event that came later would find nothing to
    // change.
    m_draggingInfo.reset();
    m_mouseDownEvent.reset();
    if (m_horizontalAlignmentGuide) {
        m_horizontalAlignmentGuide.reset();
        requestOverlayUpdate();
    }
    if (m_verticalAlignmentGuide) {
        m_verticalAlignmentGuide.reset();
        requestOverlayUpdate();
    }
}

// Answers by kind alone, so a plain colour fill also says yes although drawOverlay then draws no
// handle for it. Glow and satin are dragged from any point and need no handle.
bool LayerEffectsTool::drawsToolOverlay() const {
    const auto effect = selectedEffect();
    if (!effect) {
        return false;
    }
    const auto kind = effect->kind();
    return kind == LayerEffect::Kind::emboss || kind == LayerEffect::Kind::fillOverlay ||
           kind == LayerEffect::Kind::stroke;
}

void LayerEffectsTool::drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& /*dirtyRect*/) {
    // Drawn before the effect is looked at, so guides show even without a generator, and handles
    // lie on top of them.
    drawAlignmentGuides(m_horizontalAlignmentGuide, m_verticalAlignmentGuide, view, context);
    const auto effect = selectedEffect();
    const auto generator = effect ? draggableGenerator(*effect) : nullptr;
    if (!generator) {
        return;
    }
    // The same rule as in mouseDown, so a bevel shows the handle of the pattern origin that a drag
    // would move.
    const auto type =
        effect->kind() == LayerEffect::Kind::emboss ? FillGenerator::ContentType::pattern : generator->contentType();
    switch (type) {
    case FillGenerator::ContentType::color:
        break;
    case FillGenerator::ContentType::pattern:
        layerDrawHandle(view, context, generator->patternOrigin());
        break;
    case FillGenerator::ContentType::gradient:
        // A shaped gradient has no end points on the canvas to show.
        if (generator->gradientType() != qic::GradientType::shaped) {
            layerDrawHandle(view, context, generator->absoluteGradientFromPoint());
            layerDrawHandle(view, context, generator->absoluteGradientToPoint());
        }
        break;
    }
}

} // namespace qik
