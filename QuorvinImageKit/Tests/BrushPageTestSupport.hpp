// The page the brush tool tests paint on: 64 × 64 with one pixel layer, shown at zoom 2, its
// canvas the tools' target; events, strokes and reads in page points.
#pragma once

#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/PaintingTools/BrushTool.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

namespace qiktest {

class BrushPageTest : public ::testing::Test {
public:
    void TearDown() override {
        drainMainQueue();
        qik::setSystemBeepHandler({});
    }

    // A new page whose layer is all `color`, with no undo steps.
    void makeBrushPage(ci::Color color) {
        page = qik::Page::make();
        page->setSize({64, 64});
        page->outputImageCache()->setEnabled(false);
        layer = pixelLayer(page, color, {0, 0, 64, 64});
        canvas = std::static_pointer_cast<qik::PaintableCanvas>(layer->contentCanvas());
        page->undoManager()->removeAllActions();
        controller = std::make_shared<TestController>();
        controller->page = page;
        controller->item = layer;
        controller->canvases[layer.get()] = canvas;
        controller->view.shownPage = page;
        controller->view.pageRect = {{0, 0}, {128, 128}};
    }
    // Counts the beeps in `beeps` and keeps the code of every error presented in `presented`
    // (-1 for one that is no ImageKitError); the test sets the presenter back when it ends.
    void recordBeepsAndErrors() {
        qik::setSystemBeepHandler([this] { ++beeps; });
        qik::setErrorPresenter([this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const qik::ImageKitError& e) {
                presented.push_back(e.code());
            } catch (...) {
                presented.push_back(-1);
            }
        });
    }
    // Paints a rectangle of the layer without an undo step.
    void paint(ci::Color color, const cg::Rect& rect) {
        const cg::Rect whole{0, 0, 64, 64};
        const ci::Image painted =
            solid(color, rect)
                .compositedOver(canvas->pixelBufferImage(qik::CoordinateSpace::page).value().cropped(whole));
        page->undoManager()->disableUndoRegistration();
        canvas->setPixels(painted, whole, qik::CoordinateSpace::page, page->bitDepth());
        page->undoManager()->enableUndoRegistration();
    }

    qik::ToolEvent at(cg::Point pagePoint, std::uint32_t modifiers = 0) {
        return pageEvent(controller->view, pagePoint, modifiers);
    }
    // Down at the first point (with the modifiers), dragged through the rest, up at the last;
    // then the main queue's work and the undo group's close.
    void stroke(qik::BrushTool& tool, std::initializer_list<cg::Point> points, std::uint32_t modifiers = 0) {
        auto it = points.begin();
        tool.mouseDown(controller->view, at(*it, modifiers), 1);
        for (++it; it != points.end(); ++it) {
            tool.mouseDragged(controller->view, at(*it), 1);
        }
        tool.mouseUp(controller->view, at(*std::prev(points.end())), 1);
        drainMainQueue();
        page->undoManager()->runLoopCycle();
    }
    [[nodiscard]] Px content(double x, double y) const {
        return pixel(canvas->pixelBufferImage(qik::CoordinateSpace::page).value(), x, y);
    }

    std::shared_ptr<qik::Page> page;
    std::shared_ptr<qik::ContentLayer> layer;
    std::shared_ptr<qik::PaintableCanvas> canvas;
    std::shared_ptr<TestController> controller;
    int beeps = 0;
    std::vector<int> presented;
};

} // namespace qiktest
