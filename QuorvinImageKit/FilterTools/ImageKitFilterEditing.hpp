// How a tool of the tool framework hands a filter its canvas events and overlay: the
// filter's point editing sees the tool's event and view through these adapters, snaps with
// the snapping controller and draws with the shared guide drawing. Main thread.
#pragma once

#include "Platform/cg/BitmapContext.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"
#include "QuorvinImageKit/Tools/SnappingController.hpp"
#include "QuorvinImageKit/Tools/ToolCursors.hpp"

namespace qik {

class ImageKitFilterEvent final : public FilterCanvasEvent {
public:
    // The event must carry its view; both must outlive the adapter.
    explicit ImageKitFilterEvent(const ImageKitEvent& event, SnappingController& snapping = sharedSnappingController())
        : m_event(event), m_snapping(snapping) {}

    [[nodiscard]] cg::Point locationInPage() const override;
    [[nodiscard]] bool isNearPointer(cg::Point pagePoint) const override;
    [[nodiscard]] Snap snapToPageGuides(cg::Point candidate, const cg::Rect& pageRect) const override;

private:
    const ImageKitEvent& m_event;
    SnappingController& m_snapping;
};

// Draws into a context set up in the view's coordinates.
class ImageKitFilterOverlay final : public FilterOverlayDrawing {
public:
    // The handle's side, in view pixels.
    static constexpr double grabHandleSide = 9;

    ImageKitFilterOverlay(const ImageKitView& view, cg::BitmapContext& context) : m_view(view), m_context(context) {}
    void drawAlignmentGuides(std::optional<double> horizontalGuide, std::optional<double> verticalGuide) override;
    void drawGrabHandle(cg::Point pagePoint) override;
    // Where a handle for the page point is drawn: the rounded view point, less half the
    // handle's side rounded down.
    [[nodiscard]] cg::Rect grabHandleRect(cg::Point pagePoint) const;

private:
    const ImageKitView& m_view;
    cg::BitmapContext& m_context;
};

[[nodiscard]] const Cursor& cursor(FilterCursor cursor);

} // namespace qik
