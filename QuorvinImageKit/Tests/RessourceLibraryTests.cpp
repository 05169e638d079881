// The resource library store over real folders: the lists and item files, the edits and
// their notifications and saves, the search, the gradient library and the picker's row
// identifiers.
#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/AtomicFile.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageKit/Brushes/ModuleInitialization.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Localization/ImageKitBundle.hpp"
#include "QuorvinImageKit/ResourceLibraries/GradientRessourcesManager.hpp"
#include "QuorvinImageKit/ResourceLibraries/TableItem.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace plist = fnd::plist;
using qik::ColorGradientRessource;
using qik::GradientRessourcesManager;
using qik::ImageKitErrorKind;
using qik::RessourceGroup;

// Builds the same gradient on each call, so the round trip test can compare a loaded item with a
// fresh result.
qic::ColorGradient redGradient() {
    qic::ColorGradient g;
    g.changeColorOfStop(0, qic::PixelRGBA32(1, 0, 0, 1));
    return g;
}

// Reads in binary so the bytes compare exactly. A file that cannot be opened gives an empty
// string, not an error.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes the folders above the path first, so a test can place files in the user's folder before a
// library has been opened there.
void writeValue(const fs::path& path, const plist::Value& value) {
    fs::create_directories(path.parent_path());
    fnd::writeFileAtomically(path, plist::binaryData(value));
}

// One group in the form the lists file uses. The same form serves for custom groups, built-in
// groups and the favourites.
plist::Dictionary groupValue(std::string identifier, std::string name, std::vector<std::string> items) {
    plist::Array list;
    for (auto& item : items) {
        list.emplace_back(std::move(item));
    }
    return {{"Identifier", std::move(identifier)}, {"Name", std::move(name)}, {"Ressources", std::move(list)}};
}

plist::Array stringArray(std::vector<std::string> values) {
    plist::Array out;
    for (auto& v : values) {
        out.emplace_back(std::move(v));
    }
    return out;
}

// Gives the kind of an ImageKitError, or nothing if the call returned normally. Other exception
// types pass through and fail the test, so a wrong type cannot be taken for a wrong kind.
template <typename F>
std::optional<ImageKitErrorKind> kindThrownBy(F&& f) {
    try {
        f();
    } catch (const qik::ImageKitError& e) {
        return e.kind();
    }
    return std::nullopt;
}

// Writes fail past `bytes` for the life of the object (EFBIG instead of the signal), so a
// save that is cut short can be watched without a full disk.
class FileSizeLimit {
public:
    // The signal is ignored before the limit drops, because its default action ends the process.
    // Both settings belong to the whole process, so writes on other threads are cut short as well.
    explicit FileSizeLimit(rlim_t bytes) {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        // Starts from the current values and lowers only the soft limit. A lowered hard limit
        // could not be raised again by an ordinary process.
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the two steps in reverse: the limit goes back up while the signal is still ignored.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

// Gives each test its own folder on disk, with one half for the user's files and one for a bundle.
// The library is not made in SetUp but by open(), so a test can first write the files it should
// find, and can open again to see what was really saved.
class RessourceLibraryTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs side by side apart, and the counter keeps the tests of
        // one run apart.
        static std::atomic<int> counter{0};
        m_root = fs::temp_directory_path() /
                 ("qik-ressources-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // A process id can come round again, so a folder left over from an ended run is cleared
        // first.
        fs::remove_all(m_root);
        fs::create_directories(userRoot());
        fs::create_directories(bundleFolder() / "Gradients");
        m_bundle = std::make_shared<fnd::Bundle>(plist::Dictionary{}, std::vector<fs::path>{bundleFolder()});
    }
    void TearDown() override {
        // The observer goes first, because its callback writes to this fixture. The library goes
        // before its folder is deleted.
        if (m_token.isValid()) {
            fnd::NotificationCenter::defaultCenter().removeObserver(m_token);
        }
        m_library.reset();
        // Taking the error code keeps a failed clean-up from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    fs::path userRoot() const { return m_root / "user"; }
    fs::path bundleFolder() const { return m_root / "bundle"; }
    fs::path userFolder() const { return userRoot() / "Gradients"; }
    fs::path listsFile() const { return userFolder() / "Info.plist"; }
    // Item files lie beside the lists file and are named after their identifier, so an item called
    // "Info" would land on the lists file itself.
    fs::path itemFile(const std::string& identifier) const { return userFolder() / (identifier + ".plist"); }

    // A built-in group "B" with the items "b1" and "b2" in the test bundle.
    void addBuiltinGradients() {
        writeValue(bundleFolder() / "Gradients" / "Info.plist",
                   plist::Dictionary{{"Groups", plist::Array{groupValue("B", "Basics", {"b1", "b2"})}}});
        for (const char* id : {"b1", "b2"}) {
            ColorGradientRessource item(redGradient(), std::string("Built ") + id);
            // The identifier is set to match the file name and the entry in the group; the
            // constructor would give the item one of its own.
            item.setIdentifier(id);
            writeValue(bundleFolder() / "Gradients" / (std::string(id) + ".plist"),
                       fnd::PropertyListEncoder().encodeValue(item));
        }
    }

    // Call it before open(), as the lists are read when a library is opened.
    void writeLists(const plist::Dictionary& lists) { writeValue(listsFile(), lists); }

    // Replaces the library with a new one that reads the same folders. References from an earlier
    // call are invalid afterwards. Each call counts notices from zero.
    GradientRessourcesManager& open() {
        // The old library is destroyed before the new one is made, so two never work on the same
        // folder at once.
        m_library.reset();
        if (m_token.isValid()) {
            fnd::NotificationCenter::defaultCenter().removeObserver(m_token);
        }
        // The locations are functions that look at the fixture when called, which lets a test take
        // the user folder away with m_hasUserRoot.
        m_library = std::make_unique<GradientRessourcesManager>(
            qik::RessourceLibraryLocations{[this]() -> std::optional<fs::path> {
                                               if (!m_hasUserRoot) {
                                                   return std::nullopt;
                                               }
                                               return userRoot();
                                           },
                                           [this]() -> std::shared_ptr<const fnd::Bundle> { return m_bundle; }});
        // Registered for this library's own notification object, so that notices from another one
        // are not counted.
        m_token = fnd::NotificationCenter::defaultCenter().addObserver(qik::kRessourcesManagerDidChangeNotification,
                                                                       m_library->notificationObject(),
                                                                       [this](const fnd::Notification&) { ++posts; });
        // Set last, so that the count covers only what happens after opening.
        posts = 0;
        return *m_library;
    }

    // A custom group "Mine" holding new items of the given names, in order.
    std::vector<std::string> addCustomItems(GradientRessourcesManager& library, const std::vector<std::string>& names,
                                            std::optional<RessourceGroup> group = std::nullopt) {
        // Without a group a new one is made once, before the loop, so that the items end up
        // together. A single add without a group would make a group for each item.
        if (!group) {
            group = library.addCustomRessourceGroup("Mine");
        }
        std::vector<std::string> ids;
        for (const auto& name : names) {
            ColorGradientRessource item(redGradient(), name);
            // The same group value is passed each time although its own identifier list is not
            // brought up to date; the library finds its group by the identifier.
            library.addCustomRessource(item, group);
            ids.push_back(item.identifier());
        }
        return ids;
    }

    // Reads the lists from disk, not from the library's memory. The file must exist and hold a
    // dictionary, since the result is dereferenced without a check.
    plist::Dictionary storedLists() const {
        return *plist::read(plist::readFileData(listsFile())).getIf<plist::Dictionary>();
    }

    fs::path m_root;
    std::shared_ptr<fnd::Bundle> m_bundle;
    std::unique_ptr<GradientRessourcesManager> m_library;
    fnd::ObserverToken m_token;
    // When false, the library is told there is no user folder, which makes saving fail.
    bool m_hasUserRoot = true;
    // Change notices since the last open() or since the test last set it to zero.
    int posts = 0;
};

// ---- the folder format

TEST_F(RessourceLibraryTest, ListsFileReadsWhatItHasAndIgnoresAFileWithoutGroups) {
    // The item "a" has no file but is still listed: the look for missing files reports back on the
    // main queue, which this test does not run.
    writeLists({{"Groups", plist::Array{groupValue("G", "Mine", {"a"})}}});
    auto& library = open();
    ASSERT_EQ(library.customGroups().size(), 1u);
    EXPECT_EQ(library.customGroups()[0].name, "Mine");
    EXPECT_EQ(library.customGroups()[0].ressourceIdentifiers, std::vector<std::string>{"a"});
    EXPECT_TRUE(library.favorites().ressourceIdentifiers.empty());
    EXPECT_TRUE(library.hiddenItemsIdentifiers().empty());
    EXPECT_TRUE(library.collapsedGroupsIdentifiers().empty());

    // Favourites and hidden entries are present, but without "Groups" the file counts as
    // undecodable and none of it is taken over.
    writeLists({{"Favorites", groupValue("Builtin.Group.Favorites", "F", {"a"})}, {"Hidden", stringArray({"a"})}});
    auto& reopened = open();
    EXPECT_TRUE(reopened.customGroups().empty());
    EXPECT_TRUE(reopened.favorites().ressourceIdentifiers.empty());
    EXPECT_TRUE(reopened.hiddenItemsIdentifiers().empty());
}

TEST_F(RessourceLibraryTest, FavouritesKeepTheirOrderLoseStrangersAndRepeatsAndAlwaysFormTheFavouritesGroup) {
    addBuiltinGradients();
    // Of the five entries, "gone" belongs to no group and the second "b1" is a repeat. That leaves
    // c2, b1, c1 in the order of the file.
    writeLists({{"Favorites", groupValue("Something.Else", "Other", {"c2", "gone", "b1", "c1", "b1"})},
                {"Groups", plist::Array{groupValue("G", "Mine", {"c1", "c2"})}},
                {"Collapsed", stringArray({"G", "G"})}});
    auto& library = open();
    // The identifier and name in the file are ignored in favour of the fixed ones, because other
    // code finds the favourites by that identifier.
    EXPECT_EQ(library.favorites().identifier, "Builtin.Group.Favorites");
    EXPECT_EQ(library.favorites().name, "Builtin.Group.Favorites");
    EXPECT_EQ(library.favorites().ressourceIdentifiers, (std::vector<std::string>{"c2", "b1", "c1"}));
    // Collapsed groups form a set, so "G" given twice counts once.
    EXPECT_EQ(library.collapsedGroupsIdentifiers().size(), 1u);
    EXPECT_EQ(library.builtinGroups().size(), 1u);
}

TEST_F(RessourceLibraryTest, WrittenListsHoldAllFourKeysAndOnlyTheCustomGroups) {
    addBuiltinGradients();
    auto& library = open();
    const auto group = library.addCustomRessourceGroup("Mine");
    const plist::Dictionary stored = storedLists();
    for (const char* key : {"Favorites", "Groups", "Collapsed", "Hidden"}) {
        EXPECT_TRUE(stored.contains(key)) << key;
    }
    const auto* groups = stored.find("Groups")->getIf<plist::Array>();
    // The library also knows the built-in group "B" here. A count of one shows that it was not
    // written into the user's file.
    ASSERT_EQ(groups->size(), 1u);
    EXPECT_EQ(*groups->front().getIf<plist::Dictionary>()->find("Identifier")->getIf<std::string>(), group.identifier);
}

// Before, the empty library's first save replaced an undecodable lists file and every custom
// group and favourite was gone; now the file is kept aside first.
TEST_F(RessourceLibraryTest, UndecodableListsFileIsKeptAsideBeforeTheNextSave) {
    // Two ways to be undecodable: bytes that are no property list at all, and a valid property
    // list that lacks the "Groups" key.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"garbage", "not a property list"},
                 {"no groups", std::string(reinterpret_cast<const char*>(
                                               plist::binaryData(plist::Dictionary{{"Hidden", "x"}}).data()),
                                           plist::binaryData(plist::Dictionary{{"Hidden", "x"}}).size())}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the folder so that the file set aside in one case cannot satisfy the check in the
        // next.
        fs::remove_all(userFolder());
        fs::create_directories(userFolder());
        // The stream is a temporary, so it is closed and its bytes are on disk before open() reads
        // the file.
        std::ofstream(listsFile(), std::ios::binary) << c.bytes;
        auto& library = open();
        EXPECT_TRUE(library.customGroups().empty());
        library.addCustomRessourceGroup("New");
        // Compared byte for byte: the file set aside must be the original, not something written
        // out anew.
        EXPECT_EQ(fileText(userFolder() / "Info.plist.damaged"), c.bytes);
        EXPECT_EQ(storedLists().find("Groups")->getIf<plist::Array>()->size(), 1u);
    }
}

TEST_F(RessourceLibraryTest, FailedWritesLeaveTheOldFiles) {
    auto& library = open();
    const auto ids = addCustomItems(library, {"First"});
    const std::string oldLists = fileText(listsFile());
    const std::string oldItem = fileText(itemFile(ids[0]));
    qic::ColorGradient large = redGradient();
    // Adds 59 stops at 1/61 to 59/61, each at its own place between the ends, which makes the item
    // file far larger than the limit below.
    for (int i = 1; i < 60; ++i) {
        large.addColorStop(qic::ColorStop(qic::PixelRGBA32(0.5f, 0.25f, 1, 1), i / 61.0));
    }
    auto updated = *library.typedRessource(ids[0]);
    ColorGradientRessource replacement(large, "First");
    replacement.setIdentifier(ids[0]);
    {
        // 64 bytes is too little for either file. The inner block ends the limit before the files
        // are compared and before later tests write.
        const FileSizeLimit limit(64);
        // The update fails on the item file, and the 400-letter group name makes the write of the
        // lists fail.
        EXPECT_THROW(library.updateCustomRessource(replacement), fnd::CocoaError);
        EXPECT_THROW(library.addCustomRessourceGroup(std::string(400, 'n')), fnd::CocoaError);
    }
    // Unchanged contents show that a cut-off write does not touch the file it was to replace.
    EXPECT_EQ(fileText(itemFile(ids[0])), oldItem);
    EXPECT_EQ(fileText(listsFile()), oldLists);
}

TEST_F(RessourceLibraryTest, IdentifiersThatAreNoPlainFileNameNeverReachTheFolder) {
    auto& library = open();
    // Besides empty names and paths that lead out of the folder, "Info" is refused, since its item
    // file would be the lists file.
    for (const char* bad : {"", ".", "..", "Info", "a/b", "../Gradients2/x"}) {
        SCOPED_TRACE(bad);
        ColorGradientRessource item(redGradient(), "x");
        item.setIdentifier(bad);
        // Writing, loading and deleting each build a path from the identifier, so each has to
        // refuse it.
        EXPECT_EQ(kindThrownBy([&] { library.writeCustomRessource(item); }), ImageKitErrorKind::unknown);
        EXPECT_EQ(kindThrownBy([&] { (void)library.loadCustomRessource(bad); }), ImageKitErrorKind::unknown);
        EXPECT_EQ(kindThrownBy([&] { library.deleteCustomRessourceFile(item); }), ImageKitErrorKind::unknown);
    }
    // The length is given because the text would otherwise end at the NUL and become "a", a valid
    // name.
    const std::string withNul("a\0b", 3);
    EXPECT_EQ(kindThrownBy([&] { (void)library.loadCustomRessource(withNul); }), ImageKitErrorKind::unknown);
    EXPECT_FALSE(fs::exists(userFolder() / "Info.plist"));
}

// ---- the store's edits

TEST_F(RessourceLibraryTest, FavouritesCanCollapseButNotHideAndTakeNoItems) {
    addBuiltinGradients();
    auto& library = open();
    library.toggleGroupIsCollapsed("Builtin.Group.Favorites");
    EXPECT_TRUE(library.groupIsCollapsed("Builtin.Group.Favorites"));
    EXPECT_EQ(posts, 1);
    // An edit the store refuses gives unknownError, whereas an identifier refused as a file name
    // gives unknown.
    EXPECT_EQ(kindThrownBy([&] { library.toggleGroupIsHidden("Builtin.Group.Favorites"); }),
              ImageKitErrorKind::unknownError);
    // A built-in group, the favourites and a group the library does not know: none of them can
    // take a new item.
    for (const auto& target : {*library.group("B"), library.favorites(), RessourceGroup{"none", "none", {}}}) {
        SCOPED_TRACE(target.identifier);
        EXPECT_EQ(kindThrownBy([&] { library.addCustomRessource(ColorGradientRessource(redGradient(), "x"), target); }),
                  ImageKitErrorKind::unknownError);
    }
    // The identifier is already used by a built-in item, so the add is refused even without a
    // target group.
    ColorGradientRessource taken(redGradient(), "x");
    taken.setIdentifier("b1");
    EXPECT_EQ(kindThrownBy([&] { library.addCustomRessource(taken, std::nullopt); }), ImageKitErrorKind::unknownError);
    // No refused add may leave behind the new group that an add without a target would make.
    EXPECT_TRUE(library.customGroups().empty());
}

TEST_F(RessourceLibraryTest, AddsWithoutAGroupMakeANewCustomGroupEachTime) {
    auto& library = open();
    library.addCustomRessource(ColorGradientRessource(redGradient(), "one"), std::nullopt);
    library.addCustomRessource(ColorGradientRessource(redGradient(), "two"), std::nullopt);
    // The second add does not reuse the first "Custom" group: names need not be unique, as groups
    // are told apart by identifier.
    ASSERT_EQ(library.customGroups().size(), 2u);
    EXPECT_EQ(library.customGroups()[0].name, "Custom");
    EXPECT_EQ(library.customGroups()[1].name, "Custom");
    EXPECT_EQ(library.customGroups()[1].ressourcesCount(), 1u);
}

TEST_F(RessourceLibraryTest, AGroupWhoseSaveFailsStaysInMemoryUnannounced) {
    // With no user folder the save has nowhere to go and throws.
    m_hasUserRoot = false;
    auto& library = open();
    EXPECT_EQ(kindThrownBy([&] { library.addCustomRessourceGroup("Lost"); }), ImageKitErrorKind::unknown);
    // The group joins the list before the save, and the notice comes after it. A failed save
    // therefore leaves the group in memory with no notice sent.
    ASSERT_EQ(library.customGroups().size(), 1u);
    EXPECT_EQ(posts, 0);
}

TEST_F(RessourceLibraryTest, MovesPostAndSaveExceptAnItemOntoItsOwnPlace) {
    auto& library = open();
    const auto a = library.addCustomRessourceGroup("A");
    const auto b = library.addCustomRessourceGroup("B");
    const auto ids = addCustomItems(library, {"x", "y", "z"}, a);
    // The names of the custom groups in their present order.
    const auto order = [&] {
        std::vector<std::string> names;
        for (const auto& g : library.customGroups()) {
            names.push_back(g.name);
        }
        return names;
    };
    // Tells whether the lists were written since the last call by checking for the file and
    // removing it. Each call therefore also resets the check.
    const auto saved = [&] {
        const bool was = fs::exists(listsFile());
        fs::remove(listsFile());
        return was;
    };
    (void)saved();
    posts = 0;
    // "A" already stands before "B", so the order stays the same, yet a group move is still saved
    // and announced.
    library.moveCustomRessourceGroup(a.identifier, b.identifier);
    EXPECT_EQ(order(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(saved());
    // Without a target to go before, the group moves to the end.
    library.moveCustomRessourceGroup(a.identifier, std::nullopt);
    EXPECT_EQ(order(), (std::vector<std::string>{"B", "A"}));

    // Fetches the group again at each use, because a RessourceGroup is a copy and the one returned
    // at its creation still has no items.
    const auto group = [&] { return *library.group(a.identifier); };
    (void)saved();
    posts = 0;
    // Moving an item onto itself is the one move here that does nothing: no notice and no save.
    library.moveCustomRessource(ids[1], group(), ids[1]);
    EXPECT_EQ(posts, 0);
    EXPECT_FALSE(saved());
    // "y" already stands before "z". The order is unchanged, but the target is another item, so
    // the move is saved and announced.
    library.moveCustomRessource(ids[1], group(), ids[2]);
    EXPECT_EQ(group().ressourceIdentifiers, ids);
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(saved());
    // The last item goes before the first: x, y, z becomes z, x, y.
    library.moveCustomRessource(ids[2], group(), ids[0]);
    EXPECT_EQ(group().ressourceIdentifiers, (std::vector<std::string>{ids[2], ids[0], ids[1]}));
    // The move takes the item out of one group and, with no target, puts it at the end of the
    // other.
    library.moveCustomRessource(ids[2], *library.group(b.identifier), std::nullopt);
    EXPECT_EQ(library.group(b.identifier)->ressourceIdentifiers, std::vector<std::string>{ids[2]});

    library.toggleRessourceIsFavorite(ids[0]);
    library.toggleRessourceIsFavorite(ids[1]);
    (void)saved();
    posts = 0;
    // Unlike an item in its group, a favourite moved onto itself is still saved and announced.
    library.moveFavoriteRessource(ids[0], ids[0]);
    EXPECT_EQ(library.favorites().ressourceIdentifiers, (std::vector<std::string>{ids[0], ids[1]}));
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(saved());
    library.moveFavoriteRessource(ids[0], std::nullopt);
    EXPECT_EQ(library.favorites().ressourceIdentifiers, (std::vector<std::string>{ids[1], ids[0]}));

    posts = 0;
    // An identifier the library does not know is passed over without an error or a notice.
    library.toggleRessourceIsFavorite("nobody");
    EXPECT_EQ(posts, 0);
}

TEST_F(RessourceLibraryTest, DeletingRemovesFilesAndHiddenEntriesButNotFavourites) {
    auto& library = open();
    const auto group = library.addCustomRessourceGroup("G");
    const auto ids = addCustomItems(library, {"a", "b"}, group);
    // Sets up all three kinds of entry a deletion could leave behind: a favourite, a hidden item
    // and a hidden group.
    library.toggleRessourceIsFavorite(ids[0]);
    library.toggleRessourceIsHidden(ids[1]);
    library.toggleGroupIsHidden(group.identifier);
    library.deleteCustomRessource(ids[0]);
    // The item's file is gone, but its favourite entry stays after a deletion.
    EXPECT_TRUE(library.ressourceIsFavorite(ids[0]));
    EXPECT_FALSE(fs::exists(itemFile(ids[0])));

    // Deleting the group also deletes the files of the items still in it.
    library.deleteCustomRessourceGroup(group.identifier);
    EXPECT_FALSE(fs::exists(itemFile(ids[1])));
    EXPECT_TRUE(library.customGroups().empty());
    // Both hidden entries went with the deletion, the item's and the group's own.
    EXPECT_TRUE(library.hiddenItemsIdentifiers().empty());
}

TEST_F(RessourceLibraryTest, SearchMatchesEveryTermInTheLowercasedName) {
    auto& library = open();
    const auto group = library.addCustomRessourceGroup("G");
    const auto ids = addCustomItems(library, {"Red Dark", "Blue", "ÄRGER"}, group);
    // Terms are put in lower case too, so "Red" finds "Red Dark". They match anywhere in the name
    // and in any order, as "da" and "re" do, but all must match: "dark" with "blue" finds nothing.
    // "ärg" finding "ÄRGER" shows that letters beyond ASCII are handled.
    const struct {
        std::vector<std::string> terms;
        std::vector<std::string> found;
    } cases[] = {{{"Red"}, {ids[0]}},    {{"red"}, {ids[0]}}, {{"da", "re"}, {ids[0]}},
                 {{"dark", "blue"}, {}}, {{"ärg"}, {ids[2]}}, {{"E"}, {ids[0], ids[1], ids[2]}}};
    for (const auto& c : cases) {
        EXPECT_EQ(library.filteredRessourceIdentifiers(group.identifier, c.terms), c.found) << c.terms.front();
    }
    // One item is hidden and another loses its file, to show what a search reads and what it
    // leaves out.
    library.toggleRessourceIsHidden(ids[0]);
    fs::remove(itemFile(ids[1]));
    GradientRessourcesManager& reopened = open();
    // With no terms all identifiers come back, including the hidden item. No names are needed, so
    // the missing file goes unnoticed.
    EXPECT_EQ(reopened.filteredRessourceIdentifiers(group.identifier, {}), ids);
    // A term needs each item's name and so its file; the missing one makes the whole search throw,
    // not just drop that item.
    EXPECT_THROW((void)reopened.filteredRessourceIdentifiers(group.identifier, {"x"}), fnd::CocoaError);
    EXPECT_EQ(kindThrownBy([&] { (void)reopened.filteredRessourceIdentifiers("nothing", {}); }),
              ImageKitErrorKind::unknownError);
}

// The look for missing item files runs beside the main queue when the library is made; back
// on it, every entry whose file is gone leaves its group (and the favourites and hidden set)
// at once, with one write of the lists and one notice.
TEST_F(RessourceLibraryTest, MissingItemFilesLeaveTheirListsInOnePassWithOneWrite) {
    // Declared outside the block, because the identifiers are needed after the first library has
    // been replaced.
    std::vector<std::string> ids;
    {
        auto& library = open();
        ids = addCustomItems(library, {"kept", "gone", "also gone"});
        // The item that will go missing is made a favourite before the one that stays, so its
        // removal has to close the gap at the front.
        library.toggleRessourceIsFavorite(ids[1]);
        library.toggleRessourceIsFavorite(ids[0]);
        library.toggleRessourceIsHidden(ids[2]);
    }
    fs::remove(itemFile(ids[1]));
    fs::remove(itemFile(ids[2]));
    auto& library = open();
    // The result is applied on the main queue, so the test has to run that queue; the time limit
    // keeps a stuck pass from hanging the run.
    ASSERT_TRUE(dispatch::runMainUntil([&] { return library.missingItemsPassDone(); }, std::chrono::seconds(20)));
    EXPECT_EQ(library.customGroups()[0].ressourceIdentifiers, std::vector<std::string>{ids[0]});
    EXPECT_EQ(library.favorites().ressourceIdentifiers, std::vector<std::string>{ids[0]});
    EXPECT_TRUE(library.hiddenItemsIdentifiers().empty());
    // Two files are missing and one of them is in two lists, yet there is a single notice.
    EXPECT_EQ(posts, 1);
    // Opening again reads the lists from disk and so shows that the removal was saved, not only
    // made in memory.
    auto& reopened = open();
    EXPECT_EQ(reopened.customGroups()[0].ressourceIdentifiers, std::vector<std::string>{ids[0]});
    EXPECT_EQ(reopened.favorites().ressourceIdentifiers, std::vector<std::string>{ids[0]});
}

// Before, any failed read dropped the entry and saved the lists: a passing read error lost
// the user's item for good. Only a missing or undecodable file does so now.
TEST_F(RessourceLibraryTest, OnlyAMissingOrUndecodableItemFileDropsItsEntry) {
    {
        auto& library = open();
        addCustomItems(library, {"missing", "damaged", "unreadable"});
    }
    // A new library has no items in memory yet, so each request below has to read the file.
    auto& library = open();
    // A copy, since the group's own list shrinks as the loads below fail.
    const auto ids = library.customGroups()[0].ressourceIdentifiers;
    fs::remove(itemFile(ids[0]));
    std::ofstream(itemFile(ids[1]), std::ios::binary) << "garbage";
    fs::remove(itemFile(ids[2]));
    // A folder in the file's place exists but cannot be read as a file. That stands for a read
    // error that says nothing about the item being lost.
    fs::create_directory(itemFile(ids[2]));

    EXPECT_THROW((void)library.ressource(ids[0]), fnd::CocoaError);
    EXPECT_THROW((void)library.ressource(ids[1]), fnd::DecodingError);
    EXPECT_THROW((void)library.ressource(ids[2]), fnd::CocoaError);
    // After three failed loads only the entry with the read error is left.
    EXPECT_EQ(library.customGroups()[0].ressourceIdentifiers, std::vector<std::string>{ids[2]});
    // The two removals were saved as well, and the third entry is still in the file.
    EXPECT_EQ(open().customGroups()[0].ressourceIdentifiers, std::vector<std::string>{ids[2]});
    EXPECT_EQ(posts, 0);
}

TEST_F(RessourceLibraryTest, ARenameWhoseWriteFailsIsAnnouncedAndKeptInMemory) {
    auto& library = open();
    const auto ids = addCustomItems(library, {"Old"});
    // A folder with something in it takes the place of the item file, so the write cannot put a
    // file there.
    fs::remove(itemFile(ids[0]));
    fs::create_directory(itemFile(ids[0]));
    fs::create_directory(itemFile(ids[0]) / "keep");
    posts = 0;
    EXPECT_ANY_THROW(library.renameCustomRessource(ids[0], "New"));
    // The notice goes out although the call throws, because the new name is already in use in
    // memory.
    EXPECT_EQ(posts, 1);
    // This must come from memory, as there is no readable file under that identifier.
    EXPECT_EQ(library.ressource(ids[0])->name(), "New");
}

// ---- the gradient library

TEST_F(RessourceLibraryTest, GradientItemsRoundTripAndNeedAllThreeKeys) {
    // Items with equal names and gradients still get different identifiers, so a name can be used
    // more than once.
    const ColorGradientRessource first(redGradient(), "A"), second(redGradient(), "A");
    EXPECT_NE(first.identifier(), second.identifier());
    EXPECT_EQ(first.identifier().size(), 36u);

    auto& library = open();
    addCustomItems(library, {"Kept"});
    const std::string id = library.customGroups()[0].ressourceIdentifiers[0];
    // Opens a new library so that the item is decoded from its file and not handed back from
    // memory.
    auto copy = open().typedRessource(id);
    EXPECT_EQ(copy->identifier(), id);
    EXPECT_EQ(copy->name(), "Kept");
    EXPECT_EQ(copy->gradient(), redGradient());

    const plist::Value full = fnd::PropertyListEncoder().encodeValue(*copy);
    for (const char* key : {"Identifier", "Name", "Gradient"}) {
        // A fresh copy for each key, so that exactly one is missing at a time.
        plist::Dictionary without = *full.getIf<plist::Dictionary>();
        without.erase(key);
        EXPECT_THROW((void)fnd::PropertyListDecoder().decodeValue<ColorGradientRessource>(without), fnd::DecodingError)
            << key;
    }
}

TEST(GradientLibraryBundle, BuiltinGradientsAndNamesComeFromTheDataFolder) {
    // Run before the bundle is looked up by its identifier below.
    qik::QuorvinImageKitModuleInitialization::initializeModule();
    const auto bundle = fnd::Bundle::withIdentifier(qik::kQuorvinImageKitBundleIdentifier);
    ASSERT_TRUE(bundle);
    ASSERT_TRUE(fs::is_directory(qik::imageKitDataFolder())) << qik::imageKitDataFolder();
    const auto root = fs::temp_directory_path() / ("qik-builtin-" + std::to_string(::getpid()));
    // The user folder is a temporary one, which keeps the real one out of the test. The bundle
    // location is left empty, and the built-in groups are still expected.
    GradientRessourcesManager library({[&]() -> std::optional<fs::path> { return root; }, {}});
    ASSERT_FALSE(library.builtinGroups().empty());
    for (const auto& group : library.builtinGroups()) {
        // A name without a translation comes back unchanged, as "my own" does below, so a
        // difference here shows that a translation was found.
        EXPECT_NE(group.localizedName(), group.name);
        for (const auto& id : group.ressourceIdentifiers) {
            const auto item = library.typedRessource(id);
            EXPECT_EQ(item->identifier(), id);
            EXPECT_NE(item->localizedName(), item->name()) << id;
        }
    }
    EXPECT_EQ(library.favorites().localizedName(), "Favorites");
    EXPECT_EQ(library.makeNewPreset(redGradient()).name(), "Gradient");
    EXPECT_EQ(ColorGradientRessource(redGradient(), "Builtin.Group.Metals").localizedName(), "Metals");
    EXPECT_EQ(ColorGradientRessource(redGradient(), "my own").localizedName(), "my own");
    // Groups look up their names in the same way as items do.
    EXPECT_EQ((RessourceGroup{"x", "Builtin.Group.Nature", {}}.localizedName()), "Nature");
    std::error_code ec;
    fs::remove_all(root, ec);
}

// ---- the picker's row identifiers

TEST(TableItemTest, CasesDifferByKindAndPayload) {
    using qik::TableItem;
    // The same identifier can stand for a group, an item and a favourite. They must differ, or an
    // item shown in its group and among the favourites would give two rows with one identity.
    EXPECT_NE(TableItem::group("x"), TableItem::ressource("x"));
    EXPECT_NE(TableItem::group("x").hash(), TableItem::ressource("x").hash());
    EXPECT_NE(TableItem::ressource("x"), TableItem::favoriteRessource("x"));
    EXPECT_NE(TableItem::groupsDivider(1), TableItem::groupsDivider(2));
    EXPECT_EQ(TableItem::groupsDivider(1), TableItem::groupsDivider(1));
    // Equal items must have equal hashes, or lookups in hashed containers would miss them.
    EXPECT_EQ(TableItem::group("x").hash(), TableItem::group("x").hash());
}

TEST(TableItemTest, KeyedFormIsOneCaseKeyOverOnePayloadKey) {
    using qik::TableItem;
    // The case name is the outer key and the payload lies under "_0", so group "G" becomes group →
    // _0 → "G".
    const plist::Value encoded = fnd::PropertyListEncoder().encodeValue(TableItem::group("G"));
    EXPECT_EQ(encoded, plist::Value(plist::Dictionary{{"group", plist::Dictionary{{"_0", "G"}}}}));
    // Covers all four cases, including the divider, whose payload is a number and not text.
    for (const auto& item : {TableItem::group("G"), TableItem::ressource("r"), TableItem::favoriteRessource("f"),
                             TableItem::groupsDivider(2)}) {
        EXPECT_EQ(TableItem::fromPasteboardData(*item.pasteboardData()), item);
    }
    const plist::Dictionary inner{{"_0", "G"}};
    // Caught by hand, because the kind and the text of the error are checked and not only its
    // type.
    try {
        (void)fnd::PropertyListDecoder().decodeValue<TableItem>(
            plist::Dictionary{{"group", inner}, {"ressource", inner}});
        // Reached only if decoding did not throw.
        ADD_FAILURE() << "two case keys decoded";
    } catch (const fnd::DecodingError& e) {
        EXPECT_EQ(e.kind(), fnd::DecodingError::Kind::typeMismatch);
        EXPECT_EQ(e.debugDescription(), "Invalid number of keys found, expected one.");
    }
    // A key that names no case leaves nothing to decode, which is an error as well.
    EXPECT_THROW((void)fnd::PropertyListDecoder().decodeValue<TableItem>(plist::Dictionary{{"other", inner}}),
                 fnd::DecodingError);
    // Unknown keys are left out of the count, whatever their value, so one known key beside one
    // unknown still decodes.
    EXPECT_EQ(fnd::PropertyListDecoder().decodeValue<TableItem>(plist::Dictionary{{"group", inner}, {"other", 1}}),
              TableItem::group("G"));
    // The same dictionary that makes the decoder throw gives an empty result here, so pasteboard
    // data of another form needs no error handling by the caller.
    EXPECT_FALSE(TableItem::fromPasteboardData(plist::binaryData(plist::Dictionary{{"other", inner}})));
}

} // namespace
