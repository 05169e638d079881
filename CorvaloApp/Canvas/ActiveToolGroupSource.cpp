/*
 * Passes each of the canvas's questions on to whatever group activeToolGroup() returns at that
 * moment. Nothing is kept between calls, so two questions in a row may be answered by different
 * groups when the window's stack changes between them.
 */
#include "CorvaloApp/Canvas/ActiveToolGroupSource.hpp"

#include "QuorvinImageKit/Brushes/Brush.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"

namespace corvalo {

std::shared_ptr<const qik::Brush> ActiveToolGroupSource::activeBrush() const {
    const auto* group = activeToolGroup();
    // Without a group every answer is the neutral one: here a null brush, further down no outline,
    // false, and no drawing.
    return group ? group->activeBrush() : nullptr;
}

std::optional<ci::Image> ActiveToolGroupSource::brushOutlineImage(qik::ImageKitView& view,
                                                                  const cg::Point& mouseLocation) const {
    auto* group = activeToolGroup();
    return group ? group->brushOutlineImage(view, mouseLocation) : std::nullopt;
}

bool ActiveToolGroupSource::hideBrushOutlineWhileDragging() const {
    const auto* group = activeToolGroup();
    return group && group->hideBrushOutlineWhileDragging();
}

bool ActiveToolGroupSource::drawsToolOverlay() const {
    const auto* group = activeToolGroup();
    return group && group->drawsToolOverlay();
}

void ActiveToolGroupSource::drawToolOverlay(qik::ImageKitView& view, cg::BitmapContext& context,
                                            const cg::Rect& dirtyRect) {
    if (auto* group = activeToolGroup()) {
        group->drawOverlay(view, context, dirtyRect);
    }
}

} // namespace corvalo
