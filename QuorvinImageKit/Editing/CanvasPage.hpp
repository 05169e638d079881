// CanvasPage: what the content of a page (canvases, their fill generators, filters and
// layer effects) asks of the page it sits on. The page implements it; the content holds it
// weakly, so that it never has to know the page's whole model. Main thread.
#pragma once

#include "QuorvinImageKit/Editing/UndoManaged.hpp"

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/cg/Geometry.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"

#include <functional>
#include <optional>

namespace qik {

class EditingMask;

class CanvasPage : public virtual UndoManaged {
public:
    [[nodiscard]] virtual qic::IntegralSize size() const = 0;
    // The page rectangle, from the origin: {0, 0, width, height}.
    [[nodiscard]] virtual cg::Rect extent() const = 0;
    // An area that the page shows beside its extent while a change of its size is
    // previewed; none otherwise.
    [[nodiscard]] virtual const std::optional<cg::Rect>& previewExtent() const = 0;
    // 8 or 16.
    [[nodiscard]] virtual int bitDepth() const = 0;
    [[nodiscard]] virtual const cg::ColorSpace& colorSpace() const = 0;
    // The mask of the page's selection; null without selection. Valid while the selection
    // stays.
    [[nodiscard]] virtual const EditingMask* selectionEditingMask() const = 0;
    // Told as a canvas's drag starts and stops drawing the placement at its own precision.
    virtual void countPlacementDrag(bool started) = 0;
    // Queues work on the main queue once the page's first picture has been announced on the
    // main thread: at once after that (or when it shows its layers without a cache), else
    // behind that announcement and the calls its hearers queue on it, so what waits for it
    // comes after the canvas has copied it.
    virtual void afterFirstPicture(std::function<void()> work) = 0;
};

} // namespace qik
