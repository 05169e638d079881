// What the application's tests share: a fixture that answers the document controller's
// dialogs, records the errors it would show, and closes every document afterwards; and
// small documents and files.
#pragma once

#include "CorvaloApp/Document/ImageAppDocumentController.hpp"
#include "CorvaloApp/Document/ImageDocument.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QWidget;

namespace qik {
class Page;
class PageContainer;
} // namespace qik

namespace corvalo::test {

class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    [[nodiscard]] ImageAppDocumentController& controller() const { return ImageAppDocumentController::shared(); }
    // A fresh folder of the test's own.
    [[nodiscard]] std::filesystem::path folder() const { return m_folder; }
    // Runs the main queue and Qt's loop until the condition holds.
    static bool waitUntil(const std::function<bool()>& pred) { return ui::test::waitUntil(pred); }

    std::optional<std::filesystem::path> savePanelAnswer;
    std::vector<SavePanelRequest> savePanelRequests;
    SaveChangesAnswer saveChangesAnswer = SaveChangesAnswer::cancel;
    int saveChangesQuestions = 0;
    std::vector<std::string> presentedErrors;
    bool reopenAnswer = true;
    std::vector<std::vector<std::string>> reopenQuestions;

private:
    std::filesystem::path m_folder;
};

// A page of the given size with one empty layer, made without undo.
[[nodiscard]] std::shared_ptr<qik::Page> makePage(int width, int height, int bitDepth = 8);
// A container of the given number of such pages.
[[nodiscard]] std::shared_ptr<qik::PageContainer> makeContainer(int pages, int bitDepth = 8);
// The file bytes of the container in the type.
[[nodiscard]] std::vector<std::uint8_t> fileBytes(const qik::PageContainer& container, std::string_view type);
void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
[[nodiscard]] std::vector<std::uint8_t> readFile(const std::filesystem::path& path);
// Closes the undo groups of the document's managers and runs what they queued.
void endEvent(ImageDocument& document);
// The progress dialog on screen, if any.
[[nodiscard]] QDialog* shownProgressDialog();
// Drops the file on the widget as a drag from the file manager would; whether the widget took
// the drag and then the drop.
bool dropFile(QWidget* target, const std::filesystem::path& file);

// How a run of a program ended and what it wrote to its standard output.
struct ProgramRun {
    // The wait status; -1 when the program could not start.
    int status = -1;
    std::string output;
    // Killed for running past its time limit.
    bool timedOut = false;
    // It ended by itself, with exit code 0.
    [[nodiscard]] bool succeeded() const;
};
// Runs the program with the arguments and the environment ("NAME=value" entries) and gathers its
// standard output; its standard error goes to this program's, so it shows in the test's log. A
// program still running at the time limit is killed.
[[nodiscard]] ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                                    const std::vector<std::string>& environment,
                                    std::optional<std::chrono::milliseconds> timeLimit = std::nullopt);
// This process's environment, as runProgram takes it.
[[nodiscard]] std::vector<std::string> currentEnvironment();
// This test program again, running only the tests `filter` names, with `variables` ("NAME=value")
// set in its environment. The parent's shard variables stay behind: under a sharded run they
// would leave the child's tests to another shard, and the child would run nothing.
[[nodiscard]] ProgramRun runThisProgram(const std::string& filter, const std::vector<std::string>& variables);

} // namespace corvalo::test
