// GestureUndo: the undo step of one gesture (a drag). Opened on press, it holds one group
// open on each undo manager the gesture changes; the release commits it, naming every group
// so the gesture is one step on each manager; an error, a cancel or a switch of tools
// reverts it: every group closes, undoing what it recorded, and lands on no stack. A gesture
// still open when it goes is reverted, so no group outlives its tool.
//
// A gesture may be kept by an object (the page whose manager it holds): once that object is
// gone, committing or reverting only forgets the groups.
//
// Opening an open gesture, or committing one that is not open (a second commit), is a
// programming error reported as std::logic_error, with nothing changed. Reverting a gesture
// that is not open does nothing. The managers must outlive the open gesture (the tools hold
// their owners for the drag). Main thread.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fnd {
class UndoManager;
}

namespace qik {

class GestureUndo {
public:
    GestureUndo() = default;
    ~GestureUndo();
    GestureUndo(const GestureUndo&) = delete;
    GestureUndo& operator=(const GestureUndo&) = delete;

    // Each manager once, in the order given; null ones are skipped (a gesture on nothing
    // undoable is open all the same).
    void open(std::span<fnd::UndoManager* const> managers, const std::shared_ptr<const void>& keeper = nullptr);
    void open(fnd::UndoManager* manager, const std::shared_ptr<const void>& keeper = nullptr) {
        open(std::span(&manager, 1), keeper);
    }
    [[nodiscard]] bool isOpen() const { return m_isOpen; }
    [[nodiscard]] const std::vector<fnd::UndoManager*>& undoManagers() const { return m_managers; }

    // Without a name the groups keep the one the gesture's changes gave them.
    void commit(const std::optional<std::string>& actionName = std::nullopt);
    // What a reverted action throws goes to the caller, the gesture closed all the same.
    void revert();

private:
    // The managers, handed over once the gesture closes; none once its keeper is gone.
    [[nodiscard]] std::vector<fnd::UndoManager*> close();

    std::vector<fnd::UndoManager*> m_managers;
    std::weak_ptr<const void> m_keeper;
    bool m_isKept = false;
    bool m_isOpen = false;
};

} // namespace qik
