/*
 * Checks that a gesture gathers the changes made between open and commit into one undo step per
 * manager, or takes them back. Each test opens a GestureUndo on the fixture's managers, changes
 * values that register their own inverse there, then ends the gesture and reads the grouping
 * level, undo count and action name. A level back at 0 shows that the group opened was also
 * closed.
 */
#include "QuorvinImageKit/Tools/GestureUndo.hpp"

#include "Platform/foundation/UndoManager.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace {

// A value changed under an open group, the change registered for undo.
struct UndoableValue {
    int value = 0;
    void set(fnd::UndoManager& undo, int to) {
        const int from = value;
        // The handler calls set() again, so undoing registers the opposite change in turn. It
        // captures this and the manager by address, so both must stay in place while the step can
        // still run.
        undo.registerUndo(this, [this, &undo, from] { set(undo, from); });
        value = to;
    }
};

class GestureUndoTest : public ::testing::Test {
protected:
    GestureUndoTest() {
        // Without event grouping, the levels and counts read below come from the gesture's own
        // groups.
        first.setGroupsByEvent(false);
        second.setGroupsByEvent(false);
    }
    fnd::UndoManager first;
    fnd::UndoManager second;
    UndoableValue a;
    UndoableValue b;
};

TEST_F(GestureUndoTest, CommitIsOneNamedStepOnEachManagerThatUndoesTheWholeGesture) {
    qik::GestureUndo gesture;
    // Four entries give two managers: the null is skipped and the repeated first counts once.
    const std::array<fnd::UndoManager*, 4> managers{&first, nullptr, &second, &first};
    gesture.open(managers);
    EXPECT_EQ(gesture.undoManagers().size(), 2U);
    a.set(first, 1);
    // One undo must run both handlers, newest first: 2 to 1, then 1 to 0.
    a.set(first, 2);
    b.set(second, 5);
    gesture.commit("Move");
    EXPECT_FALSE(gesture.isOpen());
    for (auto* undo : {&first, &second}) {
        EXPECT_EQ(undo->groupingLevel(), 0);
        EXPECT_EQ(undo->undoCount(), 1U);
        EXPECT_EQ(undo->undoActionName(), "Move");
    }
    first.undo();
    second.undo();
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(b.value, 0);
}

TEST_F(GestureUndoTest, RevertAndAnOpenGestureGoingTakeTheChangesBackAndLeaveNoStep) {
    for (const bool byDestruction : {false, true}) {
        {
            qik::GestureUndo gesture;
            gesture.open(&first);
            a.set(first, 3);
            if (!byDestruction) {
                gesture.revert();
                EXPECT_FALSE(gesture.isOpen());
                // Unlike a second commit, a second revert is accepted and does nothing.
                gesture.revert();
            }
        }
        EXPECT_EQ(a.value, 0) << byDestruction;
        EXPECT_EQ(first.groupingLevel(), 0) << byDestruction;
        EXPECT_EQ(first.undoCount(), 0U) << byDestruction;
    }
}

TEST_F(GestureUndoTest, ASecondCommitOrASecondOpenIsACheckedErrorThatChangesNothing) {
    qik::GestureUndo gesture;
    EXPECT_THROW(gesture.commit("Move"), std::logic_error);
    gesture.open(&first);
    EXPECT_THROW(gesture.open(&second), std::logic_error);
    // The refused open leaves no group on second, and the gesture stays open on first, so the
    // commit below still succeeds.
    EXPECT_EQ(second.groupingLevel(), 0);
    a.set(first, 1);
    gesture.commit("Move");
    EXPECT_THROW(gesture.commit("Move"), std::logic_error);
    EXPECT_EQ(first.undoCount(), 1U);
    EXPECT_EQ(first.groupingLevel(), 0);
}

TEST_F(GestureUndoTest, AGestureOnNothingUndoableOpensAndCommitsAllTheSame) {
    qik::GestureUndo gesture;
    gesture.open(nullptr);
    EXPECT_TRUE(gesture.isOpen());
    gesture.commit("Transform");
    EXPECT_FALSE(gesture.isOpen());
}

TEST_F(GestureUndoTest, WithoutANameTheStepKeepsTheNameItsChangesGaveIt) {
    qik::GestureUndo gesture;
    gesture.open(&first);
    a.set(first, 1);
    first.setActionName("Drag Shadow");
    gesture.commit();
    EXPECT_EQ(first.undoActionName(), "Drag Shadow");
}

TEST_F(GestureUndoTest, OnceItsKeeperIsGoneTheGestureTouchesNoManager) {
    auto undo = std::make_shared<fnd::UndoManager>();
    undo->setGroupsByEvent(false);
    qik::GestureUndo gesture;
    gesture.open(undo.get(), undo);
    EXPECT_EQ(undo->groupingLevel(), 1);
    // Drops the test's only owning pointer, so commit() must close the gesture without relying on
    // the raw pointer given to open().
    undo.reset();
    gesture.commit();
    EXPECT_FALSE(gesture.isOpen());
}

} // namespace
