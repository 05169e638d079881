// ToolGroup: the receiver of a window's pointer events. The canvas view hands the window's
// active group every press, drag, release and move, with itself as the ImageKitView and, for
// presses and drags, the pen's pressure (1 for a mouse while pressed, 0 at release). A group
// passes them on to its selected tool; what it throws goes back to the view, which presents
// press and release errors and writes the others to standard output. Main thread.
#pragma once

#include "Platform/cg/Geometry.hpp"

#include <cstdint>

namespace qik {

class ImageKitView;

struct ToolEvent {
    enum class Kind : std::uint8_t { mouseDown, mouseDragged, mouseUp, mouseMoved };
    enum Modifier : std::uint32_t { shift = 1U << 0, control = 1U << 1, option = 1U << 2, command = 1U << 3 };

    Kind kind = Kind::mouseMoved;
    // Where the pointer is, in view coordinates (y up).
    cg::Point locationInView;
    std::uint32_t modifiers = 0;
    int clickCount = 0;
    // Seconds, as the window system stamps its events.
    double timestamp = 0;
};

class ToolGroup {
public:
    virtual ~ToolGroup() = default;

    virtual void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) = 0;
    virtual void mouseDragged(ImageKitView& view, const ToolEvent& event, float pressure) = 0;
    virtual void mouseUp(ImageKitView& view, const ToolEvent& event) = 0;
    virtual void mouseMoved(ImageKitView& view, const ToolEvent& event) = 0;
};

} // namespace qik
