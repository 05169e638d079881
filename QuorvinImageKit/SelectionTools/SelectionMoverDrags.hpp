// The two drags of every selection tool besides drawing, on the records of
// Page/SelectionMovers.hpp: a spacebar drag moves the selection mask by whole pixels (one
// "Move Selection" step); a Command drag lifts the selected pixels of the target canvas as
// its overlay, moves the mask with them and writes them once at the mouse up ("Move Image
// Content", or "Duplicate Image Content" with Option at the mouse down). Both snap to the
// page's edges and centre, the pixels also back onto their own original place. Main thread.
#pragma once

#include "QuorvinImageKit/Page/SelectionMovers.hpp"
#include "QuorvinImageKit/Tools/ToolEvent.hpp"

namespace qik {

class GestureUndo;
class ImageKitView;

// The mouse downs open `undo` on the managers the drag changes, once nothing more can fail;
// the mouse ups commit it. The tool holds `undo` for the drag and reverts it on a cancel or
// an error.

// Each throws internalInconsistency without its tool or page, or with an empty selection.
void maskMoverMouseDown(PageSelectionMaskMover& mover, ImageKitView& view, const ToolEvent& event, GestureUndo& undo);
void maskMoverMouseDragged(PageSelectionMaskMover& mover, ImageKitView& view, const ToolEvent& event);
// Clears the guides and commits the drag as "Move Selection".
void maskMoverMouseUp(PageSelectionMaskMover& mover, GestureUndo& undo);

// internalInconsistency without the canvas or the mask.
void pixelsMoverMouseDown(SelectedPixelsMover& mover, ImageKitView& view, const ToolEvent& event, GestureUndo& undo);
// Ignored unless the tool, its page, the canvas and the mask exist and the mover is the
// canvas's overlay.
void pixelsMoverMouseDragged(SelectedPixelsMover& mover, ImageKitView& view, const ToolEvent& event);
// Puts the previous overlay back and commits the drag; without motion nothing is written.
// The write lands in the same event's step; an error of it passes on (the mask stays moved).
void pixelsMoverMouseUp(SelectedPixelsMover& mover, GestureUndo& undo);
// Puts the previous overlay back and clears the guides: a drag given up (its undo reverted
// by the caller).
void pixelsMoverCancel(SelectedPixelsMover& mover);

} // namespace qik
