/*
 * Turns a set of lock flags into an array of names and back. Both directions walk the same table,
 * so each flag stays paired with its name, and the written order is the table's, whatever order
 * the locks were set in.
 */
#include "QuorvinImageKit/Editing/EditingLocks.hpp"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace qik {

namespace {

const std::array<std::pair<EditingLocks, std::string_view>, 4> kMembers{{
    {EditingLocks::transparencyLocked, "Transparency"},
    {EditingLocks::contentLocked, "Content"},
    {EditingLocks::positionLocked, "Position"},
    {EditingLocks::editingLocked, "All Editing"},
}};

} // namespace

void EditingLocks::encode(fnd::Encoder& encoder) const {
    std::vector<std::string> names;
    for (const auto& [member, name] : kMembers) {
        if (contains(member)) {
            names.emplace_back(name);
        }
    }
    encoder.singleValueContainer().encode(names);
}

EditingLocks EditingLocks::decode(const fnd::Decoder& decoder) {
    const auto names = decoder.singleValueContainer().decode<std::vector<std::string>>();
    EditingLocks locks;
    for (const auto& name : names) {
        for (const auto& [member, memberName] : kMembers) {
            if (name == memberName) {
                // Inserting is an OR, so a repeated name changes nothing: "Content", "Position",
                // "Content" gives 2 | 4 = 6.
                locks.insert(member);
            }
        }
    }
    return locks;
}

} // namespace qik
