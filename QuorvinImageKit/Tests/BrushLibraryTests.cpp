// The brush library: its built-in brushes and defaults, the one-time move of the older
// custom-brush store (over real folders, and its steps on their own), and brushes made
// from an image.
#include "Platform/ci/Context.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/AtomicFile.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageKit/Brushes/BrushManager.hpp"
#include "QuorvinImageKit/Brushes/ModuleInitialization.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Localization/ImageKitBundle.hpp"
#include "QuorvinImageKit/Tests/ImportTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace plist = fnd::plist;
using qik::BrushManager;

plist::Data listBytes(const plist::Value& value) { return plist::Data(plist::binaryData(value)); }

// Builds the older store's list, a dictionary whose "Custom" key holds an array of texts. For
// {"a", "b"} the result is {Custom: [a, b]}; no identifiers still gives the key, with an empty
// array. The vector is taken by value so that its strings can be moved out.
plist::Value customList(std::vector<std::string> identifiers) {
    plist::Array list;
    for (auto& identifier : identifiers) {
        list.emplace_back(std::move(identifier));
    }
    return plist::Value(plist::Dictionary{{"Custom", std::move(list)}});
}

// A file that is absent or can't be opened gives an empty vector and no error, so a comparison of
// two results only means something when the file was there at first.
std::vector<std::uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets its own root with two sides: "user/Brushes", which the library may change, and
// "bundle/Brushes", which holds the built-in data. A test first lays out legacy files and then
// calls open(); calling open() again over the same root stands for the next start of the program.
class BrushLegacyMigrationTest : public testing::Test {
protected:
    void SetUp() override {
        // Shared by the tests of this process, while the process id in the path keeps parallel
        // runs apart. Together they give each test a folder of its own.
        static std::atomic<int> counter{0};
        m_root = fs::temp_directory_path() /
                 ("qik-brush-library-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Process ids are reused, so a run that ended before TearDown may have left a folder with
        // the same name.
        fs::remove_all(m_root);
        fs::create_directories(folder());
        fs::create_directories(m_root / "bundle" / "Brushes");
        // One built-in brush, so that a legacy identifier can already be taken.
        qik::Brush builtin;
        builtin.setIdentifier("Builtin.Taken");
        fnd::writeFileAtomically(m_root / "bundle" / "Brushes" / "Builtin.Taken.plist",
                                 fnd::PropertyListEncoder().encode(builtin));
        // The group names its brush by identifier, and the text must match both the identifier set
        // above and the stem of the brush's file.
        plist::Dictionary group{{"Identifier", "Builtin.Group.Test"},
                                {"Name", "Builtin.Group.Test"},
                                {"Ressources", plist::Array{plist::Value("Builtin.Taken")}}};
        fnd::writeFileAtomically(m_root / "bundle" / "Brushes" / "Info.plist",
                                 plist::binaryData(plist::Dictionary{{"Groups", plist::Array{group}}}));
        m_bundle = std::make_shared<fnd::Bundle>(plist::Dictionary{}, std::vector<fs::path>{m_root / "bundle"});
    }
    void TearDown() override {
        // The error code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    fs::path folder() const { return m_root / "user" / "Brushes"; }
    fs::path listFile() const { return folder() / "Custom Brushes.plist"; }
    // The legacy bundle is a folder, "L1.brush", while the migrated brush is a file beside it,
    // "L1.plist". The two can therefore exist at once, and tests tell by them how far the move
    // got.
    fs::path bundlePath(const std::string& identifier) const { return folder() / (identifier + ".brush"); }

    // A legacy bundle with a `width` x `height` red tip and the Info name `name`.
    void writeLegacyBundle(const std::string& identifier, const std::string& name, std::uint32_t width = 5,
                           std::uint32_t height = 3) const {
        const fs::path resources = bundlePath(identifier) / "Resources";
        // Creates the bundle folder too, as the parent of "Resources", so it has to come before
        // Info.plist is written.
        fs::create_directories(resources);
        fnd::writeFileAtomically(bundlePath(identifier) / "Info.plist",
                                 plist::binaryData(plist::Dictionary{{"Identifier", identifier}, {"Name", name}}));
        const auto png = qiktest::encode(imageio::kTypePNG, {{qiktest::solidRGB(width, height, 1, 0, 0)}});
        fnd::writeFileAtomically(resources / "Brushtip.png", png.span());
    }
    void writeList(const plist::Value& value) const { fnd::writeFileAtomically(listFile(), plist::binaryData(value)); }

    // The library once its move of a legacy store (which runs beside the main queue) is done.
    std::unique_ptr<BrushManager> open() const {
        // Both locations are lambdas that hold the fixture's pointer, so the library has to be
        // destroyed before the fixture. The tests keep it in a local variable.
        auto library = std::make_unique<BrushManager>(
            qik::RessourceLibraryLocations{[this]() -> std::optional<fs::path> { return m_root / "user"; },
                                           [this]() -> std::shared_ptr<const fnd::Bundle> { return m_bundle; }});
        // Runs the main queue until the library reports that the move is over, for at most 20
        // seconds. Without this wait the tests would look at the folder while it is still
        // changing. A timeout is recorded as a failure, but the library is returned all the same.
        EXPECT_TRUE(dispatch::runMainUntil([&] { return library->legacyMigrationDone(); }, std::chrono::seconds(20)));
        return library;
    }

    fs::path m_root;
    std::shared_ptr<const fnd::Bundle> m_bundle;
};

TEST_F(BrushLegacyMigrationTest, WithoutALegacyListOnlyTheListsAreRead) {
    const auto library = open();
    EXPECT_TRUE(library->customGroups().empty());
    EXPECT_EQ(library->builtinGroups().size(), 1u);
    // Opening alone must not create a group file in the user's folder; one appears only when there
    // is something to store.
    EXPECT_FALSE(fs::exists(folder() / "Info.plist"));
}

// An empty list is a valid one with nothing to do, so it is used up. That differs from a list that
// can't be read, which stays on disk.
TEST_F(BrushLegacyMigrationTest, AnEmptyListIsRemovedWithoutAGroup) {
    writeList(customList({}));
    const auto library = open();
    EXPECT_TRUE(library->customGroups().empty());
    EXPECT_FALSE(fs::exists(listFile()));
}

TEST_F(BrushLegacyMigrationTest, ListedBundlesJoinOneCustomGroupInOrderAndAreRemoved) {
    writeLegacyBundle("L1", "Leaf", 5, 3);
    writeLegacyBundle("L3", "Stone", 2, 7);
    // The middle identifier has no bundle on disk. It must neither stop the move of "L3" after it
    // nor be kept in the list for a later try.
    writeList(customList({"L1", "L2-missing", "L3"}));
    const auto library = open();
    ASSERT_EQ(library->customGroups().size(), 1u);
    const auto& group = library->customGroups().front();
    EXPECT_EQ(group.name, "Custom");
    EXPECT_EQ(group.ressourceIdentifiers, (std::vector<std::string>{"L1", "L3"}));
    EXPECT_FALSE(fs::exists(bundlePath("L1")));
    EXPECT_FALSE(fs::exists(bundlePath("L3")));
    EXPECT_FALSE(fs::exists(listFile()));
    EXPECT_TRUE(fs::exists(folder() / "L1.plist"));

    const auto first = library->typedRessource("L1");
    EXPECT_EQ(first->name(), "Leaf");
    EXPECT_EQ(first->hardness().value, 1.0);
    EXPECT_DOUBLE_EQ(first->tappingDistance().value, 0.05);
    // The size is the longer side of the tip: 5 for the 5 x 3 image of "L1", and 7 for the 2 x 7
    // image of "L3", so both orientations are covered.
    EXPECT_EQ(first->size().value, 5);
    ASSERT_NE(first->brushTip().as<qik::BitmapBrushTip>(), nullptr);
    // The tip carries the identifier of the brush it belongs to.
    EXPECT_EQ(first->brushTip()->identifier(), "L1");
    EXPECT_EQ(library->typedRessource("L3")->size().value, 7);

    // Read again from the files, as at the next start: nothing is moved twice.
    const auto reopened = open();
    ASSERT_EQ(reopened->customGroups().size(), 1u);
    // The bundle of "L3" is gone by now, so this name can only come from the file the move wrote.
    EXPECT_EQ(reopened->typedRessource("L3")->name(), "Stone");
}

// The identifier belongs to the built-in brush from SetUp. The move leaves that bundle where it
// is, yet drops the list, so the same clash isn't met again at the next start.
TEST_F(BrushLegacyMigrationTest, ABrushAlreadyInTheLibraryKeepsItsBundleAndLeavesNoEmptyGroup) {
    writeLegacyBundle("Builtin.Taken", "Taken");
    writeList(customList({"Builtin.Taken"}));
    const auto library = open();
    EXPECT_TRUE(fs::exists(bundlePath("Builtin.Taken")));
    EXPECT_FALSE(fs::exists(listFile()));
    // Else every start would add another empty "Custom".
    EXPECT_TRUE(library->customGroups().empty());
}

TEST_F(BrushLegacyMigrationTest, ABrushWhoseFileCannotBeWrittenStaysListedForTheNextStart) {
    writeLegacyBundle("L1", "Leaf");
    writeLegacyBundle("L2", "Stone");
    // A folder where the brush's file would go makes its save fail.
    fs::create_directories(folder() / "L2.plist" / "blocker");
    writeList(customList({"L1", "L2"}));
    {
        // The inner scope destroys this library before the files are checked and before the next
        // one opens the same folder.
        const auto library = open();
        ASSERT_EQ(library->customGroups().size(), 1u);
        EXPECT_EQ(library->customGroups().front().ressourceIdentifiers, (std::vector<std::string>{"L1"}));
    }
    EXPECT_FALSE(fs::exists(bundlePath("L1")));
    EXPECT_TRUE(fs::exists(bundlePath("L2")));
    ASSERT_TRUE(fs::exists(listFile()));
    // The list is rewritten with just the brush that failed. "L1" is no longer in it, so the next
    // start doesn't try to move it again.
    EXPECT_EQ(qik::legacyCustomBrushIdentifiers(plist::readFileData(listFile())), (std::vector<std::string>{"L2"}));

    // With the obstacle gone, the second start can finish what the first one left.
    fs::remove_all(folder() / "L2.plist");
    const auto library = open();
    EXPECT_FALSE(fs::exists(listFile()));
    EXPECT_FALSE(fs::exists(bundlePath("L2")));
    // The late brush doesn't join the group made by the first start: the second move adds a group
    // of its own at the end, which is why back() is checked here.
    ASSERT_EQ(library->customGroups().size(), 2u);
    EXPECT_EQ(library->customGroups().back().ressourceIdentifiers, (std::vector<std::string>{"L2"}));
}

TEST_F(BrushLegacyMigrationTest, ListsThatCannotBeReadAreLeftUntouched) {
    writeLegacyBundle("L1", "Leaf");
    // Three shapes that must be refused: an array at the top, a "Custom" array with a number among
    // its texts, and a dictionary without "Custom". In the second, the valid "L1" must not be
    // moved on its own, as one wrong entry rejects the whole list.
    const std::vector<plist::Value> lists{
        plist::Value(plist::Array{plist::Value("L1")}),
        plist::Value(plist::Dictionary{{"Custom", plist::Array{plist::Value("L1"), plist::Value(3)}}}),
        plist::Value(plist::Dictionary{{"Other", plist::Array{plist::Value("L1")}}}),
    };
    for (const auto& value : lists) {
        writeList(value);
        // The bytes are compared, not just the file's existence, so a list that was rewritten with
        // other content would also be noticed.
        const auto before = fileBytes(listFile());
        const auto library = open();
        EXPECT_TRUE(library->customGroups().empty());
        EXPECT_EQ(fileBytes(listFile()), before);
        EXPECT_TRUE(fs::exists(bundlePath("L1")));
    }
}

TEST_F(BrushLegacyMigrationTest, IdentifiersThatCannotNameAFileAreSkipped) {
    // "../Escape" would be the bundle beside the library folder.
    const fs::path outside = m_root / "user" / "Escape.brush";
    // This bundle gets a name and a tip like a proper one, so if the path were followed there
    // would be a brush to move, and the test would see it.
    fs::create_directories(outside / "Resources");
    fnd::writeFileAtomically(outside / "Info.plist", plist::binaryData(plist::Dictionary{{"Name", "Out"}}));
    const auto png = qiktest::encode(imageio::kTypePNG, {{qiktest::solidRGB(2, 2, 1, 0, 0)}});
    fnd::writeFileAtomically(outside / "Resources" / "Brushtip.png", png.span());
    // Each entry fails as a file name in its own way: the first leaves the folder, the second is
    // empty, and "Info" would be saved as Info.plist, the name a library folder uses for its
    // groups. Skipped entries aren't kept for a retry, so the list is removed.
    writeList(customList({"../Escape", "", "Info"}));
    const auto library = open();
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(library->customGroups().empty());
    EXPECT_FALSE(fs::exists(listFile()));
}

// The result has two kinds of "nothing": an empty vector for a valid list without entries, and
// nullopt for bytes that aren't such a list. The move depends on the difference, as it removes the
// first and leaves the second alone.
TEST(BrushLegacyList, ReadsOnlyADictionaryWithAListOfTexts) {
    struct Case {
        const char* name;
        plist::Data bytes;
        std::optional<std::vector<std::string>> expected;
    };
    const std::string garbage = "not a property list";
    const Case cases[] = {
        {"list", listBytes(customList({"a", "b"})), std::vector<std::string>{"a", "b"}},
        {"empty list", listBytes(customList({})), std::vector<std::string>{}},
        {"garbage", plist::Data::copy(std::span(reinterpret_cast<const std::uint8_t*>(garbage.data()), garbage.size())),
         std::nullopt},
        {"array", listBytes(plist::Value(plist::Array{plist::Value("a")})), std::nullopt},
        {"empty dictionary", listBytes(plist::Value(plist::Dictionary{})), std::nullopt},
        {"no key", listBytes(plist::Value(plist::Dictionary{{"Other", 1}})), std::nullopt},
        {"not a list", listBytes(plist::Value(plist::Dictionary{{"Custom", "a"}})), std::nullopt},
        {"not texts", listBytes(plist::Value(plist::Dictionary{{"Custom", plist::Array{plist::Value(1)}}})),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qik::legacyCustomBrushIdentifiers(c.bytes), c.expected);
    }
    // What the writer produces must be readable by the reader, since a partly failed move stores
    // the remaining identifiers this way.
    EXPECT_EQ(qik::legacyCustomBrushIdentifiers(qik::legacyCustomBrushList({"x", "y"})),
              (std::vector<std::string>{"x", "y"}));
}

TEST(BrushLegacyList, AMigratedBrushIsTheDefaultWithAHardTipAndNarrowSpacing) {
    const qic::PixelBuffer<qic::PixelARGB8> raster(ci::Image::white(), {0, 0, 9, 4}, "");
    // The name is a number here, not a text, and the brush must then get an empty name instead of
    // failing. The bundle needs no folders because the tip is passed in separately.
    const fnd::Bundle bundle(plist::Dictionary{{"Name", 12}}, {});
    const qik::Brush brush = qik::makeMigratedLegacyBrush(
        "ID", bundle, qik::BitmapBrushTip(qic::AnyPixelBuffer(raster), qic::BlendMode::multiply));
    // Serves as the reference for what the migration must leave at its default, here opacity and
    // colour.
    qik::Brush expected;
    expected.setIdentifier("ID");
    expected.setName("");
    expected.setSizeValue(9);
    EXPECT_EQ(brush.identifier(), "ID");
    EXPECT_EQ(brush.name(), "");
    // The longer side of the 9 x 4 raster.
    EXPECT_EQ(brush.size().value, 9);
    EXPECT_EQ(brush.hardness().value, 1.0);
    EXPECT_DOUBLE_EQ(brush.tappingDistance().value, 0.05);
    EXPECT_EQ(brush.opacity(), expected.opacity());
    EXPECT_EQ(brush.color(), expected.color());
}

// ---- built-in brushes

TEST(BrushLibraryBundle, BuiltinBrushesAndDefaultsComeFromTheDataFolder) {
    qik::QuorvinImageKitModuleInitialization::initializeModule();
    const auto root = fs::temp_directory_path() / ("qik-builtin-brushes-" + std::to_string(::getpid()));
    // The second location is left empty, so the built-in brushes counted below don't come from a
    // bundle supplied by the test.
    BrushManager library({[&]() -> std::optional<fs::path> { return root; }, {}});
    ASSERT_GE(library.builtinGroups().size(), 2u);
    std::size_t count = 0;
    for (const auto& group : library.builtinGroups()) {
        // A name without an entry in the names table is returned unchanged, as "my own" shows
        // further down. A difference therefore proves that the entry exists, for groups here and
        // for brushes below.
        EXPECT_NE(group.localizedName(), group.name);
        for (const auto& id : group.ressourceIdentifiers) {
            const auto brush = library.typedRessource(id);
            EXPECT_EQ(brush->identifier(), id);
            EXPECT_NE(brush->localizedName(), brush->name()) << id;
            ++count;
        }
    }
    // Lower bounds are used for groups and brushes, so adding built-in ones doesn't break the
    // test.
    EXPECT_GE(count, 5u);
    EXPECT_EQ(library.defaultBrush().identifier(), "Builtin.Brush.HardRoundPen");
    EXPECT_EQ(library.defaultPencil().identifier(), "Builtin.Brush.Pens.SquarePencil");
    EXPECT_EQ(library.localizedRessourceTypeName(), "Brush");
    // A kept default is replaced for the run, not written anywhere.
    qik::Brush other;
    other.setIdentifier("Other");
    library.setDefaultBrush(other);
    EXPECT_EQ(library.defaultBrush().identifier(), "Other");
    EXPECT_FALSE(fs::exists(root / "Brushes" / "Other.plist"));
    // Names come from the built-in names table, for any brush.
    qik::Brush named;
    // The lookup goes by the brush's name, not its identifier, which is still the default one
    // here.
    named.setName("Builtin.Brush.Pens.SquarePencil");
    EXPECT_EQ(named.localizedName(), "Square Pencil");
    named.setName("my own");
    EXPECT_EQ(named.localizedName(), "my own");
    std::error_code ec;
    fs::remove_all(root, ec);
}

// ---- a brush from an image

ci::Image solid(const ci::Color& color, const cg::Rect& rect) { return ci::Image::constant(color).cropped(rect); }

TEST(BrushFromImage, AnImageWithoutVisiblePixelsIsAnInternalInconsistency) {
    const auto& library = BrushManager::shared();
    // The first image has an area but is fully transparent, the second has no area at all. Both
    // must end in the same error.
    for (const ci::Image& image : {solid(ci::Color::clear(), {0, 0, 20, 20}), ci::Image::empty()}) {
        try {
            (void)library.newBrushWithCustomTipImage(image);
            // Reached only if nothing was thrown. The try block is used so that the error's code
            // can be checked as well as its type.
            ADD_FAILURE() << "no error";
        } catch (const qik::ImageKitError& error) {
            EXPECT_EQ(error.code(), 702);
        }
    }
}

TEST(BrushFromImage, TheVisiblePartAnywhereBecomesTheTipAndItsLongerSideTheSize) {
    // A 4000 x 1000 image at (-50, 20) whose only visible pixels are a 300 x 80 block.
    const ci::Image image = solid(ci::Color(1, 0, 0, 1), {100, 120, 300, 80})
                                .compositedOver(solid(ci::Color::clear(), {-50, 20, 4000, 1000}));
    const qik::Brush brush = BrushManager::shared().newBrushWithCustomTipImage(image);
    const auto* tip = brush.brushTip().as<qik::BitmapBrushTip>();
    ASSERT_NE(tip, nullptr);
    // The composite covers the full 4000 x 1000 area, so a tip cut to the image's bounds would be
    // 4000 wide. A size of 300 x 80 shows that the transparent surroundings were trimmed, and the
    // brush size follows from the longer side, 300.
    EXPECT_EQ(tip->bitmap()->size(), (qic::IntegralSize{300, 80}));
    EXPECT_EQ(brush.size().value, 300);
    EXPECT_TRUE(brush.isSettingSizeFromPreset());
    EXPECT_EQ(brush.hardness().value, 1.0);
    EXPECT_DOUBLE_EQ(brush.tappingDistance().value, 0.05);
    // The new brush isn't given an identifier of its own; it carries the default one.
    EXPECT_EQ(brush.identifier(), qik::Brush::defaultIdentifier);
}

TEST(BrushFromImage, BlackAndWhiteShapesGiveAGreyTipAndColouredOnesAColourTip) {
    struct Case {
        const char* name;
        ci::Color color;
        bool monochrome;
    };
    const Case cases[] = {{"black", ci::Color(0, 0, 0, 1), true},
                          {"white", ci::Color(1, 1, 1, 1), true},
                          {"red", ci::Color(1, 0, 0, 1), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A 6 x 4 shape with a transparent border inside a 10 x 10 image, so the expected size is
        // 6, not 10.
        const ci::Image shape = solid(c.color, {2, 2, 6, 4}).compositedOver(solid(ci::Color::clear(), {0, 0, 10, 10}));
        const qik::Brush brush = BrushManager::shared().newBrushWithCustomTipImage(shape);
        const auto* tip = brush.brushTip().as<qik::BitmapBrushTip>();
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->isMonochrome(), c.monochrome);
        EXPECT_EQ(tip->colorationMode(), qic::BlendMode::multiply);
        // A coloured tip brings its own colour setting with it, while a grey one leaves the colour
        // to the user's current choice.
        EXPECT_EQ(brush.isSettingColorFromPreset(), !c.monochrome);
        EXPECT_TRUE(brush.isSettingSizeFromPreset());
        EXPECT_EQ(brush.size().value, 6);
        if (c.monochrome) {
            // The shape's coverage, whichever way it was drawn.
            std::vector<float> grey(4);
            // Reads the single pixel at (1, 1) of the tip. One row is 16 bytes: four channels of
            // four bytes each.
            ci::Context().render(tip->bitmap()->image(), {1, 1, 1, 1},
                                 ci::RenderDestination::memory(grey.data(), 1, 1, 16, ci::Format::RGBAf));
            // Black and white must both give 1. If brightness were taken instead of coverage, the
            // black shape would give 0 and the tip would be blank.
            EXPECT_NEAR(grey[0], 1, 1e-3);
            EXPECT_EQ(brush.color(), qik::Brush().color());
        } else {
            // The tip is combined by multiplying, and white is the factor 1, so the image's own
            // colours come through unchanged.
            EXPECT_EQ(brush.color(), qic::PixelRGBA32(1, 1, 1, 1));
            EXPECT_DOUBLE_EQ(brush.saturation(), 0);
            EXPECT_DOUBLE_EQ(brush.brightness(), 1);
        }
    }
}

TEST(BrushFromImage, ALongerSideBeyondTheLargestBrushIsScaledDownFirst) {
    const ci::Image wide = solid(ci::Color(1, 0, 0, 1), {0, 0, 40000, 8});
    const qik::Brush brush = BrushManager::shared().newBrushWithCustomTipImage(wide);
    EXPECT_EQ(brush.size().value, qik::Brush::maxSize);
    const auto* tip = brush.brushTip().as<qik::BitmapBrushTip>();
    ASSERT_NE(tip, nullptr);
    // The width may fall slightly short of the limit when scaling rounds, but must not pass it.
    EXPECT_LE(tip->bitmap()->size().width, static_cast<std::int64_t>(qik::Brush::maxSize));
}

// Else the brush would be saved and then refused at every start as larger than a tip may be.
TEST(BrushFromImage, AnImageOfMorePixelsThanATipMayHoldIsScaledDownToFit) {
    // At four bytes a pixel this is 20000 x 4000 x 4 = 320,000,000 bytes, so the limit on the
    // raster's memory applies here, not just the one on its longer side.
    const ci::Image large = solid(ci::Color(1, 0, 0, 1), {0, 0, 20000, 4000});
    const qik::Brush brush = BrushManager::shared().newBrushWithCustomTipImage(large);
    const auto* tip = brush.brushTip().as<qik::BitmapBrushTip>();
    ASSERT_NE(tip, nullptr);
    const auto size = tip->bitmap()->size();
    EXPECT_LE(static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height) * 4,
              qik::kBrushTipRasterBound.maximumBytes);
    // Guards the other direction: the image should lose no more than it has to, so a tip shrunk
    // far below the limit fails too.
    EXPECT_GT(size.width, 18000);
    // The sides are whole pixels, so the 5 to 1 ratio can't be kept exactly. At a height near
    // 3600, one pixel shifts it by about 0.0014, well within the tolerance.
    EXPECT_NEAR(static_cast<double>(size.width) / static_cast<double>(size.height), 5.0, 0.01);
}

} // namespace
