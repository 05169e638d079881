// RessourcesManager: the store of one resource library. It keeps the favourites group, the
// built-in groups (from the framework bundle's folder named `ressourcesFolderName`), the
// user's custom groups, the hidden and collapsed sets and the items read so far, and reads
// and writes the user's library folder:
//
//   <user root>/<folder>/Info.plist           the lists (binary property list, atomic)
//   <user root>/<folder>/<identifier>.plist   one custom item each (binary, atomic)
//
// A lists file that cannot be decoded is kept as "Info.plist.damaged" before the library
// starts empty, so that the next save does not lose the user's groups for good. Reading the
// lists keeps each identifier once, in its first place (a later mention in any custom group,
// or again among the favourites, is dropped) and drops favourites no group lists; then one
// pass on a worker thread looks for the custom items whose files are gone, and back on the
// main queue every such identifier is dropped and the lists, when anything was dropped, are
// written once. A fetch that finds a custom item file missing or undecodable drops the
// identifier from its group (the lists are written once for all the fetches of one turn of
// the main queue); an item refused for its size (ImageKitError documentTooBig, CocoaError
// fileReadTooLarge) stays listed, is logged once and fails every later fetch without being
// read again; any other read error (no access, a passing I/O fault) is thrown and changes
// nothing. Item files are read only up to their kind's bound (RessourceItemLimits).
// Identifiers that are no plain file name (see isUsableRessourceFileIdentifier) never reach
// the file system: reading, writing and deleting them fail with ImageKitError kind 21.
//
// Errors of its own: ImageKitError unknownError (19: no such group or item, wrong kind,
// identifier taken), internalInconsistency (20: a move past the end), unknown (21: file and
// folder faults, a target group gone). File and property-list errors pass unchanged.
// Each successful edit posts kRessourcesManagerDidChangeNotification (sender: the store).
// Main thread; items are read lazily and cached for the store's life. The store outlives
// nothing it schedules: work still queued when it goes does nothing.
#pragma once

#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "QuorvinImageKit/Coding/RessourceItemLimits.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/ResourceLibraries/AnyRessouresManager.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qik {

// Where a library's two sides live; defaults are the user's application-support folder and
// the framework's bundle. Tests give their own.
struct RessourceLibraryLocations {
    std::function<std::optional<std::filesystem::path>()> userRoot;
    std::function<std::shared_ptr<const fnd::Bundle>()> bundle;
};

// How a library reads its items and tells its own kind from others; an item file larger
// than `maximumFileBytes` is refused before it is read.
struct RessourceItemType {
    std::function<std::shared_ptr<RessourceItem>(const fnd::plist::Data& bytes)> decode;
    std::function<bool(const RessourceItem& item)> isOfType;
    std::uint64_t maximumFileBytes = kMaximumPlainItemFileBytes;
};

class RessourcesManager : public AnyRessouresManager {
public:
    using IdentifierSet = std::set<std::string, std::less<>>;

    // Reads the built-in lists and then the user's, dropping their errors, and starts the
    // search for missing item files; posts nothing.
    RessourcesManager(std::string folderName, std::string typeNameKey, RessourceItemType itemType,
                      RessourceLibraryLocations locations = {});
    ~RessourcesManager() override;
    RessourcesManager(const RessourcesManager&) = delete;
    RessourcesManager& operator=(const RessourcesManager&) = delete;

    [[nodiscard]] const std::string& ressourcesFolderName() const { return m_folderName; }
    [[nodiscard]] const std::string& ressourceTypeNameKey() const { return m_typeNameKey; }
    [[nodiscard]] std::string localizedRessourceTypeName() const override;
    // The user library folder; none without a user root.
    [[nodiscard]] std::optional<std::filesystem::path> userLibraryFolder() const;

    [[nodiscard]] const RessourceGroup& favorites() const override { return m_favorites; }
    [[nodiscard]] const std::vector<RessourceGroup>& builtinGroups() const override { return m_builtinGroups; }
    [[nodiscard]] const std::vector<RessourceGroup>& customGroups() const override { return m_customGroups; }
    [[nodiscard]] std::vector<RessourceGroup> groups() const;
    [[nodiscard]] const IdentifierSet& collapsedGroupsIdentifiers() const { return m_collapsed; }
    [[nodiscard]] const IdentifierSet& hiddenItemsIdentifiers() const override { return m_hidden; }

    void postDidChangeNotification();

    [[nodiscard]] std::optional<RessourceGroup> group(std::string_view identifier) const override;
    [[nodiscard]] const RessourceGroup* builtinGroup(std::string_view identifier) const;
    [[nodiscard]] const RessourceGroup* customGroup(std::string_view identifier) const;
    [[nodiscard]] bool groupIsFavorite(std::string_view identifier) const override;
    [[nodiscard]] bool groupIsBuiltin(std::string_view identifier) const override;
    [[nodiscard]] bool groupIsCustom(std::string_view identifier) const override;
    [[nodiscard]] bool groupIsCollapsed(std::string_view identifier) const override;
    void toggleGroupIsCollapsed(std::string_view identifier) override;
    [[nodiscard]] bool groupIsHidden(std::string_view identifier) const override;
    void toggleGroupIsHidden(std::string_view identifier) override;
    RessourceGroup addCustomRessourceGroup(std::string name) override;
    void renameCustomRessourceGroup(std::string_view identifier, std::string name) override;
    void moveCustomRessourceGroup(std::string_view identifier, std::optional<std::string> above) override;
    void deleteCustomRessourceGroup(std::string_view identifier) override;

    void saveLists();

    [[nodiscard]] bool containsRessource(std::string_view identifier) const;
    [[nodiscard]] std::shared_ptr<const RessourceItem> ressource(std::string_view identifier) override;
    [[nodiscard]] std::vector<std::string>
    filteredRessourceIdentifiers(std::string_view groupIdentifier,
                                 const std::vector<std::string>& searchTerms) override;
    // `to` absent: a new group named "Custom" is made for the item.
    void addCustomRessource(std::shared_ptr<RessourceItem> item, const std::optional<RessourceGroup>& to);
    void updateCustomRessource(std::shared_ptr<RessourceItem> item);
    [[nodiscard]] bool ressourceIsBuiltin(std::string_view identifier) const;
    [[nodiscard]] bool ressourceIsCustom(std::string_view identifier) const override;
    [[nodiscard]] bool ressourceIsFavorite(std::string_view identifier) const override;
    void toggleRessourceIsFavorite(std::string_view identifier) override;
    [[nodiscard]] bool ressourceIsHidden(std::string_view identifier) const override;
    void toggleRessourceIsHidden(std::string_view identifier) override;
    void renameCustomRessource(std::string_view identifier, std::string name) override;
    void moveCustomRessource(std::string_view identifier, const RessourceGroup& to,
                             std::optional<std::string> above) override;
    void moveFavoriteRessource(std::string_view identifier, std::optional<std::string> above) override;
    void deleteCustomRessource(std::string_view identifier) override;

    // The file routines, each throwing to its caller.
    void loadBuiltinGroups();
    // Also drops repeated identifiers and unlisted favourites, noting that the lists need
    // writing when it did.
    void loadLists();
    // The identifiers of the custom groups whose item files are gone, one look at the folder
    // each; any thread.
    [[nodiscard]] static std::vector<std::string> missingCustomItems(const std::filesystem::path& folder,
                                                                     const std::vector<std::string>& identifiers);
    // Drops the identifiers from the custom groups (and the favourites and hidden set their
    // items leave) and writes the lists once when anything changed or was noted.
    void dropMissingCustomItems(const std::vector<std::string>& identifiers);
    // Whether the pass for missing item files has been applied (for tests, which drain the
    // main queue until it has).
    [[nodiscard]] bool missingItemsPassDone() const { return m_missingItemsPassDone; }
    [[nodiscard]] std::shared_ptr<RessourceItem> loadBuiltinRessource(std::string_view identifier) const;
    [[nodiscard]] std::shared_ptr<RessourceItem> loadCustomRessource(std::string_view identifier) const;
    void writeCustomRessource(const RessourceItem& item) const;
    void deleteCustomRessourceFile(const RessourceItem& item) const;

protected:
    // What queued work holds: empty once the store is gone.
    [[nodiscard]] std::weak_ptr<RessourcesManager*> weakSelf() const { return m_self; }
    // Adds a custom group of items already written, without a write of the lists.
    void appendCustomGroupUnsaved(RessourceGroup group, std::vector<std::shared_ptr<const RessourceItem>> items);
    // Takes a custom group away again, without a write of the lists.
    void removeCustomGroupUnsaved(std::string_view identifier);

private:
    [[nodiscard]] std::filesystem::path requireUserLibraryFolder() const;
    [[nodiscard]] std::filesystem::path customItemPath(std::string_view identifier) const;
    [[nodiscard]] RessourceGroup* mutableCustomGroup(std::string_view identifier);
    [[nodiscard]] RessourceGroup* customGroupListing(std::string_view ressourceIdentifier);
    void requireOfType(const RessourceItem& item) const;
    // The item, read and kept on first use; `lost` tells whether a failure means its file is
    // gone from a custom group that lists it (the caller drops it).
    [[nodiscard]] std::shared_ptr<const RessourceItem> fetchRessource(std::string_view identifier, bool& lost);
    void startMissingItemsPass();
    void dropFromCustomGroups(const IdentifierSet& identifiers);
    void pruneFavorites();
    void scheduleListsSave();
    void saveListsLogging();

    std::string m_folderName;
    std::string m_typeNameKey;
    RessourceItemType m_itemType;
    RessourceLibraryLocations m_locations;

    RessourceGroup m_favorites;
    std::vector<RessourceGroup> m_builtinGroups;
    std::vector<RessourceGroup> m_customGroups;
    std::map<std::string, std::shared_ptr<const RessourceItem>, std::less<>> m_ressources;
    IdentifierSet m_collapsed;
    IdentifierSet m_hidden;
    // Items refused for their size, with the error every fetch gives.
    std::map<std::string, std::exception_ptr, std::less<>> m_refused;
    bool m_listsNeedSaving = false;
    bool m_saveScheduled = false;
    bool m_missingItemsPassDone = false;
    // Queued work holds it weakly and does nothing once the store is gone.
    std::shared_ptr<RessourcesManager*> m_self;
};

// The typed face of a library: adding, updating and fetching items of its own type.
template <typename Item>
class TypedRessourcesManager : public RessourcesManager {
public:
    TypedRessourcesManager(std::string folderName, std::string typeNameKey, RessourceLibraryLocations locations = {},
                           std::uint64_t maximumFileBytes = kMaximumPlainItemFileBytes)
        : RessourcesManager(
              std::move(folderName), std::move(typeNameKey),
              RessourceItemType{[](const fnd::plist::Data& bytes) -> std::shared_ptr<RessourceItem> {
                                    return std::make_shared<Item>(fnd::PropertyListDecoder().decode<Item>(bytes));
                                },
                                [](const RessourceItem& item) { return dynamic_cast<const Item*>(&item) != nullptr; },
                                maximumFileBytes},
              std::move(locations)) {}

    using RessourcesManager::addCustomRessource;
    using RessourcesManager::updateCustomRessource;
    void addCustomRessource(const Item& item, const std::optional<RessourceGroup>& to) {
        RessourcesManager::addCustomRessource(std::make_shared<Item>(item), to);
    }
    void updateCustomRessource(const Item& item) {
        RessourcesManager::updateCustomRessource(std::make_shared<Item>(item));
    }
    // The item of this library's type; ImageKitError unknownError when it is another.
    [[nodiscard]] std::shared_ptr<const Item> typedRessource(std::string_view identifier) {
        auto typed = std::dynamic_pointer_cast<const Item>(ressource(identifier));
        if (!typed) {
            throw ImageKitError::makeError(ImageKitErrorKind::unknownError);
        }
        return typed;
    }
};

} // namespace qik
