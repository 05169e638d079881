/*
 * Turns an undo manager's notification into a report: undoChangeKind reads the kind from the name,
 * and reportableUndoChange takes that kind and decides whether it counts.
 */
#include "QuorvinImageKit/ChangeReporting/UndoReporting.hpp"

#include "Platform/foundation/Log.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

namespace qik {

namespace {

constexpr fnd::LogCategory undoLog{kQuorvinImageKitBundleIdentifier, "Undo"};

} // namespace

std::optional<bool> reportableUndoChange(const fnd::Notification& notification, const fnd::UndoManager* expected,
                                         int changeKind) {
    if (!expected || notification.object != expected) {
        undoLog.log("Received notification from wrong undo manager.");
        return std::nullopt;
    }
    // A group nested in another closes with the level still above 0, so nested edits are reported
    // once, by the outermost group. Undo and redo skip this test.
    if (changeKind == kChangeDone && expected->groupingLevel() != 0) {
        return std::nullopt;
    }
    if (auto it = notification.userInfo.find(fnd::UndoManager::groupIsDiscardableKey);
        it != notification.userInfo.end()) {
        // The pointer form of any_cast gives null for another type instead of throwing.
        if (const bool* value = std::any_cast<bool>(&it->second)) {
            return *value;
        }
    }
    return false;
}

std::optional<int> undoChangeKind(std::string_view notificationName) {
    if (notificationName == fnd::UndoManager::didCloseUndoGroupNotification) {
        return kChangeDone;
    }
    if (notificationName == fnd::UndoManager::didUndoChangeNotification) {
        return kChangeUndone;
    }
    if (notificationName == fnd::UndoManager::didRedoChangeNotification) {
        return kChangeRedone;
    }
    return std::nullopt;
}

} // namespace qik
