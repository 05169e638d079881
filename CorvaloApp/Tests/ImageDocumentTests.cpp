// The document: reading, the write snapshot, saving, duplicating, the change count,
// closing and reverting.
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Document/DocumentCommands.hpp"
#include "CorvaloApp/Document/FileTypes.hpp"
#include "CorvaloApp/Document/SavePanel.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"

#include <QLabel>
#include <QMainWindow>

#include <gmock/gmock.h>

namespace corvalo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Puts whole documents through opening, editing, saving, duplicating, reverting and closing, and
// checks the state they report and the files they leave. Most tests go through the fixture's
// controller, while a few make a bare document without a window. What a user would answer is set
// beforehand in savePanelAnswer and saveChangesAnswer, and the fixture gathers the panel requests,
// questions and errors that follow. Two steps recur: endEvent after an edit, before the change
// state is read, and a wait after a save, before its result is read.
class ImageDocumentTest : public AppTest {};

TEST_F(ImageDocumentTest, NewDocumentsHaveOnePageOneLayerAndNumberedNames) {
    auto first = controller().newDocument();
    auto second = controller().newDocument();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->displayName(), "Untitled");
    // Numbering starts at 2 with the second untitled document; the first keeps the plain name.
    EXPECT_EQ(second->displayName(), "Untitled 2");
    ASSERT_EQ(first->pageContainer()->count(), 1);
    EXPECT_EQ((*first->pageContainer())[0]->rootLayer()->layerCount(), 1);
    EXPECT_FALSE(first->isDocumentEdited());
    // Pages and their container have undo managers of their own, so both are asked: making the
    // first page and layer must not leave a step the user could undo.
    EXPECT_FALSE((*first->pageContainer())[0]->undoManager()->canUndo());
    EXPECT_FALSE(first->pageContainer()->undoManager()->canUndo());
    EXPECT_EQ(first->fileType(), std::string(nativeTypeIdentifier));
}

TEST_F(ImageDocumentTest, ImportedFileBecomesAnUntitledNativeDocumentNotEdited) {
    const auto jpeg = folder() / "Beach.jpg";
    writeFile(jpeg, fileBytes(*makeContainer(1), imageio::kTypeJPEG));
    int fileTypeNotes = 0;
    // Registered before the file is opened, because the type changes from the image's to the
    // native one during openDocument.
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        qik::imageKitDocumentFileTypeDidChangeNotification, nullptr,
        [&](const fnd::Notification&) { ++fileTypeNotes; });
    auto document = controller().openDocument(jpeg);
    // Removed before the first assertion: a failing ASSERT returns from the test, and the observer
    // would then stay behind with a reference to the counter that is gone.
    fnd::NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->isUntitled());
    EXPECT_FALSE(document->isDocumentEdited()) << "the file is there as it was";
    EXPECT_EQ(document->fileType(), std::string(nativeTypeIdentifier));
    EXPECT_EQ(document->displayName(), "Beach");
    EXPECT_GE(fileTypeNotes, 1);
    // The window shows the page's picture.
    ASSERT_EQ(document->windowControllers().size(), 1u);
    EXPECT_EQ(document->windowControllers()[0]->shownPicture().size(), QSize(32, 24));
    // Save asks where, offering the native type only.
    savePanelAnswer.reset();
    document->saveDocument();
    ASSERT_EQ(savePanelRequests.size(), 1u);
    EXPECT_THAT(savePanelRequests[0].allowedTypes, ElementsAre(std::string(nativeTypeIdentifier)));
    EXPECT_EQ(savePanelRequests[0].suggestedName, "Beach");
}

// Opening changes nothing: the window shows no edited mark, closing it asks nothing, until the
// user changes something.
TEST_F(ImageDocumentTest, OpenedFilesCountAsUneditedInTheirWindowsUntilChanged) {
    // The bytes come from a function, so each file is made, or looked for in the corpus, only when
    // its turn comes. An empty result means there is nothing to test, and the loop goes on to the
    // next case.
    struct Case {
        std::string name;
        std::function<std::vector<std::uint8_t>()> bytes;
    };
    const std::vector<Case> cases = {
        {"Layered.psd", [] { return fileBytes(*makeContainer(1), imageio::kTypePSD); }},
        {"Photo.png", [] { return fileBytes(*makeContainer(1), imageio::kTypePNG); }},
        {"Photo.jpg", [] { return fileBytes(*makeContainer(1), imageio::kTypeJPEG); }},
        {"Pages.corvalo", [] { return fileBytes(*makeContainer(2), nativeTypeIdentifier); }},
        // A file of another editor, with adjustment and fill layers, when the corpus is there.
        {"adjustment-fillers.psd",
         [] {
             const auto file = std::filesystem::path(QV_CORPUS_DIR) / "psd" / "adjustment-fillers.psd";
             return std::filesystem::exists(file) ? readFile(file) : std::vector<std::uint8_t>{};
         }},
    };
    // Should a question be asked after all, the window still closes, and the changed count of
    // questions shows it.
    saveChangesAnswer = SaveChangesAnswer::dontSave;
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        const auto bytes = item.bytes();
        if (bytes.empty()) {
            continue;
        }
        const auto file = folder() / item.name;
        writeFile(file, bytes);
        const auto document = controller().openDocument(file);
        ASSERT_TRUE(document);
        ASSERT_EQ(document->windowControllers().size(), 1u);
        auto* window = document->windowControllers()[0]->window();
        // Waits for the first picture, so that the checks for an unedited document also cover the
        // work done to show the page.
        ASSERT_TRUE(waitUntil([&] { return !document->windowControllers()[0]->shownPicture().isNull(); }));
        // The loop's turns end their undo groups, as after every event.
        endEvent(*document);
        // Gives delayed work time to run; the second endEvent then closes any undo group opened
        // meanwhile, so a late change would be counted before the checks.
        ui::test::runFor(std::chrono::milliseconds(100));
        endEvent(*document);
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_FALSE(window->isWindowModified());
        // An edit marks it.
        const auto& page = (*document->pageContainer())[0];
        // An index equal to the layer count puts the new layer after the last one.
        page->rootLayer()->addLayer(qik::ContentLayer::make(), page->rootLayer()->layerCount());
        endEvent(*document);
        EXPECT_TRUE(window->isWindowModified());
        // Its undo takes the mark away again, and closing asks nothing.
        page->undoManager()->undo();
        endEvent(*document);
        EXPECT_FALSE(document->isDocumentEdited());
        // The counter runs on through all the cases, so it is compared with its value just before
        // the close.
        const int questions = saveChangesQuestions;
        window->close();
        // The document may leave the controller only in a later turn of the event loop. Waiting
        // for an empty list also has the next case start with no document open.
        EXPECT_TRUE(waitUntil([&] { return controller().documents().empty(); }));
        EXPECT_EQ(saveChangesQuestions, questions);
    }
}

TEST_F(ImageDocumentTest, NativeFileKeepsItsURLAndType) {
    const auto file = folder() / "Kept.corvalo";
    writeFile(file, fileBytes(*makeContainer(2), nativeTypeIdentifier));
    auto document = controller().openDocument(file);
    ASSERT_TRUE(document);
    // Unlike an imported image, a native file stays the document's own file, so a later save has a
    // place to go.
    EXPECT_EQ(document->fileURL(), file);
    EXPECT_EQ(document->fileType(), std::string(nativeTypeIdentifier));
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(document->displayName(), "Kept");
    EXPECT_EQ(document->pageContainer()->count(), 2);
    // Opening it again shows the same document.
    EXPECT_EQ(controller().openDocument(file), document);
    EXPECT_EQ(controller().documents().size(), 1u);
}

TEST_F(ImageDocumentTest, UnreadableFilesAreReportedAndOpenNothing) {
    const auto broken = folder() / "Broken.corvalo";
    // Three bytes that are no native file. The other two paths do not exist at all, the last one
    // also having an unknown extension. Each of the three calls gives null and adds one error.
    writeFile(broken, {1, 2, 3});
    EXPECT_EQ(controller().openDocument(broken), nullptr);
    EXPECT_EQ(controller().openDocument(folder() / "Missing.png"), nullptr);
    EXPECT_EQ(controller().openDocument(folder() / "notes.unknown-type"), nullptr);
    EXPECT_EQ(presentedErrors.size(), 3u);
    EXPECT_TRUE(controller().documents().empty());
}

TEST_F(ImageDocumentTest, WritableTypesBySaveOperation) {
    // Made directly and not by the controller, so the document has no window.
    auto document = ImageDocument::makeUntitled(nativeTypeIdentifier);
    // ElementsAre also fixes the order, so moving a type within the list fails here just as adding
    // or dropping one does.
    EXPECT_THAT(document->writableTypes(SaveOperation::saveTo),
                ElementsAre("com.adobe.photoshop-image", "public.heic", "public.jpeg", "public.png", "public.tiff",
                            "com.compuserve.gif", "com.microsoft.bmp", "com.adobe.pdf"));
    // This is the list for the operation, not a limit on what can be written: with Save As, a
    // typed extension can still choose another type, as SaveAsWithATypedExtensionWritesThatType
    // shows.
    for (const auto operation : {SaveOperation::save, SaveOperation::saveAs, SaveOperation::autosaveInPlace}) {
        EXPECT_THAT(document->writableTypes(operation), ElementsAre(std::string(nativeTypeIdentifier)));
    }
}

TEST_F(ImageDocumentTest, SnapshotCarriesTheExportOptionsAndNoSelectionWithoutWindow) {
    auto document = ImageDocument::makeUntitled(nativeTypeIdentifier);
    WriteSnapshot before = document->takeWriteSnapshot(imageio::kTypePNG);
    EXPECT_EQ(before.quality, 0.75);
    EXPECT_TRUE(before.includeMetadata);
    EXPECT_TRUE(before.includeLocationData);
    EXPECT_EQ(before.mostSelectedItemID, "");
    EXPECT_TRUE(before.selectedItemsIDs.empty());
    EXPECT_EQ(before.typeName, "public.png");
    // The copy is the document's pages, not the document's objects.
    ASSERT_EQ(before.container->count(), 1);
    // The container and the page are objects of their own and the copy belongs to no document, so
    // changing the title of the document's page after the snapshot does not change the copy's.
    EXPECT_NE(before.container, document->pageContainer());
    EXPECT_NE((*before.container)[0], (*document->pageContainer())[0]);
    EXPECT_EQ(before.container->document(), nullptr);

    // The values are quality, metadata and location data, in that order. Metadata is off while
    // location data stays on, which shows that the two flags are carried separately and neither
    // follows from the other.
    document->setExportConfiguration(ExportConfiguration{0.4, false, true});
    const WriteSnapshot after = document->takeWriteSnapshot(imageio::kTypeJPEG);
    EXPECT_EQ(after.quality, 0.4);
    EXPECT_FALSE(after.includeMetadata);
    EXPECT_TRUE(after.includeLocationData);
}

TEST_F(ImageDocumentTest, SnapshotNamesTheSelectedLayersAndChannels) {
    auto document = controller().newDocument();
    const auto page = (*document->pageContainer())[0];
    auto second = qik::ContentLayer::make();
    auto mask = qik::AlphaChannel::make();
    {
        // Registration is off only within these braces, so the added layer and mask leave no undo
        // steps; it comes back on when the guard goes out of scope.
        fnd::UndoRegistrationOff off(page->undoManager());
        page->rootLayer()->addLayer(second);
        page->addSavedSelectionMask(mask, 0);
    }
    auto& window = *document->windowControllers()[0];
    window.setPageContainer(document->pageContainer());
    // This has to be the layer the document came with and not the one just added, or the three
    // selected items would not be three different ones.
    const auto first = page->rootLayer()->layers()[0];
    // The window's own selection is taken as it is, layers and a saved mask together.
    window.selectItems({first, second, mask}, false);
    ASSERT_EQ(window.selectedItems(true).size(), 3u);
    const WriteSnapshot snapshot = document->takeWriteSnapshot(nativeTypeIdentifier);
    // Compared without regard to order. Which of the three is the most selected is left open too;
    // the next check only asks that one is named.
    EXPECT_THAT(snapshot.selectedItemsIDs,
                UnorderedElementsAre(first->identifier(), second->identifier(), mask->identifier()));
    EXPECT_FALSE(snapshot.mostSelectedItemID.empty());
}

TEST_F(ImageDocumentTest, DuplicateIsAnIndependentUneditedCopy) {
    auto document = controller().newDocument();
    document->setDisplayName("Beach");
    auto copy = document->duplicate();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->displayName(), "Beach Copy");
    EXPECT_TRUE(copy->isUntitled());
    EXPECT_FALSE(copy->isDocumentEdited());
    // The copy is listed with the controller and has a window, just like a document opened by the
    // user.
    EXPECT_EQ(controller().documents().size(), 2u);
    ASSERT_EQ(copy->windowControllers().size(), 1u);
    const auto original = (*document->pageContainer())[0];
    const auto duplicate = (*copy->pageContainer())[0];
    EXPECT_NE(original, duplicate);
    // Changing the original after the copy was made shows whether the two still share a page
    // title.
    original->setTitleQuietly("Changed");
    EXPECT_NE(duplicate->title(), "Changed");
}

TEST_F(ImageDocumentTest, TheSameContainerAgainChangesNothingInTheWindows) {
    auto document = controller().newDocument();
    auto container = makeContainer(2);
    document->setPageContainer(container);
    // The document hands its new container on to its windows, where the first page becomes the
    // selected one.
    auto& window = *document->windowControllers()[0];
    EXPECT_EQ(window.selection().pageContainer(), container);
    EXPECT_EQ(window.selectedPage(), (*container)[0]);
    // The second page is chosen so that a reset would show: with the first page selected, a
    // container sent again would look the same as one ignored.
    window.selection().setSelectedPage((*container)[1]);
    // A container sent again would select its first page again.
    document->setPageContainer(container);
    EXPECT_EQ(window.selectedPage(), (*container)[1]);
    // The container points back to its document. The pointer is cast to the base type so that both
    // sides of the comparison have the same type.
    EXPECT_EQ(container->document(), std::static_pointer_cast<qik::ImageKitDocument>(document));
}

TEST_F(ImageDocumentTest, ChangeCountFollowsUndoAndSaves) {
    const auto file = folder() / "Counted.corvalo";
    auto document = controller().newDocument();
    const auto page = (*document->pageContainer())[0];

    page->setTitle("Edited");
    // The edit is counted once its undo group has ended, so the count is read after this call and
    // not before.
    endEvent(*document);
    EXPECT_EQ(document->changeCount(), 1);
    // The title was set on the page, but its undo is asked of the container's manager; the layer
    // added to a page in the test of opened files is undone through the page's manager instead.
    document->pageContainer()->undoManager()->undo();
    endEvent(*document);
    EXPECT_EQ(document->changeCount(), 0) << "edit then undo is clean";

    page->setTitle("Edited again");
    endEvent(*document);
    // The document is still untitled, so its first save goes through the panel and needs this
    // answer.
    savePanelAnswer = file;
    document->saveDocument();
    // Writes can still be under way when saveDocument returns; the edited state and the file's URL
    // are read only after they have ended.
    document->waitForWrites();
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(document->fileURL(), file);
    EXPECT_EQ(document->displayName(), "Counted");
    // Clean means equal to the last save, not to the start. The count went 1, 0 and 1 again, the
    // save made that last state the clean one, and this undo leaves it, so the document is edited.
    document->pageContainer()->undoManager()->undo();
    endEvent(*document);
    EXPECT_TRUE(document->isDocumentEdited()) << "save then undo is edited";
    EXPECT_TRUE(presentedErrors.empty());
    EXPECT_THAT(controller().recentDocumentURLs(), ::testing::Contains(file));
}

// Save As with a typed extension of a type the program writes writes that type: a layered one
// becomes the document's file, a flat image is a copy and the document stays as it was.
TEST_F(ImageDocumentTest, SaveAsWithATypedExtensionWritesThatType) {
    // An empty magic means that the written file is compared with a native reference file. The
    // type is looked at only where becomesTheFile is true.
    struct Case {
        std::string typed;
        std::vector<std::uint8_t> magic;
        bool becomesTheFile;
        std::string_view type;
    };
    const std::vector<Case> cases = {
        {"x.psd", {'8', 'B', 'P', 'S'}, true, imageio::kTypePSD},
        {"y.png", {0x89, 'P', 'N', 'G'}, false, imageio::kTypePNG},
        {"z.corvalo", {}, true, nativeTypeIdentifier},
    };
    // The lambda runs at once: it writes a native file and returns its path for readFile. The
    // first four bytes of that file serve as the expected start of z.corvalo, so the test need not
    // spell them out.
    const auto native = readFile([&] {
        const auto reference = folder() / "Reference.corvalo";
        writeFile(reference, fileBytes(*makeContainer(1), nativeTypeIdentifier));
        return reference;
    }());
    for (const auto& item : cases) {
        SCOPED_TRACE(item.typed);
        auto document = controller().newDocument();
        (*document->pageContainer())[0]->setTitle("Edited");
        // The edit has to be counted before the save. On an unedited document the edited flag
        // would be false with or without a copy, and could not tell x.psd, which becomes the file,
        // from y.png, which does not.
        endEvent(*document);
        savePanelAnswer = folder() / item.typed;
        document->saveDocumentAs();
        document->waitForWrites();
        EXPECT_TRUE(presentedErrors.empty());
        const auto written = readFile(folder() / item.typed);
        // Stops the test on a shorter file, as the comparisons below take an iterator four bytes
        // in.
        ASSERT_GE(written.size(), 4u);
        if (item.magic.empty()) {
            EXPECT_EQ(std::vector(written.begin(), written.begin() + 4),
                      std::vector(native.begin(), native.begin() + 4));
        } else {
            EXPECT_EQ(std::vector(written.begin(), written.begin() + 4), item.magic);
        }
        if (item.becomesTheFile) {
            EXPECT_EQ(document->fileURL(), folder() / item.typed);
            EXPECT_EQ(document->fileType(), std::string(item.type));
            EXPECT_FALSE(document->isDocumentEdited());
        } else {
            EXPECT_TRUE(document->isUntitled());
            EXPECT_TRUE(document->isDocumentEdited()) << "the layers are still only in the window";
        }
        document->close();
    }
}

TEST_F(ImageDocumentTest, FailedSaveKeepsTheOldFileAndShowsTheError) {
    const auto file = folder() / "Kept.corvalo";
    auto document = controller().newDocument();
    savePanelAnswer = file;
    document->saveDocument();
    document->waitForWrites();
    const auto before = readFile(file);
    // An empty file here would make the later comparison with the old bytes say nothing.
    ASSERT_FALSE(before.empty());
    // A container without pages cannot be written.
    {
        // With registration off the removal leaves no undo step, so the page cannot come back
        // through an undo.
        fnd::UndoRegistrationOff off(document->pageContainer()->undoManager());
        document->pageContainer()->removePage((*document->pageContainer())[0]);
    }
    // The unregistered removal is not relied on to count as an edit, so the change is marked by
    // hand. After the failed save the mark must still be there.
    document->updateChangeCount(ChangeType::done);
    std::exception_ptr reported;
    // The handler writes to a local by reference, so waitForWrites has to come before the end of
    // the test. The error reaches this handler and is also presented to the user, once.
    document->saveDocument([&](std::exception_ptr error) { reported = error; });
    document->waitForWrites();
    EXPECT_TRUE(reported);
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(presentedErrors.size(), 1u);
    EXPECT_TRUE(document->isDocumentEdited());
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder()), std::filesystem::directory_iterator()), 1);
}

TEST_F(ImageDocumentTest, TitledDocumentsAutosaveInPlaceAndRevertToTheLastSave) {
    const auto file = folder() / "Auto.corvalo";
    writeFile(file, fileBytes(*makeContainer(1), nativeTypeIdentifier));
    // The short delay has to be in place before the edit, so that the autosave follows almost at
    // once.
    controller().autosaveDelay = std::chrono::milliseconds(20);
    auto document = controller().openDocument(file);
    ASSERT_TRUE(document);
    const auto page = (*document->pageContainer())[0];
    page->setTitle("Autosaved");
    endEvent(*document);
    // Both conditions are needed: being marked unedited does not by itself show that the write has
    // ended.
    ASSERT_TRUE(waitUntil([&] { return !document->isDocumentEdited() && !document->hasWritesInFlight(); }));
    // The long delay keeps the next edit from being autosaved before the revert, which would make
    // "Not saved" the saved title.
    controller().autosaveDelay = std::chrono::seconds(5);

    (*document->pageContainer())[0]->setTitle("Not saved");
    endEvent(*document);
    EXPECT_TRUE(document->isDocumentEdited());
    document->revertToSaved();
    EXPECT_FALSE(document->isDocumentEdited());
    // Asked of the document again and not through page, which may belong to the container from
    // before the revert. The next check has the window show the same container as the document.
    EXPECT_EQ((*document->pageContainer())[0]->title(), "Autosaved");
    EXPECT_EQ(document->windowControllers()[0]->selection().pageContainer(), document->pageContainer());
}

TEST_F(ImageDocumentTest, ClosingAnEditedUntitledDocumentAsks) {
    struct Case {
        SaveChangesAnswer answer;
        bool closes;
    };
    // Cancel leaves the document open, Don't Save closes it without writing, and Save closes it
    // after writing to the panel's answer.
    for (const Case c : {Case{SaveChangesAnswer::cancel, false}, Case{SaveChangesAnswer::dontSave, true},
                         Case{SaveChangesAnswer::save, true}}) {
        auto document = controller().newDocument();
        document->updateChangeCount(ChangeType::done);
        saveChangesAnswer = c.answer;
        savePanelAnswer = folder() / "Closed.corvalo";
        // Set back for each case, so that exactly one question per close can be expected.
        saveChangesQuestions = 0;
        document->windowControllers()[0]->window()->close();
        // With the Save answer the close depends on the write, so the writes end first and then
        // the events that follow them run, before the list of documents is read.
        document->waitForWrites();
        ui::test::settle();
        EXPECT_EQ(saveChangesQuestions, 1);
        const bool open = std::ranges::find(controller().documents(), document) != controller().documents().end();
        EXPECT_EQ(open, !c.closes) << static_cast<int>(c.answer);
        if (open) {
            EXPECT_TRUE(document->windowControllers()[0]->window()->isVisible());
            // Closes the document that Cancel kept, so that it does not stay open into the next
            // case.
            document->close();
        }
    }
    EXPECT_TRUE(std::filesystem::exists(folder() / "Closed.corvalo"));
}

TEST_F(ImageDocumentTest, ClosingATitledDocumentAutosavesWithoutAsking) {
    const auto file = folder() / "Titled.corvalo";
    writeFile(file, fileBytes(*makeContainer(1), nativeTypeIdentifier));
    auto document = controller().openDocument(file);
    (*document->pageContainer())[0]->setTitle("Saved at close");
    endEvent(*document);
    document->windowControllers()[0]->window()->close();
    // The document leaves the list once its close has gone through, with the autosave before it;
    // only then does the reopening below read the file.
    ASSERT_TRUE(waitUntil([&] { return controller().documents().empty(); }));
    EXPECT_EQ(saveChangesQuestions, 0);
    // Opening a file that is already open returns the open document, so the title proves something
    // about the file only because the list is empty by now.
    auto reopened = controller().openDocument(file);
    ASSERT_TRUE(reopened);
    EXPECT_EQ((*reopened->pageContainer())[0]->title(), "Saved at close");
}

TEST_F(ImageDocumentTest, SavePanelAccessoryNamesTheFormat) {
    auto document = ImageDocument::makeUntitled(nativeTypeIdentifier);
    // One allowed type is enough for the accessory view with its hint. The second panel has no
    // types, and there prepareSavePanel returns false and adds no view.
    SavePanel described(nullptr, {std::string(imageio::kTypePNG)}, "Picture");
    EXPECT_TRUE(document->prepareSavePanel(described));
    ASSERT_NE(described.ui().accessoryView, nullptr);
    const auto* hint = described.ui().accessoryView->findChild<QLabel*>("exportHint");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), "To export this document in another file format select \"Export…\" in the \"File\" menu.");
    SavePanel empty(nullptr, {}, "Picture");
    EXPECT_FALSE(document->prepareSavePanel(empty));
    EXPECT_EQ(empty.ui().accessoryView, nullptr);
}

TEST_F(ImageDocumentTest, NewWindowMenuItemNamesTheDocument) {
    auto document = controller().newDocument();
    document->setDisplayName("Beach");
    QAction item;
    // Validating does two things: it answers whether the action can run, and it writes the
    // document's name into the item it is given.
    EXPECT_EQ(document->validateAction("addDocumentWindow", &item), true);
    EXPECT_EQ(item.text(), "New Window for \"Beach\"");
    document->performAction("addDocumentWindow");
    EXPECT_EQ(document->windowControllers().size(), 2u);
    // The second window shows the same container, not a copy, so both windows work on the same
    // pages.
    EXPECT_EQ(document->windowControllers()[1]->selection().pageContainer(), document->pageContainer());
}

// The document's own rows answer by its state: Revert to Saved needs a file and unsaved
// changes, Export the panel the application installs; the others always run. Every document
// row of the menus has one, and the document answers no other action.
TEST_F(ImageDocumentTest, TheDocumentsRowsAnswerByItsState) {
    const auto file = folder() / "Rows.corvalo";
    writeFile(file, fileBytes(*makeContainer(1), nativeTypeIdentifier));
    // The first three flags set the case up: titled opens the file in place of a new document,
    // edited marks a change, exporting installs a handler. The last flag is the expected answer
    // for Revert to Saved.
    struct Case {
        const char* name;
        bool titled;
        bool edited;
        bool exporting;
        bool revertsToSaved;
    };
    // The handler is static and so shared by all documents; it is kept here and put back after the
    // loop for the tests that follow.
    const auto kept = ImageDocument::exportHandler;
    // Only the last case has both a file and a change, so only there is reverting possible: an
    // edited document without a file has nothing to go back to, and an unedited one nothing to
    // drop.
    for (const Case c :
         {Case{"untitled", false, false, false, false}, Case{"untitled, edited", false, true, true, false},
          Case{"saved", true, false, true, false}, Case{"saved, edited", true, true, false, true}}) {
        auto document = c.titled ? controller().openDocument(file) : controller().newDocument();
        ASSERT_TRUE(document) << c.name;
        if (c.edited) {
            document->updateChangeCount(ChangeType::done);
        }
        // An empty std::function means that no export panel is installed, which turns the export
        // row off. Naming the type in the second branch gives both branches a common one.
        ImageDocument::exportHandler = c.exporting ? [](ImageDocument&) {} : std::function<void(ImageDocument&)>();
        const std::map<std::string_view, bool> expected = {
            {"saveDocument", true},
            {"saveDocumentAs", true},
            {"duplicateDocument", true},
            {"printDocument", true},
            {"revertDocumentToSaved", c.revertsToSaved},
            // No autosave in place has kept a version.
            {"revertDocumentToPreviousVersion", false},
            {"exportDocument", c.exporting},
            {"addDocumentWindow", true},
        };
        for (const auto& [id, enabled] : expected) {
            EXPECT_EQ(document->validateAction(id, nullptr), enabled) << c.name << ": " << id;
        }
        // nullopt differs from false: false means an action of the document that cannot run now,
        // nullopt one the document does not know at all.
        EXPECT_EQ(document->validateAction("performClose", nullptr), std::nullopt) << "the window's";
        EXPECT_FALSE(document->performAction("newDocument")) << "the application's";
        // Each of the eight ids above got an answer, so an equal count means that no document
        // command is left out of the map.
        EXPECT_EQ(documentCommands().size(), expected.size());
        document->close();
    }
    ImageDocument::exportHandler = kept;
    // The check in the other direction: each row of the menus with document scope must have a
    // command in the document's table.
    for (const auto& row : allCommands()) {
        if (row.scope == CommandScope::document) {
            EXPECT_NE(findDocumentCommand(row.id), nullptr) << row.id;
        }
    }
}

} // namespace
} // namespace corvalo::test
