// What the canvas view asks of its window: the active tool group, the last of the window's
// stack of active groups (a modal group while one is pushed), looked up afresh for every
// event. None while the window has no tools. Besides the events, the canvas asks for the
// active group's brush, brush outline and tool overlay; the answers here are the active
// group's own (none without a group). Main thread.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Image.hpp"

#include <memory>
#include <optional>

namespace cg {
class BitmapContext;
}

namespace qik {
class Brush;
class ImageKitView;
class ToolGroup;
} // namespace qik

namespace corvalo {

class ActiveToolGroupSource {
public:
    virtual ~ActiveToolGroupSource() = default;
    [[nodiscard]] virtual qik::ToolGroup* activeToolGroup() const = 0;

    // The brush of the active group's selected tool.
    [[nodiscard]] virtual std::shared_ptr<const qik::Brush> activeBrush() const;
    // The outline of that brush placed at a point of the view's visible area, in device
    // pixels from its bottom-left corner.
    [[nodiscard]] virtual std::optional<ci::Image> brushOutlineImage(qik::ImageKitView& view,
                                                                     const cg::Point& mouseLocation) const;
    // The outline goes while a button is held.
    [[nodiscard]] virtual bool hideBrushOutlineWhileDragging() const;
    // The tool overlay: drawn by the group into a context whose user space is the view's
    // (y up), limited to the dirty rectangle, and laid over the canvas in normal mode.
    [[nodiscard]] virtual bool drawsToolOverlay() const;
    virtual void drawToolOverlay(qik::ImageKitView& view, cg::BitmapContext& context, const cg::Rect& dirtyRect);
};

} // namespace corvalo
