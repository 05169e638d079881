#include "QuorvinImageKit/ChangeReporting/UndoReporting.hpp"

#include <iostream>

namespace qik {

std::optional<bool> reportableUndoChange(const fnd::Notification& notification, const fnd::UndoManager* expected,
                                         int changeKind) {
    if (!expected || notification.object != expected) {
        std::cout << "Received notification from wrong undo manager." << std::endl;
        return std::nullopt;
    }
    if (changeKind == kChangeDone && expected->groupingLevel() != 0) {
        return std::nullopt;
    }
    if (auto it = notification.userInfo.find(fnd::UndoManager::groupIsDiscardableKey);
        it != notification.userInfo.end()) {
        if (const bool* value = std::any_cast<bool>(&it->second)) {
            return *value;
        }
    }
    return false;
}

} // namespace qik
