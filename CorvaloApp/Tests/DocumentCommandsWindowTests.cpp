// The document commands of a real window, its canvas zoomed: File ▸ Place…, the Select and
// Pages menus, found in the window's menu bar, shown (so validated) and chosen as the user
// does, and the routines the command families share (the one sheet, canvas and page
// operations, filter groups).
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/WindowState.hpp"
#include "CorvaloApp/DragAndDrop/DroppedFileReading.hpp"
#include "CorvaloApp/Import/ImageFileLayers.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "CorvaloApp/Tests/LayerPanelTestSupport.hpp"
#include "CorvaloApp/Tests/WindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/WindowCommands.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/foundation/Log.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/AdjustmentFilters/CurvesFilter.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/FilterTools/FilterToolGroup.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/PageSelectionCommands.hpp"
#include "QuorvinImageKit/Segmentation/ImageSegmentation.hpp"

#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace corvalo::test {
namespace {

using ::testing::ElementsAre;

// Takes the title by value because remove and replace edit it in place: "&Delete Page…" becomes
// "Delete Page...". Both signs of a doubled "&&" go as well, so compare a title that shows an
// ampersand by its raw text instead.
QString plainTitle(QString title) { return title.remove('&').replace(QChar(0x2026), QStringLiteral("...")); }

// Holds the worker at one call of a reading or a segmentation until released; shared, so a
// worker still running after its test has ended finds it alive.
struct WorkerGate {
    // Counts the passes from zero, so holdAt and failAt name a call by its index: 0 is the first
    // call, 2 the third. Atomic like the others, since the worker and the test thread both touch
    // them.
    std::atomic<int> calls{0};
    // -1 matches no call, as the count starts at 0; a gate left as made lets every call through.
    std::atomic<int> holdAt{-1};
    std::atomic<int> failAt{-1};
    // Stays true once set, so a test that holds a second time after a release has to put it back
    // to false first.
    std::atomic<bool> released{false};
    // Set by the worker just before it waits and not cleared afterwards. A test waits for it to
    // know that the held call has really been reached before it clicks Cancel or reads the
    // progress.
    std::atomic<bool> holding{false};

    // Counts the call; waits while it is the held one; throws at the failing one.
    void pass() {
        // The call's number is taken in one atomic step and kept, so both checks below speak of
        // the same call even if another thread passes meanwhile.
        const int call = calls++;
        if (call == holdAt) {
            holding = true;
            while (!released) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        // Comes after the wait, so one call can be held first and fail on its release when both
        // indices name it.
        if (call == failAt) {
            throw qik::ImageKitError(qik::ImageKitErrorKind::internalInconsistency);
        }
    }
};

// Segmentation without a model: a fixed square as the foreground (and the rest as the
// background), none at all, or one that waits at the gate first.
class FakeSegmentationServices final : public qik::SegmentationServices {
public:
    // With nothing, performSegmentation throws before a mask is asked for; the mask methods
    // themselves don't look at the finding.
    enum class Finding { square, nothing };
    FakeSegmentationServices(Finding finding, bool persons, std::shared_ptr<WorkerGate> gate)
        : m_finding(finding), m_persons(persons), m_gate(std::move(gate)) {}
    // Only the persons feature can be switched off; the other features are available whatever
    // m_persons says.
    [[nodiscard]] bool isAvailable(qik::SelectableFeature feature) const override {
        return feature != qik::SelectableFeature::persons || m_persons;
    }
    // Each segmentation takes the image's extent, so that its masks cover exactly the image, and
    // shares the one gate, whose count therefore runs on over several segmentations.
    [[nodiscard]] std::unique_ptr<qik::ImageSegmentation> makeSegmentation(const ci::Image& image) override {
        return std::make_unique<Segmentation>(m_finding, image.extent(), m_gate);
    }
    // No matte stands for nobody found: choosing Select Persons with this service ends in the
    // noSubjectDetected error, also when the feature is available.
    [[nodiscard]] std::optional<ci::Image> personMatte(const ci::Image&) override { return std::nullopt; }

private:
    class Segmentation final : public qik::ImageSegmentation {
    public:
        Segmentation(Finding finding, cg::Rect extent, std::shared_ptr<WorkerGate> gate)
            : m_finding(finding), m_extent(extent), m_gate(std::move(gate)) {}
        // Passes the gate before it looks at the finding, so a test can hold the worker here and
        // cancel, and can read from the gate's count whether a segmentation ran at all.
        void performSegmentation() override {
            m_gate->pass();
            if (m_finding == Finding::nothing) {
                throw qik::ImageKitError(qik::ImageKitErrorKind::noSubjectDetected);
            }
        }
        std::optional<ci::Image> foregroundMask() override {
            // White in the 10 × 10 square at the origin, black elsewhere, cut to the image: the
            // pixel (5, 5) is 1 and (20, 10) is 0.
            return ci::Image::white().cropped({0, 0, 10, 10}).compositedOver(ci::Image::black()).cropped(m_extent);
        }
        std::optional<ci::Image> backgroundMask() override {
            // The exact inverse of the foreground: (5, 5) is 0 and (30, 25) is 1.
            return ci::Image::black().cropped({0, 0, 10, 10}).compositedOver(ci::Image::white()).cropped(m_extent);
        }
        std::optional<ci::Image> mainSubjectMask() override { return foregroundMask(); }

    private:
        Finding m_finding;
        cg::Rect m_extent;
        std::shared_ptr<WorkerGate> m_gate;
    };

    Finding m_finding;
    bool m_persons;
    std::shared_ptr<WorkerGate> m_gate;
};

// Gives each test a layered window at zoom 2 with L1 selected and an empty page history, and puts
// back the process-wide hooks it replaces: the beep handler, the file reader and the segmentation
// services. Three undo managers matter here: the page's, the selection mask's and the page
// container's; a test has to look at the one its command records in.
class DocumentCommandsWindowTest : public LayeredWindowTest {
protected:
    void SetUp() override {
        // The base goes first, since the page, its layers and the window used below come from it.
        LayeredWindowTest::SetUp();
        qik::setSystemBeepHandler([this] { ++beeps; });
        // Remembered for every test, as useGatedReading and the Place test replace the maker for
        // the whole process.
        m_previousMaker = groupLayerFromFileMaker();
        select({layers.at("L1")});
        // Turned off before the zoom is set, so that the window doesn't fit the page again and the
        // tests run at a zoom other than 1.
        window->canvasView().setAutoFittingZoom(false);
        window->canvasView().setZoomFactor(2);
        ui::test::settle();
        // The pending cycle is finished before the history is emptied, so no step of the setup is
        // left over and the tests can count the page's steps from zero. The selection's and the
        // container's histories are not emptied here.
        undo().runLoopCycle();
        undo().removeAllActions();
    }
    void TearDown() override {
        // First of all, because a worker still held at the gate would otherwise wait in its loop
        // for good when a test ended early.
        gate->released = true;
        // Empty unless useSegmentation was called; then the services are still those from before
        // the test and need no restoring.
        if (m_previousServices) {
            qik::setSegmentationServices(m_previousServices);
        }
        setGroupLayerFromFileMaker(m_previousMaker);
        // The handler holds a pointer to this fixture, so it must be gone before the fixture is
        // destroyed.
        qik::setSystemBeepHandler({});
        LayeredWindowTest::TearDown();
    }

    // The history of the page's layers and saved masks. Adding, pasting, duplicating and deleting
    // pages is recorded in the container's undo manager instead.
    [[nodiscard]] fnd::UndoManager& undo() const { return *page->undoManager(); }
    // The selection mask keeps its own history.
    [[nodiscard]] fnd::UndoManager& selectionUndo() const { return *page->selectionMask()->undoManager(); }
    [[nodiscard]] std::shared_ptr<qik::PageContainer> container() const { return window->selection().pageContainer(); }
    // Finds a top menu by its plain title, or null. It doesn't show the menu, so the state of its
    // items may be out of date; item() is the one to ask for that.
    [[nodiscard]] QMenu* menu(const QString& title) const {
        for (QAction* top : window->window()->menuBar()->actions()) {
            if (top->menu() && plainTitle(top->text()) == title) {
                return top->menu();
            }
        }
        return nullptr;
    }
    // The item of the menu as the user sees it: the menu shown first, so it is validated.
    [[nodiscard]] QAction* item(const QString& title, const QString& id) const {
        QMenu* shown = menu(title);
        if (!shown) {
            return nullptr;
        }
        // Sends the signal a menu gives as it opens, without opening it: the items are validated
        // during this call and the offscreen runs need no popup. Every lookup validates anew, so a
        // pointer kept from an earlier one tells the state of its own lookup.
        Q_EMIT shown->aboutToShow();
        for (QAction* each : shown->actions()) {
            if (each->objectName() == id) {
                return each;
            }
        }
        // Null both for a missing menu and for a missing item, so the callers check only once.
        return nullptr;
    }
    // Chooses the item; false when it is missing or disabled.
    bool choose(const QString& title, const QString& id) {
        QAction* chosen = item(title, id);
        // Answers false instead of triggering an item the user couldn't choose, so that
        // ASSERT_TRUE(choose(...)) stops a test whose command never ran.
        if (!chosen || !chosen->isEnabled() || !chosen->isVisible()) {
            return false;
        }
        // Returns when the trigger does. Commands that go on in a worker, such as segmentation and
        // placing, are not finished then, and their tests wait for the result.
        chosen->trigger();
        return true;
    }
    void useSegmentation(FakeSegmentationServices::Finding finding, bool persons = true) {
        auto previous =
            qik::setSegmentationServices(std::make_shared<FakeSegmentationServices>(finding, persons, gate));
        // Only the first replaced services are kept. A second call in the same test gets the first
        // fake back, and storing that would make TearDown restore a fake.
        if (!m_previousServices) {
            m_previousServices = std::move(previous);
        }
    }
    // Layers read on the worker, titled after their files, through the gate.
    void useGatedReading() {
        // The maker holds the gate's shared pointer by value rather than this fixture, so a
        // reading that outlives its test still has a gate to pass.
        setGroupLayerFromFileMaker(
            [gate = gate](const std::filesystem::path& file) -> std::shared_ptr<qik::ImageLayer> {
                gate->pass();
                // The title is the name without its extension: "/nowhere/f1.png" gives "f1". The
                // file itself is not opened.
                return titledGroup(file.stem().string());
            });
    }
    // Paths that need not exist, numbered from 1: files(3) gives f1, f2 and f3. They are of use
    // only with useGatedReading, which looks at the name alone.
    [[nodiscard]] static std::vector<std::filesystem::path> files(int count) {
        std::vector<std::filesystem::path> made;
        for (int i = 1; i <= count; ++i) {
            made.emplace_back("/nowhere/f" + std::to_string(i) + ".png");
        }
        return made;
    }
    // The progress dialog's bar once the dialog shows on the window.
    [[nodiscard]] QProgressBar* shownProgressBar() const {
        QProgressBar* found = nullptr;
        // Asks again until a bar is visible, as the dialog may come up some time after the command
        // starts. Hidden bars are passed over, and null is returned if the wait ends without one.
        // Hold the worker at the gate first, or the work may be over before the dialog shows.
        waitUntil([&] {
            for (auto* bar : window->window()->findChildren<QProgressBar*>()) {
                if (bar->isVisible()) {
                    found = bar;
                }
            }
            return found != nullptr;
        });
        return found;
    }
    // In the order of the root layer's list, which begins with the bottom layer; a layer without a
    // title gives an empty string.
    [[nodiscard]] std::vector<std::string> rootTitles() const {
        std::vector<std::string> titles;
        for (const auto& layer : page->rootLayer()->layers()) {
            titles.push_back(layer->title().value_or(""));
        }
        return titles;
    }
    // The selection mask's grey at a page pixel, as the canvas renders it.
    [[nodiscard]] static float maskValue(const qik::Canvas& canvas, int x, int y) {
        // Draws one page pixel into four floats, 16 bytes a row, and returns the first channel,
        // which for a grey mask is its value: 0 not selected, 1 fully selected.
        const ci::Image image = canvas.outputImage(qic::RenderContext()).ciImage();
        float pixel[4] = {};
        ci::Context render;
        render.render(image, {double(x), double(y), 1, 1},
                      ci::RenderDestination::memory(pixel, 1, 1, 16, ci::Format::RGBAf));
        return pixel[0];
    }
    // Inverts the selection: from an empty one this selects the whole page, but called on a full
    // one it would empty it and the assertion would fail. Being fatal only to this method, that
    // failure doesn't stop the test that called it.
    void makeSelection() {
        {
            // Keeps the inversion out of the selection's history, so that the tests count only the
            // steps of their own commands; the block ends the suspension before the check.
            fnd::UndoRegistrationOff off(&selectionUndo());
            qik::invertSelectionMask(*page);
        }
        ASSERT_FALSE(page->selectionMask()->isEmpty());
    }

    // Raised by the beep handler that SetUp installs.
    int beeps = 0;
    // A new gate for each test, with the count at zero, nothing held and nothing failing. The
    // reader and the fake services share it.
    std::shared_ptr<WorkerGate> gate = std::make_shared<WorkerGate>();

private:
    GroupLayerFromFileMaker m_previousMaker;
    std::shared_ptr<qik::SegmentationServices> m_previousServices;
};

// --- Validation and the menus

TEST_F(DocumentCommandsWindowTest, TheItemsAnswerTheirState) {
    using Setup = std::function<void()>;
    // One row for each item and state: setup brings the state about and may be empty, and visible
    // is true unless the row says otherwise. The rows run in order on the same window, so whatever
    // a setup changes must be taken back by the loop below.
    const struct Case {
        const char* state;
        Setup setup;
        const char* menu;
        const char* id;
        bool enabled;
        const char* title; // null: not checked
        bool visible = true;
    } cases[] = {
        {"an empty selection", {}, "Select", "discardSelectionMask", false, "Discard Selection"},
        {"an empty selection", {}, "Select", "saveSelectionMask", false, "Save Selection Mask"},
        {"an empty selection", {}, "Select", "saveLoadSelectionMask", false, "Load Selection Mask"},
        {"an empty selection", {}, "Select", "selectAll", true, "Select All"},
        {"an empty selection", {}, "Select", "invertSelectionMask", true, "Invert Selection"},
        {"a selection", [this] { makeSelection(); }, "Select", "discardSelectionMask", true, nullptr},
        {"a selection", [this] { makeSelection(); }, "Select", "saveLoadSelectionMask", false, "Load Selection Mask"},
        {"a saved mask, a layer chosen",
         [this] {
             makeSelection();
             fnd::UndoRegistrationOff off(&selectionUndo());
             quietly([&] { qik::saveSelectionMask(*page); });
         },
         "Select", "saveLoadSelectionMask", true, "Load Selection Mask"},
        {"a saved mask chosen",
         [this] {
             makeSelection();
             fnd::UndoRegistrationOff off(&selectionUndo());
             quietly([&] {
                 // Saved first, then discarded: the selection is empty while the saved mask
                 // remains, so the item can be enabled only because of the saved mask.
                 qik::saveSelectionMask(*page);
                 qik::discardSelectionMask(*page);
             });
             select({page->savedSelectionMasks().front()});
         },
         "Select", "saveLoadSelectionMask", true, "Load Selection Mask"},
        {"the last page", {}, "Pages", "deletePage", false, "Delete Page..."},
        {"two pages",
         [this] {
             // The added page is no step of the container's history; the loop removes it again
             // after the row.
             fnd::UndoRegistrationOff off(container()->undoManager());
             container()->addPage(makePage(4, 4));
         },
         "Pages", "deletePage", true, "Delete Page..."},
        {"no person segmentation", [this] { useSegmentation(FakeSegmentationServices::Finding::square, false); },
         "Select", "selectPersons", false, nullptr, false},
        {"no person segmentation", [this] { useSegmentation(FakeSegmentationServices::Finding::square, false); },
         "Select", "selectMainSubject", true, "Select Main Subject"},
        {"person segmentation", [this] { useSegmentation(FakeSegmentationServices::Finding::square); }, "Select",
         "selectPersons", true, "Select Persons"},
        {"a page", {}, "File", "placeFiles", true, "Place..."},
    };
    // Selection, chosen layer, pages and saved masks are put back for each row, but not the
    // segmentation services. They stay as the last row set them, so a row that depends on them
    // installs its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.state) + ": " + c.id);
        // A selection made by the row before would enable Discard and Save in a row that is meant
        // to start empty.
        if (!page->selectionMask()->isEmpty()) {
            fnd::UndoRegistrationOff off(&selectionUndo());
            qik::discardSelectionMask(*page);
        }
        // A row before may have chosen a saved mask, which counts for the load item.
        select({layers.at("L1")});
        if (c.setup) {
            c.setup();
        }
        // Looked up after the setup, because showing the menu is what validates the item against
        // the new state.
        QAction* shown = item(c.menu, c.id);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->isEnabled(), c.enabled);
        EXPECT_EQ(shown->isVisible(), c.visible);
        if (c.title) {
            EXPECT_EQ(plainTitle(shown->text()), c.title);
        }
        // Removes from the end, so the page that stays is the first one, which the fixture's page
        // and layers belong to.
        while (container()->count() > 1) {
            fnd::UndoRegistrationOff off(container()->undoManager());
            container()->removePage(container()->pages().back());
        }
        while (!page->savedSelectionMasks().empty()) {
            // The saved masks are recorded in the page's history, unlike the selection, so it is
            // the page's manager that is silenced here.
            fnd::UndoRegistrationOff off(&undo());
            page->removeSavedSelectionMask(page->savedSelectionMasks().back());
        }
    }
}

TEST_F(DocumentCommandsWindowTest, TheMenusHoldTheirItemsInOrder) {
    // Lists the ids as they stand in the menu, with "-" for a separator. Hidden items are listed
    // too, so the result doesn't depend on what segmentation can do on the machine. A missing menu
    // gives an empty list, which fails the comparison.
    const auto ids = [this](const QString& title) {
        std::vector<std::string> found;
        QMenu* shown = menu(title);
        if (!shown) {
            return found;
        }
        for (QAction* each : shown->actions()) {
            found.push_back(each->isSeparator() ? "-" : each->objectName().toStdString());
        }
        return found;
    };
    EXPECT_THAT(ids("Select"), ElementsAre("selectPersons", "selectMainSubject", "selectForeground", "selectBackground",
                                           "-", "selectAll", "invertSelectionMask", "discardSelectionMask",
                                           "saveSelectionMask", "saveLoadSelectionMask"));
    EXPECT_THAT(ids("Pages"), ElementsAre("addEmptyPage", "copyPage", "pastePage", "duplicatePage", "deletePage"));
    const auto file = ids("File");
    const auto device = std::ranges::find(file, "importFromDevice");
    // Has to stop the test: the next line steps on from this position.
    ASSERT_NE(device, file.end());
    EXPECT_EQ(*std::next(device), "placeFiles");
    // The bar: File, Edit, View, Select, Pages, then the rest.
    std::vector<QString> bar;
    for (QAction* top : window->window()->menuBar()->actions()) {
        bar.push_back(plainTitle(top->text()));
    }
    // Guards the copy of the first five titles below, which would run past the end of a shorter
    // bar.
    ASSERT_GE(bar.size(), 5U);
    EXPECT_THAT(std::vector<QString>(bar.begin(), bar.begin() + 5),
                ElementsAre("File", "Edit", "View", "Select", "Pages"));
    EXPECT_EQ(item("Select", "invertSelectionMask")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    EXPECT_EQ(item("Select", "discardSelectionMask")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    QAction* selectAll = item("Select", "selectAll");
    ASSERT_NE(selectAll, nullptr);
    EXPECT_EQ(selectAll->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
    // Saving shows once: the other item only loads.
    const auto select = ids("Select");
    // Counts by the title after validation, as the load item's title depends on the state. Nothing
    // is saved or selected here, so it must not read as saving. An id that finds no item is no
    // match.
    EXPECT_EQ(std::ranges::count_if(select,
                                    [this](const std::string& id) {
                                        QAction* shown = item("Select", QString::fromStdString(id));
                                        return shown && plainTitle(shown->text()) == "Save Selection Mask";
                                    }),
              1);
}

TEST_F(DocumentCommandsWindowTest, TheOtherItemsRunOnTheWindowsPage) {
    // Invert: the empty selection becomes all of the page, one step of the selection.
    ASSERT_TRUE(choose("Select", "invertSelectionMask"));
    EXPECT_FALSE(page->selectionMask()->isEmpty());
    // Finishes the selection's open undo cycle before the name of its step is read.
    selectionUndo().runLoopCycle();
    EXPECT_EQ(selectionUndo().undoActionName(), "Invert Selection Mask");
    // Persons: run on the page, whose matte finds nobody.
    useSegmentation(FakeSegmentationServices::Finding::square);
    ASSERT_TRUE(choose("Select", "selectPersons"));
    // The matte is asked for after the command has returned, so the error arrives later. The fake
    // has no matte, and the error has to be the one for no subject found.
    ASSERT_TRUE(waitUntil([&] { return !presentedErrors.empty(); }));
    EXPECT_THAT(presentedErrors, ElementsAre(describeError(std::make_exception_ptr(
                                     qik::ImageKitError(qik::ImageKitErrorKind::noSubjectDetected)))));
    // Emptied so that the last check of the test covers copying and pasting alone.
    presentedErrors.clear();
    // Copy and paste: the copy goes after the page and is selected, one step of the document.
    ASSERT_TRUE(choose("Pages", "copyPage"));
    ASSERT_TRUE(choose("Pages", "pastePage"));
    ASSERT_EQ(container()->pages().size(), 2U);
    EXPECT_EQ(container()->pages()[0], page);
    EXPECT_EQ(window->selectedPage(), container()->pages()[1]);
    // The pasted page is a step of the container, not of either page.
    container()->undoManager()->runLoopCycle();
    EXPECT_EQ(container()->undoManager()->undoActionName(), "Paste Page");
    EXPECT_THAT(presentedErrors, ElementsAre());
}

// --- Routines

TEST_F(DocumentCommandsWindowTest, OneSheetAtATime) {
    auto& commands = window->commands();
    int made = 0;
    // Counts its calls, so the test can tell whether a dialog was made at all, not only whether
    // one was shown.
    const auto sheet = [&made](QWidget& parent) -> QDialog* {
        ++made;
        return new QDialog(&parent);
    };
    commands.showSheetDialog(sheet);
    // A QPointer turns null if the dialog is deleted, so the later comparisons with the first
    // sheet never use a dangling pointer.
    QPointer<QDialog> first = commands.sheetController();
    ASSERT_NE(first.data(), nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowModality(), Qt::WindowModal);
    // A second sheet command beeps and leaves the first alone.
    commands.showSheetDialog(sheet);
    EXPECT_EQ(beeps, 1);
    // Still 1: with a sheet showing, the maker isn't even called.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(commands.sheetController(), first.data());
    EXPECT_TRUE(first->isVisible());
    // Cancelled, the slot clears and a new sheet opens.
    first->reject();
    // Already empty when reject() returns; no event loop runs in between.
    EXPECT_EQ(commands.sheetController(), nullptr);
    commands.showSheetDialog(sheet);
    ASSERT_NE(commands.sheetController(), nullptr);
    EXPECT_NE(commands.sheetController(), first.data());
    EXPECT_EQ(beeps, 1);
    // Accepting frees the place for the next sheet just as cancelling does.
    commands.sheetController()->accept();
    EXPECT_EQ(commands.sheetController(), nullptr);
    // A dialog that cannot be made (no page for it) shows and says nothing.
    commands.showSheetDialog([](QWidget&) -> QDialog* { return nullptr; });
    EXPECT_EQ(commands.sheetController(), nullptr);
    EXPECT_EQ(beeps, 1);
    EXPECT_THAT(presentedErrors, ElementsAre());
}

TEST_F(DocumentCommandsWindowTest, EachFilterCommandPushesAGroupOfItsOwn) {
    auto& commands = window->commands();
    const auto curves = [] { return qik::CurvesFilter::make(); };
    commands.showFilterDialog(curves);
    commands.showFilterDialog(curves);
    const auto& stack = window->tools().activeToolStack();
    // The window's own group at the bottom and one for each of the two calls; the second filter
    // doesn't take the place of the first.
    ASSERT_EQ(stack.size(), 3U);
    EXPECT_NE(dynamic_cast<qik::FilterToolGroup*>(stack[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<qik::FilterToolGroup*>(stack[2].get()), nullptr);
    EXPECT_NE(stack[1], stack[2]);
}

TEST_F(DocumentCommandsWindowTest, ACanvasOperationWorksOnTheTargetOfItsClass) {
    const auto& layer = layers.at("L1");
    // A mask that reveals everything is white, which gives the 1 that the inversion below turns
    // into 0.
    quietly([&] { layer->addLayerMask(qik::ImageLayer::NewLayerMaskType::revealingAll); });
    // Aims the layer's edits at its mask instead of its content. The assertion below makes sure of
    // it, as the rest of the test would otherwise invert the layer's pixels.
    window->selection().setTargetCanvas(*layer, qik::ImageLayer::targetCanvasSelectorMask);
    select({layer});
    ASSERT_EQ(window->paintableCanvas(*layer), layer->layerMask());
    auto& commands = window->commands();
    EXPECT_FLOAT_EQ(maskValue(*layer->layerMask(), 5, 5), 1.0f);
    commands.performCanvasOperation(
        CanvasClass::paintable,
        [](qik::PaintableCanvas& canvas, const qik::PaintableMaskCanvas* mask) { canvas.invert(mask); });
    EXPECT_FLOAT_EQ(maskValue(*layer->layerMask(), 5, 5), 0.0f);
    EXPECT_THAT(presentedErrors, ElementsAre());
    // A colour operation finds no colour canvas there.
    bool ran = false;
    commands.performCanvasOperation(CanvasClass::image,
                                    [&](qik::PaintableCanvas& canvas, const qik::PaintableMaskCanvas* mask) {
                                        // The cast below holds only for an image canvas. The
                                        // command must therefore refuse the mask before it calls
                                        // the operation, and this flag shows that it did.
                                        ran = true;
                                        static_cast<qik::PaintableImageCanvas&>(canvas).autoEnhance(mask);
                                    });
    EXPECT_FALSE(ran);
    // The only error so far: the paintable operation before it had to leave the list empty.
    EXPECT_THAT(presentedErrors, ElementsAre(describeError(commands.internalInconsistencyError())));
}

TEST_F(DocumentCommandsWindowTest, ACanvasOperationOnTheSelectionTakesNoMaskAndOnALayerTheSelection) {
    makeSelection();
    auto& commands = window->commands();
    // Takes down the mask that each operation is handed. For the selection itself it is null, as
    // the selection does not limit its own editing; for L1 it is the selection's canvas, the same
    // object and not a copy.
    const qik::PaintableMaskCanvas* given = nullptr;
    const auto record = [&](qik::PaintableCanvas&, const qik::PaintableMaskCanvas* mask) { given = mask; };
    select({page->selectionMask()});
    commands.performCanvasOperation(CanvasClass::paintable, record);
    EXPECT_EQ(given, nullptr);
    select({layers.at("L1")});
    commands.performCanvasOperation(CanvasClass::paintable, record);
    EXPECT_EQ(given, page->selectionMask()->canvas().get());
}

// --- Place

TEST_F(DocumentCommandsWindowTest, PlaceAsksForImagesInAPanelOfItsOwnAndPlacesTheChosenFile) {
    // The real reader instead of the gated one, since this test puts an actual image on disk.
    setGroupLayerFromFileMaker(&makeGroupLayer);
    const auto file = folder() / "Tiles.png";
    writeFile(file, fileBytes(*makeContainer(1), "public.png"));
    // Decides the place: the new layer goes right above L2, at index 2 of the root.
    select({layers.at("L2")});
    ASSERT_TRUE(choose("File", "placeFiles"));
    // Found by its object name among the window's children, so the name is part of what the
    // command has to keep.
    auto* panel = window->window()->findChild<QFileDialog*>("placeFilesPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), "Place");
    EXPECT_EQ(panel->windowTitle(), "Choose images to be placed into this page.");
    EXPECT_TRUE(panel->nameFilters().join(' ').contains("*.png"));
    // The placement was taken before the panel showed: choosing another row does not move it.
    select({layers.at("L3")});
    panel->selectFile(QString::fromStdString(file.string()));
    // QFileDialog makes accept() protected while QDialog has it public; through the base the
    // virtual call still reaches the file dialog's own and the chosen file is reported.
    static_cast<QDialog*>(panel)->accept();
    ASSERT_TRUE(waitUntil([&] { return page->rootLayer()->layerCount() == 5; }));
    // Had the place followed the later choice of L3, another layer would stand at index 2. The
    // title here keeps the extension, unlike those of the gated reader.
    EXPECT_EQ(page->rootLayer()->layers()[2]->title(), "Tiles.png");
    EXPECT_EQ(window->mostSelectedItem(), page->rootLayer()->layers()[2]);
    EXPECT_EQ(undo().undoActionName(), "Place File");
    EXPECT_THAT(presentedErrors, ElementsAre());
}

TEST_F(DocumentCommandsWindowTest, PlacedFilesGoInOrderAsOneStepNamedByTheirCount) {
    useGatedReading();
    const struct Case {
        int files;
        const char* label;
        const char* step;
    } cases[] = {{1, "Place file...", "Place File"}, {3, "Place files...", "Place Files"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files);
        // The gate serves both rows, so its count goes back to zero and the release of the row
        // before is withdrawn. Without that, the second row would not be held and its dialog might
        // be gone before the label is read.
        gate->calls = 0;
        // Held at the first file, so the dialog stays open while its label is checked.
        gate->holdAt = 0;
        gate->released = false;
        window->commands().placeFiles(files(c.files), page->rootLayer(), 0);
        QProgressBar* bar = shownProgressBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->window()->findChild<QLabel*>()->text(), c.label);
        gate->released = true;
        // The root starts with four layers: five are expected after one file and seven after
        // three.
        ASSERT_TRUE(waitUntil([&] { return page->rootLayer()->layerCount() == 4 + c.files; }));
        undo().runLoopCycle();
        EXPECT_EQ(undo().undoActionName(), c.step);
        // Index 0: the first at the bottom, each next above it, the last on top of them.
        const auto titles = rootTitles();
        // With three files the titles from index 0 are f1, f2, f3 and then L1, which was at index
        // 0 before.
        for (int i = 0; i < c.files; ++i) {
            EXPECT_EQ(titles[std::size_t(i)], "f" + std::to_string(i + 1));
        }
        EXPECT_EQ(titles[std::size_t(c.files)], "L1");
        EXPECT_EQ(undo().undoCount(), 1U);
        // One undo has to take back all the files of the row, leaving the four layers it began
        // with.
        undo().undo();
        EXPECT_EQ(page->rootLayer()->layerCount(), 4);
        // Also drops the undone step, so the next row counts from an empty history.
        undo().removeAllActions();
    }
    EXPECT_THAT(presentedErrors, ElementsAre());
}

TEST_F(DocumentCommandsWindowTest, PlaceShowsTheShareOfFilesRead) {
    useGatedReading();
    // Held at the third call, when two of the four files are read: the bar must stand at half.
    gate->holdAt = 2;
    window->commands().placeFiles(files(4), page->rootLayer(), 4);
    QProgressBar* bar = shownProgressBar();
    ASSERT_NE(bar, nullptr);
    // Compares twice the value with the maximum, so the test doesn't depend on the bar's scale.
    // Both conditions are waited for, as the bar is updated on another thread than the one at the
    // gate.
    ASSERT_TRUE(waitUntil([&] { return gate->holding.load() && bar->value() * 2 == bar->maximum(); }))
        << bar->value() << " of " << bar->maximum();
    gate->released = true;
    ASSERT_TRUE(waitUntil([&] { return page->rootLayer()->layerCount() == 8; }));
}

TEST_F(DocumentCommandsWindowTest, AFileThatFailsOrACancelPlacesNone) {
    useGatedReading();
    // The third of five unreadable: one error, none placed, also not those read before it.
    gate->failAt = 2;
    window->commands().placeFiles(files(5), page->rootLayer(), 4);
    ASSERT_TRUE(waitUntil([&] { return !presentedErrors.empty(); }));
    // Runs on a little after the error, so that a second error or a late layer would still show up
    // in the checks below.
    ui::test::runFor(std::chrono::milliseconds(50));
    EXPECT_EQ(presentedErrors.size(), 1U);
    EXPECT_EQ(page->rootLayer()->layerCount(), 4);
    EXPECT_EQ(undo().undoCount(), 0U);

    // Cancelled while the second of three is read: nothing placed, one line, no alert.
    presentedErrors.clear();
    gate->calls = 0;
    // The failure of the first part is turned off and the second call held. The gate needs no
    // resetting of released, since nothing has set it yet in this test.
    gate->failAt = -1;
    gate->holdAt = 1;
    // Begins before the command, so the cancel line can't be missed.
    const fnd::LogCapture log("com.quorvin-it.Corvalo:Window");
    window->commands().placeFiles(files(3), page->rootLayer(), 4);
    QProgressBar* bar = shownProgressBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(waitUntil([&] { return gate->holding.load(); }));
    auto* cancel = bar->window()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    // Clicked while the worker is held and only then released; the other way round the files might
    // all be read before the cancel arrived.
    cancel->click();
    gate->released = true;
    ASSERT_TRUE(waitUntil([&] { return !log.lines().empty(); }));
    EXPECT_THAT(log.lines(), ElementsAre("\"Place Files canceled.\""));
    EXPECT_EQ(page->rootLayer()->layerCount(), 4);
    // The held second file is finished, but the third is never begun.
    EXPECT_EQ(gate->calls.load(), 2);
    EXPECT_THAT(presentedErrors, ElementsAre());
}

// --- Selection

TEST_F(DocumentCommandsWindowTest, SavingAppendsAndLoadingReplacesTheSelectionAsOneStepEach) {
    makeSelection();
    // Leaves no step in the page's history, so the step counted below is that of the menu command.
    // The second mask next to the first shows that saving appends.
    quietly([&] { qik::saveSelectionMask(*page); });
    ASSERT_TRUE(choose("Select", "saveSelectionMask"));
    ASSERT_EQ(page->savedSelectionMasks().size(), 2U);
    undo().runLoopCycle();
    EXPECT_EQ(undo().undoActionName(), "Save Selection Mask");
    EXPECT_EQ(undo().undoCount(), 1U);
    // The first saved mask, then the selection discarded: loading gives it back.
    const auto saved = page->savedSelectionMasks();
    ASSERT_TRUE(choose("Select", "discardSelectionMask"));
    EXPECT_TRUE(page->selectionMask()->isEmpty());
    selectionUndo().runLoopCycle();
    // Removes the step of the discard, so that the count of 1 below belongs to the load alone.
    selectionUndo().removeAllActions();
    select({saved.front()});
    ASSERT_TRUE(choose("Select", "saveLoadSelectionMask"));
    EXPECT_FALSE(page->selectionMask()->isEmpty());
    EXPECT_EQ(page->savedSelectionMasks(), saved);
    selectionUndo().runLoopCycle();
    EXPECT_EQ(selectionUndo().undoActionName(), "Load Selection Mask");
    EXPECT_EQ(selectionUndo().undoCount(), 1U);
    EXPECT_THAT(presentedErrors, ElementsAre());
}

TEST_F(DocumentCommandsWindowTest, CtrlASelectsTheWholePageAsOneStep) {
    // A few pixels selected already: all of the page afterwards, corners and outside them.
    {
        fnd::UndoRegistrationOff off(&selectionUndo());
        // A white 5 × 5 square on black, without a step: a selection that is neither empty nor
        // full, so the command must really extend it and undo has something particular to restore.
        auto& mask = *page->selectionMask()->canvas();
        mask.setBackgroundColor(qic::PixelGray32{0.0f});
        mask.setPixels(ci::Image::white().cropped({0, 0, 5, 5}), {0, 0, 5, 5}, qik::CoordinateSpace::page, 8);
    }
    const cg::Rect bounds = page->extent();
    // The shortcut belongs to the menu's item, and Qt delivers shortcuts to the active window.
    window->window()->activateWindow();
    QTest::keyClick(&window->canvasView(), Qt::Key_A, Qt::ControlModifier);
    // On the 40 × 30 page these are the corners (0, 0) and (39, 29), then a point well outside the
    // 5 × 5 square.
    for (const auto& [x, y] : {std::pair{0, 0}, {int(bounds.size.width) - 1, int(bounds.size.height) - 1}, {20, 10}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        EXPECT_FLOAT_EQ(maskValue(*page->selectionMask()->canvas(), x, y), 1.0f);
    }
    EXPECT_FALSE(page->selectionMask()->isEmpty()) << "Discard Selection stays offered";
    selectionUndo().runLoopCycle();
    EXPECT_EQ(selectionUndo().undoActionName(), "Select All");
    EXPECT_EQ(selectionUndo().undoCount(), 1U);
    // Back to the small square and not to an empty selection: (2, 2) is inside it and (20, 10)
    // outside.
    selectionUndo().undo();
    EXPECT_FLOAT_EQ(maskValue(*page->selectionMask()->canvas(), 2, 2), 1.0f);
    EXPECT_FLOAT_EQ(maskValue(*page->selectionMask()->canvas(), 20, 10), 0.0f);
    EXPECT_THAT(presentedErrors, ElementsAre());
}

TEST_F(DocumentCommandsWindowTest, LoadingWithALayerChosenTakesTheLastSavedSelection) {
    {
        fnd::UndoRegistrationOff off(&selectionUndo());
        auto& mask = *page->selectionMask()->canvas();
        mask.setBackgroundColor(qic::PixelGray32{0.0f});
        mask.setPixels(ci::Image::white().cropped({0, 0, 5, 5}), {0, 0, 5, 5}, qik::CoordinateSpace::page, 8);
    }
    quietly([&] { qik::saveSelectionMask(*page); });
    {
        fnd::UndoRegistrationOff off(&selectionUndo());
        qik::discardSelectionMask(*page);
    }
    // A layer is chosen and no saved mask, so the command has to fall back on the last saved one,
    // the small square saved above.
    select({layers.at("L1")});
    ASSERT_TRUE(choose("Select", "saveLoadSelectionMask"));
    EXPECT_FLOAT_EQ(maskValue(*page->selectionMask()->canvas(), 3, 3), 1.0f);
    EXPECT_FLOAT_EQ(maskValue(*page->selectionMask()->canvas(), 20, 10), 0.0f);
    // Loading leaves the saved mask in the list.
    EXPECT_EQ(page->savedSelectionMasks().size(), 1U);
    selectionUndo().runLoopCycle();
    EXPECT_EQ(selectionUndo().undoActionName(), "Load Selection Mask");
    EXPECT_THAT(presentedErrors, ElementsAre());
}

TEST_F(DocumentCommandsWindowTest, WithoutAPageDiscardIsSilentAndTheOthersAreTheInconsistency) {
    const struct Case {
        const char* id;
        std::size_t errors;
    } cases[] = {{"discardSelectionMask", 0},  {"invertSelectionMask", 1}, {"saveSelectionMask", 1},
                 {"saveLoadSelectionMask", 1}, {"addEmptyPage", 1},        {"duplicatePage", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        presentedErrors.clear();
        // Found by the same id that its menu item has as object name.
        const Command* row = findCommand(c.id);
        ASSERT_NE(row, nullptr);
        // Called directly with an empty state, because through the menu the item would be
        // validated against the window's real page. The command counts as performed even when it
        // ends in an error.
        EXPECT_TRUE(row->perform(window->commands(), WindowState{}, CommandItem{}));
        // Fatal, as the check below reads the first error and must not do so on an empty list.
        ASSERT_EQ(presentedErrors.size(), c.errors);
        if (c.errors) {
            EXPECT_EQ(presentedErrors.front(), describeError(window->commands().internalInconsistencyError()));
        }
    }
}

TEST_F(DocumentCommandsWindowTest, ASelectedFeatureReplacesTheSelectionAsOneStepNamedAsItsItem) {
    useSegmentation(FakeSegmentationServices::Finding::square);
    // A selection of pixels over the square and around it.
    {
        fnd::UndoRegistrationOff off(&selectionUndo());
        auto& mask = *page->selectionMask()->canvas();
        mask.setBackgroundColor(qic::PixelGray32{0.0f});
        // White over 20 × 20 pixels, so it covers the fake's 10 × 10 square and a border around
        // it.
        mask.setPixels(ci::Image::white().cropped({0, 0, 20, 20}), {0, 0, 20, 20}, qik::CoordinateSpace::page, 8);
    }
    ASSERT_FLOAT_EQ(maskValue(*page->selectionMask()->canvas(), 5, 5), 1.0f);
    ASSERT_TRUE(choose("Select", "selectBackground"));
    // The mask comes from the worker; its step in the selection's history is the sign that it has
    // arrived.
    ASSERT_TRUE(waitUntil([&] { return selectionUndo().canUndo(); }));
    selectionUndo().runLoopCycle();
    EXPECT_EQ(selectionUndo().undoActionName(), "Select Background");
    EXPECT_EQ(selectionUndo().undoCount(), 1U);
    // Replaced, not combined: the square is out, the rest in.
    EXPECT_FLOAT_EQ(maskValue(*page->selectionMask()->canvas(), 5, 5), 0.0f);
    // Together the two points rule out combining: (5, 5) was selected and would stay so if the
    // masks were added, and (30, 25) was not and would stay out if they were intersected.
    EXPECT_FLOAT_EQ(maskValue(*page->selectionMask()->canvas(), 30, 25), 1.0f);
    EXPECT_THAT(presentedErrors, ElementsAre());
}

TEST_F(DocumentCommandsWindowTest, NothingFoundIsPresentedAndACancelOnlyWritesItsLine) {
    useSegmentation(FakeSegmentationServices::Finding::nothing);
    ASSERT_TRUE(choose("Select", "selectForeground"));
    ASSERT_TRUE(waitUntil([&] { return !presentedErrors.empty(); }));
    // The fake throws this error itself, so it has to come through the worker unchanged.
    EXPECT_THAT(presentedErrors, ElementsAre(describeError(std::make_exception_ptr(
                                     qik::ImageKitError(qik::ImageKitErrorKind::noSubjectDetected)))));
    EXPECT_TRUE(page->selectionMask()->isEmpty());
    EXPECT_FALSE(selectionUndo().canUndo());

    presentedErrors.clear();
    // New services on the same gate, whose count is put back because the first segmentation has
    // already passed it.
    useSegmentation(FakeSegmentationServices::Finding::square);
    gate->calls = 0;
    gate->holdAt = 0;
    const fnd::LogCapture log("com.quorvin-it.Corvalo:Window");
    ASSERT_TRUE(choose("Select", "selectMainSubject"));
    QProgressBar* bar = shownProgressBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->window()->findChild<QLabel*>()->text(), "Select Main Subject...");
    ASSERT_TRUE(waitUntil([&] { return gate->holding.load(); }));
    // Cancel comes before the release, so the segmentation still finishes and its mask has to be
    // thrown away: no selection, no step and no error, only the log line.
    bar->window()->findChild<QPushButton*>()->click();
    gate->released = true;
    ASSERT_TRUE(waitUntil([&] { return !log.lines().empty(); }));
    EXPECT_THAT(log.lines(), ElementsAre("\"Select Main Subject canceled.\""));
    EXPECT_TRUE(page->selectionMask()->isEmpty());
    EXPECT_FALSE(selectionUndo().canUndo());
    EXPECT_THAT(presentedErrors, ElementsAre());
}

TEST_F(DocumentCommandsWindowTest, AnUnavailableFeatureDoesNothing) {
    useSegmentation(FakeSegmentationServices::Finding::square, false);
    const Command* row = findCommand("selectPersons");
    ASSERT_NE(row, nullptr);
    // Performed directly, with the window's real state, because choose() refuses the hidden item
    // and the command's own check would not be reached.
    EXPECT_TRUE(row->perform(window->commands(), window->validation().windowState(), CommandItem{}));
    // Leaves time for a worker that was started after all to reach the gate, where it would be
    // counted.
    ui::test::runFor(std::chrono::milliseconds(200));
    EXPECT_EQ(gate->calls.load(), 0);
    EXPECT_TRUE(page->selectionMask()->isEmpty());
    EXPECT_FALSE(selectionUndo().canUndo());
    EXPECT_THAT(presentedErrors, ElementsAre());
}

// --- Pages

TEST_F(DocumentCommandsWindowTest, ANewEmptyPageIsLikeTheSelectedOneAndFollowsIt) {
    {
        fnd::UndoRegistrationOff off(container()->undoManager());
        quietly([&] {
            // Values set on the selected page so that the new page can be seen to take each of
            // them over.
            page->setBitDepth(16);
            page->setColorSpace(cg::ColorSpace::genericGrayGamma2_2());
            page->setResolution(300);
        });
        // A page of another size after the selected one: the new page must go between them, at
        // index 1 and not at the end, and be 40 × 30 like the selected page, not 8 × 8.
        container()->addPage(makePage(8, 8));
    }
    ASSERT_TRUE(choose("Pages", "addEmptyPage"));
    const auto pages = container()->pages();
    ASSERT_EQ(pages.size(), 3U);
    const auto& added = pages[1];
    EXPECT_EQ(window->selectedPage(), added);
    EXPECT_EQ(added->size().width, 40);
    EXPECT_EQ(added->size().height, 30);
    EXPECT_EQ(added->bitDepth(), 16);
    EXPECT_EQ(added->resolution(), 300);
    EXPECT_EQ(added->colorSpace(), page->colorSpace());
    ASSERT_EQ(added->rootLayer()->layerCount(), 1);
    const auto layer = std::dynamic_pointer_cast<qik::ContentLayer>(added->rootLayer()->layers()[0]);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->contentCanvas()->isEmpty());
    // The new page starts with an empty history of its own; making it is a step of the container.
    EXPECT_FALSE(added->undoManager()->canUndo());
    auto& pagesUndo = *container()->undoManager();
    pagesUndo.runLoopCycle();
    EXPECT_EQ(pagesUndo.undoActionName(), "New Empty Page");
    EXPECT_EQ(pagesUndo.undoCount(), 1U);
    pagesUndo.undo();
    EXPECT_EQ(container()->pages().size(), 2U);
}

TEST_F(DocumentCommandsWindowTest, PagesAreDuplicatedAfterThemAndDeletedAfterTheUserConfirms) {
    {
        fnd::UndoRegistrationOff off(container()->undoManager());
        // Five pages with the fixture's own, so index 4 below is the last.
        for (int i = 0; i < 4; ++i) {
            container()->addPage(makePage(4, 4));
        }
    }
    // The last page's copy goes at the end.
    window->selection().setSelectedPageIndex(4);
    ASSERT_TRUE(choose("Pages", "duplicatePage"));
    ASSERT_EQ(container()->pages().size(), 6U);
    EXPECT_EQ(window->selectedPage(), container()->pages()[5]);

    // Presses the destructive button for true and the first other button for false. A failed
    // assertion here leaves only this lambda, not the test.
    const auto answer = [&](bool remove) {
        auto* alert = window->window()->findChild<QMessageBox*>("deletePageAlert");
        ASSERT_NE(alert, nullptr);
        for (auto* button : alert->buttons()) {
            if ((alert->buttonRole(button) == QMessageBox::DestructiveRole) == remove) {
                button->click();
                break;
            }
        }
        ui::test::settle();
    };
    // Deleting the first page selects the one that moves up to index 0; deleting a later one
    // selects the page before it, so 3 gives 2. The rows work on six pages and then on five.
    const struct Case {
        std::int64_t deleted;
        std::int64_t selected;
    } cases[] = {{0, 0}, {3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deleted);
        // A copy, so it still shows the pages as they were after the alert is answered.
        const auto before = container()->pages();
        window->selection().setSelectedPageIndex(c.deleted);
        ASSERT_TRUE(choose("Pages", "deletePage"));
        answer(false);
        EXPECT_EQ(container()->pages(), before) << "Cancel changes nothing";
        ASSERT_TRUE(choose("Pages", "deletePage"));
        answer(true);
        ASSERT_EQ(container()->pages().size(), before.size() - 1);
        EXPECT_EQ(window->selectedPage(), container()->pages()[std::size_t(c.selected)]);
    }
    EXPECT_THAT(presentedErrors, ElementsAre());
}

TEST_F(DocumentCommandsWindowTest, TheDeleteAlertShowsThePageAtMost128Across) {
    // The longer side becomes 128 and the other follows: 1024 × 768 gives 768 · 128 / 1024 = 96.
    // Small pages are enlarged, 40 × 30 to 128 × 96, and for 1000 × 3 the short side of 0.384
    // becomes 0.
    const struct Case {
        qic::IntegralSize page;
        QSize icon;
    } cases[] = {{{1024, 768}, {128, 96}}, {{768, 1024}, {96, 128}}, {{1000, 3}, {128, 0}}, {{40, 30}, {128, 96}}};
    for (const auto& c : cases) {
        EXPECT_EQ(WindowCommands::deletePageAlertIconSize(c.page), c.icon) << c.page.width << " × " << c.page.height;
    }
    {
        fnd::UndoRegistrationOff off(container()->undoManager());
        // A second page is needed, since the item is disabled on the last one.
        container()->addPage(makePage(4, 4));
    }
    window->selection().setSelectedPage(page);
    ASSERT_TRUE(choose("Pages", "deletePage"));
    auto* alert = window->window()->findChild<QMessageBox*>("deletePageAlert");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->iconPixmap().size(), QSize(128, 96));
    // Closes the alert without deleting, so no open dialog is left to the teardown.
    alert->reject();
}

TEST_F(DocumentCommandsWindowTest, EditUndoTakesBackEachPageCommandUntilThePageRecordsAStep) {
    // Looked up anew at each use, because the title and the state are brought up to date only when
    // the menu is shown.
    const auto undoItem = [this] { return item("Edit", "undo"); };
    const auto undoTitle = [&] {
        QAction* shown = undoItem();
        // A missing or disabled item gives an empty title, which matches none of the expected
        // names.
        return shown && shown->isEnabled() ? plainTitle(shown->text()) : QString();
    };
    const auto undoFromMenu = [&] {
        QAction* shown = undoItem();
        // Leaves only the lambda when it fails, so the callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop the test as well.
        ASSERT_TRUE(shown && shown->isEnabled());
        shown->trigger();
        ui::test::settle();
    };
    // New Empty Page: Undo names it and removes the page again; the first page is shown.
    ASSERT_TRUE(choose("Pages", "addEmptyPage"));
    ui::test::settle();
    ASSERT_EQ(container()->count(), 2);
    EXPECT_EQ(undoTitle(), "Undo New Empty Page");
    ASSERT_NO_FATAL_FAILURE(undoFromMenu());
    EXPECT_EQ(container()->count(), 1);
    EXPECT_EQ(window->selectedPage(), page);

    // Duplicate Page.
    ASSERT_TRUE(choose("Pages", "duplicatePage"));
    ui::test::settle();
    ASSERT_EQ(container()->count(), 2);
    EXPECT_EQ(undoTitle(), "Undo Duplicate Page");
    ASSERT_NO_FATAL_FAILURE(undoFromMenu());
    EXPECT_EQ(container()->count(), 1);
    EXPECT_EQ(container()->pages().front(), page);

    // Delete Page, confirmed: undone, the page comes back in its place.
    {
        fnd::UndoRegistrationOff off(container()->undoManager());
        // Added without a step, so that the deletion is the container's newest one.
        container()->addPage(makePage(4, 4));
    }
    const auto second = container()->pages()[1];
    window->selection().setSelectedPage(second);
    ui::test::settle();
    ASSERT_TRUE(choose("Pages", "deletePage"));
    auto* alert = window->window()->findChild<QMessageBox*>("deletePageAlert");
    ASSERT_NE(alert, nullptr);
    for (auto* button : alert->buttons()) {
        if (alert->buttonRole(button) == QMessageBox::DestructiveRole) {
            button->click();
        }
    }
    ui::test::settle();
    ASSERT_EQ(container()->count(), 1);
    EXPECT_EQ(undoTitle(), "Undo Delete Page");
    ASSERT_NO_FATAL_FAILURE(undoFromMenu());
    ASSERT_EQ(container()->count(), 2);
    // The very same page object returns at its old index, not a copy of it.
    EXPECT_EQ(container()->pages()[1], second);

    // A step of the shown page after a page command is the one Undo takes.
    window->selection().setSelectedPage(page);
    select({layers.at("L1")});
    ui::test::settle();
    ASSERT_TRUE(choose("Pages", "addEmptyPage"));
    ui::test::settle();
    // The new page is selected by the command, so Undo now has two histories to choose from: the
    // container's and the one of this page.
    const auto added = window->selectedPage();
    ASSERT_NE(added, page);
    ASSERT_EQ(undoTitle(), "Undo New Empty Page");
    {
        // A step of the new page's own, as an edit of it records.
        fnd::UndoGroup step(added->undoManager());
        // Recorded in the new page's own manager, inside one group with its name.
        added->rootLayer()->addLayer(qik::ContentLayer::make(), 0);
        added->undoManager()->setActionName("Added Layer");
    }
    // Closes the page's cycle; from then on its step is newer than the container's and must be the
    // one Undo names.
    added->undoManager()->runLoopCycle();
    EXPECT_EQ(undoTitle(), "Undo Added Layer");
    EXPECT_THAT(presentedErrors, ElementsAre());
}

// The Select menu and the delete-page alert, for people to look at; run under a virtual X
// server by the WindowMenus.screenshot test, and offscreen with the others.
class DocumentCommandsScreenshot : public DocumentCommandsWindowTest {};

TEST_F(DocumentCommandsScreenshot, SelectMenuAndDeletePageAlert) {
    // A saved mask chosen: the combined item offers to load it.
    makeSelection();
    quietly([&] { qik::saveSelectionMask(*page); });
    select({page->savedSelectionMasks().front()});
    QMenu* select = menu("Select");
    ASSERT_NE(select, nullptr);
    // Opened for real here, unlike in item(), as the picture needs a visible menu; opening it also
    // validates the items.
    select->popup(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return select->isVisible(); }));
    ui::test::settle();
    EXPECT_TRUE(ui::test::screenshotLooksRight(*select, "SelectMenu"));
    // Hidden before the next part, so that the popup isn't left open under the alert.
    select->hide();

    // Something to see in the page's thumbnail: a band across the page.
    quietly([&] {
        auto& canvas = static_cast<qik::PaintableCanvas&>(*layers.at("L1")->contentCanvas());
        // A blue band from y = 10 to y = 22 over the full width of the 40 × 30 page, written at
        // the page's own bit depth.
        canvas.setPixels(ci::Image::constant({0.2f, 0.4f, 0.8f, 1}).cropped({0, 10, 40, 12}), {0, 0, 40, 30},
                         qik::CoordinateSpace::page, page->bitDepth());
    });
    {
        fnd::UndoRegistrationOff off(container()->undoManager());
        container()->addPage(makePage(4, 4));
    }
    window->selection().setSelectedPage(page);
    // Lets the event loop run for half a second before the alert is opened, so that work still
    // pending after the painting can be done first.
    ui::test::runFor(std::chrono::milliseconds(500));
    ASSERT_TRUE(choose("Pages", "deletePage"));
    auto* alert = window->window()->findChild<QMessageBox*>("deletePageAlert");
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert->isVisible(); }));
    ui::test::settle();
    EXPECT_TRUE(ui::test::screenshotLooksRight(*alert, "DeletePageAlert"));
    alert->reject();
}

} // namespace
} // namespace corvalo::test
