// Shared fixtures of the model tests: pages with pixel layers, pixel reads of recipes,
// and a notification counter.
#pragma once

#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include "Platform/ci/Tests/TestSupport.hpp"
#include "Platform/foundation/NotificationCenter.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qiktest {

using Px = citest::Px;

inline Px pixel(const ci::Image& image, double x, double y) { return citest::renderPixel(image, x, y); }
inline Px pixel(const qic::Image& image, double x, double y) { return pixel(image.ciImage(), x, y); }

inline ci::Image solid(ci::Color color, const cg::Rect& rect) { return ci::Image::constant(color).cropped(rect); }

// A pixel layer filled with `color` over `rect` (page coordinates), written without undo.
inline std::shared_ptr<qik::ContentLayer> pixelLayer(const std::shared_ptr<qik::Page>& page, ci::Color color,
                                                     const cg::Rect& rect,
                                                     const std::shared_ptr<qik::GroupLayer>& into = nullptr) {
    auto layer = qik::ContentLayer::make();
    (into ? into : page->rootLayer())->addLayer(layer);
    page->undoManager()->disableUndoRegistration();
    auto& canvas = static_cast<qik::PaintableCanvas&>(*layer->contentCanvas());
    canvas.setPixels(solid(color, rect), rect, qik::CoordinateSpace::page, page->bitDepth());
    page->undoManager()->enableUndoRegistration();
    return layer;
}

inline qik::PaintableCanvas& canvasOf(const qik::ContentLayer& layer) {
    return static_cast<qik::PaintableCanvas&>(*layer.contentCanvas());
}

// The root group's composite over the page background, built directly (no cache).
inline qic::Image composite(const qik::Page& page) {
    qic::RenderContext context;
    context.background = qic::Image::image(page.backgroundImage());
    return page.rootLayer()->outputImage(context);
}

// Counts posts of one name from one object.
class Counter {
public:
    Counter(std::string_view name, const void* object) {
        m_token = fnd::NotificationCenter::defaultCenter().addObserver(name, object,
                                                                       [this](const fnd::Notification&) { ++count; });
    }
    ~Counter() { fnd::NotificationCenter::defaultCenter().removeObserver(m_token); }
    Counter(const Counter&) = delete;
    Counter& operator=(const Counter&) = delete;
    int count = 0;

private:
    fnd::ObserverToken m_token;
};

inline void expectPixelNear(const Px& actual, const Px& expected, float tolerance = 1.0f / 255) {
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
    }
}

} // namespace qiktest
