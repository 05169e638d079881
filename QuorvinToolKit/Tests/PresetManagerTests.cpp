/*
 * Runs a PresetManager on property list files in a temporary folder and checks what it lists,
 * writes, logs and announces. The fixture points the data folder and the main bundle there,
 * installs a fake presenter and counts change notifications. The fake sheets only record their
 * arguments, so a save takes three steps in a fixed order: call savePreset, drain the main queue
 * so that the sheet starts, then call the recorded completion, which makes the change. The cached
 * list and the stored file are checked separately, because a failed write leaves them different.
 */
#include "QuorvinToolKit/Presets/PresetManager.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/Log.hpp"
#include "Platform/foundation/NotificationCenter.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace plist = fnd::plist;
using qtk::PresetManager;
using qtk::PresetPtr;
using qtk::PresetSetting;
using qtk::PresetSettingPtr;

// Also the name of the folder under the data home in which the presets folder lies.
constexpr const char* bundleIdentifier = "com.quorvin-it.PresetManagerTests";

struct Store final : PresetManager {};

// Stands in for the sheets and alerts of the user interface.
struct FakePresenter final : PresetManager::Presenter {
    // One recorded sheet. Keeping the completion lets a test end the sheet at a moment of its
    // choice, with a preset to save it or with null to cancel it.
    struct Save {
        std::vector<PresetSettingPtr> rows;
        PresetManager::InclusionEditor editor;
        std::function<void(PresetPtr)> completion;
    };
    std::vector<Save> saves;
    // Completions of the manage sheets, at the same positions as their identifiers in
    // manageIdentifiers.
    std::vector<std::function<void()>> manages;
    std::vector<std::string> manageIdentifiers;
    std::vector<std::string> errors;

    void runSaveSheet(std::vector<PresetSettingPtr> rows, PresetManager::InclusionEditor editor, QWidget*,
                      std::function<void(PresetPtr)> completion) override {
        saves.push_back({std::move(rows), editor, std::move(completion)});
    }
    void runManageSheet(std::string identifier, QWidget*, std::function<void()> completion) override {
        manageIdentifiers.push_back(std::move(identifier));
        manages.push_back(std::move(completion));
    }
    void presentError(std::exception_ptr error) override {
        // An exception_ptr gives no access to its exception, so it has to be rethrown to get at
        // the text.
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            errors.emplace_back(e.what());
        }
    }
};

// Takes values of any kind for both keys, so that tests can also build entries that a reader must
// refuse.
plist::Value entry(plist::Value name, plist::Value settings) {
    return plist::Dictionary{{"Name", std::move(name)}, {"Settings", std::move(settings)}};
}

// Each preset gets its position as its only setting: for A and B, Index is 0 and 1. With no names
// the file still has the Presets key with an empty array, which the store treats differently from
// a file without the key.
plist::Value fileOf(const std::vector<std::string>& names) {
    plist::Array entries;
    for (std::size_t i = 0; i < names.size(); ++i) {
        entries.push_back(entry(names[i], plist::Dictionary{{"Index", static_cast<std::int64_t>(i)}}));
    }
    return plist::Dictionary{{"Presets", std::move(entries)}};
}

std::vector<std::string> namesOf(const std::vector<PresetPtr>& presets) {
    std::vector<std::string> names;
    for (const PresetPtr& p : presets) {
        names.push_back(p->name());
    }
    return names;
}

// Creates missing folders and replaces an existing file. The stream is a temporary, so the file is
// flushed and closed before the function returns and can be read at once.
void writeBytes(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets a new fixture object and with it a store that has read nothing yet. The
// environment variable and the main bundle belong to the whole process, so SetUp remembers them
// and TearDown puts them back.
class PresetManagerTest : public testing::Test {
protected:
    void SetUp() override {
        m_previousMain = fnd::Bundle::main();
        static std::atomic<int> counter{0};
        // The process id keeps test processes that run at the same time apart, and the counter
        // does so for the tests within one process.
        m_root =
            fs::temp_directory_path() / ("qtk-presets-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        // The text is copied before setenv runs, because the pointer from getenv may not stay
        // valid after it. A variable that was not set leaves the optional empty, so TearDown
        // removes it instead of setting it to an empty text.
        if (const char* old = std::getenv("XDG_DATA_HOME")) {
            m_previousDataHome = old;
        }
        ::setenv("XDG_DATA_HOME", m_root.c_str(), 1);
        // The store finds its presets folder through the identifier of the main bundle, so this
        // has to be in place before a test reads or writes a list.
        fnd::Bundle::setMain(std::make_shared<fnd::Bundle>(
            plist::Dictionary{{std::string(fnd::bundleIdentifierKey), bundleIdentifier}}, std::vector<fs::path>{}));
        store.setPresenter(presenter);
        // Only notifications posted for this store are observed. The handler captures the fixture,
        // so TearDown must remove it before the fixture is destroyed.
        m_token = fnd::NotificationCenter::defaultCenter().addObserver(qtk::presetsDidChangeNotification, &store,
                                                                       [this](const fnd::Notification& n) {
                                                                           EXPECT_EQ(n.object, &store);
                                                                           EXPECT_TRUE(n.userInfo.empty());
                                                                           ++notifications;
                                                                       });
    }

    void TearDown() override {
        // Runs what is still queued while the store, the presenter and the folder exist, so that
        // no work of this test is left for the next one.
        dispatch::drainMain();
        fnd::NotificationCenter::defaultCenter().removeObserver(m_token);
        if (m_previousDataHome) {
            ::setenv("XDG_DATA_HOME", m_previousDataHome->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
        fnd::Bundle::setMain(m_previousMain);
        // With an error code, a failed clean-up does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    fs::path presetsFolder() const { return m_root / bundleIdentifier / "Presets"; }
    fs::path customFile(const std::string& identifier) const { return presetsFolder() / (identifier + ".plist"); }
    // Writes the file without telling the store, as if it had been there from an earlier run.
    void writeCustom(const std::string& identifier, const plist::Value& root) const {
        const auto bytes = plist::binaryData(root);
        writeBytes(customFile(identifier), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    plist::Value readCustom(const std::string& identifier) const {
        return plist::readBinary(plist::readFileData(customFile(identifier)));
    }
    // Meant for files known to be well formed: the pointers from getIf and find are used without a
    // test for null. It reads the file itself, so it shows what was stored and not what the store
    // has cached.
    std::vector<std::string> storedNames(const std::string& identifier) const {
        std::vector<std::string> names;
        const plist::Value stored = readCustom(identifier);
        for (const plist::Value& e : *stored.getIf<plist::Dictionary>()->find("Presets")->getIf<plist::Array>()) {
            names.push_back(*e.getIf<plist::Dictionary>()->find("Name")->getIf<std::string>());
        }
        return names;
    }

    // Runs a save through the fake sheet, which yields a preset of that name.
    void saveNamed(const std::string& identifier, const std::string& name) {
        const std::vector<PresetSettingPtr> rows{std::make_shared<PresetSetting>("Radius", 4.0)};
        // This call only queues the sheet, so the queue must be drained before the recorded save
        // can be looked up. The last one is taken, which lets a test save more than once.
        store.savePreset(rows, identifier, nullptr);
        dispatch::drainMain();
        ASSERT_FALSE(presenter->saves.empty());
        auto save = presenter->saves.back();
        save.completion(PresetManager::makePreset(name, save.rows));
    }

    fs::path root() const { return m_root; }

    Store store;
    std::shared_ptr<FakePresenter> presenter = std::make_shared<FakePresenter>();
    int notifications = 0;

private:
    fs::path m_root;
    std::optional<std::string> m_previousDataHome;
    std::shared_ptr<fnd::Bundle> m_previousMain;
    fnd::ObserverToken m_token;
};

TEST_F(PresetManagerTest, ReadingSkipsEntriesWithoutTextNameOrDictionarySettings) {
    // Of the five entries, the second has a number as its name, the fourth has text as its
    // settings, and the last has no settings at all. An empty dictionary is enough, so "Third"
    // stays.
    plist::Array entries{entry("First", plist::Dictionary{{"Amount", 1.0}}),
                         entry(std::int64_t{2}, plist::Dictionary{}), entry("Third", plist::Dictionary{}),
                         entry("No settings", std::string("x")), plist::Dictionary{{"Name", "Bare"}}};
    writeCustom("reading", plist::Dictionary{{"Presets", entries}, {"Other", plist::Array{}}});
    const auto presets = store.customPresetsForIdentifier("reading");
    EXPECT_EQ(namesOf(presets), (std::vector<std::string>{"First", "Third"}));
    EXPECT_EQ(presets[0]->settings(), (plist::Dictionary{{"Amount", 1.0}}));
    // The lists hold the cached presets themselves.
    EXPECT_EQ(store.customPresetsForIdentifier("reading")[0], presets[0]);
}

TEST_F(PresetManagerTest, XmlFilesAreReadAndRewrittenBinary) {
    writeBytes(customFile("xml"), R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>Presets</key>
    <array>
        <dict><key>Name</key><string>Gentle</string>
              <key>Settings</key><dict><key>Radius</key><real>2.5</real></dict></dict>
        <dict><key>Name</key><string>Strong</string>
              <key>Settings</key><dict><key>Radius</key><integer>40</integer></dict></dict>
    </array>
</dict>
</plist>
)");
    EXPECT_EQ(namesOf(store.customPresetsForIdentifier("xml")), (std::vector<std::string>{"Gentle", "Strong"}));
    EXPECT_EQ(store.customPresetsForIdentifier("xml")[0]->settings(), (plist::Dictionary{{"Radius", 2.5}}));
    // A save writes the whole list again, so the two presets read from XML go into the binary file
    // together with the new one.
    saveNamed("xml", "Third");
    // A binary property list starts with these eight characters.
    EXPECT_EQ(readBytes(customFile("xml")).substr(0, 8), "bplist00");
    EXPECT_EQ(storedNames("xml"), (std::vector<std::string>{"Gentle", "Strong", "Third"}));
    EXPECT_FALSE(fs::exists(customFile("xml").string() + ".damaged"));
}

TEST_F(PresetManagerTest, SaveAppendsWritesAndNotifiesOnce) {
    writeCustom("save", fileOf({"A", "B"}));
    const std::vector<PresetSettingPtr> rows{std::make_shared<PresetSetting>("Radius", 4.0),
                                             std::make_shared<PresetSetting>("Mode", "Soft")};
    store.savePreset(rows, "save", nullptr);
    // The sheet starts from the main queue, after the call has returned.
    EXPECT_TRUE(presenter->saves.empty());
    dispatch::drainMain();
    ASSERT_EQ(presenter->saves.size(), 1u);
    EXPECT_EQ(presenter->saves[0].editor, PresetManager::InclusionEditor::shown);
    // The rows are shared, so the change made here is seen by makePreset in the next step. "Mode"
    // is left out of the saved settings for that reason.
    presenter->saves[0].rows[1]->setIncluded(false);
    presenter->saves[0].completion(PresetManager::makePreset("A", presenter->saves[0].rows));

    // Names are not compared: a second "A" comes last.
    EXPECT_EQ(namesOf(store.customPresetsForIdentifier("save")), (std::vector<std::string>{"A", "B", "A"}));
    // The new preset is at position 2, behind the two from the file, and holds only the row that
    // stayed included.
    EXPECT_EQ(store.customPresetsForIdentifier("save")[2]->settings(), (plist::Dictionary{{"Radius", 4.0}}));
    EXPECT_EQ(notifications, 1);

    // Binary, with only the keys of the format.
    const std::string bytes = readBytes(customFile("save"));
    EXPECT_EQ(bytes.substr(0, 8), "bplist00");
    const plist::Value stored = readCustom("save");
    // This reference points into stored, which must therefore outlive the loop below.
    const auto& rootDictionary = *stored.getIf<plist::Dictionary>();
    ASSERT_EQ(rootDictionary.size(), 1u);
    for (const plist::Value& e : *rootDictionary.find("Presets")->getIf<plist::Array>()) {
        const auto& d = *e.getIf<plist::Dictionary>();
        EXPECT_EQ(d.size(), 2u);
        EXPECT_TRUE(d.find("Name") && d.find("Settings"));
    }
    EXPECT_EQ(storedNames("save"), (std::vector<std::string>{"A", "B", "A"}));
}

TEST_F(PresetManagerTest, CancelledSheetWritesAndPostsNothing) {
    store.savePreset(plist::Dictionary{{"Radius", 2.0}}, "cancel", nullptr);
    dispatch::drainMain();
    ASSERT_EQ(presenter->saves.size(), 1u);
    // A null preset is the sheet's way of reporting that it was cancelled.
    presenter->saves[0].completion(nullptr);
    EXPECT_EQ(notifications, 0);
    // Cancelling creates no file at all, not even one with an empty list.
    EXPECT_FALSE(fs::exists(customFile("cancel")));
    EXPECT_TRUE(store.customPresetsForIdentifier("cancel").empty());
}

TEST_F(PresetManagerTest, DictionaryFormOffersEveryEntryWithoutTheEditor) {
    // Each entry of the dictionary becomes a row, in the order written here, and the checks by
    // position below depend on that order.
    store.savePreset(plist::Dictionary{{"Radius", 2.0}, {"Mode", "Hard"}, {"On", true}}, "dictionary", nullptr);
    dispatch::drainMain();
    ASSERT_EQ(presenter->saves.size(), 1u);
    const auto& save = presenter->saves[0];
    EXPECT_EQ(save.editor, PresetManager::InclusionEditor::hidden);
    ASSERT_EQ(save.rows.size(), 3u);
    EXPECT_EQ(save.rows[0]->name(), "Radius");
    EXPECT_EQ(save.rows[1]->localizedName(), "Mode");
    EXPECT_EQ(save.rows[2]->setting(), plist::Value(true));
    for (const auto& row : save.rows) {
        EXPECT_TRUE(row->included());
    }
    save.completion(PresetManager::makePreset("Everything", save.rows));
    EXPECT_EQ(store.customPresetsForIdentifier("dictionary")[0]->settings(),
              (plist::Dictionary{{"Radius", 2.0}, {"Mode", "Hard"}, {"On", true}}));
}

TEST_F(PresetManagerTest, MadePresetTakesIncludedRowsLaterNameWins) {
    std::vector<PresetSettingPtr> rows{std::make_shared<PresetSetting>("A", 1.0),
                                       std::make_shared<PresetSetting>("B", 2.0),
                                       std::make_shared<PresetSetting>("A", 3.0)};
    // Leaves the two rows named "A". They share one key in the dictionary, so the later value 3.0
    // replaces 1.0.
    rows[1]->setIncluded(false);
    const PresetPtr preset = PresetManager::makePreset("Mixed", rows);
    EXPECT_EQ(preset->name(), "Mixed");
    EXPECT_EQ(preset->settings(), (plist::Dictionary{{"A", 3.0}}));
    for (auto& row : rows) {
        row->setIncluded(false);
    }
    // With no row included a preset is still made, only with empty settings.
    EXPECT_TRUE(PresetManager::makePreset("None", rows)->settings().empty());
}

TEST_F(PresetManagerTest, DeleteRemovesThePositionsOfTheListBefore) {
    writeCustom("delete", fileOf({"A", "B", "C", "D", "E"}));
    // Both positions refer to the list before the call, so 1 is B and 3 is D. Removing B first and
    // then looking up 3 in the shorter list would remove E instead.
    store.deleteCustomPresetsForIdentifier("delete", {1, 3});
    EXPECT_EQ(namesOf(store.customPresetsForIdentifier("delete")), (std::vector<std::string>{"A", "C", "E"}));
    EXPECT_EQ(storedNames("delete"), (std::vector<std::string>{"A", "C", "E"}));
    EXPECT_EQ(notifications, 1);
    store.deleteCustomPresetsForIdentifier("delete", {0, 1, 2});
    // The file stays, with an empty list.
    EXPECT_TRUE(storedNames("delete").empty());
    EXPECT_EQ(notifications, 2);
}

TEST_F(PresetManagerTest, MoveDropsTheBlockBeforeTheRow) {
    struct Case {
        std::vector<std::string> list;
        qtk::IndexSet positions;
        std::size_t row;
        std::vector<std::string> expected;
    };
    // Positions and row both refer to the list before the move. In the first case A and D are
    // taken out and put, in their old order, in front of C, which was at row 2: B, A, D, C, E. A
    // row equal to the length, as in the third case, means the end of the list.
    const Case cases[] = {
        {{"A", "B", "C", "D", "E"}, {0, 3}, 2, {"B", "A", "D", "C", "E"}},
        {{"A", "B", "C", "D"}, {3}, 0, {"D", "A", "B", "C"}},
        {{"A", "B", "C", "D"}, {0}, 4, {"B", "C", "D", "A"}},
        {{"A", "B", "C", "D"}, {1, 2}, 1, {"A", "B", "C", "D"}},
        {{"A", "B", "C", "D"}, {}, 2, {"A", "B", "C", "D"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case needs an identifier of its own, since the store would otherwise go on with the
        // cached list of the case before.
        const std::string identifier = "move" + std::to_string(n++);
        SCOPED_TRACE(identifier);
        writeCustom(identifier, fileOf(c.list));
        store.moveCustomPresetsForIdentifier(identifier, c.positions, c.row);
        EXPECT_EQ(namesOf(store.customPresetsForIdentifier(identifier)), c.expected);
        EXPECT_EQ(storedNames(identifier), c.expected);
        // n has already been raised, so this expects one notification per move, including the last
        // two, which leave the list as it was.
        EXPECT_EQ(notifications, n);
    }
}

TEST_F(PresetManagerTest, PositionsOutsideTheListAreFatal) {
    writeCustom("fatal", fileOf({"A", "B"}));
    // With two presets the valid positions are 0 and 1. EXPECT_DEATH runs the statement in a child
    // process, so the store used here is not changed by it.
    EXPECT_DEATH(store.deleteCustomPresetsForIdentifier("fatal", {2}), "outside the list");
    // A row may equal the length, 2, to mean the end of the list, so the first one refused is 3.
    EXPECT_DEATH(store.moveCustomPresetsForIdentifier("fatal", {0}, 3), "outside the list");
    EXPECT_DEATH(store.moveCustomPresetsForIdentifier("fatal", {5}, 0), "outside the list");
}

TEST_F(PresetManagerTest, ManageRunsOnlyWithCustomPresetsAndWritesWhenItEnds) {
    store.managePresets("manage", nullptr);
    dispatch::drainMain();
    EXPECT_TRUE(presenter->manages.empty());
    EXPECT_EQ(notifications, 0);

    // The file appears only after the first call, and the second call still finds its presets. A
    // missing file therefore leaves no empty list behind in the cache.
    writeCustom("manage", fileOf({"A", "B"}));
    store.managePresets("manage", nullptr);
    EXPECT_TRUE(presenter->manages.empty());
    dispatch::drainMain();
    ASSERT_EQ(presenter->manages.size(), 1u);
    EXPECT_EQ(presenter->manageIdentifiers[0], "manage");
    // A rename in the sheet changes the cached preset; the end of the sheet writes it.
    store.customPresetsForIdentifier("manage")[1]->setName("Renamed");
    presenter->manages[0]();
    EXPECT_EQ(storedNames("manage"), (std::vector<std::string>{"A", "Renamed"}));
    EXPECT_EQ(notifications, 1);
}

TEST_F(PresetManagerTest, DamagedFileIsSetAsideNotOverwritten) {
    fnd::LogCapture captured("com.quorvin-it.QuorvinToolKit:Presets");
    struct Case {
        const char* name;
        // Held as a std::string, because the binary lists built below can contain zero bytes, at
        // which a C string would end.
        std::string bytes;
    };
    const auto wrongRoot = plist::binaryData(plist::Dictionary{{"Presets", plist::Array{std::string("A")}}});
    const auto noPresets = plist::binaryData(plist::Dictionary{{"Other", plist::Array{}}});
    const auto arrayRoot = plist::binaryData(plist::Array{});
    // The first two cannot be parsed, while the other three are proper property lists of the wrong
    // shape. An array of texts counts as damage, whereas a dictionary that merely lacks a usable
    // name or settings is skipped, as the test on reading shows.
    const Case cases[] = {
        {"not a property list", "these are not presets"},
        {"truncated binary", "bplist00\xd1\x01"},
        {"array of texts", std::string(wrongRoot.begin(), wrongRoot.end())},
        {"no Presets", std::string(noPresets.begin(), noPresets.end())},
        {"array root", std::string(arrayRoot.begin(), arrayRoot.end())},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string identifier = "damaged" + std::to_string(n++);
        writeBytes(customFile(identifier), c.bytes);
        captured.clear();
        EXPECT_TRUE(store.customPresetsForIdentifier(identifier).empty());
        // The second read must give the same empty list without logging again.
        EXPECT_TRUE(store.customPresetsForIdentifier(identifier).empty());
        const std::string output = captured.text();
        // One line, once per identifier.
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1);
        EXPECT_NE(output.find(customFile(identifier).string()), std::string::npos);

        // The new list needs the place of the damaged file, so the old bytes have to turn up
        // unchanged under the name with ".damaged", and the file itself holds only the new preset.
        saveNamed(identifier, "New");
        EXPECT_EQ(readBytes(fs::path(customFile(identifier).string() + ".damaged")), c.bytes);
        EXPECT_EQ(storedNames(identifier), (std::vector<std::string>{"New"}));
        EXPECT_TRUE(presenter->errors.empty());
    }
}

TEST_F(PresetManagerTest, DamagedCopyReplacesAnOlderOne) {
    fnd::LogCapture captured("com.quorvin-it.QuorvinToolKit:Presets");
    writeBytes(customFile("older"), "old damage");
    // A copy set aside earlier does not block the rename. It is replaced, so only the latest
    // damage is kept.
    writeBytes(fs::path(customFile("older").string() + ".damaged"), "older damage");
    captured.clear();
    (void)store.customPresetsForIdentifier("older");
    (void)captured.text();
    saveNamed("older", "New");
    EXPECT_EQ(readBytes(fs::path(customFile("older").string() + ".damaged")), "old damage");
    // A file that is a folder cannot be read either.
    fs::create_directories(customFile("folder"));
    captured.clear();
    EXPECT_TRUE(store.customPresetsForIdentifier("folder").empty());
    EXPECT_FALSE(captured.text().empty());
    saveNamed("folder", "New");
    // The folder is set aside under the new name just as a file would be, which frees the path for
    // the list.
    EXPECT_TRUE(fs::is_directory(customFile("folder").string() + ".damaged"));
    EXPECT_EQ(storedNames("folder"), (std::vector<std::string>{"New"}));
}

TEST_F(PresetManagerTest, FailedSetAsideFailsTheWriteAndKeepsTheFile) {
    fnd::LogCapture captured("com.quorvin-it.QuorvinToolKit:Presets");
    writeBytes(customFile("stuck"), "damaged bytes");
    // A non-empty folder in the way of the rename.
    writeBytes(fs::path(customFile("stuck").string() + ".damaged") / "inside", "x");
    captured.clear();
    (void)store.customPresetsForIdentifier("stuck");
    (void)captured.text();
    saveNamed("stuck", "New");
    EXPECT_EQ(presenter->errors.size(), 1u);
    // Writing in spite of the failed rename would destroy the only copy of these bytes, so the
    // write has to stop there.
    EXPECT_EQ(readBytes(customFile("stuck")), "damaged bytes");
    // The change stays in memory and is still announced.
    EXPECT_EQ(namesOf(store.customPresetsForIdentifier("stuck")), (std::vector<std::string>{"New"}));
    EXPECT_EQ(notifications, 1);
}

TEST_F(PresetManagerTest, MissingFileIsNotDamaged) {
    fnd::LogCapture captured("com.quorvin-it.QuorvinToolKit:Presets");
    captured.clear();
    // Having no file yet is the normal state before the first save, so nothing is logged and
    // nothing set aside.
    EXPECT_TRUE(store.customPresetsForIdentifier("missing").empty());
    saveNamed("missing", "First");
    EXPECT_EQ(captured.text(), "");
    EXPECT_FALSE(fs::exists(customFile("missing").string() + ".damaged"));
    EXPECT_EQ(storedNames("missing"), (std::vector<std::string>{"First"}));
}

TEST_F(PresetManagerTest, WriteFailureIsPresentedAndTheChangeKept) {
    // The presets folder cannot be created while a plain file has its name. This makes the write
    // fail for every user, root included, whom missing write permission would not stop.
    writeBytes(root() / bundleIdentifier / "Presets", "a file where the folder belongs");
    saveNamed("unwritable", "Kept");
    EXPECT_EQ(presenter->errors.size(), 1u);
    EXPECT_EQ(namesOf(store.customPresetsForIdentifier("unwritable")), (std::vector<std::string>{"Kept"}));
    EXPECT_EQ(notifications, 1);
}

TEST_F(PresetManagerTest, EmptyIdentifierChangesMemoryOnly) {
    saveNamed("", "Nameless");
    EXPECT_EQ(namesOf(store.customPresetsForIdentifier("")), (std::vector<std::string>{"Nameless"}));
    EXPECT_EQ(notifications, 1);
    // With an empty identifier the file name would be just ".plist", so that is the name to look
    // for.
    EXPECT_FALSE(fs::exists(presetsFolder() / ".plist"));
}

TEST_F(PresetManagerTest, WithoutSupportFolderListsAreEmptyAndNothingIsWritten) {
    writeCustom("nofolder", fileOf({"A"}));
    // Without a bundle identifier there is no presets folder to name, so the store cannot find the
    // file written above.
    fnd::Bundle::setMain(std::make_shared<fnd::Bundle>(plist::Dictionary{}, std::vector<fs::path>{}));
    EXPECT_TRUE(store.customPresetsForIdentifier("nofolder").empty());
    saveNamed("nofolder", "B");
    EXPECT_EQ(notifications, 1);
    // Having no folder is no failed write: the change is made in memory and announced, and no
    // error is presented.
    EXPECT_TRUE(presenter->errors.empty());
    fnd::Bundle::setMain(std::make_shared<fnd::Bundle>(
        plist::Dictionary{{std::string(fnd::bundleIdentifierKey), bundleIdentifier}}, std::vector<fs::path>{}));
    // The file still holds only A, so saving B did not replace it.
    EXPECT_EQ(storedNames("nofolder"), (std::vector<std::string>{"A"}));
}

TEST_F(PresetManagerTest, WithoutPresenterSheetsEndAsCancelledAndErrorsArePrinted) {
    fnd::LogCapture captured("com.quorvin-it.QuorvinToolKit:Presets");
    // A second store with no presenter set. Its sheets end at once as cancelled, which leaves both
    // presets in the list.
    Store bare;
    writeCustom("bare", fileOf({"A", "B"}));
    bare.savePreset(plist::Dictionary{{"Radius", 1.0}}, "bare", nullptr);
    bare.managePresets("bare", nullptr);
    dispatch::drainMain();
    EXPECT_EQ(namesOf(bare.customPresetsForIdentifier("bare")), (std::vector<std::string>{"A", "B"}));

    // The list was cached by the read above, so removing the folder does not empty it. Only the
    // write that follows the deletion fails, and B stays as the one preset left.
    fs::remove_all(presetsFolder());
    writeBytes(presetsFolder(), "a file where the folder belongs");
    captured.clear();
    bare.deleteCustomPresetsForIdentifier("bare", {0});
    const std::string output = captured.text();
    // With no presenter to show it, the error appears as a single line in the log.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1);
    EXPECT_EQ(namesOf(bare.customPresetsForIdentifier("bare")), (std::vector<std::string>{"B"}));
}

TEST_F(PresetManagerTest, PythonReadsTheWrittenFile) {
    if (!fs::exists("/usr/bin/python3")) {
        GTEST_SKIP() << "no python3";
    }
    writeCustom("python", fileOf({"A"}));
    // The ampersand would need escaping in XML. Python must read the name back exactly as it was
    // given.
    saveNamed("python", "B & C");
    // Prints the sorted keys of the root and of each entry next to the names, so a stray key
    // anywhere in the file would change the output.
    const std::string command = "/usr/bin/python3 -c \"import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                                "print(sorted(d), [(e['Name'], sorted(e)) for e in d['Presets']])\" '" +
                                customFile("python").string() + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512] = {};
    const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, pipe);
    // The exit status is checked first, so a file that Python cannot load fails here and not in
    // the comparison of the text.
    ASSERT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(std::string(buffer, got), "['Presets'] [('A', ['Name', 'Settings']), ('B & C', ['Name', 'Settings'])]\n");
}

// Adds a resource folder for built-in presets beside the custom ones. It lies under the same
// temporary root, so the inherited TearDown removes it too.
class BuiltinPresetsTest : public PresetManagerTest {
protected:
    fs::path resource(const std::string& identifier) const {
        return root() / "Resources" / "Presets" / (identifier + ".plist");
    }
    void writeResource(const std::string& identifier, const plist::Value& value) const {
        const auto bytes = plist::binaryData(value);
        writeBytes(resource(identifier), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    // Makes a new bundle object on each call, all for the same resource folder.
    fnd::Bundle resources() const {
        return fnd::Bundle(plist::Dictionary{{std::string(fnd::bundleIdentifierKey), "com.quorvin-it.Resources"}},
                           std::vector<fs::path>{root() / "Resources"});
    }
};

TEST_F(BuiltinPresetsTest, ReadOnceAndCachedByIdentifier) {
    writeResource("builtin", fileOf({"Soft", "Hard"}));
    EXPECT_EQ(namesOf(store.builtinPresetsForIdentifier("builtin", resources())),
              (std::vector<std::string>{"Soft", "Hard"}));
    // With the file deleted and a bundle that has no folders, the list can only come from the
    // cache.
    fs::remove(resource("builtin"));
    const fnd::Bundle other(plist::Dictionary{}, {});
    EXPECT_EQ(namesOf(store.builtinPresetsForIdentifier("builtin", other)), (std::vector<std::string>{"Soft", "Hard"}));
    // A resource that does not exist gives an empty list, and the check below expects no error for
    // it.
    EXPECT_TRUE(store.builtinPresetsForIdentifier("absent", resources()).empty());
    EXPECT_TRUE(presenter->errors.empty());
}

TEST_F(BuiltinPresetsTest, XmlResourcesAreRead) {
    const auto xml = plist::xmlData(fileOf({"Soft"}));
    writeBytes(resource("xml"), std::string_view(reinterpret_cast<const char*>(xml.data()), xml.size()));
    EXPECT_EQ(namesOf(store.builtinPresetsForIdentifier("xml", resources())), (std::vector<std::string>{"Soft"}));
}

TEST_F(BuiltinPresetsTest, WithoutPresetsRetriedEmptyListCached) {
    writeResource("retry", plist::Dictionary{{"Other", plist::Array{}}});
    EXPECT_TRUE(store.builtinPresetsForIdentifier("retry", resources()).empty());
    // The file without the Presets key left nothing in the cache, so this later version is read.
    writeResource("retry", fileOf({"Later"}));
    EXPECT_EQ(namesOf(store.builtinPresetsForIdentifier("retry", resources())), (std::vector<std::string>{"Later"}));

    writeResource("empty", fileOf({}));
    EXPECT_TRUE(store.builtinPresetsForIdentifier("empty", resources()).empty());
    // An empty Presets array is a valid answer and was cached, so this new content is not seen.
    writeResource("empty", fileOf({"Ignored"}));
    EXPECT_TRUE(store.builtinPresetsForIdentifier("empty", resources()).empty());
}

TEST_F(BuiltinPresetsTest, UnparsableResourceIsPresented) {
    writeBytes(resource("garbage"), "no property list");
    EXPECT_TRUE(store.builtinPresetsForIdentifier("garbage", resources()).empty());
    // Unlike an absent resource, one that exists but cannot be parsed is reported to the
    // presenter.
    EXPECT_EQ(presenter->errors.size(), 1u);
    // Built-in files are never set aside.
    EXPECT_FALSE(fs::exists(resource("garbage").string() + ".damaged"));
}

} // namespace
