/*
 * Keeps identifiers distinct by giving clashing items new UUID strings, either as items join a
 * tree or in one pass over all of it. A per-thread counter switches the joining check off while a
 * deferral scope is open, and the scope's destructor then runs the full passes.
 */
#include "QuorvinImageKit/Editing/Identifiable.hpp"

#include "Platform/foundation/UUID.hpp"

#include <unordered_set>

namespace qik {

namespace {
// A count, not a flag, so closing an inner scope leaves the outer one in force.
thread_local int uniquingDeferral = 0;
}

std::string newIdentifier() { return fnd::UUID().uuidString(); }

void Identifiable::enforceUniqueIDsForIdentifiables(const std::vector<Identifiable*>& incoming) {
    if (uniquingDeferral > 0) {
        return;
    }
    const std::vector<Identifiable*> own = allIdentifiables();
    const std::unordered_set<const Identifiable*> ownItems(own.begin(), own.end());
    std::unordered_set<std::string> used;
    for (const Identifiable* item : own) {
        used.insert(item->identifier());
    }
    for (Identifiable* item : incoming) {
        // An item already in the tree would match its own identifier below and be renamed without
        // a clash.
        if (ownItems.contains(item)) {
            continue;
        }
        if (used.contains(item->identifier())) {
            item->setIdentifier(newIdentifier());
        }
    }
}

void Identifiable::enforceUniqueIDs() {
    std::unordered_set<std::string> used;
    for (Identifiable* item : allIdentifiables()) {
        if (!used.insert(item->identifier()).second) {
            item->setIdentifier(newIdentifier());
            used.insert(item->identifier());
        }
    }
}

DeferredUniqueIDs::DeferredUniqueIDs() { ++uniquingDeferral; }

DeferredUniqueIDs::~DeferredUniqueIDs() {
    --uniquingDeferral;
    for (const auto& reference : m_references) {
        reference->enforceUniqueIDs();
    }
}

} // namespace qik
