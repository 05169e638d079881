// FilterBrushTool: the base of the brushes that lay down no colour but show a filtered (or
// copied) version of the canvas through the stroke: blur, sharpen, dodge, burn, sponge and
// the clone stamp. Its brush stays opaque white with the preset-colour flag off, so that the
// stroke is a pure coverage mask: whatever colour a preset, a library brush or the colour
// controls give it is replaced at once, while size, hardness and the other parameters are
// kept as given.
//
// Abstract: a subclass names itself, sets its undo name and answers makeBrushStrokeOverlay
// (a filter overlay over the canvas, or a copy overlay); without an overlay a stroke paints
// nothing. Main thread.
#pragma once

#include "QuorvinImageKit/PaintingTools/BrushTool.hpp"

namespace qik {

class FilterBrushTool : public BrushTool {
public:
    // Stores the brush; a changed brush is then made white again, each step a further
    // assignment, so that an assignment that changes nothing ends the chain.
    void setBrushValue(Brush brush) override;

protected:
    explicit FilterBrushTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    void setUp() override;
};

} // namespace qik
