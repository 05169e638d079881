// What a kill or a signal must not take: untitled documents' autosaves in recovery, offered
// back at the next start; the file as last saved kept aside before an autosave overwrites
// it; an end by SIGTERM while an alert is up; and the error text of unreadable documents.
#include "CorvaloApp/Application/ApplicationMain.hpp"
#include "CorvaloApp/Application/TerminationSignals.hpp"
#include "CorvaloApp/Document/FileTypes.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "Platform/foundation/AtomicFile.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/ProcessIdentity.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"

#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>

#include <gmock/gmock.h>

#include <algorithm>
#include <csignal>
#include <fstream>

namespace corvalo::test {
namespace {

using ::testing::ElementsAre;

// The tag of a process that certainly is gone: a pid above the largest the kernel gives.
std::string goneProcessTag() {
    const std::string current = fnd::currentProcessTag();
    return "4194305_1_" + current.substr(current.rfind('_') + 1);
}

std::size_t filesWithExtension(const std::filesystem::path& folder, std::string_view extension) {
    std::size_t count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        count += entry.is_regular_file() && entry.path().extension() == extension ? 1 : 0;
    }
    return count;
}

// Leaves what a process of the tag killed inside an atomic write of `target` leaves: part of
// the contents in its temporary file beside the target, and its note in the journal. (Not a
// forked child: a fork of this many-threaded program may not allocate safely.)
std::filesystem::path leaveWriteKilledMidway(const std::filesystem::path& target, const std::string& writer,
                                             const std::filesystem::path& journal) {
    const auto temporary = target.parent_path() / ("." + target.filename().string() + "." + writer + ".k1Ll3d");
    writeFile(temporary, std::vector<std::uint8_t>(4096, 1));
    std::filesystem::create_directories(journal);
    std::ofstream(journal / (writer + ".7")) << temporary.string();
    return temporary;
}

class DocumentRecoveryTest : public AppTest {
protected:
    void TearDown() override {
        controller().autosaveDelay = std::chrono::seconds(5);
        controller().slowFileWork = {};
        fnd::setTemporaryFileJournal({});
        AppTest::TearDown();
    }
    [[nodiscard]] std::filesystem::path recoveryFolder() const { return folder() / "Recovery"; }
    // The application's recovery as a run of the process with the tag sees it.
    void startRunAs(const std::string& tag) const {
        DocumentRecovery::setShared(std::make_unique<DocumentRecovery>(recoveryFolder(), tag));
    }
};

TEST_F(DocumentRecoveryTest, AnImportKilledDuringItsAutosaveIsOfferedBackInAWindowAtTheNextStart) {
    // The first run: an imported file is an untitled document, autosaved into recovery.
    startRunAs(goneProcessTag());
    fnd::setTemporaryFileJournal(folder() / "Writes");
    const auto png = folder() / "Harbour.png";
    writeFile(png, fileBytes(*makeContainer(1), imageio::kTypePNG));
    controller().autosaveDelay = std::chrono::milliseconds(20);
    auto imported = controller().openDocument(png);
    ASSERT_TRUE(imported && imported->isUntitled());
    // Opening changes nothing; the user's first edit is what an autosave keeps.
    imported->updateChangeCount(ChangeType::done);
    ASSERT_TRUE(waitUntil(
        [&] { return filesWithExtension(recoveryFolder(), ".corvalo") == 1 && !imported->hasWritesInFlight(); }));
    // Its next autosave is killed before the rename; the process ends with no clean-up.
    std::filesystem::path data;
    for (const auto& entry : std::filesystem::directory_iterator(recoveryFolder())) {
        if (entry.path().extension() == ".corvalo") {
            data = entry.path();
        }
    }
    const auto leftover = leaveWriteKilledMidway(data, goneProcessTag(), folder() / "Writes");
    ASSERT_FALSE(leftover.empty());
    imported->close(true);
    imported.reset();
    ASSERT_TRUE(waitUntil([&] { return controller().documents().empty(); }));

    // The next start: the leftover goes, the document is offered and comes back in a window.
    startRunAs(fnd::currentProcessTag());
    EXPECT_EQ(fnd::removeOrphanedTemporaryFiles(), 1u);
    EXPECT_FALSE(std::filesystem::exists(leftover));
    const auto reopened = controller().reopenRecoveredDocuments();
    EXPECT_THAT(reopenQuestions, ElementsAre(ElementsAre("Harbour")));
    ASSERT_EQ(reopened.size(), 1u);
    const auto& document = reopened[0];
    EXPECT_TRUE(document->isUntitled());
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->displayName(), "Harbour");
    ASSERT_EQ(document->windowControllers().size(), 1u);
    EXPECT_TRUE(document->windowControllers()[0]->window()->isVisible());
    EXPECT_EQ(document->windowControllers()[0]->shownPicture().size(), QSize(32, 24));
    // This run owns the entry now: nothing more to offer.
    EXPECT_TRUE(DocumentRecovery::shared()->orphanedEntries().empty());
    EXPECT_TRUE(std::filesystem::exists(data));

    // Discarding its changes at close removes the entry.
    saveChangesAnswer = SaveChangesAnswer::dontSave;
    document->windowControllers()[0]->window()->close();
    ASSERT_TRUE(waitUntil([&] { return controller().documents().empty(); }));
    EXPECT_EQ(filesWithExtension(recoveryFolder(), ".corvalo"), 0u);
    EXPECT_EQ(filesWithExtension(recoveryFolder(), ".info"), 0u);
}

TEST_F(DocumentRecoveryTest, OnlyWholeEntriesOfEndedRunsAreOfferedAndDeclinedOnesGo) {
    const auto container = makeContainer(1);
    const auto bytes = fileBytes(*container, nativeTypeIdentifier);
    const struct {
        std::string name, owner;
        bool data, offered, kept;
    } cases[] = {
        {"Ended", goneProcessTag(), true, true, false},
        {"Running", fnd::currentProcessTag(), true, false, true}, // another window of a live run
        {"Never written", goneProcessTag(), false, false, false}, // killed before its first autosave
    };
    std::vector<std::string> identifiers;
    for (const auto& c : cases) {
        startRunAs(c.owner);
        identifiers.push_back(DocumentRecovery::shared()->makeEntry(c.name));
        if (c.data) {
            writeFile(DocumentRecovery::shared()->dataPath(identifiers.back()), bytes);
        }
    }
    startRunAs(fnd::currentProcessTag());
    reopenAnswer = false;
    EXPECT_TRUE(controller().reopenRecoveredDocuments().empty());
    EXPECT_THAT(reopenQuestions, ElementsAre(ElementsAre("Ended")));
    EXPECT_TRUE(controller().documents().empty());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto info = recoveryFolder() / (identifiers[i] + ".info");
        EXPECT_EQ(std::filesystem::exists(info), cases[i].kept) << cases[i].name;
    }
}

TEST_F(DocumentRecoveryTest, SavingAnUntitledDocumentUnderANameRemovesItsEntry) {
    controller().autosaveDelay = std::chrono::milliseconds(20);
    auto document = controller().newDocument();
    document->updateChangeCount(ChangeType::done);
    ASSERT_TRUE(waitUntil(
        [&] { return filesWithExtension(recoveryFolder(), ".corvalo") == 1 && !document->hasWritesInFlight(); }));
    savePanelAnswer = folder() / "Named.corvalo";
    document->saveDocument();
    document->waitForWrites();
    EXPECT_TRUE(std::filesystem::exists(folder() / "Named.corvalo"));
    EXPECT_EQ(filesWithExtension(recoveryFolder(), ".corvalo"), 0u);
    EXPECT_EQ(filesWithExtension(recoveryFolder(), ".info"), 0u);
}

TEST_F(DocumentRecoveryTest, AutosavesInPlaceKeepTheFileAsLastSaved) {
    const auto file = folder() / "Kept.corvalo";
    auto saved = makeContainer(1);
    (*saved)[0]->setTitle("As saved");
    writeFile(file, fileBytes(*saved, nativeTypeIdentifier));
    const auto previous = DocumentRecovery::shared()->previousVersionPath(file);
    controller().autosaveDelay = std::chrono::milliseconds(20);
    auto document = controller().openDocument(file);
    ASSERT_TRUE(document);
    const auto titleOf = [](const std::filesystem::path& path) {
        auto other = ImageDocument::make();
        other->readFromFile(path, nativeTypeIdentifier);
        return (*other->pageContainer())[0]->title();
    };
    const auto autosaveWithTitle = [&](const std::string& title) {
        (*document->pageContainer())[0]->setTitle(title);
        endEvent(*document);
        return waitUntil([&] { return !document->isDocumentEdited() && !document->hasWritesInFlight(); });
    };
    ASSERT_TRUE(autosaveWithTitle("First autosave"));
    ASSERT_TRUE(autosaveWithTitle("Second autosave"));
    EXPECT_EQ(titleOf(file), "Second autosave");
    ASSERT_TRUE(std::filesystem::exists(previous));
    EXPECT_EQ(titleOf(previous), "As saved") << "later autosaves leave the kept version alone";
    // A save is the user's new choice: the next autosave keeps it. (No autosave may overlap
    // the save here: both would take the same changes off the count.)
    controller().autosaveDelay = std::chrono::seconds(5);
    (*document->pageContainer())[0]->setTitle("Saved by the user");
    endEvent(*document);
    document->saveDocument();
    document->waitForWrites();
    controller().autosaveDelay = std::chrono::milliseconds(20);
    ASSERT_TRUE(autosaveWithTitle("Third autosave"));
    EXPECT_EQ(titleOf(previous), "Saved by the user");
}

TEST_F(DocumentRecoveryTest, ATitledDocumentKilledASecondAfterItsFirstEditReopensWithIt) {
    const auto file = folder() / "Quay.corvalo";
    auto saved = makeContainer(1);
    (*saved)[0]->setTitle("As saved");
    writeFile(file, fileBytes(*saved, nativeTypeIdentifier));
    ASSERT_EQ(controller().autosaveDelay, std::chrono::seconds(5));
    auto document = controller().openDocument(file);
    ASSERT_TRUE(document && !document->isUntitled());
    ASSERT_EQ(document->windowControllers().size(), 1u);
    const auto titleOf = [](const std::filesystem::path& path) {
        auto other = ImageDocument::make();
        other->readFromFile(path, nativeTypeIdentifier);
        return (*other->pageContainer())[0]->title();
    };
    (*document->pageContainer())[0]->setTitle("Edited");
    endEvent(*document);
    // The edit counts; on a loaded machine its autosave (300 ms after a first change) may
    // already be written by the time the events are through.
    ASSERT_TRUE(document->isDocumentEdited() || document->hasWritesInFlight() || titleOf(file) == "Edited");
    // A second later the process is killed: what it leaves is what the file holds then (an
    // atomic write still under way leaves the file as it was).
    dispatch::runMainFor(std::chrono::seconds(1));
    EXPECT_EQ(titleOf(file), "Edited");
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(titleOf(DocumentRecovery::shared()->previousVersionPath(file)), "As saved");
    // The next start reopens the documents of the session: the file, with the edit.
    const auto session = controller().sessionDocumentURLs();
    EXPECT_NE(std::find(session.begin(), session.end(), file), session.end());
    document->close(true);
    document.reset();
    ASSERT_TRUE(waitUntil([&] { return controller().documents().empty(); }));
    const auto reopened = controller().openDocument(file);
    ASSERT_TRUE(reopened);
    EXPECT_EQ((*reopened->pageContainer())[0]->title(), "Edited");
}

// A disk that is full (or a folder made read-only) under a titled document: its autosave
// cannot write the file, so the edits go to recovery, and a kill then loses nothing.
TEST_F(DocumentRecoveryTest, AnAutosaveThatCannotWriteKeepsTheEditsForTheStartAfterAKill) {
    startRunAs(goneProcessTag());
    const auto file = folder() / "Pier.corvalo";
    auto saved = makeContainer(1);
    (*saved)[0]->setTitle("As saved");
    writeFile(file, fileBytes(*saved, nativeTypeIdentifier));
    const auto titleOf = [](const std::filesystem::path& path) {
        auto other = ImageDocument::make();
        other->readFromFile(path, nativeTypeIdentifier);
        return (*other->pageContainer())[0]->title();
    };
    controller().autosaveDelay = std::chrono::milliseconds(20);
    auto document = controller().openDocument(file);
    ASSERT_TRUE(document && !document->isUntitled());
    // From now on the disk is full: every write of the file fails.
    controller().slowFileWork = [file](const std::filesystem::path& url) {
        if (url == file) {
            throw fnd::CocoaError(fnd::CocoaError::Code::fileWriteOutOfSpace, url.string());
        }
    };
    (*document->pageContainer())[0]->setTitle("Edited");
    endEvent(*document);
    ASSERT_TRUE(waitUntil([&] {
        return !presentedErrors.empty() && filesWithExtension(recoveryFolder(), ".corvalo") == 1 &&
               !document->hasWritesInFlight();
    }));
    controller().slowFileWork = {};
    EXPECT_TRUE(document->isDocumentEdited()) << "the file does not hold the edits";
    EXPECT_EQ(titleOf(file), "As saved");
    // The kill: nothing of this run cleans up.
    document->close(true);
    document.reset();
    ASSERT_TRUE(waitUntil([&] { return controller().documents().empty(); }));

    startRunAs(fnd::currentProcessTag());
    const auto reopened = controller().reopenRecoveredDocuments();
    EXPECT_THAT(reopenQuestions, ElementsAre(ElementsAre("Pier")));
    ASSERT_EQ(reopened.size(), 1u);
    EXPECT_TRUE(reopened[0]->isDocumentEdited());
    EXPECT_EQ((*reopened[0]->pageContainer())[0]->title(), "Edited");
    EXPECT_EQ(titleOf(file), "As saved");
}

// When recovery cannot take the edits either, the document stays edited and the next start
// offers nothing, rather than an older copy of the edits.
TEST_F(DocumentRecoveryTest, AnAutosaveWhoseRecoveryCannotWriteEitherLeavesNothingStale) {
    startRunAs(goneProcessTag());
    const auto file = folder() / "Pier.corvalo";
    writeFile(file, fileBytes(*makeContainer(1), nativeTypeIdentifier));
    controller().autosaveDelay = std::chrono::milliseconds(20);
    auto document = controller().openDocument(file);
    ASSERT_TRUE(document);
    controller().slowFileWork = [file](const std::filesystem::path& url) {
        if (url == file) {
            throw fnd::CocoaError(fnd::CocoaError::Code::fileWriteOutOfSpace, url.string());
        }
    };
    (*document->pageContainer())[0]->setTitle("First edit");
    endEvent(*document);
    ASSERT_TRUE(waitUntil(
        [&] { return filesWithExtension(recoveryFolder(), ".corvalo") == 1 && !document->hasWritesInFlight(); }));
    // The recovery copy can no longer be replaced: a folder stands where it was.
    std::filesystem::path data;
    for (const auto& entry : std::filesystem::directory_iterator(recoveryFolder())) {
        if (entry.path().extension() == ".corvalo") {
            data = entry.path();
        }
    }
    std::filesystem::remove(data);
    std::filesystem::create_directories(data / "blocker");
    (*document->pageContainer())[0]->setTitle("Second edit");
    endEvent(*document);
    ASSERT_TRUE(waitUntil(
        [&] { return filesWithExtension(recoveryFolder(), ".info") == 0 && !document->hasWritesInFlight(); }));
    EXPECT_TRUE(document->isDocumentEdited());
    document->close(true);
    document.reset();
    ASSERT_TRUE(waitUntil([&] { return controller().documents().empty(); }));
    controller().slowFileWork = {};

    startRunAs(fnd::currentProcessTag());
    EXPECT_TRUE(controller().reopenRecoveredDocuments().empty());
    EXPECT_TRUE(reopenQuestions.empty());
}

TEST_F(DocumentRecoveryTest, TheFileMenuRevertsToTheVersionKeptBeforeTheAutosaves) {
    const auto file = folder() / "Pier.corvalo";
    auto saved = makeContainer(1);
    (*saved)[0]->setTitle("As saved");
    writeFile(file, fileBytes(*saved, nativeTypeIdentifier));
    controller().autosaveDelay = std::chrono::milliseconds(20);
    auto document = controller().openDocument(file);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->windowControllers().size(), 1u);
    QMenuBar* bar = document->windowControllers()[0]->window()->menuBar();
    QAction* item = bar->findChild<QAction*>("revertDocumentToPreviousVersion");
    ASSERT_NE(item, nullptr);
    const auto shown = [&] {
        // The menu validates its items as it opens.
        for (QMenu* menu : bar->findChildren<QMenu*>()) {
            if (menu->actions().contains(item)) {
                Q_EMIT menu->aboutToShow();
            }
        }
        return item->isEnabled();
    };
    EXPECT_FALSE(shown()) << "nothing was kept before the first autosave";
    (*document->pageContainer())[0]->setTitle("Autosaved");
    endEvent(*document);
    ASSERT_TRUE(waitUntil([&] { return !document->isDocumentEdited() && !document->hasWritesInFlight(); }));
    ASSERT_TRUE(shown());
    item->trigger();
    EXPECT_EQ((*document->pageContainer())[0]->title(), "As saved");
    // Written back over the file by the next autosave; the kept copy stays.
    ASSERT_TRUE(waitUntil([&] { return !document->isDocumentEdited() && !document->hasWritesInFlight(); }));
    const auto titleOf = [](const std::filesystem::path& path) {
        auto other = ImageDocument::make();
        other->readFromFile(path, nativeTypeIdentifier);
        return (*other->pageContainer())[0]->title();
    };
    EXPECT_EQ(titleOf(file), "As saved");
    EXPECT_EQ(titleOf(DocumentRecovery::shared()->previousVersionPath(file)), "As saved");
    EXPECT_THAT(presentedErrors, ElementsAre());
}

TEST_F(DocumentRecoveryTest, SigtermWhileAnAlertIsUpEndsAndKeepsTheAutosaves) {
    auto document = controller().newDocument();
    document->updateChangeCount(ChangeType::done);
    bool quit = false;
    TerminationSignals termination([&] { terminateApplication([&] { quit = true; }); });
    QMessageBox alert;
    alert.setText("An alert");
    QTimer::singleShot(50, [] { ::raise(SIGTERM); });
    // Should the signal not end the alert, the test fails instead of hanging.
    QTimer::singleShot(10000, &alert, [&] { alert.done(QDialog::Accepted); });
    QElapsedTimer elapsed;
    elapsed.start();
    alert.exec();
    EXPECT_LT(elapsed.elapsed(), 5000) << "the alert stayed up";
    EXPECT_TRUE(quit);
    EXPECT_TRUE(controller().documents().empty());
    EXPECT_EQ(filesWithExtension(recoveryFolder(), ".corvalo"), 1u) << "the untitled document was autosaved";
    EXPECT_EQ(filesWithExtension(recoveryFolder(), ".info"), 1u);
}

TEST_F(DocumentRecoveryTest, UnreadableNativeDocumentsAreNamedInPlainWords) {
    const auto bytes = fileBytes(*makeContainer(1), nativeTypeIdentifier);
    const struct {
        std::string name;
        std::vector<std::uint8_t> contents;
    } cases[] = {
        {"Truncated.corvalo", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2)},
        {"Not an archive.corvalo",
         {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0x08, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          0,   0,   0,   0,   0,   0,   0,   0,   0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Text.corvalo", {'h', 'e', 'l', 'l', 'o'}},
    };
    for (const auto& c : cases) {
        writeFile(folder() / c.name, c.contents);
        presentedErrors.clear();
        EXPECT_EQ(controller().openDocument(folder() / c.name), nullptr);
        // The file by its name in a sentence, never the decoder's own words.
        ASSERT_EQ(presentedErrors.size(), 1u);
        EXPECT_EQ(presentedErrors[0], "The document “" + c.name + "” could not be opened.");
    }
}

} // namespace
} // namespace corvalo::test
