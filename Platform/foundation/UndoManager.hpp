// The undo manager: stacks of undo and redo groups of actions.
//
// - Groups by event: registering (or beginning a group) with no group open opens the
//   event group; `runLoopCycle()` closes it at the end of the event loop's cycle (the
//   application calls it when the loop is about to wait; tests call it themselves).
//   Explicit groups nest inside the event group, so `groupingLevel()` inside one is 2.
// - Closing a group posts will-close and did-close; did-close reports the level after
//   the close, so observers that care only about the outermost group test for 0. Empty
//   groups are dropped.
// - `undo()` first closes an open group at level 1, then runs the top undo group's
//   actions in reverse order while `isUndoing()`; what they register becomes one redo
//   group with the undone group's action name. `redo()` is the mirror image. Groups
//   built by undo and redo post no open/close notifications (observers count changes
//   from did-undo and did-redo instead).
// - Registration can be disabled and enabled again, nesting; actions that do either may
//   themselves be registered.
// - A group is discardable when every action in it was marked discardable; did-close,
//   did-undo and did-redo then carry "NSUndoManagerGroupIsDiscardableKey" = true.
// - Targets are identified by address for `removeAllActions(target)`; the typed
//   `registerUndo` holds its target weakly and skips the action once the target is gone.
//
// Main thread only, like the model it records.
#pragma once

#include "Platform/foundation/NotificationCenter.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fnd {

class UndoManager {
public:
    static constexpr std::string_view didOpenUndoGroupNotification = "NSUndoManagerDidOpenUndoGroupNotification";
    static constexpr std::string_view willCloseUndoGroupNotification = "NSUndoManagerWillCloseUndoGroupNotification";
    static constexpr std::string_view didCloseUndoGroupNotification = "NSUndoManagerDidCloseUndoGroupNotification";
    static constexpr std::string_view didUndoChangeNotification = "NSUndoManagerDidUndoChangeNotification";
    static constexpr std::string_view didRedoChangeNotification = "NSUndoManagerDidRedoChangeNotification";
    static constexpr std::string_view groupIsDiscardableKey = "NSUndoManagerGroupIsDiscardableKey";

    explicit UndoManager(NotificationCenter& center = NotificationCenter::defaultCenter());
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    // Registration
    void registerUndo(const void* target, std::function<void()> handler);
    template <typename T>
    void registerUndo(const std::shared_ptr<T>& target, std::function<void(T&)> handler) {
        std::weak_ptr<T> weak = target;
        registerUndo(target.get(), [weak, handler = std::move(handler)] {
            if (auto strong = weak.lock()) {
                handler(*strong);
            }
        });
    }
    void disableUndoRegistration();
    // Enabling more often than disabling is a programming error and is ignored.
    void enableUndoRegistration();
    [[nodiscard]] bool isUndoRegistrationEnabled() const { return m_disableCount == 0; }

    // Groups
    void beginUndoGrouping();
    // Ending with no group open is a programming error and is ignored.
    void endUndoGrouping();
    [[nodiscard]] int groupingLevel() const { return static_cast<int>(m_open.size()); }
    [[nodiscard]] bool groupsByEvent() const { return m_groupsByEvent; }
    void setGroupsByEvent(bool value) { m_groupsByEvent = value; }
    // End of an event-loop cycle: closes the event group when it is the only one open.
    void runLoopCycle();

    // Undo and redo. Both throw std::logic_error when called with nested groups open or
    // from inside an undo or redo.
    void undo();
    void redo();
    [[nodiscard]] bool canUndo() const;
    [[nodiscard]] bool canRedo() const;
    [[nodiscard]] bool isUndoing() const { return m_state == State::undoing; }
    [[nodiscard]] bool isRedoing() const { return m_state == State::redoing; }

    // Names the group being built (while undoing or redoing: the group they build).
    void setActionName(std::string name);
    [[nodiscard]] std::string undoActionName() const;
    [[nodiscard]] std::string redoActionName() const;

    // Marks the last action registered in the group being built, or the next one when it
    // has none yet.
    void setActionIsDiscardable(bool discardable);
    [[nodiscard]] bool undoActionIsDiscardable() const;
    [[nodiscard]] bool redoActionIsDiscardable() const;

    // Clears both stacks and the groups being built, and enables registration again.
    void removeAllActions();
    void removeAllActions(const void* target);

    // For tests and diagnostics: the number of groups on each stack.
    [[nodiscard]] std::size_t undoCount() const { return m_undoStack.size(); }
    [[nodiscard]] std::size_t redoCount() const { return m_redoStack.size(); }

    // Taking back a failed step: closes the innermost open group and at once runs its
    // actions in reverse, as an undo would, with registration disabled; the group lands on
    // neither stack and no open/close or undo notification is posted. The enclosing
    // group's action name is kept. Ending with no group open is ignored, as for
    // endUndoGrouping.
    void endUndoGroupingAndRevert();
    // The name of the group being built (the outermost open one), empty with none open.
    [[nodiscard]] std::string currentActionName() const;

private:
    struct Group;
    struct Item;
    enum class State { normal, undoing, redoing };

    void ensureGroupForRegistration();
    void openGroup(bool notify);
    void closeGroup(bool notify);
    void post(std::string_view name, bool discardable);
    std::vector<std::unique_ptr<Group>>& targetStack();
    void perform(Group& group);
    void replay(std::vector<std::unique_ptr<Group>>& from, State state, std::string_view notification);

    NotificationCenter& m_center;
    std::vector<std::unique_ptr<Group>> m_undoStack;
    std::vector<std::unique_ptr<Group>> m_redoStack;
    std::vector<std::unique_ptr<Group>> m_open; // outermost first
    int m_disableCount = 0;
    bool m_groupsByEvent = true;
    bool m_pendingDiscardable = false;
    State m_state = State::normal;
};

// Undo registration off for as long as it lives (with no manager: nothing), back on whichever
// way the scope ends; used while reading documents and building pages.
class UndoRegistrationOff {
public:
    explicit UndoRegistrationOff(UndoManager* manager) : m_manager(manager) {
        if (m_manager) {
            m_manager->disableUndoRegistration();
        }
    }
    explicit UndoRegistrationOff(UndoManager& manager) : UndoRegistrationOff(&manager) {}
    ~UndoRegistrationOff() {
        if (m_manager) {
            m_manager->enableUndoRegistration();
        }
    }
    UndoRegistrationOff(const UndoRegistrationOff&) = delete;
    UndoRegistrationOff& operator=(const UndoRegistrationOff&) = delete;

private:
    UndoManager* m_manager;
};

// One undo group for as long as it lives (with no manager: nothing), closed whichever way
// the scope ends, so every exit of a command closes what it opened.
class UndoGroup {
public:
    explicit UndoGroup(UndoManager* manager) : m_manager(manager) {
        if (m_manager) {
            m_manager->beginUndoGrouping();
        }
    }
    explicit UndoGroup(UndoManager& manager) : UndoGroup(&manager) {}
    ~UndoGroup() {
        if (m_manager) {
            m_manager->endUndoGrouping();
        }
    }
    UndoGroup(const UndoGroup&) = delete;
    UndoGroup& operator=(const UndoGroup&) = delete;

    [[nodiscard]] UndoManager* undoManager() const { return m_manager; }
    // Ends the group now, undoing what it recorded (a command that failed half-way); the
    // scope's end then closes nothing.
    void endAndRevert() {
        if (m_manager) {
            std::exchange(m_manager, nullptr)->endUndoGroupingAndRevert();
        }
    }

private:
    UndoManager* m_manager;
};

} // namespace fnd
