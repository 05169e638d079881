/*
 * Runs one library of items: built-in groups read from a bundle and custom groups kept in the
 * user's folder. Layout, favourites and the collapsed and hidden sets live in memory and are saved
 * whole to one property list, while a custom item has a file of its own. Construction reads the
 * built-in groups, then the user's lists, then starts a background look for files that are gone.
 * Items load on first request and stay cached; a custom item whose file proves lost leaves its
 * group. Edits to the layout notify observers and write the lists at once, while losses found by a
 * fetch share one later write.
 */
#include "QuorvinImageKit/ResourceLibraries/RessourcesManager.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/AtomicFile.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinToolKit/Application/ApplicationSupport.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <system_error>
#include <unordered_set>

namespace qik {

namespace {

constexpr std::string_view kRessourceListsFileName = "Info.plist";
constexpr std::string_view kDamagedRessourceListsFileName = "Info.plist.damaged";
// These four keys are the format on disk. Renaming the groups key makes existing files fail to
// decode; renaming one of the others silently drops that part, because it is read as optional.
constexpr std::string_view kRessourceListsFavoritesKey = "Favorites";
constexpr std::string_view kRessourceListsGroupsKey = "Groups";
constexpr std::string_view kRessourceListsCollapsedKey = "Collapsed";
constexpr std::string_view kRessourceListsHiddenKey = "Hidden";
// Serves the built-in and the custom items alike: identifier "abc" is looked up as abc.plist in
// the library's folder.
constexpr std::string_view kRessourceItemExtension = "plist";

// The top-level record of every lists file.
struct RessourceListsCoder {
    // Optional members tell a key that is absent from one that is present but empty; loadLists
    // leaves its defaults alone for an absent key.
    std::optional<RessourceGroup> favorites;
    std::vector<RessourceGroup> groups;
    std::optional<std::vector<std::string>> collapsedGroups;
    std::optional<std::vector<std::string>> hidden;

    // Absent parts are written as empty values, so a saved file has all four keys, whatever the
    // record held.
    void encode(fnd::Encoder& encoder) const {
        auto c = encoder.container();
        c.encode(kRessourceListsFavoritesKey, favorites.value_or(RessourceGroup{}));
        c.encode(kRessourceListsGroupsKey, groups);
        c.encode(kRessourceListsCollapsedKey, collapsedGroups.value_or(std::vector<std::string>{}));
        c.encode(kRessourceListsHiddenKey, hidden.value_or(std::vector<std::string>{}));
    }
    // Only the groups are required: a record without them throws, while the other three may be
    // missing, which lets a plain list of groups decode too.
    static RessourceListsCoder decode(const fnd::Decoder& decoder) {
        const auto c = decoder.container();
        RessourceListsCoder lists;
        lists.favorites = c.decodeIfPresent<RessourceGroup>(kRessourceListsFavoritesKey);
        lists.groups = c.decode<std::vector<RessourceGroup>>(kRessourceListsGroupsKey);
        lists.collapsedGroups = c.decodeIfPresent<std::vector<std::string>>(kRessourceListsCollapsedKey);
        lists.hidden = c.decodeIfPresent<std::vector<std::string>>(kRessourceListsHiddenKey);
        return lists;
    }
};

// The identifier doubles as the name. This group is kept apart from the built-in and custom
// groups, and group() and groupIsFavorite() recognise it by this identifier.
RessourceGroup makeFavoritesGroup() {
    return RessourceGroup{std::string(kFavoritesGroupIdentifier), std::string(kFavoritesGroupIdentifier), {}};
}

ImageKitError ressourceError(ImageKitErrorKind kind) { return ImageKitError::makeError(kind); }

bool listsIdentifier(const RessourceGroup& group, std::string_view identifier) {
    return std::find(group.ressourceIdentifiers.begin(), group.ressourceIdentifiers.end(), identifier) !=
           group.ressourceIdentifiers.end();
}

bool anyGroupListsIdentifier(const std::vector<RessourceGroup>& groups, std::string_view identifier) {
    return std::any_of(groups.begin(), groups.end(), [&](const auto& g) { return listsIdentifier(g, identifier); });
}

// Taking the container type as a parameter gives a const iterator for a const list and a mutable
// one otherwise, so the read-only and the mutable lookups share this search. The first match wins,
// and the end iterator means none.
template <typename Groups>
auto findGroup(Groups& groups, std::string_view identifier) {
    return std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.identifier == identifier; });
}

// Works on the collapsed and the hidden set alike; two calls with the same identifier restore the
// set.
void toggleMembership(RessourcesManager::IdentifierSet& set, std::string_view identifier) {
    if (const auto it = set.find(identifier); it != set.end()) {
        set.erase(it);
    } else {
        set.emplace(identifier);
    }
}

std::optional<std::size_t> positionIn(const std::vector<std::string>& list, std::string_view identifier) {
    const auto it = std::find(list.begin(), list.end(), identifier);
    if (it == list.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(it - list.begin());
}

// Whether a failed item read means the file is gone or holds no item, so that the entry
// can never load again; every other failure may pass and must not cost the entry.
bool ressourceFileIsLost(const std::exception_ptr& error) {
    // Rethrowing is the way to get at the type inside an exception_ptr. The pointer must hold an
    // exception, since rethrowing a null one is undefined.
    try {
        std::rethrow_exception(error);
    } catch (const fnd::DecodingError&) {
        return true;
    } catch (const fnd::CocoaError& e) {
        switch (e.code()) {
        case fnd::CocoaError::Code::fileNoSuchFile:
        case fnd::CocoaError::Code::fileReadNoSuchFile:
        case fnd::CocoaError::Code::fileReadCorruptFile:
        case fnd::CocoaError::Code::propertyListReadCorrupt:
        case fnd::CocoaError::Code::propertyListReadUnknownVersion:
            return true;
        default:
            return false;
        }
    } catch (...) {
        return false;
    }
}

// Whether a failed item read means the item is larger than its kind may be: the file stays
// (it is the user's) and listed, but is not read again.
bool ressourceIsRefusedForSize(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ImageKitError& e) {
        // Two error types can report the size: the image kit's own error, and the file-reading
        // error that loadLists also tests for.
        return e.kind() == ImageKitErrorKind::documentTooBig;
    } catch (const fnd::CocoaError& e) {
        return e.code() == fnd::CocoaError::Code::fileReadTooLarge;
    } catch (...) {
        return false;
    }
}

std::string describeRessourceError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        // Reached by a thrown object that does not derive from std::exception and so has no
        // message to give.
        return "unknown error";
    }
}

// Keeps each identifier's first mention; `seen` carries over from list to list.
bool dropRepeatedIdentifiers(std::vector<std::string>& identifiers, std::unordered_set<std::string>& seen) {
    // With an empty `seen`, the list a, b, a becomes a, b and the result is true; a following list
    // b, c then becomes c, because b was already taken by the first list.
    const std::size_t before = identifiers.size();
    std::erase_if(identifiers, [&](const std::string& identifier) { return !seen.insert(identifier).second; });
    return identifiers.size() != before;
}

void createLibraryFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    // A folder that already exists is no error here, so callers run this before each write without
    // checking first. The error_code form lets a failure leave as the same CocoaError type that
    // file reading uses.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        throw fnd::cocoaErrorFromErrno(ec.value(), true, folder.string());
    }
}

std::string lowercasedForSearch(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

} // namespace

// Leaves a usable manager even when nothing can be read: a failed load is swallowed and that part
// stays as it was. m_self holds a plain pointer to this object, and queued blocks keep a weak
// reference to it, which expires when the manager is destroyed. Locking that reference keeps the
// pointer alive but not the manager.
RessourcesManager::RessourcesManager(std::string folderName, std::string typeNameKey, RessourceItemType itemType,
                                     RessourceLibraryLocations locations)
    : m_folderName(std::move(folderName)), m_typeNameKey(std::move(typeNameKey)), m_itemType(std::move(itemType)),
      m_locations(std::move(locations)), m_favorites(makeFavoritesGroup()),
      m_self(std::make_shared<RessourcesManager*>(this)) {
    // Empty location callbacks get defaults here, so the methods below can call them without a
    // check.
    if (!m_locations.userRoot) {
        m_locations.userRoot = [] { return qtk::applicationSupportDirectoy(); };
    }
    if (!m_locations.bundle) {
        m_locations.bundle = []() -> std::shared_ptr<const fnd::Bundle> {
            return fnd::Bundle::withIdentifier(kQuorvinImageKitBundleIdentifier);
        };
    }
    // The built-in groups have to be in place before loadLists, which ends by pruning favourites
    // against what both kinds of group list.
    try {
        loadBuiltinGroups();
    } catch (const std::exception&) {
    }
    try {
        loadLists();
    } catch (const std::exception&) {
    }
    // Comes last because it takes the identifiers to check from the custom groups just loaded. It
    // also sees to the write that repairs made during loading have asked for.
    startMissingItemsPass();
}

// The queued block can no longer do this write, since its weak reference expires along with
// m_self. saveListsLogging catches a failed write, so that the exception does not leave the
// destructor.
RessourcesManager::~RessourcesManager() {
    // A write still waiting for its turn of the main queue is not lost with the store.
    if (m_listsNeedSaving && m_saveScheduled) {
        saveListsLogging();
    }
}

// Runs on a background queue, so it works only on its arguments and touches no member. Identifiers
// skipped as unusable are not reported as missing and therefore stay in their groups.
std::vector<std::string> RessourcesManager::missingCustomItems(const std::filesystem::path& folder,
                                                               const std::vector<std::string>& identifiers) {
    std::vector<std::string> missing;
    for (const std::string& identifier : identifiers) {
        // A name that is no file name never reaches the file system.
        if (!isUsableRessourceFileIdentifier(identifier)) {
            continue;
        }
        std::error_code ec;
        // The error_code form does not throw. A missing file gives the type not_found, whereas a
        // failure such as denied access gives file_type::none and is passed over.
        const auto status =
            std::filesystem::status(folder / (identifier + "." + std::string(kRessourceItemExtension)), ec);
        // Only a file certainly gone counts; no access or a passing fault keeps the entry.
        if (status.type() == std::filesystem::file_type::not_found) {
            missing.push_back(identifier);
        }
    }
    return missing;
}

// Copies the folder and the identifiers into the background block, so the groups may change
// meanwhile. The result comes back on the main queue, where dropMissingCustomItems checks it
// against the state of that moment.
void RessourcesManager::startMissingItemsPass() {
    const std::optional<std::filesystem::path> folder = userLibraryFolder();
    std::vector<std::string> identifiers;
    for (const RessourceGroup& g : m_customGroups) {
        identifiers.insert(identifiers.end(), g.ressourceIdentifiers.begin(), g.ressourceIdentifiers.end());
    }
    // With no folder or no custom items there is nothing to look for, so the pass counts as done
    // at once. Repairs from loading, such as a removed repeat, still need their write, which
    // otherwise dropMissingCustomItems would do.
    if (!folder || identifiers.empty()) {
        m_missingItemsPassDone = true;
        if (m_listsNeedSaving) {
            scheduleListsSave();
        }
        return;
    }
    // The look at the folder is one file-system call an item: thousands of them, and the
    // write that may follow, stay off the thread that opens the first window.
    const std::weak_ptr<RessourcesManager*> weak = m_self;
    dispatch::globalQueue(dispatch::QoS::utility)
        ->async([weak, folder = *folder, identifiers = std::move(identifiers)] {
            std::vector<std::string> missing = missingCustomItems(folder, identifiers);
            dispatch::mainQueue()->async([weak, missing = std::move(missing)] {
                // The weak reference is locked here, on the main queue, and not in the background
                // block; if the manager is gone by then, the result is thrown away.
                if (const auto self = weak.lock()) {
                    (*self)->dropMissingCustomItems(missing);
                }
            });
        });
}

// Changes the groups in memory and nothing else: the callers see to the cache, the favourites, the
// hidden set and the saving. A group left empty stays in the list.
void RessourcesManager::dropFromCustomGroups(const IdentifierSet& identifiers) {
    if (identifiers.empty()) {
        return;
    }
    for (RessourceGroup& g : m_customGroups) {
        std::erase_if(g.ressourceIdentifiers,
                      [&](const std::string& identifier) { return identifiers.contains(identifier); });
    }
}

// Keeps a favourite only if some built-in or custom group lists it, and only at its first mention.
// With a and b listed, the favourites a, x, b, a become a, b. It only marks the lists as needing a
// save; the writing is left to the caller.
void RessourcesManager::pruneFavorites() {
    std::unordered_set<std::string> listed;
    for (const auto* groups : {&m_builtinGroups, &m_customGroups}) {
        for (const RessourceGroup& g : *groups) {
            listed.insert(g.ressourceIdentifiers.begin(), g.ressourceIdentifiers.end());
        }
    }
    std::unordered_set<std::string> seen;
    const std::size_t before = m_favorites.ressourceIdentifiers.size();
    std::erase_if(m_favorites.ressourceIdentifiers, [&](const std::string& identifier) {
        return !listed.contains(identifier) || !seen.insert(identifier).second;
    });
    if (m_favorites.ressourceIdentifiers.size() != before) {
        m_listsNeedSaving = true;
    }
}

// Second half of the missing-items pass. The identifiers come from a snapshot, so what has
// happened since then decides which of them are really dropped.
void RessourcesManager::dropMissingCustomItems(const std::vector<std::string>& identifiers) {
    m_missingItemsPassDone = true;
    IdentifierSet gone;
    for (const std::string& identifier : identifiers) {
        // An item read since (or added again) is there after all.
        if (!m_ressources.contains(identifier)) {
            gone.insert(identifier);
        }
    }
    const bool changed = !gone.empty();
    if (changed) {
        dropFromCustomGroups(gone);
        for (const std::string& identifier : gone) {
            // A built-in group may list the same identifier, and its hidden mark must then
            // survive. The test works only because the custom groups were cleared of the
            // identifier just before.
            if (!containsRessource(identifier)) {
                m_hidden.erase(identifier);
            }
            logSkippedRessource(m_folderName, identifier, "its file is missing");
        }
        // Has to follow the removal from the groups, as it keeps whatever a group still lists.
        pruneFavorites();
        m_listsNeedSaving = true;
    }
    // Also true when no file was missing but loading had repaired the lists, so that repair
    // reaches the disk here.
    if (m_listsNeedSaving) {
        saveListsLogging();
    }
    if (changed) {
        postDidChangeNotification();
    }
}

// Adds a group whose items are already in memory. It neither writes files nor saves the lists nor
// notifies, so the caller has to do what is needed of these. Items go into the cache under their
// own identifiers, replacing an entry already there.
void RessourcesManager::appendCustomGroupUnsaved(RessourceGroup group,
                                                 std::vector<std::shared_ptr<const RessourceItem>> items) {
    for (auto& item : items) {
        // The identifier is copied first, because the item is moved away in the next statement.
        const std::string identifier = item->identifier();
        m_ressources.insert_or_assign(identifier, std::move(item));
    }
    m_customGroups.push_back(std::move(group));
}

// Takes out the group and its members' cached items. Files, favourites, hidden marks and the saved
// lists are not touched, and an unknown identifier changes nothing.
void RessourcesManager::removeCustomGroupUnsaved(std::string_view identifier) {
    for (const RessourceGroup& g : m_customGroups) {
        if (g.identifier == identifier) {
            for (const std::string& member : g.ressourceIdentifiers) {
                m_ressources.erase(member);
            }
        }
    }
    std::erase_if(m_customGroups, [&](const RessourceGroup& g) { return g.identifier == identifier; });
}

// If three items are found lost in one turn, the first call queues the block and the other two
// return early, so one write covers all three.
void RessourcesManager::scheduleListsSave() {
    m_listsNeedSaving = true;
    if (m_saveScheduled) {
        return;
    }
    m_saveScheduled = true;
    // One write for every drop of one turn of the main queue, however many items it found gone.
    const std::weak_ptr<RessourcesManager*> weak = m_self;
    dispatch::mainQueue()->async([weak] {
        // The scheduled flag is cleared before the write, so a later loss can queue a new block
        // even if this write fails. A direct saveLists in the meantime has cleared
        // m_listsNeedSaving, and then there is nothing left to write.
        if (const auto self = weak.lock()) {
            (*self)->m_saveScheduled = false;
            if ((*self)->m_listsNeedSaving) {
                (*self)->saveListsLogging();
            }
        }
    });
}

// For callers with nobody above them to handle an exception: queued blocks and the destructor.
// After a failure m_listsNeedSaving stays set, since saveLists clears it only at its end.
void RessourcesManager::saveListsLogging() {
    try {
        saveLists();
    } catch (const std::exception& error) {
        kRessourceLibrariesLog.log([&] { return m_folderName + ": the lists could not be written: " + error.what(); });
    }
}

std::string RessourcesManager::localizedRessourceTypeName() const { return builtinRessourceName(m_typeNameKey); }

// Asks the callback on each call, so the folder follows a root that changes. No root means there
// is no user library, which requireUserLibraryFolder turns into an error.
std::optional<std::filesystem::path> RessourcesManager::userLibraryFolder() const {
    if (auto root = m_locations.userRoot()) {
        return *root / m_folderName;
    }
    return std::nullopt;
}

std::filesystem::path RessourcesManager::requireUserLibraryFolder() const {
    if (auto folder = userLibraryFolder()) {
        return *folder;
    }
    throw ressourceError(ImageKitErrorKind::unknown);
}

// The one place that turns an identifier into a custom item's path; reading, writing and deleting
// all go through it. The name is checked before it becomes part of a path, and an unusable one
// throws.
std::filesystem::path RessourcesManager::customItemPath(std::string_view identifier) const {
    if (!isUsableRessourceFileIdentifier(identifier)) {
        throw ressourceError(ImageKitErrorKind::unknown);
    }
    return requireUserLibraryFolder() / (std::string(identifier) + "." + std::string(kRessourceItemExtension));
}

// Returns copies, built-in groups first and custom ones after them in their stored order.
// Favourites are not included and are reached through group().
std::vector<RessourceGroup> RessourcesManager::groups() const {
    std::vector<RessourceGroup> all = m_builtinGroups;
    all.insert(all.end(), m_customGroups.begin(), m_customGroups.end());
    return all;
}

void RessourcesManager::postDidChangeNotification() {
    fnd::NotificationCenter::defaultCenter().post(kRessourcesManagerDidChangeNotification, notificationObject());
}

// ---- groups

std::optional<RessourceGroup> RessourcesManager::group(std::string_view identifier) const {
    // The order of the lookups matters if identifiers coincide: favourites win over built-in
    // groups, and those over custom ones. The caller gets a copy, so later edits do not reach it.
    if (identifier == m_favorites.identifier) {
        return m_favorites;
    }
    if (const auto* g = builtinGroup(identifier)) {
        return *g;
    }
    if (const auto* g = customGroup(identifier)) {
        return *g;
    }
    return std::nullopt;
}

const RessourceGroup* RessourcesManager::builtinGroup(std::string_view identifier) const {
    const auto it = findGroup(m_builtinGroups, identifier);
    return it == m_builtinGroups.end() ? nullptr : &*it;
}

const RessourceGroup* RessourcesManager::customGroup(std::string_view identifier) const {
    const auto it = findGroup(m_customGroups, identifier);
    return it == m_customGroups.end() ? nullptr : &*it;
}

// The pointer goes into the vector of custom groups and is valid only until a group is added or
// removed; look it up again after such a call.
RessourceGroup* RessourcesManager::mutableCustomGroup(std::string_view identifier) {
    const auto it = findGroup(m_customGroups, identifier);
    return it == m_customGroups.end() ? nullptr : &*it;
}

// Finds the group that holds an item. loadLists keeps one mention per identifier and
// addCustomRessource refuses a known one, so for these the first match is the only one.
RessourceGroup* RessourcesManager::customGroupListing(std::string_view ressourceIdentifier) {
    const auto it = std::find_if(m_customGroups.begin(), m_customGroups.end(),
                                 [&](const auto& g) { return listsIdentifier(g, ressourceIdentifier); });
    return it == m_customGroups.end() ? nullptr : &*it;
}

bool RessourcesManager::groupIsFavorite(std::string_view identifier) const {
    return identifier == m_favorites.identifier;
}
bool RessourcesManager::groupIsBuiltin(std::string_view identifier) const {
    return builtinGroup(identifier) != nullptr;
}
bool RessourcesManager::groupIsCustom(std::string_view identifier) const { return customGroup(identifier) != nullptr; }
bool RessourcesManager::groupIsCollapsed(std::string_view identifier) const { return m_collapsed.contains(identifier); }
// The hidden set is shared by groups and items, so ressourceIsHidden reads the same set with an
// item's identifier.
bool RessourcesManager::groupIsHidden(std::string_view identifier) const { return m_hidden.contains(identifier); }

// The favourites group may be collapsed, but toggleGroupIsHidden does not accept it. Observers are
// told before the write, so an exception from saveLists reaches the caller after the change has
// been made in memory.
void RessourcesManager::toggleGroupIsCollapsed(std::string_view identifier) {
    if (!groupIsFavorite(identifier) && !groupIsBuiltin(identifier) && !groupIsCustom(identifier)) {
        throw ressourceError(ImageKitErrorKind::unknownError);
    }
    toggleMembership(m_collapsed, identifier);
    postDidChangeNotification();
    saveLists();
}

void RessourcesManager::toggleGroupIsHidden(std::string_view identifier) {
    if (!groupIsBuiltin(identifier) && !groupIsCustom(identifier)) {
        throw ressourceError(ImageKitErrorKind::unknownError);
    }
    toggleMembership(m_hidden, identifier);
    postDidChangeNotification();
    saveLists();
}

// Returns a copy of the new group, not a reference into the list. Here the write comes before the
// notification, so a failed save throws and observers are not told.
RessourceGroup RessourcesManager::addCustomRessourceGroup(std::string name) {
    RessourceGroup added{makeUniqueIdentifier(), std::move(name), {}};
    m_customGroups.push_back(added);
    saveLists();
    postDidChangeNotification();
    return added;
}

void RessourcesManager::renameCustomRessourceGroup(std::string_view identifier, std::string name) {
    RessourceGroup* g = mutableCustomGroup(identifier);
    if (!g) {
        throw ressourceError(ImageKitErrorKind::unknownError);
    }
    g->name = std::move(name);
    postDidChangeNotification();
    saveLists();
}

// Moves a group to just before `above`, or to the end if `above` is absent or not a custom group.
// Moving A above C in A, B, C, D gives source 0 and target 2; once A is taken out the target drops
// to 1, and the result is B, A, C, D.
void RessourcesManager::moveCustomRessourceGroup(std::string_view identifier, std::optional<std::string> above) {
    const auto from = findGroup(m_customGroups, identifier);
    if (from == m_customGroups.end()) {
        throw ressourceError(ImageKitErrorKind::unknownError);
    }
    const std::size_t source = static_cast<std::size_t>(from - m_customGroups.begin());
    std::size_t target = m_customGroups.size();
    if (above) {
        if (const auto to = findGroup(m_customGroups, *above); to != m_customGroups.end()) {
            target = static_cast<std::size_t>(to - m_customGroups.begin());
        }
    }
    RessourceGroup moved = std::move(m_customGroups[source]);
    m_customGroups.erase(m_customGroups.begin() + static_cast<std::ptrdiff_t>(source));
    // Taking out the group shifts those behind it forward by one, so a target beyond the source
    // has to follow.
    if (source < target) {
        --target;
    }
    m_customGroups.insert(m_customGroups.begin() + static_cast<std::ptrdiff_t>(target), std::move(moved));
    postDidChangeNotification();
    saveLists();
}

// Deletes the members one at a time, files included, and the group itself last. If one member
// fails, the exception ends the work there and the group stays with the members not yet deleted.
void RessourcesManager::deleteCustomRessourceGroup(std::string_view identifier) {
    const RessourceGroup* g = customGroup(identifier);
    if (!g) {
        throw ressourceError(ImageKitErrorKind::unknownError);
    }
    // Each deletion changes the group; work on the identifiers as they were.
    const std::vector<std::string> members = g->ressourceIdentifiers;
    for (const std::string& member : members) {
        deleteCustomRessource(member);
    }
    // The identifier is copied because the view may point into the group that the next statement
    // erases.
    const std::string removed(identifier);
    std::erase_if(m_customGroups, [&](const auto& group) { return group.identifier == removed; });
    m_hidden.erase(removed);
    postDidChangeNotification();
    saveLists();
}

// ---- items

bool RessourcesManager::containsRessource(std::string_view identifier) const {
    return ressourceIsBuiltin(identifier) || ressourceIsCustom(identifier);
}
bool RessourcesManager::ressourceIsBuiltin(std::string_view identifier) const {
    return anyGroupListsIdentifier(m_builtinGroups, identifier);
}
bool RessourcesManager::ressourceIsCustom(std::string_view identifier) const {
    return anyGroupListsIdentifier(m_customGroups, identifier);
}
bool RessourcesManager::ressourceIsFavorite(std::string_view identifier) const {
    return listsIdentifier(m_favorites, identifier);
}
bool RessourcesManager::ressourceIsHidden(std::string_view identifier) const { return m_hidden.contains(identifier); }

// Looks in the cache first, then among the items refused for size, and reads the file last. `lost`
// is set just before the exception is passed on and tells the caller that a custom group lists an
// item that cannot load again. The groups are not changed here; ressource() does that.
std::shared_ptr<const RessourceItem> RessourcesManager::fetchRessource(std::string_view identifier, bool& lost) {
    lost = false;
    if (const auto it = m_ressources.find(identifier); it != m_ressources.end()) {
        return it->second;
    }
    if (const auto it = m_refused.find(identifier); it != m_refused.end()) {
        // Repeats the stored error of the first attempt, so an oversized file is neither read nor
        // logged a second time.
        std::rethrow_exception(it->second);
    }
    try {
        // A built-in item takes precedence. An identifier that no group lists is tried as a custom
        // file, but a failure there does not count as lost.
        std::shared_ptr<const RessourceItem> loaded =
            ressourceIsBuiltin(identifier) ? loadBuiltinRessource(identifier) : loadCustomRessource(identifier);
        m_ressources.emplace(std::string(identifier), loaded);
        return loaded;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (ressourceFileIsLost(error)) {
            lost = customGroupListing(identifier) != nullptr;
        } else if (ressourceIsRefusedForSize(error)) {
            m_refused.emplace(std::string(identifier), error);
            logSkippedRessource(m_folderName, identifier, describeRessourceError(error));
        }
        std::rethrow_exception(error);
    }
}

// Returns the cached or newly loaded item. If the file is lost, the entry leaves the custom groups
// and a save is queued, and the caller still gets the original exception. Other failures leave the
// groups as they are.
std::shared_ptr<const RessourceItem> RessourcesManager::ressource(std::string_view identifier) {
    bool lost = false;
    try {
        return fetchRessource(identifier, lost);
    } catch (...) {
        if (lost) {
            dropFromCustomGroups({std::string(identifier)});
            logSkippedRessource(m_folderName, identifier, "its file is missing or damaged");
            scheduleListsSave();
        }
        throw;
    }
}

std::vector<std::string> RessourcesManager::filteredRessourceIdentifiers(std::string_view groupIdentifier,
                                                                         const std::vector<std::string>& searchTerms) {
    // This is a copy of the group, so the loop below can go on reading it while a fetch drops an
    // entry from the stored group.
    const std::optional<RessourceGroup> g = group(groupIdentifier);
    if (!g) {
        throw ressourceError(ImageKitErrorKind::unknownError);
    }
    // Without terms the identifiers are returned as they stand and no item is loaded.
    if (searchTerms.empty()) {
        return g->ressourceIdentifiers;
    }
    std::vector<std::string> terms;
    terms.reserve(searchTerms.size());
    for (const std::string& term : searchTerms) {
        terms.push_back(lowercasedForSearch(term));
    }
    std::vector<std::string> kept;
    for (const std::string& identifier : g->ressourceIdentifiers) {
        // The first failure ends the search, after the fetch dropped a lost item.
        const std::string name = lowercasedForSearch(ressource(identifier)->localizedName());
        // All terms have to occur, in whatever order and also inside words: "Blue" and "sky" both
        // match "Deep Sky Blue". An empty term matches each name.
        if (std::all_of(terms.begin(), terms.end(),
                        [&](const std::string& term) { return name.find(term) != std::string::npos; })) {
            kept.push_back(identifier);
        }
    }
    return kept;
}

void RessourcesManager::requireOfType(const RessourceItem& item) const {
    if (!m_itemType.isOfType(item)) {
        throw ressourceError(ImageKitErrorKind::unknownError);
    }
}

// Stores a new item in the given custom group, or in a newly made one if `to` is absent. An
// identifier that a built-in or custom group already lists is refused. Only the identifier of `to`
// is used, so an outdated copy of the group will do.
void RessourcesManager::addCustomRessource(std::shared_ptr<RessourceItem> item,
                                           const std::optional<RessourceGroup>& to) {
    requireOfType(*item);
    if (containsRessource(item->identifier())) {
        throw ressourceError(ImageKitErrorKind::unknownError);
    }
    std::string target;
    if (!to) {
        // This call saves and notifies on its own, so adding an item without a group leads to two
        // writes of the lists and two notifications.
        target = addCustomRessourceGroup(localizedString("Custom")).identifier;
    } else if (!groupIsCustom(to->identifier)) {
        throw ressourceError(ImageKitErrorKind::unknownError);
    } else {
        target = to->identifier;
    }
    // Looked up only now, because adding a group may have moved the vector's storage.
    RessourceGroup* g = mutableCustomGroup(target);
    if (!g) {
        throw ressourceError(ImageKitErrorKind::unknown);
    }
    // The file is written before the item is cached or listed; if writing fails, the exception
    // leaves the group without an entry that has no file.
    writeCustomRessource(*item);
    const std::string identifier = item->identifier();
    m_ressources.insert_or_assign(identifier, std::move(item));
    g->ressourceIdentifiers.push_back(identifier);
    saveLists();
    postDidChangeNotification();
}

// Replaces an item that is already listed. The identifier stays the same, so the lists need no
// write; only the item's file and the cache change.
void RessourcesManager::updateCustomRessource(std::shared_ptr<RessourceItem> item) {
    requireOfType(*item);
    if (!ressourceIsCustom(item->identifier())) {
        throw ressourceError(ImageKitErrorKind::unknownError);
    }
    writeCustomRessource(*item);
    const std::string identifier = item->identifier();
    m_ressources.insert_or_assign(identifier, std::move(item));
    postDidChangeNotification();
}

void RessourcesManager::toggleRessourceIsFavorite(std::string_view identifier) {
    if (!containsRessource(identifier)) {
        return;
    }
    if (ressourceIsFavorite(identifier)) {
        // The copy keeps the value to compare with intact, even if the view points into the very
        // list being changed.
        std::erase(m_favorites.ressourceIdentifiers, std::string(identifier));
    } else {
        m_favorites.ressourceIdentifiers.emplace_back(identifier);
    }
    postDidChangeNotification();
    // Unlike the other toggles, this one ignores an unknown identifier and does not report a
    // failed write; the change stays in memory either way.
    try {
        saveLists();
    } catch (const std::exception&) {
    }
}

void RessourcesManager::toggleRessourceIsHidden(std::string_view identifier) {
    if (!containsRessource(identifier)) {
        throw ressourceError(ImageKitErrorKind::unknownError);
    }
    toggleMembership(m_hidden, identifier);
    postDidChangeNotification();
    saveLists();
}

void RessourcesManager::renameCustomRessource(std::string_view identifier, std::string name) {
    if (!ressourceIsCustom(identifier)) {
        throw ressourceError(ImageKitErrorKind::unknownError);
    }
    const std::shared_ptr<const RessourceItem> current = ressource(identifier);
    requireOfType(*current);
    // The cached item is shared and const, so the new name goes onto a clone. Whoever still holds
    // the old object keeps seeing the old name.
    std::shared_ptr<RessourceItem> renamed = current->clone();
    renamed->setName(std::move(name));
    m_ressources.insert_or_assign(std::string(identifier), renamed);
    postDidChangeNotification();
    writeCustomRessource(*renamed);
}

// Moves an item within its group or into another one, before `above` or to the end. Within a, b,
// c, d, moving a above c gives position 0 and target 2; the target drops to 1 for the gap a
// leaves, and the result is b, a, c, d.
void RessourcesManager::moveCustomRessource(std::string_view identifier, const RessourceGroup& to,
                                            std::optional<std::string> above) {
    RessourceGroup* source = customGroupListing(identifier);
    RessourceGroup* target = mutableCustomGroup(to.identifier);
    if (!source || !target) {
        throw ressourceError(ImageKitErrorKind::unknownError);
    }
    const std::optional<std::size_t> position = positionIn(source->ressourceIdentifiers, identifier);
    if (!position) {
        throw ressourceError(ImageKitErrorKind::unknownError);
    }
    // The position is taken in the caller's record, as the caller saw the group.
    std::size_t targetPosition = to.ressourceIdentifiers.size();
    if (above) {
        if (const auto p = positionIn(to.ressourceIdentifiers, *above)) {
            targetPosition = *p;
        }
    }
    // Both pointers come from the same vector, so equal addresses mean the same group. Only then
    // does taking out the item shift the target; in another group the position stands as it is.
    if (source == target) {
        if (targetPosition == *position) {
            return;
        }
        if (*position < targetPosition) {
            --targetPosition;
        }
    }
    // The caller's record may be older than the stored group. If it lists five entries and the
    // group now holds two, position 5 lies past the end and is refused before anything is changed.
    const std::size_t lengthWithoutItem = target->ressourceIdentifiers.size() - (source == target ? 1 : 0);
    if (targetPosition > lengthWithoutItem) {
        throw ressourceError(ImageKitErrorKind::internalInconsistency);
    }
    // Copied before the erase, which would leave a reference to the entry pointing at another item
    // or past the end.
    const std::string moved = source->ressourceIdentifiers[*position];
    source->ressourceIdentifiers.erase(source->ressourceIdentifiers.begin() + static_cast<std::ptrdiff_t>(*position));
    target->ressourceIdentifiers.insert(
        target->ressourceIdentifiers.begin() + static_cast<std::ptrdiff_t>(targetPosition), moved);
    postDidChangeNotification();
    saveLists();
}

// Same arithmetic as the move between groups, but measured in the stored list itself, so the
// target cannot lie out of range. In a, b, c, moving c above a gives position 2 and target 0,
// without a shift, and the result is c, a, b.
void RessourcesManager::moveFavoriteRessource(std::string_view identifier, std::optional<std::string> above) {
    auto& list = m_favorites.ressourceIdentifiers;
    const std::optional<std::size_t> position = positionIn(list, identifier);
    if (!position) {
        throw ressourceError(ImageKitErrorKind::unknownError);
    }
    std::size_t target = list.size();
    if (above) {
        if (const auto p = positionIn(list, *above)) {
            target = *p;
        }
    }
    const std::string moved = list[*position];
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*position));
    if (*position < target) {
        --target;
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(target), moved);
    postDidChangeNotification();
    saveLists();
}

// Removes an item from its group, from the cache and the hidden set, and then from the disk. Items
// that are not custom are refused.
void RessourcesManager::deleteCustomRessource(std::string_view identifier) {
    RessourceGroup* g = customGroupListing(identifier);
    if (!g) {
        throw ressourceError(ImageKitErrorKind::unknownError);
    }
    // An item refused for its size is never read, but can be deleted: its file goes by name.
    const bool refused = m_refused.contains(identifier);
    std::shared_ptr<const RessourceItem> item;
    if (!refused) {
        // Loading the item first confirms its type. If its file is lost, this throws, but
        // ressource() has by then dropped the entry from the group.
        item = ressource(identifier);
        requireOfType(*item);
    }
    // The fetch may have dropped entries but never moves them; find the group again.
    g = customGroupListing(identifier);
    if (!g) {
        throw ressourceError(ImageKitErrorKind::unknownError);
    }
    const std::optional<std::size_t> position = positionIn(g->ressourceIdentifiers, identifier);
    g->ressourceIdentifiers.erase(g->ressourceIdentifiers.begin() + static_cast<std::ptrdiff_t>(*position));
    const std::string removed(identifier);
    m_ressources.erase(removed);
    m_refused.erase(removed);
    m_hidden.erase(removed);
    postDidChangeNotification();
    if (item) {
        deleteCustomRessourceFile(*item);
    } else {
        std::error_code ec;
        const std::filesystem::path path = customItemPath(removed);
        if (!std::filesystem::remove(path, ec)) {
            // remove() returns false without an error code when there was nothing to delete;
            // ENOENT stands in, so that case is reported as a missing file.
            throw fnd::cocoaErrorFromErrno(ec ? ec.value() : ENOENT, true, path.string());
        }
    }
    // Reached only once the file is gone; a failed removal throws earlier, and the saved lists
    // then still name the item.
    saveLists();
}

// ---- files

void RessourcesManager::loadBuiltinGroups() {
    const std::shared_ptr<const fnd::Bundle> bundle = m_locations.bundle();
    const std::optional<std::filesystem::path> path =
        bundle ? bundle->urlForResource("Info", kRessourceItemExtension, m_folderName) : std::nullopt;
    if (!path) {
        throw ressourceError(ImageKitErrorKind::unknown);
    }
    fnd::plist::Data bytes;
    try {
        bytes = fnd::plist::readFileData(*path);
    } catch (const fnd::CocoaError&) {
        return;
    }
    m_builtinGroups = fnd::PropertyListDecoder().decode<RessourceListsCoder>(bytes).groups;
}

// Reads the user's lists into a local record first and touches the members only after it has
// decoded in full. A file that cannot be read, as on a first start, is no error and leaves the
// library empty.
void RessourcesManager::loadLists() {
    const std::filesystem::path folder = requireUserLibraryFolder();
    const std::filesystem::path path = folder / kRessourceListsFileName;
    fnd::plist::Data bytes;
    try {
        bytes = readRessourceFile(path, kMaximumRessourceListFileBytes);
    } catch (const fnd::CocoaError& error) {
        if (error.code() == fnd::CocoaError::Code::fileReadTooLarge) {
            kRessourceLibrariesLog.log([&] { return m_folderName + ": the lists file is too large to read"; });
        }
        return;
    }
    RessourceListsCoder lists;
    try {
        lists = fnd::PropertyListDecoder().decode<RessourceListsCoder>(bytes);
    } catch (...) {
        // The library starts empty and its next save replaces the file: keep what the user
        // had where a person can still recover it.
        std::error_code ec;
        // A failed rename is ignored through `ec`, so that the decoding error is the one that gets
        // passed on.
        std::filesystem::rename(path, folder / kDamagedRessourceListsFileName, ec);
        throw;
    }
    m_customGroups = std::move(lists.groups);
    if (lists.favorites) {
        // Only the identifiers are taken over. The group's own identifier and name stay as
        // makeFavoritesGroup set them, since the lookups compare against that identifier.
        m_favorites.ressourceIdentifiers = std::move(lists.favorites->ressourceIdentifiers);
    }
    if (lists.collapsedGroups) {
        m_collapsed = IdentifierSet(lists.collapsedGroups->begin(), lists.collapsedGroups->end());
    }
    if (lists.hidden) {
        m_hidden = IdentifierSet(lists.hidden->begin(), lists.hidden->end());
    }
    // An item is listed once: a name repeated in one group or across groups would load it,
    // and hold it, once a mention.
    std::unordered_set<std::string> seen;
    for (RessourceGroup& g : m_customGroups) {
        if (dropRepeatedIdentifiers(g.ressourceIdentifiers, seen)) {
            m_listsNeedSaving = true;
        }
    }
    pruneFavorites();
}

// Writes the whole state of the user's lists, without the built-in groups, which are read from the
// bundle at each start. The file is replaced atomically, so an interrupted write does not leave
// half a list behind.
void RessourcesManager::saveLists() {
    const std::filesystem::path folder = requireUserLibraryFolder();
    RessourceListsCoder lists;
    lists.favorites = m_favorites;
    lists.groups = m_customGroups;
    lists.collapsedGroups = std::vector<std::string>(m_collapsed.begin(), m_collapsed.end());
    lists.hidden = std::vector<std::string>(m_hidden.begin(), m_hidden.end());
    const std::vector<std::uint8_t> bytes = fnd::PropertyListEncoder().encode(lists);
    createLibraryFolder(folder);
    fnd::writeFileAtomically(folder / kRessourceListsFileName, bytes);
    // Cleared last: if encoding, creating the folder or writing throws, the lists still count as
    // unsaved where they did before.
    m_listsNeedSaving = false;
}

// Reads the item anew from the bundle; caching is left to fetchRessource. The size limit comes
// from the item type and is the same one custom items have.
std::shared_ptr<RessourceItem> RessourcesManager::loadBuiltinRessource(std::string_view identifier) const {
    const std::shared_ptr<const fnd::Bundle> bundle = m_locations.bundle();
    if (!bundle || !isUsableRessourceFileIdentifier(identifier)) {
        throw ressourceError(ImageKitErrorKind::unknown);
    }
    const auto path = bundle->urlForResource(identifier, kRessourceItemExtension, m_folderName);
    if (!path) {
        throw ressourceError(ImageKitErrorKind::unknown);
    }
    return m_itemType.decode(readRessourceFile(*path, m_itemType.maximumFileBytes));
}

std::shared_ptr<RessourceItem> RessourcesManager::loadCustomRessource(std::string_view identifier) const {
    return m_itemType.decode(readRessourceFile(customItemPath(identifier), m_itemType.maximumFileBytes));
}

// Encodes before touching the disk, so an item that cannot be encoded leaves its existing file as
// it was. Neither the cache nor the lists are changed; the callers do that.
void RessourcesManager::writeCustomRessource(const RessourceItem& item) const {
    const std::filesystem::path path = customItemPath(item.identifier());
    const std::vector<std::uint8_t> bytes = fnd::PropertyListEncoder().encode(item);
    createLibraryFolder(path.parent_path());
    fnd::writeFileAtomically(path, bytes);
}

// Finds the file by the item's own identifier. A file that is already gone counts as a failure
// here too and is reported as ENOENT.
void RessourcesManager::deleteCustomRessourceFile(const RessourceItem& item) const {
    const std::filesystem::path path = customItemPath(item.identifier());
    std::error_code ec;
    if (!std::filesystem::remove(path, ec)) {
        throw fnd::cocoaErrorFromErrno(ec ? ec.value() : ENOENT, true, path.string());
    }
}

} // namespace qik
