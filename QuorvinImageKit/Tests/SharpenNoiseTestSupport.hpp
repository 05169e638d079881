// What the sharpen, noise, texture and convolution filter tests share: a page with an undo
// manager for a filter, an observer recording the change reports, the keyed form's round
// trip through the kinds' readers, renders of a rectangle and small opaque fixtures.
#pragma once

#include "EffectFilterTestSupport.hpp"
#include "ErrorCodeTestSupport.hpp"
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/EffectFilters/EffectFilterKinds.hpp"

#include "Platform/foundation/PropertyList.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qiktest {

// A filter on a 40 × 40 page with a clean undo stack and a recording observer.
struct FilterOnPage {
    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<ChangeRecorder> observer = std::make_shared<ChangeRecorder>();
    explicit FilterOnPage(const std::shared_ptr<qik::Filter>& filter, qic::IntegralSize size = {40, 40}) {
        page->setSize(size);
        filter->setPage(page);
        filter->setChangeObserver(observer);
        page->undoManager()->removeAllActions();
    }
    fnd::UndoManager& undo() { return *page->undoManager(); }
    // Closes the current group, as the end of a turn of the main loop does.
    void settle() { page->undoManager()->runLoopCycle(); }
};

// The filter written in its keyed form and read back by its kind's reader.
inline std::shared_ptr<qik::Filter> sharpenNoiseRoundTrip(const qik::Filter& filter) {
    struct Decoded {
        std::shared_ptr<qik::Filter> filter;
        static Decoded decode(const fnd::Decoder& decoder) {
            const auto type = decoder.container().decode<std::string>("Type");
            const auto* kind = qik::effectFilterKindNamed(type);
            if (!kind) {
                throw std::runtime_error("no such kind");
            }
            return {kind->decode(decoder)};
        }
    };
    return fnd::PropertyListDecoder{}.decodeValue<Decoded>(fnd::PropertyListEncoder{}.encodeValue(filter)).filter;
}

inline fnd::plist::Dictionary keyedForm(const qik::Filter& filter) {
    return *fnd::PropertyListEncoder{}.encodeValue(filter).getIf<fnd::plist::Dictionary>();
}

inline citest::Pixels renderRect(const ci::Image& image, const cg::Rect& rect) {
    static ci::Context context;
    return citest::renderFloat(context, image, rect);
}

// An opaque w × h fixture of varied colours (a fixed pseudo-random sequence), bottom-up.
inline std::vector<Px> variedPixels(std::int64_t w, std::int64_t h, float alpha = 1) {
    std::vector<Px> pixels;
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>((state >> 8) & 0xFF) / 255.0f;
    };
    for (std::int64_t i = 0; i < w * h; ++i) {
        const float r = next(), g = next(), b = next();
        pixels.push_back({r * alpha, g * alpha, b * alpha, alpha});
    }
    return pixels;
}

} // namespace qiktest
