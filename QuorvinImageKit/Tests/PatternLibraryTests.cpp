// Bitmap patterns in their keyed form, thumbnail and clipboard data, and the pattern library
// with its built-in groups and the user's custom group on disk.
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Patterns/PatternManager.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace qiktest;
using fnd::plist::Dictionary;
using fnd::plist::Value;

// A tile whose top row (y = 0 on the page) is red, the rest opaque blue.
std::shared_ptr<qik::BitmapPattern> upsideTile(std::string identifier, std::string name, double width, double height,
                                               cg::ColorSpaceModel model = cg::ColorSpaceModel::rgb, int depth = 8) {
    const cg::Rect rect{0, 0, width, height};
    // The red strip covers y from 0 to 1 and hides the blue there. In a tile 3 high, a sample at y
    // 0.5 is red, while 1.5 and 2.5 are blue, which is how the tests below tell top from bottom.
    const ci::Image image = solid({1, 0, 0, 1}, {0, 0, width, 1}).compositedOver(solid({0, 0, 1, 1}, rect));
    return std::make_shared<qik::BitmapPattern>(std::move(identifier), std::move(name),
                                                qic::PixelBufferFactory::make(model, depth, image, rect, ""));
}

Dictionary patternKeyedForm(const qik::BitmapPattern& pattern) {
    // The result is copied out of the temporary encoded value before that value goes away. The
    // dereference relies on a pattern encoding to a dictionary at its top level.
    return *fnd::PropertyListEncoder().encodeValue(pattern).getIf<Dictionary>();
}

std::shared_ptr<qik::BitmapPattern> decodedPattern(const Dictionary& form) {
    return fnd::PropertyListDecoder().decodeValue<std::shared_ptr<qik::BitmapPattern>>(Value(form));
}

// Runs f and hands the caught Error back by value, so the caller can check its code. Another
// standard exception is recorded as a failure and thrown on, which ends the calling test.
template <typename Error>
Error thrownBy(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "another error: " << e.what();
        throw;
    }
    ADD_FAILURE() << "nothing thrown";
    // There is no Error to return at this point, so the helper has to leave by throwing. The throw
    // stands outside the try block, so the handlers above don't catch it and report a second
    // failure.
    throw std::runtime_error("nothing thrown");
}

TEST(BitmapPatternTest, TheKeyedFormRoundTripsAndStoresTheTileUpsideDown) {
    for (const auto& [model, depth] : {std::pair{cg::ColorSpaceModel::rgb, 8}, std::pair{cg::ColorSpaceModel::rgb, 16},
                                       std::pair{cg::ColorSpaceModel::monochrome, 8}}) {
        SCOPED_TRACE(depth);
        // Width and height differ, so swapping them would show in the size comparison below. With
        // 3 rows, the red one moves from y 0.5 to y 2.5 when the tile is flipped.
        const auto tile = upsideTile("ID-1", "Bricks", 5, 3, model, depth);
        const Dictionary form = patternKeyedForm(*tile);
        EXPECT_EQ(*form.find("Type")->getIf<std::string>(), "Pattern");
        EXPECT_EQ(*form.find("Subtype")->getIf<std::string>(), "Bitmap");
        EXPECT_EQ(*form.find("Version")->getIf<std::int64_t>(), 1);
        EXPECT_FALSE(form.contains("Pixel Buffer"));

        // Files of peers and of earlier versions hold the bottom row first: the stored
        // buffer's last row is the tile's top one.
        const auto stored = fnd::PropertyListDecoder().decodeValue<qic::PixelBufferDecoder>(*form.find("Bitmap"));
        const ci::Image storedImage = stored.pixelBuffer()->image();
        EXPECT_GT(pixel(storedImage, 0.5, 2.5)[0], 0.9f);
        EXPECT_LT(pixel(storedImage, 0.5, 0.5)[0], 0.1f);

        const auto back = decodedPattern(form);
        EXPECT_EQ(back->identifier(), "ID-1");
        EXPECT_EQ(back->localizedName(), "Bricks");
        EXPECT_EQ(back->size(), tile->size());
        EXPECT_EQ(back->bitmap()->model(), model);
        EXPECT_EQ(back->bitmap()->bitDepth(), depth);
        // The three heights are the centres of the tile's three rows. If decoding did not turn the
        // stored bitmap back over, y 0.5 would give blue where the tile has red.
        for (const double y : {0.5, 1.5, 2.5}) {
            expectPixelNear(pixel(back->image(), 2.5, y), pixel(tile->image(), 2.5, y));
        }
    }
}

TEST(BitmapPatternTest, DecodingAcceptsOlderFormsAndRefusesOthers) {
    const Dictionary form = patternKeyedForm(*upsideTile("ID-2", "Stone", 2, 2));
    // Works on a copy of the valid form, so the cases don't add up: a form refused below differs
    // from a readable one in a single entry.
    const auto changed = [&](const std::function<void(Dictionary&)>& change) {
        Dictionary d = form;
        change(d);
        return d;
    };
    // Without "Subtype", "Version" and "Name": still a pattern.
    Dictionary bare;
    for (const auto& key : {"Type", "Identifier", "Bitmap"}) {
        bare.set(key, *form.find(key));
    }
    EXPECT_EQ(decodedPattern(bare)->identifier(), "ID-2");
    EXPECT_EQ(decodedPattern(bare)->localizedName(), "");
    EXPECT_EQ(decodedPattern(changed([](Dictionary& d) { d.set("Version", Value(std::int64_t{1})); }))->identifier(),
              "ID-2");

    // One edit that makes a valid form unreadable, with the code expected for it; the label names
    // the case in a failure message.
    struct Case {
        const char* what;
        std::function<void(Dictionary&)> change;
        fnd::CocoaError::Code code;
    };
    // These entries are present but hold an unacceptable value. An empty identifier is refused on
    // reading just as the encoder refuses it on writing further down.
    const Case corrupt[] = {
        {"a gradient", [](Dictionary& d) { d.set("Type", Value(std::string("Gradient"))); },
         fnd::CocoaError::Code::fileReadCorruptFile},
        {"a vector subtype", [](Dictionary& d) { d.set("Subtype", Value(std::string("Vector"))); },
         fnd::CocoaError::Code::fileReadCorruptFile},
        {"no identifier", [](Dictionary& d) { d.set("Identifier", Value(std::string())); },
         fnd::CocoaError::Code::fileReadCorruptFile},
    };
    for (const Case& c : corrupt) {
        SCOPED_TRACE(c.what);
        const Dictionary d = changed(c.change);
        EXPECT_EQ(thrownBy<fnd::CocoaError>([&] { (void)decodedPattern(d); }).code(), c.code);
    }
    // The entry is removed rather than altered here. A missing bitmap still counts as a corrupt
    // file, unlike a missing "Type", which surfaces as a decoding error.
    Dictionary noBitmap = form;
    noBitmap.erase("Bitmap");
    EXPECT_EQ(thrownBy<fnd::CocoaError>([&] { (void)decodedPattern(noBitmap); }).code(),
              fnd::CocoaError::Code::fileReadCorruptFile);
    // A version above 1 is refused with the kit's own error type, not as a corrupt file, so a
    // caller can tell a form that is too new from a damaged one.
    const Dictionary newer = changed([](Dictionary& d) { d.set("Version", Value(std::int64_t{2})); });
    EXPECT_EQ(thrownBy<qik::ImageKitError>([&] { (void)decodedPattern(newer); }).code(), 100);
    Dictionary untyped = form;
    untyped.erase("Type");
    (void)thrownBy<fnd::DecodingError>([&] { (void)decodedPattern(untyped); });

    // Nothing could find a pattern without an identifier again.
    const auto anonymous = upsideTile("", "Nameless", 2, 2);
    // The encoder throws for an empty identifier, while the clipboard function below reports the
    // same refusal through an empty result.
    EXPECT_EQ(thrownBy<fnd::CocoaError>([&] { (void)fnd::PropertyListEncoder().encode(*anonymous); }).code(),
              fnd::CocoaError::Code::fileWriteUnknown);
    EXPECT_FALSE(qik::patternPropertyListData(*anonymous));
}

TEST(BitmapPatternTest, StoredNamesOfTheBuiltInTableComeBackTranslated) {
    // The process id keeps test processes running at the same time out of each other's folders.
    const fs::path folder = fs::temp_directory_path() / ("pattern-names-" + std::to_string(::getpid()));
    fs::create_directories(folder / "en.lproj");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the bundle that reads the table is registered.
    std::ofstream(folder / "en.lproj" / "Patterns.strings") << "\"Bricks\" = \"Red Bricks\";\n";
    // Fetched before the registration below puts another bundle under the same identifier;
    // afterwards it could no longer be looked up for restoring.
    const auto previous = fnd::Bundle::withIdentifier(qik::kQuorvinImageKitBundleIdentifier);
    fnd::Bundle::registerBundle(std::make_shared<fnd::Bundle>(
        Dictionary{{std::string(fnd::bundleIdentifierKey), std::string(qik::kQuorvinImageKitBundleIdentifier)}},
        std::vector<fs::path>{folder}));
    // The stored name serves as the key into the table. "Bricks" has an entry and comes back as
    // "Red Bricks"; "My Bricks" has none and stays as it is. EXPECT lets a mismatch still reach
    // the clean-up below.
    EXPECT_EQ(decodedPattern(patternKeyedForm(*upsideTile("a", "Bricks", 2, 2)))->localizedName(), "Red Bricks");
    EXPECT_EQ(decodedPattern(patternKeyedForm(*upsideTile("b", "My Bricks", 2, 2)))->localizedName(), "My Bricks");
    // The registration outlives this test, so the earlier bundle is put back for the tests that
    // follow. If there was none, a bundle without folders takes the place of the one holding the
    // translated table.
    fnd::Bundle::registerBundle(
        previous ? previous
                 : std::make_shared<fnd::Bundle>(Dictionary{{std::string(fnd::bundleIdentifierKey),
                                                             std::string(qik::kQuorvinImageKitBundleIdentifier)}},
                                                 std::vector<fs::path>{}));
    fs::remove_all(folder);
}

TEST(BitmapPatternTest, IdentityThumbnailAndClipboardData) {
    const auto a = upsideTile("SAME", "A", 2, 2);
    const auto b = upsideTile("SAME", "B", 3, 3);
    // Equality goes by identifier alone: name and size differ here, yet the patterns are equal.
    // Below, the same name and size under another identifier are not.
    EXPECT_TRUE(*a == *b);
    EXPECT_FALSE(*a == *upsideTile("OTHER", "A", 2, 2));
    // A pattern made from a buffer alone gets a generated identifier of 36 characters, the length
    // of a UUID in text form. Two patterns made from the same buffer therefore remain distinct.
    const qik::BitmapPattern fresh(a->bitmap());
    EXPECT_EQ(fresh.identifier().size(), 36u);
    EXPECT_NE(fresh.identifier(), qik::BitmapPattern(a->bitmap()).identifier());

    struct Case {
        double width, height;
        std::size_t thumbnailWidth, thumbnailHeight;
    };
    // The longer side is limited to 128 with the proportions kept: 1000 by 250 is scaled by 0.128,
    // giving 128 by 32. A 16 by 16 tile is already below the limit and is not enlarged.
    for (const Case& c : {Case{1000, 250, 128, 32}, Case{16, 16, 16, 16}}) {
        const auto tile = upsideTile("T", "", c.width, c.height);
        const cg::Image& thumbnail = tile->thumbnail();
        EXPECT_EQ(thumbnail.width(), c.thumbnailWidth);
        EXPECT_EQ(thumbnail.height(), c.thumbnailHeight);
        // Compares addresses, not contents: a second call has to return the same image object.
        EXPECT_EQ(&thumbnail, &tile->thumbnail()) << "made once";
    }
    // Top row first, in 8-bit ARGB: red at the top, blue at the bottom (read mid-row).
    const auto smallTile = upsideTile("T", "", 16, 16);
    // This is a reference to an image the pattern keeps, so the pattern is held in a variable of
    // its own for as long as the bytes are read.
    const cg::Image& small = smallTile->thumbnail();
    // The byte offsets below assume one byte per component, so the test stops here if that does
    // not hold.
    ASSERT_EQ(small.bitsPerComponent(), 8);
    const auto bytes = small.bytes();
    // Column 8 starts at byte 32 of a row and the alpha byte comes first, so red is at byte 33 and
    // blue at byte 35. Multiplying by bytesPerRow allows for padding at the end of rows.
    const auto red = [&](std::size_t row) {
        return std::to_integer<int>(bytes[row * small.bytesPerRow() + 8 * 4 + 1]);
    };
    const auto blue = [&](std::size_t row) {
        return std::to_integer<int>(bytes[row * small.bytesPerRow() + 8 * 4 + 3]);
    };
    EXPECT_GT(red(0), 200);
    EXPECT_LT(blue(0), 60);
    EXPECT_LT(red(15), 60);
    EXPECT_GT(blue(15), 200);

    const auto data = qik::patternPropertyListData(*a);
    ASSERT_TRUE(data);
    const auto pasted = qik::patternFromPropertyListData(*data);
    ASSERT_TRUE(pasted);
    // Equality looks at the identifier only, so the name needs the separate check that follows.
    EXPECT_TRUE(*pasted == *a);
    EXPECT_EQ(pasted->localizedName(), "A");
    // These are just the opening letters of a binary property list, with no version or content
    // after them. Unreadable data must give an empty result, not an exception.
    const std::vector<std::uint8_t> garbage{'b', 'p', 'l', 'i', 's', 't'};
    EXPECT_FALSE(qik::patternFromPropertyListData(garbage));
}

// A library over folders of its own: built-in data of one group, and a user store.
class PatternLibraryTest : public ::testing::Test {
protected:
    // Builds a fresh folder tree, then hooks into the two process-wide channels the library
    // reports through: the error presenter and the notification centre.
    void SetUp() override {
        m_root = fs::temp_directory_path() / ("pattern-library-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id and test name may have left.
        fs::remove_all(m_root);
        fs::create_directories(m_root / "data" / "Patterns");
        // The "Patterns" folder inside it is left out on purpose of these tests: the library has
        // to create it when the first custom pattern is added.
        fs::create_directories(m_root / "user");
        writeFile(m_root / "data" / "Patterns" / "Tiles.pattern", fnd::PropertyListEncoder().encode(*builtin()));
        // The list names two patterns, but "Tiles" is the one with a file. "Missing" exercises the
        // case of a listed built-in that cannot be found.
        const Value list(fnd::plist::Array{Value(Dictionary{
            {"Name", Value(std::string("Basic"))},
            {"Patterns", Value(fnd::plist::Array{Value(std::string("Tiles")), Value(std::string("Missing"))})}})});
        writeFile(m_root / "data" / "Patterns" / "DefaultPatterns.plist", fnd::plist::binaryData(list));
        qik::setErrorPresenter([this](std::exception_ptr error) { m_errors.push_back(error); });
        m_token = fnd::NotificationCenter::defaultCenter().addObserver(
            qik::PatternManager::groupsDidChangeNotification, nullptr, [this](const fnd::Notification&) { ++m_posts; });
    }
    void TearDown() override {
        // The observer and the presenter both capture this fixture, so they must be detached
        // before it is destroyed.
        fnd::NotificationCenter::defaultCenter().removeObserver(m_token);
        qik::setErrorPresenter({});
        fs::remove_all(m_root);
    }

    // Makes a new object on each call, always with the same identifier. It therefore equals the
    // library's own built-in pattern without being the same object.
    static std::shared_ptr<qik::BitmapPattern> builtin() { return upsideTile("BUILTIN-1", "Tiles", 4, 4); }
    // The parent folder must exist already, since opening a stream creates a file but not its
    // folders.
    static void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Each call builds a new manager over the same folders, so a second call within a test stands
    // for the next program start. The store function holds a copy of the root path and does not
    // depend on the fixture.
    [[nodiscard]] std::unique_ptr<qik::PatternManager> library() const {
        const auto bundle = std::make_shared<fnd::Bundle>(
            Dictionary{{std::string(fnd::bundleIdentifierKey), std::string("test.patterns")}},
            std::vector<fs::path>{m_root / "data"});
        return std::make_unique<qik::PatternManager>(
            qik::PatternManager::Locations{bundle, [root = m_root] { return std::optional(root / "user"); }});
    }
    [[nodiscard]] fs::path userFolder() const { return m_root / "user" / "Patterns"; }
    // Reads the list from disk instead of asking the library, so it shows what was really saved.
    // The list file must exist and hold a "Custom" array, even if that array is empty.
    [[nodiscard]] std::vector<std::string> listedIdentifiers() const {
        const auto value = fnd::plist::read(fnd::plist::readFileData(userFolder() / "Custom Patterns.plist"));
        std::vector<std::string> identifiers;
        for (const auto& id : *value.getIf<Dictionary>()->find("Custom")->getIf<fnd::plist::Array>()) {
            identifiers.push_back(*id.getIf<std::string>());
        }
        return identifiers;
    }

    fs::path m_root;
    // Kept as exception pointers, so a test can rethrow one and check its type.
    std::vector<std::exception_ptr> m_errors;
    int m_posts = 0;
    fnd::ObserverToken m_token;
};

TEST_F(PatternLibraryTest, WithoutUserFilesTheBuiltInGroupsComeBeforeAnEmptyCustomGroup) {
    const auto lib = library();
    ASSERT_EQ(lib->groups().size(), 2u);
    EXPECT_EQ(lib->groups()[0].localizedName, "Basic");
    ASSERT_EQ(lib->groups()[0].patterns.size(), 1u) << "the missing file is passed over";
    EXPECT_EQ(lib->groups()[0].patterns[0]->identifier(), "BUILTIN-1");
    EXPECT_EQ(lib->groups()[1].localizedName, qik::localizedString("Custom"));
    EXPECT_TRUE(lib->groups()[1].patterns.empty());
    EXPECT_EQ(lib->defaultPattern()->identifier(), "BUILTIN-1");
    // Compares pointers: the lookup returns the very object held in the group, not a copy.
    EXPECT_EQ(lib->pattern("BUILTIN-1"), lib->groups()[0].patterns[0]);
    EXPECT_FALSE(lib->pattern("nothing"));
}

TEST_F(PatternLibraryTest, AddingWritesTheFileAndTheListAndPostsOnce) {
    auto lib = library();
    lib->addCustomPattern(upsideTile("CUSTOM-1", "Mine", 3, 3));
    EXPECT_EQ(m_posts, 1);
    EXPECT_TRUE(m_errors.empty());
    EXPECT_TRUE(fs::is_regular_file(userFolder() / "CUSTOM-1.pattern"));
    EXPECT_EQ(listedIdentifiers(), std::vector<std::string>{"CUSTOM-1"});
    ASSERT_EQ(lib->customGroup().patterns.size(), 1u);

    // Already there, in any group: nothing happens.
    lib->addCustomPattern(upsideTile("CUSTOM-1", "Again", 2, 2));
    // This identifier belongs to a built-in group, so the duplicate check has to reach beyond the
    // custom group.
    lib->addCustomPattern(builtin());
    EXPECT_EQ(m_posts, 1);
    EXPECT_EQ(lib->customGroup().patterns.size(), 1u);

    lib->addCustomPattern(upsideTile("CUSTOM-2", "Second", 2, 2));
    EXPECT_EQ(listedIdentifiers(), (std::vector<std::string>{"CUSTOM-1", "CUSTOM-2"}));

    // The next start reads them back in order; one whose file went is dropped.
    fs::remove(userFolder() / "CUSTOM-1.pattern");
    // The list on disk still names both patterns, but the file of CUSTOM-1 is gone, so two entries
    // load as one pattern.
    lib = library();
    ASSERT_EQ(lib->customGroup().patterns.size(), 1u);
    EXPECT_EQ(lib->customGroup().patterns[0]->identifier(), "CUSTOM-2");
    EXPECT_EQ(lib->customGroup().patterns[0]->localizedName(), "Second");
}

TEST_F(PatternLibraryTest, IdentifiersThatCannotNameAFileJoinUnderFreshOnes) {
    auto lib = library();
    // With ".pattern" added, the name would be 258 characters long, over the 255-byte limit common
    // to file systems.
    const std::string tooLong(250, 'x');
    // The explicit length keeps the NUL and the "b" after it; without it the string would end at
    // "a".
    const std::string withNul("a\0b", 3);
    const std::vector<std::string> unsafe{"", ".", "..", "../outside", "a/b", withNul, tooLong};
    for (const std::string& identifier : unsafe) {
        SCOPED_TRACE(identifier);
        const auto tile = upsideTile(identifier, "Imported", 2, 2);
        const std::size_t before = lib->customGroup().patterns.size();
        lib->addCustomPattern(tile);
        ASSERT_EQ(lib->customGroup().patterns.size(), before + 1);
        // This refers into the group's own vector, so it is good only until the next pattern is
        // added.
        const auto& added = lib->customGroup().patterns.back();
        EXPECT_NE(added->identifier(), identifier);
        EXPECT_TRUE(qik::isPatternFileIdentifier(added->identifier()));
        EXPECT_EQ(added->localizedName(), "Imported");
        EXPECT_EQ(tile->identifier(), identifier) << "the caller's pattern is left alone";
        EXPECT_TRUE(fs::is_regular_file(userFolder() / (added->identifier() + ".pattern")));
    }
    EXPECT_TRUE(m_errors.empty());
    EXPECT_EQ(lib->customGroup().patterns.size(), unsafe.size());
    // Taken as a path from the user's "Patterns" folder, "../outside" would have ended up here.
    EXPECT_FALSE(fs::exists(m_root / "user" / "outside.pattern"));
    // Seven identifiers give seven pattern files, and the list makes eight entries. A smaller
    // count would mean that two patterns had shared a file.
    EXPECT_EQ(std::distance(fs::directory_iterator(userFolder()), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(unsafe.size() + 1));

    // A list naming a file outside the folder is not followed at start-up.
    writeFile(m_root / "user" / "outside.pattern", fnd::PropertyListEncoder().encode(*upsideTile("X", "Out", 2, 2)));
    // The file outside is a valid pattern, so an empty group means the name was refused, not that
    // reading failed.
    const Value list(
        Dictionary{{"Custom", Value(fnd::plist::Array{Value(std::string("../outside")), Value(std::string(".."))})}});
    writeFile(userFolder() / "Custom Patterns.plist", fnd::plist::binaryData(list));
    // The seven files added above are still in the folder, but the new list doesn't name them. The
    // custom group is filled from the list, not from a scan of the folder.
    EXPECT_TRUE(library()->customGroup().patterns.empty());
}

TEST_F(PatternLibraryTest, OnlyCustomPatternsAreDeleted) {
    auto lib = library();
    lib->addCustomPattern(upsideTile("CUSTOM-1", "Mine", 3, 3));
    // Drops the post caused by the add, so the counts below belong to the deletions.
    m_posts = 0;
    EXPECT_FALSE(lib->canDeletePattern(*builtin()));
    EXPECT_TRUE(lib->canDeletePattern(*upsideTile("CUSTOM-1", "another object", 1, 1)));

    // A refused deletion goes to the error presenter instead of being thrown; the group stays as
    // it was and no change is posted.
    lib->deletePattern(*builtin());
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(lib->groups()[0].patterns.size(), 1u);
    EXPECT_EQ(m_posts, 0);

    // The pattern passed in has another name and size, so it is the identifier that selects what
    // is deleted. The error count stays at 1, left from the refusal above.
    lib->deletePattern(*upsideTile("CUSTOM-1", "another object", 1, 1));
    EXPECT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(m_posts, 1);
    EXPECT_TRUE(lib->customGroup().patterns.empty());
    EXPECT_FALSE(fs::exists(userFolder() / "CUSTOM-1.pattern"));
    // The list is rewritten with an empty array, not removed; otherwise reading it here would
    // fail.
    EXPECT_TRUE(listedIdentifiers().empty());
}

TEST_F(PatternLibraryTest, WithoutAUserStoreAnAddIsReportedAndNothingIsKept) {
    const auto bundle = std::make_shared<fnd::Bundle>(Dictionary{}, std::vector<fs::path>{m_root / "data"});
    // An empty optional from the store function means there is no place to keep custom patterns.
    qik::PatternManager lib(qik::PatternManager::Locations{bundle, [] { return std::optional<fs::path>(); }});
    lib.addCustomPattern(upsideTile("CUSTOM-1", "Mine", 3, 3));
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_THROW(std::rethrow_exception(m_errors[0]), qik::PatternLibraryError);
    EXPECT_TRUE(lib.customGroup().patterns.empty());
    // The groups-changed notification goes out once even though the add failed and the group ends
    // up empty, so an observer cannot take a post as proof of a new pattern.
    EXPECT_EQ(m_posts, 1);
}

TEST(PatternLibrarySharedTest, TheProgramsBuiltInGroupsAreThereAndTheFirstHasPatterns) {
    // Unlike the tests above, this one uses the shared library and its real locations, so the
    // program's built-in pattern data must be reachable when it runs.
    const auto& groups = qik::PatternManager::shared().groups();
    ASSERT_GE(groups.size(), 2u);
    EXPECT_FALSE(groups.front().patterns.empty());
    EXPECT_EQ(qik::PatternManager::shared().defaultPattern(), groups.front().patterns.front());
    for (const auto& pattern : qik::patterns(groups)) {
        EXPECT_TRUE(qik::isPatternFileIdentifier(pattern->identifier()));
        EXPECT_FALSE(pattern->localizedName().empty());
    }
}

} // namespace
