/*
 * Opens one undo group on each of several managers and later ends them all as a unit. open() fills
 * the list and begins the groups; commit() and revert() take that list back through close(), which
 * resets the object first, so the gesture already counts as closed while the managers are being
 * called.
 */
#include "QuorvinImageKit/Tools/GestureUndo.hpp"

#include "Platform/foundation/UndoManager.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace qik {

GestureUndo::~GestureUndo() {
    try {
        revert();
    } catch (...) {
        // What a reverted action throws while its tool goes has nowhere to go.
    }
}

void GestureUndo::open(std::span<fnd::UndoManager* const> managers, const std::shared_ptr<const void>& keeper) {
    if (m_isOpen) {
        throw std::logic_error("GestureUndo: the gesture is open already");
    }
    m_managers.clear();
    for (fnd::UndoManager* manager : managers) {
        // Repeats are dropped and the order kept: {a, null, b, a} becomes {a, b}, so a gets one
        // begin and later one matching end.
        if (manager && std::ranges::find(m_managers, manager) == m_managers.end()) {
            m_managers.push_back(manager);
        }
    }
    for (fnd::UndoManager* manager : m_managers) {
        manager->beginUndoGrouping();
    }
    m_keeper = keeper;
    // Remembered beside the weak pointer because an expired keeper and no keeper at all both lock
    // to null, yet close() must drop the managers just in the first case.
    m_isKept = keeper != nullptr;
    m_isOpen = true;
}

std::vector<fnd::UndoManager*> GestureUndo::close() {
    m_isOpen = false;
    auto managers = std::exchange(m_managers, {});
    if (m_isKept && m_keeper.expired()) {
        managers.clear();
    }
    m_keeper.reset();
    m_isKept = false;
    return managers;
}

void GestureUndo::commit(const std::optional<std::string>& actionName) {
    if (!m_isOpen) {
        throw std::logic_error("GestureUndo: no open gesture to commit");
    }
    for (fnd::UndoManager* manager : close()) {
        if (actionName) {
            manager->setActionName(*actionName);
        }
        manager->endUndoGrouping();
    }
}

void GestureUndo::revert() {
    if (!m_isOpen) {
        return;
    }
    // The last opened first, as nested steps are taken back.
    const auto managers = close();
    for (auto it = managers.rbegin(); it != managers.rend(); ++it) {
        (*it)->endUndoGroupingAndRevert();
    }
}

} // namespace qik
