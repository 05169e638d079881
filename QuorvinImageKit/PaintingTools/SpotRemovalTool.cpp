/*
 * Decides when a spot removal stroke may begin and assembles what that stroke needs. The cursor,
 * the active brush and the press all depend on a sample image, and the first two also need a
 * paintable canvas without content or editing locks. At stroke creation the sample, the brush and
 * the page-sized synthesis object go to SpotRemovalBrushStroke, which does the filling. Brush
 * changes pass through setBrushValue, where the colour is overwritten before the base class sees
 * it.
 */
#include "QuorvinImageKit/PaintingTools/SpotRemovalTool.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/PaintingTools/SpotRemovalBrushStroke.hpp"
#include "QuorvinImageKit/TextureSynthesis/TextureSynthesis.hpp"
#include "QuorvinImageKit/Tools/ToolCursors.hpp"

#include <algorithm>
#include <cmath>

namespace qik {

SpotRemovalTool::SpotRemovalTool(const std::shared_ptr<ImageKitDocumentController>& controller)
    : BrushTool(controller) {
    setLocalizedName(localizedString("Spot Removal"));
    setToolTip(localizedString("Spot Removal"));
    setActionName(localizedString("Spot Removal"));
    declareOptionSettings(kSpotRemovalToolSettings);
}

void SpotRemovalTool::setUp() {
    BrushTool::setUp();
    // Here rather than in the constructor: a brush change reaches the panels through a task
    // that holds the tool weakly, which needs the finished shared object.
    modifyBrush([](Brush& brush) {
        // Gives a whole number of at least 1: 12 when the maximum is 12 or more, 7 if the maximum
        // were 7.5.
        brush.setSizeValue(std::max(1.0, std::floor(std::min(12.0, Brush::maxSize))));
        // Read after the size value is set, so writing the property back keeps the new size and
        // changes just its pressure factor.
        BrushProperty size = brush.size();
        size.pressureFactor = 0;
        brush.setSize(size);
    });
}

void SpotRemovalTool::setBrushValue(Brush brush) {
    // The stroke only needs coverage: the colour never shows, and white keeps it whole.
    brush.setColor({1, 1, 1, 1});
    brush.setSettingColorFromPreset(false);
    BrushTool::setBrushValue(std::move(brush));
}

bool SpotRemovalTool::canPaint() const {
    const auto canvas = std::dynamic_pointer_cast<PaintableCanvas>(targetCanvas());
    // The cast gives null both for no canvas and for one that is not paintable, and either lock
    // alone is enough to refuse.
    return canvas && !canvas->locks().containsAny(EditingLocks::contentLocked | EditingLocks::editingLocked) &&
           sampleImage().has_value();
}

Cursor SpotRemovalTool::cursor(const ToolEvent& /*event*/, ImageKitView& /*view*/) {
    return canPaint() ? crosshairCursor() : Cursor::system(Cursor::Shape::operationNotAllowed);
}

std::shared_ptr<Brush> SpotRemovalTool::activeBrush() const {
    return canPaint() ? std::make_shared<Brush>(brush()) : nullptr;
}

void SpotRemovalTool::mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) {
    // Stops before the base class starts a stroke, which would have nothing to sample.
    if (!sampleImage()) {
        systemBeep();
        return;
    }
    BrushTool::mouseDown(view, event, pressure);
}

std::shared_ptr<BrushStrokeToolOverlay>
SpotRemovalTool::makeBrushStrokeOverlay(const cg::Rect& /*extent*/, int bitDepth,
                                        const std::shared_ptr<PaintableCanvas>& canvas) {
    const auto page = selectedPage();
    auto sample = sampleImage();
    if (!page || !sample) {
        return nullptr;
    }
    const auto size = page->size();
    const qic::IntegralRect pageRect{0, 0, size.width, size.height};
    // Compared by extent, not by page: pages of equal size share the object, while going from 800
    // by 600 to 800 by 700 builds a new one.
    if (!m_textureSynthesis || !(m_textureSynthesis->outputExtent() == pageRect)) {
        // Its preparation starts at once, in the background, while the user paints.
        m_textureSynthesis = std::make_shared<TextureSynthesis>(pageRect);
    }
    // The stroke covers the whole page, so the extent passed by the caller is ignored.
    const cg::Rect extent{0, 0, static_cast<double>(size.width), static_cast<double>(size.height)};
    return SpotRemovalBrushStroke::make(shared_from_this(), brush(), bitDepth, canvas, extent, std::move(*sample),
                                        m_textureSynthesis, actionName());
}

} // namespace qik
