// What every resource library shares: the item interface its resources adopt, the group
// record, identifiers, and the texts of the framework's "BuiltinRessourceNames" table.
// Values and interfaces only; the store that keeps them is RessourcesManager. Main thread.
#pragma once

#include "Platform/foundation/KeyedCoding.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qik {

inline constexpr std::string_view kFavoritesGroupIdentifier = "Builtin.Group.Favorites";
inline constexpr std::string_view kBuiltinRessourceNamesTable = "BuiltinRessourceNames";
inline constexpr std::string_view kRessourcesManagerDidChangeNotification =
    "com.quorvin-it.ressourcesManagerDidChangeNotification";

// A new random UUID in its 36-character upper-case text form.
[[nodiscard]] std::string makeUniqueIdentifier();

// `key` looked up in the framework bundle's "BuiltinRessourceNames" table; a key the table
// lacks (every ordinary user text) comes back unchanged.
[[nodiscard]] std::string builtinRessourceName(std::string_view key);

// Whether an identifier may name an item file "<identifier>.plist" of a library folder:
// not empty, not "." or "..", no "/" or NUL, and not "Info" (whose file is the lists file).
[[nodiscard]] bool isUsableRessourceFileIdentifier(std::string_view identifier);

// A library resource. Items are held as shared constant objects; a change makes a copy
// (`clone`), so a held item never changes under its holder.
class RessourceItem {
public:
    virtual ~RessourceItem() = default;

    [[nodiscard]] virtual const std::string& identifier() const = 0;
    virtual void setIdentifier(std::string identifier) = 0;
    [[nodiscard]] virtual const std::string& name() const = 0;
    virtual void setName(std::string name) = 0;
    // The name shown to the user, which the search matches against.
    [[nodiscard]] virtual std::string localizedName() const = 0;

    [[nodiscard]] virtual std::shared_ptr<RessourceItem> clone() const = 0;
    // The keyed form, what the item's file holds.
    virtual void encode(fnd::Encoder& encoder) const = 0;
};

// A named, ordered list of resource identifiers; equal when the identifiers are.
struct RessourceGroup {
    std::string identifier = makeUniqueIdentifier();
    // For built-in groups and the favourites a key of "BuiltinRessourceNames".
    std::string name;
    std::vector<std::string> ressourceIdentifiers;

    [[nodiscard]] std::string localizedName() const { return builtinRessourceName(name); }
    [[nodiscard]] std::size_t ressourcesCount() const { return ressourceIdentifiers.size(); }
    [[nodiscard]] bool isFavorites() const { return identifier == kFavoritesGroupIdentifier; }

    // "Identifier", "Name", "Ressources", all three required.
    void encode(fnd::Encoder& encoder) const;
    [[nodiscard]] static RessourceGroup decode(const fnd::Decoder& decoder);

    friend bool operator==(const RessourceGroup& a, const RessourceGroup& b) { return a.identifier == b.identifier; }
};

} // namespace qik
