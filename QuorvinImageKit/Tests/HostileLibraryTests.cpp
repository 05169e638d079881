// The resource libraries over hostile folders in the user data folder (written by
// HostileLibraryFolders.hpp): every library loads, or refuses what is hostile, within a
// second and 200 MB more than an empty data folder costs, keeps each item once, drops what
// is gone with one write of its list, and logs one line per refused item.
#include "QuorvinImageKit/Tests/HostileLibraryFolders.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/Log.hpp"
#include "QuorvinImageKit/Brushes/BrushManager.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/ImagePalettes/ImagePalettesManager.hpp"
#include "QuorvinImageKit/Patterns/PatternManager.hpp"
#include "QuorvinImageKit/Patterns/PatternRecord.hpp"
#include "QuorvinToolKit/Application/ApplicationSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <time.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace plist = fnd::plist;
namespace hostile = qiktest::hostile;

// The field is passed with its colon, so it cannot match a longer name. From "VmRSS:    2048 kB"
// the number is parsed past the blanks and up to the unit, giving 2,097,152 bytes. Without such a
// line the result is 0.
std::uint64_t statusBytes(std::string_view field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(field)) {
            return std::stoull(line.substr(field.size())) * 1024;
        }
    }
    return 0;
}

// Starts a new peak of the resident set at the current one.
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Every library of the data folder, loaded as the program loads it and then asked for
// everything it lists, as the pickers ask.
struct LoadedLibraries {
    // The managers are held by pointer so that the whole set can be returned, assigned and dropped
    // at once, and stays alive while the checks look at it.
    std::unique_ptr<qik::BrushManager> brushes;
    std::unique_ptr<qik::GradientRessourcesManager> gradients;
    std::unique_ptr<qik::PatternManager> patterns;
    std::unique_ptr<qik::ImagePalettesManager> palettes;
    std::map<std::string, std::string> fetchErrors; // "<library>/<identifier>": what the fetch threw
};

// Gathers the names of the favourites and of every group, duplicates included, and asks for each.
// The search per group is run only for its cost; an exception from it is swallowed and leaves no
// trace in fetchErrors.
void fetchEverything(qik::RessourcesManager& library, const std::string& name, LoadedLibraries& loaded) {
    std::vector<std::string> identifiers = library.favorites().ressourceIdentifiers;
    for (const auto& group : library.customGroups()) {
        identifiers.insert(identifiers.end(), group.ressourceIdentifiers.begin(), group.ressourceIdentifiers.end());
        try {
            (void)library.filteredRessourceIdentifiers(group.identifier, {"hostile"});
        } catch (const std::exception&) {
        }
    }
    // Walks the collected copy, so a library that changes its lists during a fetch does not
    // disturb the loop.
    for (const auto& identifier : identifiers) {
        try {
            (void)library.ressource(identifier);
        } catch (const std::exception& error) {
            // One refusal does not stop the rest. An item listed twice leaves a single entry,
            // since the key is the same. Anything not derived from std::exception passes through
            // and fails the test.
            loaded.fetchErrors[name + "/" + identifier] = error.what();
        }
    }
}

// Brushes, gradients and patterns are told where to look, but the palettes manager takes no
// location. The folder passed in must therefore be the process's own application-support folder,
// which the fixture redirects.
LoadedLibraries loadEveryLibrary(const fs::path& support) {
    LoadedLibraries loaded;
    // The lambdas hold their own copy of the path, so a manager can still call them after this
    // function has returned. The null bundle leaves no built-in resources to load.
    const qik::RessourceLibraryLocations locations{[support]() -> std::optional<fs::path> { return support; },
                                                   []() -> std::shared_ptr<const fnd::Bundle> { return nullptr; }};
    loaded.brushes = std::make_unique<qik::BrushManager>(locations);
    loaded.gradients = std::make_unique<qik::GradientRessourcesManager>(locations);
    loaded.patterns = std::make_unique<qik::PatternManager>(
        qik::PatternManager::Locations{nullptr, [support]() -> std::optional<fs::path> { return support; }});
    loaded.palettes = std::make_unique<qik::ImagePalettesManager>();
    // Runs the main queue until the passes over the brush and gradient lists have finished, for at
    // most 20 seconds. A timeout is recorded and the load goes on, because a fatal assertion is
    // not possible in a function that returns a value.
    EXPECT_TRUE(dispatch::runMainUntil(
        [&] {
            return loaded.brushes->legacyMigrationDone() && loaded.brushes->missingItemsPassDone() &&
                   loaded.gradients->missingItemsPassDone();
        },
        std::chrono::seconds(20)));
    // Comes after the wait, so the names asked for are those the passes left. Asked earlier, names
    // about to be dropped could turn up as fetch errors.
    fetchEverything(*loaded.brushes, "Brushes", loaded);
    fetchEverything(*loaded.gradients, "Gradients", loaded);
    // Patterns have no fetch by identifier here; making each thumbnail stands in for the picker's
    // use of them.
    for (const auto& pattern : loaded.patterns->customGroup().patterns) {
        (void)pattern->thumbnail();
    }
    (void)loaded.palettes->imagePalettes();
    // The one write of each list that needs one.
    dispatch::drainMain();
    // The queue is drained by now, so list writes queued there count in the measured time and the
    // checks can read the finished files.
    return loaded;
}

// Reads a flat list back from disk, in order and with any duplicates. The file must exist and have
// the shape writeCustomList gives it. The root stays in a local because the loop walks an array
// inside it.
std::vector<std::string> listedIn(const fs::path& listFile) {
    std::vector<std::string> identifiers;
    const plist::Value root = plist::read(plist::readFileData(listFile));
    for (const auto& value : *root.getIf<plist::Dictionary>()->find("Custom")->getIf<plist::Array>()) {
        identifiers.push_back(*value.getIf<std::string>());
    }
    return identifiers;
}

// Counts mentions, not distinct items, and leaves out the favourites. One brush named in two
// groups counts 2, so a result of 1 also rules out duplicates across groups.
std::size_t listedInGroups(const qik::RessourcesManager& library) {
    std::size_t count = 0;
    for (const auto& group : library.customGroups()) {
        count += group.ressourceIdentifiers.size();
    }
    return count;
}

// Redirects two process-wide settings, the data folder variable and the main bundle, for the
// length of a test and puts both back afterwards. Tests of this fixture therefore cannot share a
// process with code that needs the real ones at the same time.
class HostileLibraryFoldersTest : public testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test runs side by side apart; the removal after it clears what
        // an earlier run with the same number may have left.
        m_root = fs::temp_directory_path() / ("qik-hostile-libraries-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        if (const char* old = std::getenv("XDG_DATA_HOME")) {
            // Stays empty when the variable was not set, so that TearDown can tell unset from set
            // to nothing and restore either state.
            m_previousDataHome = old;
        }
        ::setenv("XDG_DATA_HOME", m_root.c_str(), 1);
        m_previousMain = fnd::Bundle::main();
        fnd::Bundle::setMain(std::make_shared<fnd::Bundle>(
            plist::Dictionary{{std::string(fnd::bundleIdentifierKey), "com.quorvin-it.hostile-library-tests"}},
            std::vector<fs::path>{}));
    }
    void TearDown() override {
        // Runs what is still queued while the folder and the test bundle are in place, before
        // either is taken away.
        dispatch::drainMain();
        fnd::Bundle::setMain(m_previousMain);
        if (m_previousDataHome) {
            ::setenv("XDG_DATA_HOME", m_previousDataHome->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
        // With an error code the removal does not throw on a file system error, so a leftover file
        // cannot fail a test that has passed.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    // The application-support folder under the data folder, emptied.
    fs::path freshSupportFolder() const {
        // The folder found here is deleted whole, so SetUp must have redirected the data folder
        // first; otherwise this would be the user's own.
        const auto support = qtk::applicationSupportDirectoy();
        EXPECT_TRUE(support);
        std::error_code ec;
        fs::remove_all(*support, ec);
        fs::create_directories(*support);
        return *support;
    }

    fs::path m_root;
    std::optional<std::string> m_previousDataHome;
    std::shared_ptr<fnd::Bundle> m_previousMain;
};

// The second is the release build's promise, held to the processor time the loads take on all
// the process's threads: a machine that other programs share stretches their wall time but not
// what they compute (8000 missing files: 0.2 s, 0.3 s of processor time; beside busy programs
// 1.1 s, 0.35 s of processor time). The sanitizers run this code several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kLoadSeconds = 3.0;
#else
// Bounds processor time directly and wall time at ten times the value: 1 s and 10 s here, 3 s and
// 30 s under the address sanitizer.
constexpr double kLoadSeconds = 1.0;
#endif

std::chrono::duration<double> processorTime() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // 1 s and 500,000,000 ns add up to 1.5. The clock counts from the start of the process, so
    // callers subtract two readings.
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Wall time, processor time and, in bytes, how far the resident set's peak rose above its size at
// the start.
struct Measured {
    std::chrono::duration<double> elapsed;
    std::chrono::duration<double> processor;
    std::uint64_t peakGrowth;
};

// Hands the libraries back through the reference, so their memory is still held when the peak is
// read and tearing them down is not timed. Callers pass an empty set, since the assignment would
// otherwise destroy the old one within the measurement.
Measured measureLoad(const fs::path& support, LoadedLibraries& loaded) {
    // The peak must be reset before the load, or VmHWM would still report an earlier, larger case.
    resetPeakResident();
    const std::uint64_t before = statusBytes("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const auto startProcessor = processorTime();
    loaded = loadEveryLibrary(support);
    const auto processor = processorTime() - startProcessor;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const std::uint64_t peak = statusBytes("VmHWM:");
    // The values are unsigned, so a peak at or below the start gives 0 rather than wrapping to a
    // huge number.
    return {elapsed, processor, peak > before ? peak - before : 0};
}

TEST_F(HostileLibraryFoldersTest, EachLoadsOrRefusesWithinASecondAnd200MBAndKeepsWhatIsSound) {
    LoadedLibraries empty;
    // The cost of loading with nothing in the folder. Measuring it first also moves one-time
    // start-up work out of the first hostile case.
    const Measured baseline = measureLoad(freshSupportFolder(), empty);
    // Drops the baseline's libraries before the cases run, so they do not stay loaded beside the
    // ones under test.
    empty = {};

    using Check = std::function<void(const fs::path& support, const LoadedLibraries&, const std::string& log)>;
    // Each check runs after the load, with the managers still alive, the folder as the load left
    // it and the log captured on the way.
    const std::map<std::string, Check> checks{
        {"repeated names",
         [](const fs::path& support, const LoadedLibraries& loaded, const std::string&) {
             // Each item once, in its first place; each list written once, shorter.
             EXPECT_EQ(listedInGroups(*loaded.brushes), 1u);
             // The survivor sits in the first group; with a total of 1, no other group can still
             // hold it.
             EXPECT_EQ(loaded.brushes->customGroups().front().ressourceIdentifiers, std::vector<std::string>{"R"});
             EXPECT_EQ(loaded.brushes->favorites().ressourceIdentifiers, std::vector<std::string>{"R"});
             EXPECT_EQ(listedInGroups(*loaded.gradients), 1u);
             EXPECT_EQ(loaded.patterns->customGroup().patterns.size(), 1u);
             EXPECT_EQ(listedIn(support / "Patterns" / "Custom Patterns.plist").size(), 1u);
             EXPECT_EQ(loaded.palettes->imagePalettes().size(), 1u);
             EXPECT_EQ(listedIn(support / "Image Palettes" / "Custom Image Palettes.plist").size(), 1u);
             // A second manager starts from the folder alone, so its lists come from the files and
             // not from the first manager's memory.
             qik::BrushManager reopened({[support]() -> std::optional<fs::path> { return support; },
                                         []() -> std::shared_ptr<const fnd::Bundle> { return nullptr; }});
             EXPECT_EQ(listedInGroups(reopened), 1u) << "the shorter lists were written";
             EXPECT_TRUE(loaded.fetchErrors.empty());
         }},
        {"bombs of every item kind",
         [](const fs::path& support, const LoadedLibraries& loaded, const std::string& log) {
             // Refused, logged, and kept where they are: the files are the user's.
             EXPECT_NE(loaded.fetchErrors.find("Brushes/Tip"), loaded.fetchErrors.end());
             EXPECT_EQ(listedInGroups(*loaded.brushes), 1u) << "a refused item stays listed";
             EXPECT_TRUE(fs::exists(support / "Brushes" / "Legacy.brush"));
             EXPECT_TRUE(loaded.patterns->customGroup().patterns.empty());
             EXPECT_TRUE(loaded.palettes->imagePalettes().empty());
             // The palette's line is matched by its prefix only, as its identifier is a new UUID
             // on each run.
             for (const char* refused : {"Brushes: Tip skipped", "Brushes: Legacy.brush skipped",
                                         "Patterns: Tile skipped", "Image Palettes: "}) {
                 EXPECT_NE(log.find(refused), std::string::npos) << refused << "\n" << log;
             }
         }},
        {"50 000 unlisted favourites",
         [](const fs::path&, const LoadedLibraries& loaded, const std::string&) {
             EXPECT_TRUE(loaded.brushes->favorites().ressourceIdentifiers.empty());
             EXPECT_TRUE(loaded.gradients->favorites().ressourceIdentifiers.empty());
         }},
        {"8000 missing files",
         [](const fs::path& support, const LoadedLibraries& loaded, const std::string&) {
             // Unlike the refused bombs, which stay listed, an item without a file loses its place
             // in the list.
             EXPECT_EQ(listedInGroups(*loaded.brushes), 0u);
             EXPECT_EQ(listedInGroups(*loaded.gradients), 0u);
             EXPECT_TRUE(listedIn(support / "Patterns" / "Custom Patterns.plist").empty());
             EXPECT_TRUE(listedIn(support / "Image Palettes" / "Custom Image Palettes.plist").empty());
             qik::GradientRessourcesManager reopened({[support]() -> std::optional<fs::path> { return support; },
                                                      []() -> std::shared_ptr<const fnd::Bundle> { return nullptr; }});
             EXPECT_EQ(listedInGroups(reopened), 0u) << "the pruned lists were written";
             EXPECT_TRUE(reopened.favorites().ressourceIdentifiers.empty());
         }},
        {"a 3 GiB sparse item",
         [](const fs::path&, const LoadedLibraries& loaded, const std::string& log) {
             // Huge is asked for as a favourite and through its group, yet leaves one entry under
             // this key.
             EXPECT_NE(loaded.fetchErrors.find("Brushes/Huge"), loaded.fetchErrors.end());
             EXPECT_NE(loaded.fetchErrors.find("Gradients/Huge"), loaded.fetchErrors.end());
             EXPECT_TRUE(loaded.patterns->customGroup().patterns.empty());
             EXPECT_TRUE(loaded.palettes->imagePalettes().empty());
             EXPECT_NE(log.find("Gradients: Huge skipped"), std::string::npos) << log;
         }},
    };

    for (const auto& hostileCase : hostile::libraryCases()) {
        SCOPED_TRACE(hostileCase.name);
        // Emptied for each case, so no list or item from the case before can affect this one.
        const fs::path support = freshSupportFolder();
        hostileCase.write(support);
        // Placed before the load so that the refusal lines are caught, and after the writing,
        // which is neither logged nor timed here.
        fnd::LogCapture log("com.quorvin-it.QuorvinImageKit:RessourceLibraries");
        LoadedLibraries loaded;
        const Measured measured = measureLoad(support, loaded);
        std::cout << hostileCase.name << ": " << measured.processor.count() << " s of processor time ("
                  << measured.elapsed.count() << " s), " << measured.peakGrowth / (1 << 20)
                  << " MB above the start (empty folder: " << baseline.peakGrowth / (1 << 20) << " MB)\n";
        EXPECT_LT(measured.processor.count(), kLoadSeconds);
        // Waiting takes no processor time: a load that waits for seconds shows here, however
        // busy the machine (8000 missing files took 1.1 s beside busy programs).
        EXPECT_LT(measured.elapsed.count(), 10 * kLoadSeconds);
        // The bound moves with the baseline: if an empty folder costs 30 MB, a case may take up to
        // 230 MB.
        EXPECT_LT(measured.peakGrowth, baseline.peakGrowth + (std::uint64_t(200) << 20))
            << measured.peakGrowth / (1 << 20) << " MB";
        const auto check = checks.find(hostileCase.name);
        // Fatal, because the next line uses the iterator. A case without a check ends the test,
        // and the cases after it do not run.
        ASSERT_NE(check, checks.end());
        check->second(support, loaded, log.text());
    }
}

// The tiles of a dropped pattern file become library patterns: one over the patterns' bound
// is refused from its record, before its planes inflate; one within it reads.
TEST(HostilePatternFiles, ATileOverThePatternBoundIsRefusedBeforeItInflates) {
    // Built before the measurement starts, so the deflating is not counted. Inflated, the three
    // planes would take 384 MiB, well over the 200 MB allowed below, so a reader that expanded
    // them all before refusing would be noticed.
    const auto bomb = hostile::patBomb(16384, 8192);
    std::vector<std::shared_ptr<qik::BitmapPattern>> patterns;
    resetPeakResident();
    const std::uint64_t before = statusBytes("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    try {
        qik::readPatternFileRecords(bomb, patterns);
        // Reached only when the call returns normally. The failure is not fatal, so the
        // measurements below are still reported.
        ADD_FAILURE() << "a 16384 x 8192 tile was read";
    } catch (const qik::ImageKitError& error) {
        EXPECT_EQ(error.kind(), qik::ImageKitErrorKind::documentTooBig);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed.count(), 1.0);
    const std::uint64_t peak = statusBytes("VmHWM:");
    EXPECT_LT(peak > before ? peak - before : 0, std::uint64_t(200) << 20);
    // The refused tile must leave nothing behind in the caller's list; the count of 1 further down
    // also relies on that.
    EXPECT_TRUE(patterns.empty());

    // The same builder with a small tile must read, which shows that the refusal above came from
    // the size and not from a malformed file. The unequal sides make swapped width and height
    // visible.
    qik::readPatternFileRecords(hostile::patBomb(64, 32), patterns);
    ASSERT_EQ(patterns.size(), 1u);
    EXPECT_EQ(patterns[0]->size().width, 64);
    EXPECT_EQ(patterns[0]->size().height, 32);
}

} // namespace
