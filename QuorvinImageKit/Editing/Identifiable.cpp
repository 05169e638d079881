#include "QuorvinImageKit/Editing/Identifiable.hpp"

#include "Platform/foundation/UUID.hpp"

#include <algorithm>
#include <unordered_set>

namespace qik {

std::string newIdentifier() { return fnd::UUID().uuidString(); }

void Identifiable::enforceUniqueIDsForIdentifiables(const std::vector<Identifiable*>& incoming) {
    const std::vector<Identifiable*> own = allIdentifiables();
    std::unordered_set<std::string> used;
    for (const Identifiable* item : own) {
        used.insert(item->identifier());
    }
    for (Identifiable* item : incoming) {
        if (std::find(own.begin(), own.end(), item) != own.end()) {
            continue;
        }
        if (used.contains(item->identifier())) {
            item->setIdentifier(newIdentifier());
        }
    }
}

} // namespace qik
