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
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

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

struct ChildRun {
    int status = -1;
    std::string output;
};

// This program again, running the child test alone with the case and its own data folder.
// The parent's shard variables stay behind: under a sharded run they would leave the child's
// one test to another shard, and the child would run nothing.
ChildRun runChild(std::size_t index, const std::filesystem::path& dataHome) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        const std::string_view entry(*variable);
        const bool replaced =
            entry.starts_with("XDG_DATA_HOME=") || entry.starts_with(std::string(kCaseVariable) + "=");
        if (!replaced && !entry.starts_with("GTEST_SHARD_INDEX=") && !entry.starts_with("GTEST_TOTAL_SHARDS=") &&
            !entry.starts_with("GTEST_SHARD_STATUS_FILE=")) {
            environment.emplace_back(entry);
        }
    }
    environment.push_back("XDG_DATA_HOME=" + dataHome.string());
    environment.push_back(std::string(kCaseVariable) + "=" + std::to_string(index));
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=HostileLibraryWindowChild.OpensTheFirstWindow";
    char* argv[] = {program.data(), filter.data(), nullptr};

    int out[2];
    if (::pipe(out) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ChildRun run;
    char buffer[4096];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        run.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    if (spawned == 0) {
        ::waitpid(pid, &run.status, 0);
    }
    return run;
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
        const ChildRun run = runChild(index, dataHome);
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
