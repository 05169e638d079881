// The plain property setter: a stored value that changes registers the undo action that
// restores the old value, names the action and marks it discardable, in that order, and
// tells the caller so; what the owner then broadcasts and posts follows in the caller.
// Setters that report before storing, or that do more between these steps, stay written
// out. Main thread, like the model objects it changes.
#pragma once

#include "Platform/foundation/UndoManager.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qik {

enum class ActionNaming {
    always,
    // Not while undoing or redoing, which keep the name of the group they replay.
    outsideUndoAndRedo,
};

// An undo action's name: its key, handed to `localize` only when the name is set (with
// none, the key is the name).
struct ActionName {
    std::string_view key;
    std::string (*localize)(std::string_view) = nullptr;
    ActionNaming naming = ActionNaming::always;
};

// How a setter records its change: with no undo manager nothing is registered or named.
struct PropertyUndo {
    fnd::UndoManager* undoManager = nullptr;
    std::optional<ActionName> actionName;
    bool discardable = false;
};

// Stores `value` in `field` unless they are equal and records the change on `undo`: the
// action calls `restore(target, old value)`, held weakly through the target's
// shared_from_this(). Returns whether the value changed.
template <typename Target, typename Value, typename Restore>
bool setProperty(Target& target, Value& field, Value value, Restore restore, const PropertyUndo& undo) {
    if (value == field) {
        return false;
    }
    Value previous = std::exchange(field, std::move(value));
    fnd::UndoManager* um = undo.undoManager;
    if (!um) {
        return true;
    }
    auto owner = target.shared_from_this();
    using Owner = typename decltype(owner)::element_type;
    um->registerUndo<Owner>(owner, [restore = std::move(restore), previous = std::move(previous)](Owner& o) {
        std::invoke(restore, static_cast<Target&>(o), previous);
    });
    if (const auto& name = undo.actionName;
        name && (name->naming == ActionNaming::always || (!um->isUndoing() && !um->isRedoing()))) {
        um->setActionName(name->localize ? name->localize(name->key) : std::string(name->key));
    }
    if (undo.discardable) {
        um->setActionIsDiscardable(true);
    }
    return true;
}

} // namespace qik
