// The fixture of the canvas adjustment tests: a page with one pixel layer whose image
// canvas is filled without undo, and a clean undo stack to start from.
#pragma once

#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"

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

} // namespace qiktest
