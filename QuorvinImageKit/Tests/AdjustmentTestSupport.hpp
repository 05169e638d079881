// The fixtures of the adjustment tests: a page with one pixel layer whose image canvas is
// filled without undo, or a page holding a filter through an adjustment layer; each with a
// clean undo stack to start from.
#pragma once

#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"

#include <gtest/gtest.h>

namespace qiktest {

class ImageCanvasFixture : public ::testing::Test {
protected:
    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qik::ContentLayer> layer = [this] {
        auto l = qik::ContentLayer::make();
        page->rootLayer()->addLayer(l);
        return l;
    }();
    qik::PaintableImageCanvas& canvas = dynamic_cast<qik::PaintableImageCanvas&>(canvasOf(*layer));

    void SetUp() override { settle(); }
    void settle() {
        page->undoManager()->runLoopCycle();
        page->undoManager()->removeAllActions();
    }
    // Writes the image into the canvas (page coordinates) without an undo step.
    void fill(const ci::Image& image) {
        page->undoManager()->disableUndoRegistration();
        canvas.setPixels(image, image.extent(), qik::CoordinateSpace::page, page->bitDepth());
        page->undoManager()->enableUndoRegistration();
    }
};

// A new filter on a new page through an adjustment layer, so that its setters register undo.
template <class Filter>
class AdjustmentLayerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        page = qik::Page::make();
        layer = qik::AdjustmentLayer::make(filter);
        page->rootLayer()->addLayer(layer);
        page->undoManager()->runLoopCycle();
        page->undoManager()->removeAllActions();
    }
    // What the filter makes of a solid colour.
    static Px through(const Filter& f, ci::Color color) {
        return pixel(f.filteredImage(solid(color, {0, 0, 4, 4})), 1, 1);
    }

    std::shared_ptr<qik::Page> page;
    std::shared_ptr<Filter> filter = Filter::make();
    std::shared_ptr<qik::AdjustmentLayer> layer;
};

} // namespace qiktest
