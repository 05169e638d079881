// The shared test of the undo-manager notifications that pages and alpha channels pass
// on to their document: the report comes from the expected undo manager, a closed group
// counts only when it is the outermost one, and the group's discardable flag (a missing
// or non-Boolean value is false). Main thread.
#pragma once

#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/UndoManager.hpp"

#include <optional>

namespace qik {

// Change kinds of the document: done, undone, redone.
inline constexpr int kChangeDone = 0;
inline constexpr int kChangeUndone = 1;
inline constexpr int kChangeRedone = 5;

// The discardable flag of a change to report, or none when nothing is reported; a
// notification from another undo manager is written to standard output.
[[nodiscard]] std::optional<bool> reportableUndoChange(const fnd::Notification& notification,
                                                       const fnd::UndoManager* expected, int changeKind);

} // namespace qik
