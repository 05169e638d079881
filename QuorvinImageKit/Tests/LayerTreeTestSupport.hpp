// Helpers of the tests of page commands on the layer tree: fixtures built off the undo
// record, the tree written as text, and the code of a thrown framework error.
#pragma once

#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <functional>
#include <string>

namespace qiktest {

// Runs a fixture change with undo registration off and leaves the page with no undo history.
inline void quietly(qik::Page& page, const std::function<void()>& change) {
    auto& um = *page.undoManager();
    um.runLoopCycle();
    um.disableUndoRegistration();
    change();
    um.enableUndoRegistration();
    um.removeAllActions();
}

// Titles bottom to top ("new" for an untitled layer), a non-empty group's children in
// parentheses after it.
inline std::string layerOrder(const qik::GroupLayer& group) {
    std::string text;
    for (const auto& child : group.layers()) {
        text += (text.empty() ? "" : " ") + child->title().value_or("new");
        if (auto inner = std::dynamic_pointer_cast<qik::GroupLayer>(child); inner && inner->layerCount() > 0) {
            text += "(" + layerOrder(*inner) + ")";
        }
    }
    return text;
}

// The code of the framework error the call throws, or 0 when it throws none.
inline int errorCode(const std::function<void()>& call) {
    try {
        call();
    } catch (const qik::ImageKitError& error) {
        return error.code();
    }
    return 0;
}

} // namespace qiktest
