// The interface through which pickers, item tables, resource menus and sheets use any
// resource library without knowing its item type. Every edit posts
// kRessourcesManagerDidChangeNotification with `notificationObject()` as the sender,
// synchronously, before or after its save as RessourcesManager documents. Main thread.
#pragma once

#include "QuorvinImageKit/ResourceLibraries/RessourceItem.hpp"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qik {

class AnyRessouresManager {
public:
    virtual ~AnyRessouresManager() = default;

    // The sender of the library's change notifications.
    [[nodiscard]] const void* notificationObject() const { return this; }

    [[nodiscard]] virtual std::string localizedRessourceTypeName() const = 0;
    [[nodiscard]] virtual const RessourceGroup& favorites() const = 0;
    [[nodiscard]] virtual const std::vector<RessourceGroup>& builtinGroups() const = 0;
    [[nodiscard]] virtual const std::vector<RessourceGroup>& customGroups() const = 0;
    [[nodiscard]] virtual const std::set<std::string, std::less<>>& hiddenItemsIdentifiers() const = 0;

    // A copy: changing it changes nothing in the library.
    [[nodiscard]] virtual std::optional<RessourceGroup> group(std::string_view identifier) const = 0;
    [[nodiscard]] virtual bool groupIsFavorite(std::string_view identifier) const = 0;
    [[nodiscard]] virtual bool groupIsBuiltin(std::string_view identifier) const = 0;
    [[nodiscard]] virtual bool groupIsCustom(std::string_view identifier) const = 0;
    [[nodiscard]] virtual bool groupIsCollapsed(std::string_view identifier) const = 0;
    virtual void toggleGroupIsCollapsed(std::string_view identifier) = 0;
    [[nodiscard]] virtual bool groupIsHidden(std::string_view identifier) const = 0;
    virtual void toggleGroupIsHidden(std::string_view identifier) = 0;
    virtual RessourceGroup addCustomRessourceGroup(std::string name) = 0;
    virtual void renameCustomRessourceGroup(std::string_view identifier, std::string name) = 0;
    // `above` absent, or no custom group's: the group goes last.
    virtual void moveCustomRessourceGroup(std::string_view identifier, std::optional<std::string> above) = 0;
    virtual void deleteCustomRessourceGroup(std::string_view identifier) = 0;

    [[nodiscard]] virtual std::shared_ptr<const RessourceItem> ressource(std::string_view identifier) = 0;
    [[nodiscard]] virtual std::vector<std::string>
    filteredRessourceIdentifiers(std::string_view groupIdentifier, const std::vector<std::string>& searchTerms) = 0;
    [[nodiscard]] virtual bool ressourceIsCustom(std::string_view identifier) const = 0;
    [[nodiscard]] virtual bool ressourceIsFavorite(std::string_view identifier) const = 0;
    virtual void toggleRessourceIsFavorite(std::string_view identifier) = 0;
    [[nodiscard]] virtual bool ressourceIsHidden(std::string_view identifier) const = 0;
    virtual void toggleRessourceIsHidden(std::string_view identifier) = 0;
    virtual void renameCustomRessource(std::string_view identifier, std::string name) = 0;
    virtual void moveCustomRessource(std::string_view identifier, const RessourceGroup& to,
                                     std::optional<std::string> above) = 0;
    virtual void moveFavoriteRessource(std::string_view identifier, std::optional<std::string> above) = 0;
    virtual void deleteCustomRessource(std::string_view identifier) = 0;
};

} // namespace qik
