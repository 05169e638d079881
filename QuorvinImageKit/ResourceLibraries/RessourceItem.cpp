/*
 * Provides the identifiers, name lookup, file-name check and group record that resource libraries
 * build on. A group stores only the identifiers of its resources, in order, never the items
 * themselves.
 */
#include "QuorvinImageKit/ResourceLibraries/RessourceItem.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/UUID.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

namespace qik {

namespace {

constexpr std::string_view kRessourceGroupIdentifierKey = "Identifier";
constexpr std::string_view kRessourceGroupNameKey = "Name";
constexpr std::string_view kRessourceGroupRessourcesKey = "Ressources";

} // namespace

std::string makeUniqueIdentifier() { return fnd::UUID().uuidString(); }

std::string builtinRessourceName(std::string_view key) {
    if (const auto bundle = fnd::Bundle::withIdentifier(kQuorvinImageKitBundleIdentifier)) {
        // The key is passed twice, the second time as the fallback value, so a missing entry
        // yields the key itself.
        return bundle->localizedString(key, key, kBuiltinRessourceNamesTable);
    }
    // Without the bundle the key also serves as the text.
    return std::string(key);
}

bool isUsableRessourceFileIdentifier(std::string_view identifier) {
    // A slash would lead out of the plain file name: "a/b" would mean "b.plist" inside a folder
    // "a". The comparisons are exact, so "Info2" passes.
    return !identifier.empty() && identifier != "." && identifier != ".." && identifier != "Info" &&
           identifier.find('/') == std::string_view::npos && identifier.find('\0') == std::string_view::npos;
}

void RessourceGroup::encode(fnd::Encoder& encoder) const {
    auto c = encoder.container();
    c.encode(kRessourceGroupIdentifierKey, identifier);
    c.encode(kRessourceGroupNameKey, name);
    c.encode(kRessourceGroupRessourcesKey, ressourceIdentifiers);
}

RessourceGroup RessourceGroup::decode(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    // The default identifier made here is a throwaway, replaced by the stored one next.
    RessourceGroup group;
    group.identifier = c.decode<std::string>(kRessourceGroupIdentifierKey);
    group.name = c.decode<std::string>(kRessourceGroupNameKey);
    group.ressourceIdentifiers = c.decode<std::vector<std::string>>(kRessourceGroupRessourcesKey);
    return group;
}

} // namespace qik
