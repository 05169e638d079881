/*
 * Records actions in a stack of open groups and files each group as it closes: into the enclosing
 * group if there is one, otherwise onto the undo or redo stack that the current state selects.
 * Replaying first takes the group off its stack, so handlers that register or clear actions do not
 * alter the list being walked. The state, the open groups and the disable count are shared by
 * registration and replay, and small guard structs put them back even when a handler throws.
 */
#include "Platform/foundation/UndoManager.hpp"

#include "Platform/foundation/Log.hpp"

#include <stdexcept>

namespace fnd {

namespace {

// An unbalanced call is the caller's slip, ignored; the line helps find it.
constexpr LogCategory undoLog{"com.quorvin-it.Foundation", "Undo"};

} // namespace

// Either a single action or a nested group. The group pointer is tested first wherever items are
// walked, so when it is set the other three fields mean nothing.
struct UndoManager::Item {
    std::function<void()> handler;
    const void* target = nullptr;
    bool discardable = false;
    std::unique_ptr<Group> group; // set for a nested group instead of a handler
};

struct UndoManager::Group {
    std::vector<Item> items;
    std::string actionName;

    // One unmarked action at any depth makes the whole group non-discardable, since a nested group
    // counts by its own contents. An empty group is not discardable.
    [[nodiscard]] bool isDiscardable() const {
        if (items.empty()) {
            return false;
        }
        for (const Item& item : items) {
            if (item.group ? !item.group->isDiscardable() : !item.discardable) {
                return false;
            }
        }
        return true;
    }

    // Removes the target's actions; nested groups left empty go too.
    void removeTarget(const void* target) {
        std::erase_if(items, [&](Item& item) {
            if (item.group) {
                item.group->removeTarget(target);
                return item.group->items.empty();
            }
            return item.target == target;
        });
    }
};

UndoManager::UndoManager(NotificationCenter& center) : m_center(center) {}

// Defined here, where Group is complete: the header only declares it, and unique_ptr needs the
// full type to delete it.
UndoManager::~UndoManager() = default;

void UndoManager::post(std::string_view name, bool discardable) {
    Notification n{std::string(name), this, {}, nullptr};
    // For a non-discardable group the key is absent rather than false.
    if (discardable) {
        n.userInfo[std::string(groupIsDiscardableKey)] = true;
    }
    m_center.post(n);
}

// What is registered during an undo becomes a redo step; what is registered normally or during a
// redo goes to the undo stack.
std::vector<std::unique_ptr<UndoManager::Group>>& UndoManager::targetStack() {
    return m_state == State::undoing ? m_redoStack : m_undoStack;
}

void UndoManager::openGroup(bool notify) {
    m_open.push_back(std::make_unique<Group>());
    if (notify) {
        post(didOpenUndoGroupNotification, false);
    }
}

void UndoManager::closeGroup(bool notify) {
    // Worked out now because the group is moved away before did-close is posted.
    const bool discardable = m_open.back()->isDiscardable();
    if (notify) {
        post(willCloseUndoGroupNotification, discardable);
    }
    std::unique_ptr<Group> group = std::move(m_open.back());
    m_open.pop_back();
    // Filing comes before did-close, so an observer of that notification already finds the group
    // in its parent or on its stack.
    if (!group->items.empty()) {
        if (!m_open.empty()) {
            Item item;
            item.group = std::move(group);
            m_open.back()->items.push_back(std::move(item));
        } else {
            targetStack().push_back(std::move(group));
        }
    }
    if (notify) {
        post(didCloseUndoGroupNotification, discardable);
    }
}

void UndoManager::ensureGroupForRegistration() {
    if (!m_open.empty()) {
        return;
    }
    // Without grouping by event nothing would close an implicit group, so the caller must have
    // begun one.
    if (!m_groupsByEvent) {
        throw std::logic_error("undo action registered with no undo group open");
    }
    openGroup(true);
}

void UndoManager::registerUndo(const void* target, std::function<void()> handler) {
    if (m_disableCount > 0) {
        return;
    }
    ensureGroupForRegistration();
    // A fresh change invalidates the steps that were undone. During a redo the remaining redo
    // steps must survive, hence the test. A throw from the group check above leaves the redo stack
    // intact.
    if (m_state == State::normal) {
        m_redoStack.clear();
    }
    Item item;
    item.handler = std::move(handler);
    item.target = target;
    item.discardable = m_pendingDiscardable;
    // The mark covers one action only.
    m_pendingDiscardable = false;
    m_open.back()->items.push_back(std::move(item));
}

void UndoManager::disableUndoRegistration() { ++m_disableCount; }

void UndoManager::enableUndoRegistration() {
    if (m_disableCount == 0) {
        undoLog.log("enableUndoRegistration without a matching disable");
        return;
    }
    --m_disableCount;
}

void UndoManager::beginUndoGrouping() {
    // From level 0 this goes straight to level 2, so the caller's matching end leaves the event
    // group open for runLoopCycle() to close.
    if (m_open.empty() && m_groupsByEvent && m_state == State::normal) {
        openGroup(true); // the event group
    }
    openGroup(true);
}

void UndoManager::endUndoGrouping() {
    // While undoing or redoing, the group being built is not the caller's to close.
    const std::size_t floor = m_state == State::normal ? 0 : 1;
    if (m_open.size() <= floor) {
        undoLog.log("endUndoGrouping without a matching begin");
        return;
    }
    closeGroup(true);
}

void UndoManager::endUndoGroupingAndRevert() {
    const std::size_t floor = m_state == State::normal ? 0 : 1;
    if (m_open.size() <= floor) {
        undoLog.log("endUndoGroupingAndRevert without a matching begin");
        return;
    }
    // Taken out by hand instead of through closeGroup(), which would file it in the parent or on a
    // stack.
    std::unique_ptr<Group> group = std::move(m_open.back());
    m_open.pop_back();
    // Its destructor runs after a normal return and after a throwing handler alike, so the
    // enclosing groups, their name, the state and the disable count are put back either way.
    struct Restore {
        UndoManager& manager;
        State state;
        std::size_t depth;
        std::string name;
        ~Restore() {
            // Groups that the reverted actions left open hold nothing (registration was off).
            while (manager.m_open.size() > depth) {
                manager.m_open.pop_back();
            }
            if (!manager.m_open.empty()) {
                manager.m_open.front()->actionName = std::move(name);
            }
            manager.m_state = state;
            --manager.m_disableCount;
        }
    };
    Restore restore{*this, m_state, m_open.size(), m_open.empty() ? std::string() : m_open.front()->actionName};
    // Handlers see isUndoing() as in a real undo, while the raised count makes their registerUndo
    // and setActionName calls return early.
    m_state = State::undoing;
    ++m_disableCount;
    perform(*group);
}

std::string UndoManager::currentActionName() const {
    return m_open.empty() ? std::string() : m_open.front()->actionName;
}

void UndoManager::runLoopCycle() {
    // At level 2 or more an explicit group is still open, so the event group stays open into the
    // next cycle.
    if (m_groupsByEvent && m_state == State::normal && m_open.size() == 1) {
        closeGroup(true);
    }
}

void UndoManager::perform(Group& group) {
    // Later actions may depend on earlier ones, so the last runs first and a nested group unwinds
    // in its own place: A, [B, C], D runs as D, C, B, A.
    for (auto it = group.items.rbegin(); it != group.items.rend(); ++it) {
        if (it->group) {
            perform(*it->group);
        } else {
            it->handler();
        }
    }
}

void UndoManager::replay(std::vector<std::unique_ptr<Group>>& from, State state, std::string_view notification) {
    if (m_state != State::normal) {
        throw std::logic_error("undo or redo called from inside an undo or redo");
    }
    // The open group holds the newest changes. It has to be filed before the stack is looked at,
    // or undo would skip them and take back an older step.
    if (m_open.size() == 1) {
        closeGroup(true);
    }
    if (!m_open.empty()) {
        throw std::logic_error("undo or redo called with nested undo groups open");
    }
    if (from.empty()) {
        return;
    }
    std::unique_ptr<Group> group = std::move(from.back());
    from.pop_back();
    const bool discardable = group->isDiscardable();

    m_state = state;
    openGroup(false);
    // Copied before the handlers run, so a handler may still rename the step it is building.
    m_open.back()->actionName = group->actionName;
    // Whatever the actions do, the group they built is kept and the state restored.
    struct Finish {
        UndoManager& manager;
        ~Finish() {
            // Groups must close before the state is reset, because targetStack() reads it: the
            // other way round, an undo's actions would land back on the undo stack.
            while (!manager.m_open.empty()) {
                manager.closeGroup(false);
            }
            manager.m_state = State::normal;
            manager.m_pendingDiscardable = false;
        }
    };
    {
        // The scope ends before the notification below, so observers find the state normal and the
        // new group on its stack. If a handler throws, the guard still runs but nothing is posted.
        Finish finish{*this};
        perform(*group);
    }
    post(notification, discardable);
}

void UndoManager::undo() { replay(m_undoStack, State::undoing, didUndoChangeNotification); }

void UndoManager::redo() { replay(m_redoStack, State::redoing, didRedoChangeNotification); }

bool UndoManager::canUndo() const {
    if (!m_undoStack.empty()) {
        return true;
    }
    // A non-empty group at level 1 counts because undo() closes it first. During an undo or redo
    // the open group is the one being built, so it does not count.
    return m_state == State::normal && m_open.size() == 1 && !m_open.front()->items.empty();
}

bool UndoManager::canRedo() const { return !m_redoStack.empty(); }

void UndoManager::setActionName(std::string name) {
    // A change made with registration off (a live preview, a restore) records nothing, so it must
    // not rename the user's last step either.
    if (m_disableCount > 0) {
        return;
    }
    // The name belongs to the outermost group even when called from a nested one. With none open,
    // it renames the step on top of the undo stack.
    if (!m_open.empty()) {
        m_open.front()->actionName = std::move(name);
    } else if (!m_undoStack.empty()) {
        m_undoStack.back()->actionName = std::move(name);
    }
}

std::string UndoManager::undoActionName() const {
    if (m_state == State::normal && m_open.size() == 1 && !m_open.front()->items.empty()) {
        return m_open.front()->actionName;
    }
    return m_undoStack.empty() ? std::string() : m_undoStack.back()->actionName;
}

std::string UndoManager::redoActionName() const {
    return m_redoStack.empty() ? std::string() : m_redoStack.back()->actionName;
}

void UndoManager::setActionIsDiscardable(bool discardable) {
    if (!m_open.empty()) {
        auto& items = m_open.back()->items;
        // If the last item is a nested group, the mark is kept for the next registered action
        // instead of changing that group.
        if (!items.empty() && !items.back().group) {
            items.back().discardable = discardable;
            return;
        }
    }
    m_pendingDiscardable = discardable;
}

bool UndoManager::undoActionIsDiscardable() const {
    if (m_state == State::normal && m_open.size() == 1 && !m_open.front()->items.empty()) {
        return m_open.front()->isDiscardable();
    }
    return !m_undoStack.empty() && m_undoStack.back()->isDiscardable();
}

bool UndoManager::redoActionIsDiscardable() const {
    return !m_redoStack.empty() && m_redoStack.back()->isDiscardable();
}

void UndoManager::removeAllActions() {
    m_undoStack.clear();
    m_redoStack.clear();
    // Open groups are emptied but stay open, so the ends their callers still owe remain balanced.
    for (auto& group : m_open) {
        group->items.clear();
    }
    m_disableCount = 0;
    m_pendingDiscardable = false;
}

void UndoManager::removeAllActions(const void* target) {
    for (auto* stack : {&m_undoStack, &m_redoStack}) {
        std::erase_if(*stack, [&](std::unique_ptr<Group>& group) {
            group->removeTarget(target);
            return group->items.empty();
        });
    }
    // Open groups stay even when this empties them; closeGroup() drops them later.
    for (auto& group : m_open) {
        group->removeTarget(target);
    }
}

} // namespace fnd
