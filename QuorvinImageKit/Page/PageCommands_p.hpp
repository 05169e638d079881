// Steps shared by the page's command families.
#pragma once

#include "QuorvinImageKit/Page/Page.hpp"

#include "Platform/foundation/UndoManager.hpp"

#include <functional>
#include <string_view>

namespace qik::detail {

// Runs the moves inside one undo group of the page, named when they finish; a throwing
// move closes the group unnamed.
inline void runInUndoGroup(Page& page, std::string_view actionKey, const std::function<void()>& moves) {
    const fnd::UndoGroup group(page.undoManager());
    moves();
    page.setActionName(actionKey, false);
}

} // namespace qik::detail
