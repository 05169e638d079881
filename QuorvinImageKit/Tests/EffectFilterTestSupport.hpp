// What the effect filter tests share: an observer recording the change reports, a filter's
// keyed form read back by its own reader, and a fixture of a page of a given size whose undo
// manager and observer a filter is attached to.
#pragma once

#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "Platform/foundation/UndoManager.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qiktest {

struct ChangeRecorder final : qik::FilterChangeObserver {
    void filterWillChange(qik::Filter&) override { calls.push_back("will"); }
    void filterDidChange(qik::Filter&) override { calls.push_back("did"); }
    std::vector<std::string> calls;
};

// The filter written in its keyed form and read back by its own type's reader.
template <typename F>
std::shared_ptr<F> throughKeyedForm(const F& filter) {
    struct Decoded {
        std::shared_ptr<F> filter;
        static Decoded decode(const fnd::Decoder& decoder) { return {F::decode(decoder)}; }
    };
    return fnd::PropertyListDecoder{}.decodeValue<Decoded>(fnd::PropertyListEncoder{}.encodeValue(filter)).filter;
}

// A page of the size with a clean undo stack.
inline std::shared_ptr<qik::Page> settledPage(std::int64_t w, std::int64_t h) {
    auto page = qik::Page::make();
    page->setSize({w, h});
    page->undoManager()->runLoopCycle();
    page->undoManager()->removeAllActions();
    return page;
}

class EffectFilterTest : public ::testing::Test {
protected:
    EffectFilterTest(std::int64_t w, std::int64_t h) : page(settledPage(w, h)) {}

    fnd::UndoManager& undo() { return *page->undoManager(); }
    // Closes the group of what was registered, so canUndo and undo see it.
    bool undoable() {
        undo().runLoopCycle();
        return undo().canUndo();
    }
    // The filter on the page, reporting to the observer, from a clean undo stack and no calls.
    void attach(const std::shared_ptr<qik::Filter>& filter) {
        filter->setPage(page);
        filter->setChangeObserver(observer);
        undo().runLoopCycle();
        undo().removeAllActions();
        observer->calls.clear();
    }

    std::shared_ptr<qik::Page> page;
    std::shared_ptr<ChangeRecorder> observer = std::make_shared<ChangeRecorder>();
};

} // namespace qiktest
