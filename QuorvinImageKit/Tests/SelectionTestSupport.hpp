// Fixtures of the selection tests: a small page, writes into a mask canvas without undo,
// and grey reads of a mask.
#pragma once

#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"

namespace qiktest {

inline std::shared_ptr<qik::Page> smallPage() {
    auto page = qik::Page::make();
    page->setSize({8, 8});
    page->undoManager()->removeAllActions();
    return page;
}

// `grey` over `rect` and `background` elsewhere, recorded nowhere.
inline void paintMask(qik::AlphaChannel& channel, const cg::Rect& rect, float grey, float background) {
    auto* um = channel.undoManager();
    if (um) {
        um->disableUndoRegistration();
    }
    auto& canvas = *channel.canvas();
    canvas.setBackgroundColor(qic::PixelGray32{background});
    if (!rect.isEmpty()) {
        canvas.setPixels(solid({grey, grey, grey, 1}, rect), rect, qik::CoordinateSpace::page, 8);
    }
    if (um) {
        um->enableUndoRegistration();
    }
}

inline float maskValue(const qik::AlphaChannel& channel, double x, double y) {
    return pixel(channel.canvas()->outputImage(qic::RenderContext::defaultNoCaching()), x, y)[0];
}

template <class F>
int errorCode(F&& f) {
    try {
        f();
    } catch (const qik::ImageKitError& error) {
        return error.code();
    }
    return 0;
}

} // namespace qiktest
