/*
 * Drives an undo manager through scripted and hand-written call sequences and checks the values,
 * stacks, names, grouping levels and notifications that result. A small model registers the
 * inverse of each change it makes, so undoing runs the same setter again and thereby fills the
 * redo stack. The first test reads its sequences from a table of text operations; the later ones
 * call the manager directly where a thrown error, a log line or an intermediate state matters. A
 * registration outside any group opens an event group, and a run loop cycle closes it, so the
 * tests run a cycle wherever one undo step should end.
 */
#include "Platform/foundation/UndoManager.hpp"

#include "Platform/foundation/Log.hpp"

#include <gtest/gtest.h>

#include <sstream>

using namespace fnd;

namespace {

// A model with two values whose setters record their undo the usual way: the undo action
// assigns the old value back through the same setter, which registers the redo.
struct Model {
    // Comes first so that Model m{um} binds it by aggregate initialization and leaves both values
    // at 0.
    UndoManager& undo;
    int a = 0;
    int b = 0;

    // The address of the field is the undo target, so removal can pick out the changes of one
    // value. The action holds this, so the model must be alive whenever an undo or redo runs. The
    // name and both flags travel with the action, so a replay records its own inverse on the same
    // terms.
    void setA(int v, std::string_view name = {}, bool nameAlways = false, bool discardable = false) {
        const int old = a;
        a = v;
        undo.registerUndo(&a, [this, old, name = std::string(name), nameAlways, discardable] {
            setA(old, name, nameAlways, discardable);
        });
        // Follows the registration, since that is what opens the event group when none is open
        // yet.
        if (discardable) {
            undo.setActionIsDiscardable(true);
        }
        // Without nameAlways, a replay sets no name and the manager has to carry the name across
        // undo and redo itself. With it, the replay names the group being recorded for the
        // opposite direction.
        if (!name.empty() && (nameAlways || (!undo.isUndoing() && !undo.isRedoing()))) {
            undo.setActionName(std::string(name));
        }
    }
    // Never named and never discardable, so a setB next to a discardable setA shows that one
    // lasting change makes the whole group lasting.
    void setB(int v) {
        const int old = b;
        b = v;
        undo.registerUndo(&b, [this, old] { setB(old); });
    }
};

// The state after the last operation of a case. The counts are of whole undo steps: two changes in
// one event give a count of 1.
struct Expected {
    int a;
    int b;
    std::size_t undoCount;
    std::size_t redoCount;
    std::string undoName;
    std::string redoName;
    std::string notes; // empty: not checked
};

struct Case {
    const char* name;
    std::vector<std::string> ops;
    Expected expected;
};

// Each operation is a verb, optionally followed by one argument that runs to the end of the
// string.
void run(UndoManager& um, Model& m, const std::vector<std::string>& ops) {
    for (const std::string& op : ops) {
        std::istringstream in(op);
        std::string verb, arg;
        in >> verb;
        // For a verb alone the stream is already at its end, so the read fails and arg stays
        // empty.
        std::getline(in >> std::ws, arg);
        // The digit test keeps std::stoi from throwing on text such as "Paint"; a negative number
        // would also become 0. The cast is needed because std::isdigit is undefined for negative
        // char values.
        const int n = arg.empty() || !std::isdigit(static_cast<unsigned char>(arg[0])) ? 0 : std::stoi(arg);
        if (verb == "set") {
            m.setA(n);
        } else if (verb == "setB") {
            m.setB(n);
        } else if (verb == "title") {
            // Names the group even during undo: after "title 2" is undone, the redo step is called
            // "Rename Layer" and not after the step below it.
            m.setA(n, "Rename Layer", true);
        } else if (verb == "show") {
            m.setA(n, "Show Layer", false, true);
        } else if (verb == "begin") {
            um.beginUndoGrouping();
        } else if (verb == "end") {
            um.endUndoGrouping();
        } else if (verb == "cycle") {
            um.runLoopCycle();
        } else if (verb == "undo") {
            um.undo();
        } else if (verb == "redo") {
            um.redo();
        } else if (verb == "disable") {
            um.disableUndoRegistration();
        } else if (verb == "enable") {
            um.enableUndoRegistration();
        } else if (verb == "regEnable") {
            // Switches registration when the action is replayed, not now. Undo runs backwards, so
            // "regEnable", "set 1", "regDisable" replays as disable, set 0, enable: the value
            // returns to 0, but no redo is recorded and both counts end at 0.
            um.registerUndo(&um, [&um] { um.enableUndoRegistration(); });
        } else if (verb == "regDisable") {
            um.registerUndo(&um, [&um] { um.disableUndoRegistration(); });
        } else if (verb == "name") {
            um.setActionName(arg);
        } else if (verb == "removeA") {
            um.removeAllActions(&m.a);
        } else if (verb == "removeB") {
            um.removeAllActions(&m.b);
        } else if (verb == "removeAll") {
            um.removeAllActions();
        } else {
            // A misspelt verb fails the test instead of being skipped, which could let a case pass
            // without doing its work.
            ADD_FAILURE() << "unknown op " << op;
        }
    }
}

} // namespace

TEST(UndoManager, SequencesGiveTheExpectedStacksAndNotifications) {
    // In the notes, the number is the grouping level when the notification arrives and an asterisk
    // marks a discardable group. Thus "open1 willClose close0 undo" is one event group opened,
    // closed and undone. In "disabling nests", one enable after two disables still leaves
    // registration off, so "set 5" is not recorded; "set 6" then records 5 as its old value, and
    // undo stops at 5.
    const std::vector<Case> cases = {
        {"changes of one event form one group",
         {"set 1", "set 2", "cycle", "undo"},
         {0, 0, 0, 1, "", "", "open1 willClose close0 undo"}},
        {"undo registers redo", {"set 1", "cycle", "set 2", "cycle", "undo", "redo"}, {2, 0, 2, 0, "", "", ""}},
        {"undo closes the open event group first",
         {"set 1", "undo"},
         {0, 0, 0, 1, "", "", "open1 willClose close0 undo"}},
        {"explicit groups nest in the event group",
         {"begin", "set 1", "begin", "set 2", "end", "end", "cycle", "undo"},
         {0, 0, 0, 1, "", "", "open1 open2 open3 willClose close2 willClose close1 willClose close0 undo"}},
        {"disabled registration records nothing",
         {"set 1", "disable", "set 2", "enable", "cycle", "undo"},
         {0, 0, 0, 1, "", "", ""}},
        {"disabling nests",
         {"disable", "disable", "enable", "set 5", "enable", "set 6", "cycle", "undo"},
         {5, 0, 0, 1, "", "", ""}},
        {"registration switches registered as actions keep replayed records from registering",
         {"begin", "regEnable", "set 1", "regDisable", "end", "cycle", "undo"},
         {0, 0, 0, 0, "", "", ""}},
        {"the redo group takes the undone group's name",
         {"set 1", "name Paint", "cycle", "undo"},
         {0, 0, 0, 1, "", "Paint", ""}},
        {"redo gives the name back", {"set 1", "name Paint", "cycle", "undo", "redo"}, {1, 0, 1, 0, "Paint", "", ""}},
        {"a name set while undoing names the redo group",
         {"set 1", "name Old", "cycle", "title 2", "cycle", "undo"},
         {1, 0, 1, 1, "Old", "Rename Layer", ""}},
        {"names set only outside undo are kept through undo and redo",
         {"show 1", "cycle", "undo", "redo"},
         {1, 0, 1, 0, "Show Layer", "", ""}},
        {"a discardable group says so",
         {"show 1", "cycle", "undo"},
         {0, 0, 0, 1, "", "Show Layer", "open1 willClose* close0* undo*"}},
        {"one lasting change makes the group lasting",
         {"show 1", "setB 1", "cycle"},
         {1, 1, 1, 0, "Show Layer", "", "open1 willClose close0"}},
        {"removal by target spares the others",
         {"set 1", "setB 1", "cycle", "removeA", "undo"},
         {1, 0, 0, 1, "", "", ""}},
        {"a group left empty by removal goes",
         {"set 1", "cycle", "setB 1", "cycle", "removeB"},
         {1, 1, 1, 0, "", "", ""}},
        {"a new change clears redo", {"set 1", "cycle", "undo", "set 3", "cycle"}, {3, 0, 1, 0, "", "", ""}},
        {"removing all enables registration again",
         {"disable", "removeAll", "set 1", "cycle"},
         {1, 0, 1, 0, "", "", ""}},
        {"empty groups are dropped",
         {"begin", "end", "cycle"},
         {0, 0, 0, 0, "", "", "open1 open2 willClose close1 willClose close0"}},
        {"undo with nothing to undo does nothing", {"undo", "redo"}, {0, 0, 0, 0, "", "", ""}},
    };
    for (const Case& c : cases) {
        // New objects for each case, so no stack, name or disable count carries over to the next
        // one.
        NotificationCenter center;
        UndoManager um(center);
        Model m{um};
        std::string notes;
        // Puts a space between entries but none in front, so the whole history compares as one
        // string.
        auto note = [&](std::string text) {
            if (!notes.empty()) {
                notes += ' ';
            }
            notes += text;
        };
        // A missing key counts as not discardable. A value of a type other than bool would make
        // the cast throw.
        auto discardable = [](const Notification& n) {
            auto it = n.userInfo.find(UndoManager::groupIsDiscardableKey);
            return it != n.userInfo.end() && std::any_cast<bool>(it->second) ? "*" : "";
        };
        // The level is read inside the observer, so the expected notes also fix the order: the
        // level has risen before the open notification and fallen before the close one.
        center.addObserver(UndoManager::didOpenUndoGroupNotification, &um,
                           [&](const Notification&) { note("open" + std::to_string(um.groupingLevel())); });
        center.addObserver(UndoManager::willCloseUndoGroupNotification, &um,
                           [&](const Notification& n) { note(std::string("willClose") + discardable(n)); });
        center.addObserver(UndoManager::didCloseUndoGroupNotification, &um, [&](const Notification& n) {
            note("close" + std::to_string(um.groupingLevel()) + discardable(n));
        });
        center.addObserver(UndoManager::didUndoChangeNotification, &um,
                           [&](const Notification& n) { note(std::string("undo") + discardable(n)); });
        center.addObserver(UndoManager::didRedoChangeNotification, &um,
                           [&](const Notification& n) { note(std::string("redo") + discardable(n)); });
        run(um, m, c.ops);
        EXPECT_EQ(m.a, c.expected.a) << c.name;
        EXPECT_EQ(m.b, c.expected.b) << c.name;
        EXPECT_EQ(um.undoCount(), c.expected.undoCount) << c.name;
        EXPECT_EQ(um.redoCount(), c.expected.redoCount) << c.name;
        EXPECT_EQ(um.undoActionName(), c.expected.undoName) << c.name;
        EXPECT_EQ(um.redoActionName(), c.expected.redoName) << c.name;
        // Holds for every case, so a sequence that disables registration must end with it enabled,
        // by matching enables or by removeAll.
        EXPECT_TRUE(um.isUndoRegistrationEnabled()) << c.name;
        if (!c.expected.notes.empty()) {
            EXPECT_EQ(notes, c.expected.notes) << c.name;
        }
    }
}

TEST(UndoManager, StateFlagsAndLevels) {
    NotificationCenter center;
    UndoManager um(center);
    Model m{um};
    EXPECT_FALSE(um.canUndo());
    m.setA(1);
    EXPECT_EQ(um.groupingLevel(), 1);
    EXPECT_TRUE(um.canUndo()) << "the open event group can be undone";
    um.runLoopCycle();
    EXPECT_EQ(um.groupingLevel(), 0);
    bool sawUndoing = false;
    // Registers nothing in return, so the redo group stays empty and is dropped, which is why
    // canRedo is false below.
    um.registerUndo(&m, [&] { sawUndoing = um.isUndoing() && !um.isRedoing(); });
    um.runLoopCycle();
    um.undo();
    EXPECT_TRUE(sawUndoing);
    EXPECT_FALSE(um.isUndoing());
    EXPECT_FALSE(um.canRedo()) << "the action registered nothing";

    um.beginUndoGrouping();
    // Two begins give level 3 because the event group opens beneath the first. Undo closes a lone
    // event group by itself but throws while explicit groups are open.
    um.beginUndoGrouping();
    EXPECT_EQ(um.groupingLevel(), 3);
    EXPECT_THROW(um.undo(), std::logic_error);
    um.endUndoGrouping();
    um.endUndoGrouping();
    // The third end closes the event group itself, which brings the level to 0 without a cycle.
    um.endUndoGrouping();
    um.endUndoGrouping(); // unbalanced: ignored
    EXPECT_EQ(um.groupingLevel(), 0);
}

TEST(UndoManager, NamingWithRegistrationOffKeepsTheNamesOfSteps) {
    NotificationCenter center;
    UndoManager um(center);
    Model m{um};
    m.setA(1, "Brush", true);
    um.runLoopCycle();
    // A preview changes the model with registration off and names what it did; the user's
    // finished step and an open group must keep their names.
    um.disableUndoRegistration();
    // Changes the value and passes a name, but with registration off there is no step for the name
    // to belong to, so "Brush" must survive.
    m.setA(2, "Blend Mode", true);
    um.enableUndoRegistration();
    EXPECT_EQ(um.undoActionName(), "Brush");
    um.beginUndoGrouping();
    um.setActionName("Move");
    um.disableUndoRegistration();
    um.setActionName("Preview");
    um.enableUndoRegistration();
    // Gives the group some content, since an empty group would be dropped together with its name.
    // "Move" was set inside the nested group, yet it names the finished step.
    m.setA(3);
    um.endUndoGrouping();
    um.runLoopCycle();
    EXPECT_EQ(um.undoActionName(), "Move");
}

// The nested group keeps its place between actions 1 and 4 and is itself replayed backwards, hence
// 4, 3, 2, 1. A null target is accepted for actions that belong to no object.
TEST(UndoManager, ActionsRunInReverseOrderAndNestedGroupsAsOne) {
    NotificationCenter center;
    UndoManager um(center);
    std::vector<int> order;
    um.registerUndo(nullptr, [&] { order.push_back(1); });
    um.beginUndoGrouping();
    um.registerUndo(nullptr, [&] { order.push_back(2); });
    um.registerUndo(nullptr, [&] { order.push_back(3); });
    um.endUndoGrouping();
    um.registerUndo(nullptr, [&] { order.push_back(4); });
    um.runLoopCycle();
    um.undo();
    EXPECT_EQ(order, (std::vector<int>{4, 3, 2, 1}));
}

TEST(UndoManager, TypedTargetsAreHeldWeakly) {
    NotificationCenter center;
    UndoManager um(center);
    auto target = std::make_shared<int>(1);
    int calls = 0;
    um.registerUndo<int>(target, [&](int& v) { calls += v; });
    um.runLoopCycle();
    // Drops the only owner the test has. If the manager kept the target alive, the action would
    // run and calls would become 1.
    target.reset();
    um.undo();
    EXPECT_EQ(calls, 0);
}

// With event grouping off nothing opens a group implicitly: registering throws, the first begin
// gives level 1 instead of 2, and a cycle leaves that group open.
TEST(UndoManager, WithoutEventGroupingRegistrationNeedsAGroup) {
    NotificationCenter center;
    UndoManager um(center);
    um.setGroupsByEvent(false);
    EXPECT_THROW(um.registerUndo(nullptr, [] {}), std::logic_error);
    um.beginUndoGrouping();
    EXPECT_EQ(um.groupingLevel(), 1);
    um.registerUndo(nullptr, [] {});
    um.runLoopCycle();
    EXPECT_EQ(um.groupingLevel(), 1) << "no event group to close";
    um.endUndoGrouping();
    EXPECT_TRUE(um.canUndo());
}

// Unbalanced calls change nothing and say so in the undo log only, never on a terminal.
TEST(UndoManager, UnbalancedCallsAreIgnoredAndLogged) {
    NotificationCenter center;
    UndoManager um(center);
    um.setGroupsByEvent(false);
    const LogCapture capture("com.quorvin-it.Foundation:Undo");
    um.enableUndoRegistration();
    um.endUndoGrouping();
    um.endUndoGroupingAndRevert();
    EXPECT_TRUE(um.isUndoRegistrationEnabled());
    EXPECT_EQ(um.groupingLevel(), 0);
    // Comparing the whole list checks the order too, and that each call logs exactly one line.
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"enableUndoRegistration without a matching disable",
                                                         "endUndoGrouping without a matching begin",
                                                         "endUndoGroupingAndRevert without a matching begin"}));
}

TEST(UndoManager, FailingActionStillLeavesAConsistentManager) {
    NotificationCenter center;
    UndoManager um(center);
    Model m{um};
    m.setA(1);
    // Registered last, so it runs first and throws before the setter's action is reached: the
    // value is still 1. The next change therefore records 1 as the old value, and that is what the
    // final undo restores.
    um.registerUndo(nullptr, [] { throw std::runtime_error("failed"); });
    um.runLoopCycle();
    EXPECT_THROW(um.undo(), std::runtime_error);
    EXPECT_FALSE(um.isUndoing());
    EXPECT_EQ(um.groupingLevel(), 0);
    m.setA(2);
    um.runLoopCycle();
    um.undo();
    EXPECT_EQ(m.a, 1);
}

// A failed step takes back only its own nested group: what the event group held before
// stays, nothing reaches either stack from the step, and balanced enable/disable actions
// inside it leave registration as it was.
TEST(UndoManager, RevertingTheInnermostGroupLeavesNoTrace) {
    NotificationCenter center;
    UndoManager um(center);
    Model m{um};
    m.setA(1, "Set A");
    um.runLoopCycle();
    m.setB(5); // earlier in the same event
    int closes = 0;
    auto token =
        center.addObserver(UndoManager::didCloseUndoGroupNotification, &um, [&](const Notification&) { ++closes; });
    um.beginUndoGrouping();
    // The enable is registered before the changes and the disable after them, because the revert
    // runs backwards: disable, name, b back to 5, a back to 1, enable. The setters thus replay
    // with registration off.
    um.registerUndo(nullptr, [&] { um.enableUndoRegistration(); });
    m.setA(2);
    m.setB(6);
    um.registerUndo(nullptr, [&] { um.setActionName("Failed"); });
    um.registerUndo(nullptr, [&] { um.disableUndoRegistration(); });
    um.endUndoGroupingAndRevert();
    center.removeObserver(token);

    EXPECT_EQ(m.a, 1);
    EXPECT_EQ(m.b, 5);
    // The reverted group must vanish without a close notification, so observers never take it for
    // a finished step.
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(um.isUndoRegistrationEnabled());
    EXPECT_FALSE(um.isUndoing());
    EXPECT_EQ(um.groupingLevel(), 1);
    // The top step is now the open event group, which holds only the unnamed setB(5). Neither
    // "Failed" nor the "Set A" of the step below may show.
    EXPECT_EQ(um.undoActionName(), "");
    EXPECT_FALSE(um.canRedo());
    um.runLoopCycle();
    um.undo(); // the earlier change of the event
    EXPECT_EQ(m.b, 0);
    EXPECT_EQ(m.a, 1);
    um.undo();
    EXPECT_EQ(m.a, 0);
    EXPECT_FALSE(um.canUndo());

    // Without a group open the call changes nothing.
    um.endUndoGroupingAndRevert();
    EXPECT_EQ(um.groupingLevel(), 0);
    // The two undos above each left one redo step, and the ignored call must not disturb them.
    EXPECT_EQ(um.redoCount(), 2u);
}

// A scoped group that a failure reverts takes back its own changes and closes once: the
// scope's end must not close the event group around it as well.
TEST(UndoManager, ScopedGroupRevertedClosesOnlyItself) {
    NotificationCenter center;
    UndoManager um(center);
    Model m{um};
    m.setA(1, "Set A");
    {
        UndoGroup group(um);
        m.setA(2);
        m.setB(6);
        group.endAndRevert();
        // A null manager marks the group as finished, so the destructor has nothing left to end. A
        // second end would close the event group opened by setA(1), and the level below would be 0
        // instead of 1.
        EXPECT_EQ(group.undoManager(), nullptr);
    }
    EXPECT_EQ(m.a, 1);
    EXPECT_EQ(m.b, 0);
    EXPECT_EQ(um.groupingLevel(), 1);
    um.runLoopCycle();
    um.undo();
    EXPECT_EQ(m.a, 0);
}
