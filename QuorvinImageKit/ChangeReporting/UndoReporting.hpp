// The shared test of the undo-manager notifications that pages and alpha channels pass
// on to their document: the report comes from the expected undo manager, a closed group
// counts only when it is the outermost one, and the group's discardable flag (a missing
// or non-Boolean value is false). Main thread.
#pragma once

#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/UndoManager.hpp"

#include <optional>
#include <string_view>

namespace qik {

// Change kinds of the document: done, undone, redone.
inline constexpr int kChangeDone = 0;
inline constexpr int kChangeUndone = 1;
inline constexpr int kChangeRedone = 5;

// The discardable flag of a change to report, or none when nothing is reported; a
// notification from another undo manager is written to standard output.
[[nodiscard]] std::optional<bool> reportableUndoChange(const fnd::Notification& notification,
                                                       const fnd::UndoManager* expected, int changeKind);

// The change kind an undo manager's notification reports (done, undone or redone), or none
// for its other notifications: one registration for every name of the manager serves all
// three, where three registrations cost a page (and its selection) three times the
// bookkeeping while a file of thousands of pages opens.
[[nodiscard]] std::optional<int> undoChangeKind(std::string_view notificationName);

} // namespace qik
