// The first document window of a fresh run comes up within a second whatever hostile
// resource-library folder lies in the user's data folder: each case runs in a program of its
// own (this one again, started for the one child test), since the libraries are made once a
// run, when the window's tools first need them.
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "QuorvinImageKit/Tests/HostileLibraryFolders.hpp"
#include "QuorvinToolKit/Application/ApplicationSupport.hpp"

#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <sys/wait.h>

namespace corvalo::test {
namespace {

constexpr const char* kCaseVariable = "QV_HOSTILE_LIBRARY_CASE";
constexpr std::string_view kElapsedPrefix = "first window after ";

// The child: the case's folders in place, then a picture opened as at the program's start.
class HostileLibraryWindowChild : public AppTest {};

TEST_F(HostileLibraryWindowChild, OpensTheFirstWindow) {
    const char* index = std::getenv(kCaseVariable);
    if (!index) {
        GTEST_SKIP() << "run by HostileLibraryWindow in a program of its own";
    }
    const auto support = qtk::applicationSupportDirectoy();
    ASSERT_TRUE(support);
    const auto cases = qiktest::hostile::libraryCases();
    const std::size_t which = std::stoul(index);
    if (which < cases.size()) {
        cases[which].write(*support);
    }
    const auto png = folder() / "Harbour.png";
    writeFile(png, fileBytes(*makeContainer(1), imageio::kTypePNG));

    const auto start = std::chrono::steady_clock::now();
    const auto document = controller().openDocument(png);
    ASSERT_TRUE(document);
    ASSERT_TRUE(waitUntil([&] {
        return !document->windowControllers().empty() && document->windowControllers()[0]->window()->isVisible();
    }));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::cout << kElapsedPrefix << elapsed.count() << " s" << std::endl;
    if (which < cases.size() && cases[which].name == "repeated names") {
        // The window's tools made the brush library, whose lists then shrink to one entry
        // beside the main queue.
        const auto lists = *support / "Brushes" / "Info.plist";
        EXPECT_TRUE(waitUntil([&] {
            try {
                const auto root = fnd::plist::read(fnd::plist::readFileData(lists));
                const auto& groups = *root.getIf<fnd::plist::Dictionary>()->find("Groups")->getIf<fnd::plist::Array>();
                std::size_t listed = 0;
                for (const auto& group : groups) {
                    listed +=
                        group.getIf<fnd::plist::Dictionary>()->find("Ressources")->getIf<fnd::plist::Array>()->size();
                }
                return listed == 1;
            } catch (const std::exception&) {
                return false;
            }
        }));
    }
}

// This program again, running the child test alone with the case and its own data folder.
ProgramRun runChild(std::size_t index, const std::filesystem::path& dataHome) {
    return runThisProgram(
        "HostileLibraryWindowChild.OpensTheFirstWindow",
        {"XDG_DATA_HOME=" + dataHome.string(), std::string(kCaseVariable) + "=" + std::to_string(index)});
}

TEST(HostileLibraryWindow, TheFirstDocumentWindowAppearsWithinASecondWithEachFolderInPlace) {
    const auto cases = qiktest::hostile::libraryCases();
    const auto root = ui::test::temporaryRoot() / "hostile-library-window";
    // The last index is no case: an empty data folder, for comparison in the log.
    for (std::size_t index = 0; index <= cases.size(); ++index) {
        const std::string name = index < cases.size() ? cases[index].name : "an empty data folder";
        SCOPED_TRACE(name);
        const auto dataHome = root / std::to_string(index);
        std::filesystem::remove_all(dataHome);
        std::filesystem::create_directories(dataHome);
        const ProgramRun run = runChild(index, dataHome);
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
        const auto at = run.output.find(kElapsedPrefix);
        ASSERT_NE(at, std::string::npos) << run.output;
        const double seconds = std::stod(run.output.substr(at + kElapsedPrefix.size()));
        std::cout << name << ": " << kElapsedPrefix << seconds << " s\n";
        EXPECT_LT(seconds, 1.0);
        std::error_code ec;
        std::filesystem::remove_all(dataHome, ec);
    }
}

} // namespace
} // namespace corvalo::test
