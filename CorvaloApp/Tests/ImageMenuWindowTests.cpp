// The Image menu of a real window, its canvas zoomed: each item found in the menu bar, shown
// (so validated) and chosen as the user does; the dialogs filled in by typing and clicking,
// ended with OK or Cancel, and undone.
#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/WindowState.hpp"
#include "CorvaloApp/Dialogs/ExpandCanvasDialogController.hpp"
#include "CorvaloApp/Dialogs/PageAlignmentControl.hpp"
#include "CorvaloApp/Dialogs/PageFormatDialogs.hpp"
#include "CorvaloApp/Dialogs/ResizeImageDialogController.hpp"
#include "CorvaloApp/Dialogs/RotateDialogController.hpp"
#include "CorvaloApp/Dialogs/TrimDialogController.hpp"
#include "CorvaloApp/Document/FileTypes.hpp"
#include "CorvaloApp/Document/ImageDocument.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "CorvaloApp/Tests/WindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/WindowCommands.hpp"
#include "CorvaloApp/Window/WindowSelection.hpp"
#include "CorvaloApp/WindowPanels/ViewOptionsBarController.hpp"

#include "Platform/ci/Image.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace corvalo::test {
namespace {

// Strips the mnemonic ampersands and spells the ellipsis character as three dots, so a title such
// as "&Image" compares equal to the plain "Image". The parameter is a copy, so the action's own
// text stays as it is.
QString shownTitle(QString title) { return title.remove('&').replace(QChar(0x2026), QStringLiteral("...")); }

// Fixture whose helpers all go by the inherited window, page and document. A test that points
// window and page at another document therefore makes item(), open(), click() and undo() work
// there too.
class ImageMenuWindowTest : public LayeredWindowTest {
protected:
    // The base class goes first, because the layers, window and page used below come from it. The
    // steps after it fix what the tests compare against: the number format, the beep count, the
    // zoom and an empty history.
    void SetUp() override {
        LayeredWindowTest::SetUp();
        // Typed and shown numbers are compared as text, such as "14.22", so the decimal sign must
        // not depend on the machine's locale.
        QLocale::setDefault(QLocale::c());
        qik::setSystemBeepHandler([this] { ++beeps; });
        select({layers.at("L1")});
        // Automatic fitting is turned off before the factor is set, so that the zoom stays at 2.
        // The sizes the tests expect are in page pixels, so a result that wrongly took in the
        // view's scale would differ.
        window->canvasView().setAutoFittingZoom(false);
        window->canvasView().setZoomFactor(2);
        ui::test::settle();
        // Ends the step that the setup may have left open, then drops the history. Tests that
        // expect canUndo() to be false depend on starting from nothing.
        undo().runLoopCycle();
        undo().removeAllActions();
    }
    void TearDown() override {
        // The handler captures this fixture, so it has to go before the fixture does; a later beep
        // would otherwise count into a destroyed object.
        qik::setSystemBeepHandler({});
        QLocale::setDefault(QLocale::system());
        LayeredWindowTest::TearDown();
    }

    // The history of the page, which is separate from the container's: adding pages is recorded
    // there, changes to a page here. The page and its manager must exist, since the result is
    // dereferenced.
    [[nodiscard]] fnd::UndoManager& undo() const { return *page->undoManager(); }
    [[nodiscard]] std::shared_ptr<qik::PageContainer> container() const { return window->selection().pageContainer(); }
    // Looks the menu up by its shown title on every call, so it follows the current window. Gives
    // null when the bar has no such menu.
    [[nodiscard]] QMenu* imageMenu() const {
        for (QAction* top : window->window()->menuBar()->actions()) {
            if (top->menu() && shownTitle(top->text()) == "Image") {
                return top->menu();
            }
        }
        return nullptr;
    }
    [[nodiscard]] QMenu* rotateMenu() const {
        QMenu* image = imageMenu();
        // Without an Image menu the loop runs over an empty list and the result is null, so
        // callers need just one check.
        for (QAction* each : image ? image->actions() : QList<QAction*>{}) {
            if (each->menu() && shownTitle(each->text()) == "Rotate") {
                return each->menu();
            }
        }
        return nullptr;
    }
    // The item as the user sees it, in the Image menu or its Rotate submenu, validated.
    [[nodiscard]] QAction* item(const QString& id) const {
        for (QMenu* menu : {imageMenu(), rotateMenu()}) {
            // A menu that was not found is skipped, so a missing submenu shows up as a null item
            // and not as a crash.
            if (!menu) {
                continue;
            }
            // Emitted by hand in place of opening the menu. The items are validated on this
            // signal, so without it the enabled state and title would be those of an earlier
            // showing.
            Q_EMIT menu->aboutToShow();
            for (QAction* each : menu->actions()) {
                // Items are matched by object name, which holds the command's id. Titles will not
                // do, as some change with the state.
                if (each->objectName() == id) {
                    return each;
                }
            }
        }
        return nullptr;
    }
    // Triggering a disabled QAction does nothing and says nothing, so a missing or disabled item
    // is reported as false for the test to assert on.
    bool choose(const QString& id) {
        QAction* chosen = item(id);
        if (!chosen || !chosen->isEnabled()) {
            return false;
        }
        chosen->trigger();
        return true;
    }
    // Null means that the item was refused or that no visible dialog of this type came of it. It
    // relies on the trigger returning while the dialog is still up; a dialog running its own event
    // loop would hold the test here.
    template <typename Dialog>
    Dialog* open(const QString& id) {
        if (!choose(id)) {
            return nullptr;
        }
        // Dialogs that ended may wait for their deletion still.
        for (auto* dialog : window->window()->findChildren<Dialog*>()) {
            if (dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }
    // Goes through real key events, so the dialog reacts to each state on the way: typing "500"
    // passes through an empty field, "5" and "50". Fields that depend on this one must come out
    // right after all of them.
    static void type(QLineEdit* field, const QString& text) {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    // A press on the box's indicator: only the indicator and the label take clicks.
    static void tick(QAbstractButton* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }
    // Ends the dialog with the button and lets it go.
    void click(QPushButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        ui::test::settle();
        undo().runLoopCycle();
    }
    [[nodiscard]] QMessageBox* allPagesAlert() const {
        QMessageBox* found = nullptr;
        // The search is repeated on each try because the alert may be created only after OK has
        // been handled. If none appears the result stays null, which answer() turns into a
        // failure.
        waitUntil([&] {
            found = window->window()->findChild<QMessageBox*>("allPagesAlert");
            return found && found->isVisible();
        });
        return found;
    }
    void answer(QMessageBox* alert, const char* button) {
        // A fatal assertion leaves this helper but not the calling test, which goes on to its own
        // checks.
        ASSERT_NE(alert, nullptr);
        QTest::mouseClick(alert->findChild<QPushButton*>(button), Qt::LeftButton);
        ui::test::settle();
    }
    void addPages(int count, qic::IntegralSize size) {
        // Keeps the added pages out of the container's history for as long as this object lives,
        // so that the preparation is not itself a step that can be undone.
        fnd::UndoRegistrationOff off(container()->undoManager());
        for (int i = 0; i < count; ++i) {
            container()->addPage(makePage(static_cast<int>(size.width), static_cast<int>(size.height)));
        }
    }
    void setSize(const std::shared_ptr<qik::Page>& of, qic::IntegralSize size) {
        // The size belongs to the page's own history, so registration is turned off on the page's
        // manager here and not on the container's.
        fnd::UndoRegistrationOff off(of->undoManager());
        of->setSize(size);
    }
    // Gives the document a type and a location without asking for a save. That is enough for the
    // items and dialogs that go by the file type, for instance those that treat JPEG and TIFF
    // differently.
    void saveAs(const char* fileName) {
        document->setFileType(FileTypes::typeForFileName(fileName));
        document->setFileURL(folder() / fileName);
    }
    // A red block of L1 at the rectangle, the rest of the page transparent.
    void paintBlock(cg::Rect rect) {
        quietly([&] {
            // The cast is unchecked: L1 has to be a layer with a paintable canvas.
            auto& canvas = static_cast<qik::PaintableCanvas&>(*layers.at("L1")->contentCanvas());
            // A constant image has no bounds, so it is cropped to the block, and the whole 40 by
            // 30 page is written. Whatever the layer held outside the block is thereby replaced
            // with transparency.
            canvas.setPixels(ci::Image::constant({1, 0, 0, 1}).cropped(rect), {0, 0, 40, 30},
                             qik::CoordinateSpace::page, page->bitDepth());
        });
    }

    // Counts from the start of the test, so an expected 1 also says that nothing before it beeped.
    int beeps = 0;
};

TEST_F(ImageMenuWindowTest, TheMenuFollowsPagesAndHoldsItsItemsInOrder) {
    std::vector<std::string> titles;
    for (QAction* top : window->window()->menuBar()->actions()) {
        titles.push_back(shownTitle(top->text()).toStdString());
    }
    const auto pages = std::ranges::find(titles, "Pages");
    ASSERT_NE(pages, titles.end());
    // Both iterators are checked before the one after "Pages" is dereferenced: the first check
    // guards the addition, the second the read.
    ASSERT_NE(pages + 1, titles.end());
    EXPECT_EQ(*(pages + 1), "Image");

    std::vector<std::string> ids;
    for (QAction* each : imageMenu()->actions()) {
        // Any submenu is written down as "Rotate", whatever its title. That it really bears that
        // title is shown by the rotateMenu() check below, which searches by it.
        ids.push_back(each->isSeparator() ? "-" : each->menu() ? "Rotate" : each->objectName().toStdString());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"resizeImage", "expandCanvas", "Rotate", "-", "cropToSelection", "trim",
                                             "revealAll", "-", "changeBitDepth", "changeColorSpace", "-",
                                             "togglePageIsShowingLayerEffects"}));
    ASSERT_NE(rotateMenu(), nullptr);
    EXPECT_EQ(rotateMenu()->actions().front()->objectName(), "rotatePage90Degrees");
}

// The JPEG rows show the rule for a file of several pages: what would change the size of one page
// alone is refused. A quarter turn makes 800 by 600 into 600 by 800, so it is off, while a square
// page or a half turn keeps its size and is allowed. Turning or resizing all pages stays possible,
// and so does the quarter turn in a TIFF.
TEST_F(ImageMenuWindowTest, TheItemsAnswerTheirState) {
    const struct Case {
        const char* state;
        int extraPages;
        qic::IntegralSize size;
        const char* savedAs;
        const char* id;
        bool enabled;
    } cases[] = {
        {"one page", 0, {800, 600}, "a.jpg", "trim", true},
        {"two-page JPEG", 1, {800, 600}, "a.jpg", "trim", false},
        {"two-page JPEG, oblong", 1, {800, 600}, "a.jpg", "rotatePage90Degrees", false},
        {"two-page JPEG, square", 1, {600, 600}, "a.jpg", "rotatePage90Degrees", true},
        {"two-page JPEG, oblong", 1, {800, 600}, "a.jpg", "rotatePage180Degrees", true},
        {"two-page TIFF, oblong", 1, {800, 600}, "a.tif", "rotatePage270Degrees", true},
        {"no selection", 0, {800, 600}, "a.jpg", "cropToSelection", false},
        {"two-page JPEG", 1, {800, 600}, "a.jpg", "resizeImage", true},
        {"two-page JPEG", 1, {800, 600}, "a.jpg", "rotateAllPages90Degrees", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.state) + ": " + c.id);
        setSize(page, c.size);
        // The extra pages are 4 by 4 and never match the selected page. The answers thus depend on
        // whether that page's own size would change, not on whether the pages are alike.
        addPages(c.extraPages, {4, 4});
        saveAs(c.savedAs);
        // The state must be complete by now, since finding the item also validates it.
        QAction* shown = item(c.id);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->isEnabled(), c.enabled);
        // Goes back to a single page for the next case, again without a record. The added pages
        // stand at the end, so removing from the back spares the page under test.
        while (container()->count() > 1) {
            fnd::UndoRegistrationOff off(container()->undoManager());
            container()->removePage(container()->pages().back());
        }
    }
    EXPECT_EQ(shownTitle(item("togglePageIsShowingLayerEffects")->text()), "Disable Layer Effects");
}

TEST_F(ImageMenuWindowTest, TheEffectsToggleFlipsThePageOneStepAtATime) {
    addPages(1, {4, 4});
    const auto other = container()->pages().back();
    ASSERT_TRUE(choose("togglePageIsShowingLayerEffects"));
    // Closes the step before the next choice. Without this the two toggles could fall into one
    // group, and the first undo would take back both.
    undo().runLoopCycle();
    EXPECT_FALSE(page->isShowingLayerEffects());
    EXPECT_TRUE(other->isShowingLayerEffects());
    // The title names what choosing the item would do next, so it reads "Enable" once the effects
    // are off.
    EXPECT_EQ(shownTitle(item("togglePageIsShowingLayerEffects")->text()), "Enable Layer Effects");
    ASSERT_TRUE(choose("togglePageIsShowingLayerEffects"));
    undo().runLoopCycle();
    EXPECT_TRUE(page->isShowingLayerEffects());
    undo().undo();
    EXPECT_FALSE(page->isShowingLayerEffects());
    undo().undo();
    EXPECT_TRUE(page->isShowingLayerEffects());
    // Two toggles and two undos leave nothing behind, which shows that neither choice recorded an
    // extra step.
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(ImageMenuWindowTest, ImageSizeTakesTypedSizesAndUndoes) {
    setSize(page, {1024, 768});
    auto* dialog = open<ResizeImageDialogController>("resizeImage");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->currentSizeLabel->text(), QString::fromUtf8("1024 × 768 Pixels, 72 Pixels/Inch"));
    EXPECT_FALSE(dialog->isResizingAllPagesButton->isVisible());
    type(dialog->widthTextField, "500");
    // The proportions are kept: 500 × 768 / 1024 = 375.
    EXPECT_EQ(dialog->heightTextField->text(), "375");
    // A second dialog while one is shown: a beep, nothing opens.
    // The menus are closed to a window-modal dialog; the command itself still refuses.
    EXPECT_FALSE(window->mainMenu().dispatcher().perform("resizeImage"));
    findCommand("resizeImage")->perform(window->commands(), WindowState{}, CommandItem{});
    // One beep for two attempts: the dispatcher just returned false, and it was the command called
    // directly that beeped.
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(window->window()->findChildren<ResizeImageDialogController*>().size(), 1);
    click(dialog->okButton);
    EXPECT_EQ(page->size(), (qic::IntegralSize{500, 375}));
    EXPECT_EQ(undo().undoActionName(), "Resize Image");
    undo().undo();
    EXPECT_EQ(page->size(), (qic::IntegralSize{1024, 768}));

    // Without resampling the pixels stay and the resolution changes.
    dialog = open<ResizeImageDialogController>("resizeImage");
    ASSERT_NE(dialog, nullptr);
    tick(dialog->isResamplingButton);
    EXPECT_EQ(dialog->sizeUnitButton->currentData().toInt(), static_cast<int>(qik::ImageSizeUnit::inches));
    // With resampling off the fields change to inches: 1024 pixels at 72 per inch are 14.222,
    // shown with two decimals.
    EXPECT_EQ(dialog->widthTextField->text(), "14.22");
    type(dialog->widthTextField, "8");
    // The 1024 pixels now have to fit 8 inches, so the resolution becomes 1024 / 8 = 128, and the
    // height follows as 768 / 128 = 6 inches.
    EXPECT_EQ(dialog->resolutionTextField->text(), "128");
    EXPECT_EQ(dialog->heightTextField->text(), "6");
    click(dialog->okButton);
    EXPECT_EQ(page->size(), (qic::IntegralSize{1024, 768}));
    EXPECT_DOUBLE_EQ(page->resolution(), 128);
    EXPECT_EQ(undo().undoActionName(), "Change Resolution");

    // Cancel changes nothing.
    dialog = open<ResizeImageDialogController>("resizeImage");
    ASSERT_NE(dialog, nullptr);
    type(dialog->widthTextField, "10");
    click(dialog->cancelButton);
    EXPECT_EQ(page->size(), (qic::IntegralSize{1024, 768}));
    // The window has let go of its dialog. While it still held one, the next such command would be
    // refused with a beep.
    EXPECT_EQ(window->commands().sheetController(), nullptr);
}

TEST_F(ImageMenuWindowTest, ImageSizeOffersTheBuiltInPageSizes) {
    auto* dialog = open<ResizeImageDialogController>("resizeImage");
    ASSERT_NE(dialog, nullptr);
    QAction* fullHD = nullptr;
    int builtin = 0;
    for (QAction* each : dialog->presetsPopupButton->menu()->actions()) {
        // Built-in presets are told from the menu's other entries by this property, whose mere
        // presence counts.
        if (each->property("builtinPreset").isValid()) {
            ++builtin;
            // Compares the start of the text, as more may follow the name. Entries that do not
            // match keep the one already found.
            fullHD = each->text().startsWith("Full HD") ? each : fullHD;
        }
    }
    EXPECT_GE(builtin, 8);
    ASSERT_NE(fullHD, nullptr);
    fullHD->trigger();
    EXPECT_EQ(dialog->widthTextField->text(), "1920");
    EXPECT_EQ(dialog->heightTextField->text(), "1080");
    // The page is 40 by 30, that is 4:3, and the preset is 16:9. Both numbers can stand only with
    // the proportions released.
    EXPECT_FALSE(dialog->proportionalResizingButton->isChecked());
    // A preset without a size beeps and changes nothing.
    dialog->applyPresetSettings(fnd::plist::Dictionary{{"Resolution", "300.0 px/in"}});
    EXPECT_EQ(beeps, 1);
    // The values of the preset applied before are still there, so the refused one did not clear
    // them.
    EXPECT_EQ(dialog->model().newImageSize(), (qic::IntegralSize{1920, 1080}));
    click(dialog->cancelButton);
}

TEST_F(ImageMenuWindowTest, ImageSizeOfAllPagesAsksFirstAndSizesEachPage) {
    setSize(page, {800, 600});
    addPages(1, {400, 300});
    saveAs("a.jpg");
    auto* dialog = open<ResizeImageDialogController>("resizeImage");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isResizingAllPagesButton->isVisible());
    EXPECT_TRUE(dialog->isResizingAllPagesButton->isChecked());
    // For a JPEG the choice is made for the user: the box is on and locked, since resizing one
    // page alone would leave pages of different sizes.
    EXPECT_FALSE(dialog->isResizingAllPagesButton->isEnabled());
    type(dialog->widthTextField, "200");
    click(dialog->okButton);
    // OK alone has changed nothing yet; the resizing waits for the answer to the alert.
    EXPECT_EQ(page->size(), (qic::IntegralSize{800, 600}));
    answer(allPagesAlert(), "confirmButton");
    for (const auto& each : container()->pages()) {
        // Both pages are 4:3, so a width of 200 gives a height of 150 for the 800 by 600 page and
        // the 400 by 300 one alike.
        EXPECT_EQ(each->size(), (qic::IntegralSize{200, 150}));
    }
}

TEST_F(ImageMenuWindowTest, CanvasSizeGrowsAroundTheAnchor) {
    paintBlock({0, 0, 10, 10});
    auto* dialog = open<ExpandCanvasDialogController>("expandCanvas");
    ASSERT_NE(dialog, nullptr);
    // From here the fields hold what is added to the page's 40 by 30, not the new size.
    tick(dialog->relativeResizingButton);
    type(dialog->widthTextField, "-");
    // A lone minus sign is the beginning of a negative number. It counts as no change, so the
    // width stays 40 while the user is still typing.
    EXPECT_EQ(dialog->model().newImageSize().width, 40);
    type(dialog->widthTextField, "100");
    type(dialog->heightTextField, "20");
    EXPECT_EQ(dialog->widthTextField->text(), "100");
    // Dragged from the middle to the lower right ninth, the icon follows the pointer.
    auto* anchor = dialog->pageAlignmentControl;
    const QPoint middle(anchor->width() / 2, anchor->height() / 2);
    QTest::mousePress(anchor, Qt::LeftButton, {}, middle);
    EXPECT_EQ(anchor->anchor(), qik::Anchor::center);
    // Moves sideways at the same height, so the anchor changes its column and keeps its row.
    QTest::mouseMove(anchor, QPoint(anchor->width() - 5, anchor->height() / 2));
    EXPECT_EQ(anchor->anchor(), qik::Anchor::right);
    QTest::mouseMove(anchor, QPoint(anchor->width() + 20, anchor->height() + 20));
    EXPECT_EQ(anchor->anchor(), qik::Anchor::bottomRight) << "held inside the view";
    QTest::mouseRelease(anchor, Qt::LeftButton, {}, QPoint(anchor->width() + 20, anchor->height() + 20));
    // The arrow keys step it a place, stopping at the edges.
    const struct {
        Qt::Key key;
        qik::Anchor anchor;
    } steps[] = {{Qt::Key_Up, qik::Anchor::right},         {Qt::Key_Left, qik::Anchor::center},
                 {Qt::Key_Left, qik::Anchor::left},        {Qt::Key_Left, qik::Anchor::left},
                 {Qt::Key_Up, qik::Anchor::topLeft},       {Qt::Key_Up, qik::Anchor::topLeft},
                 {Qt::Key_Down, qik::Anchor::left},        {Qt::Key_Down, qik::Anchor::bottomLeft},
                 {Qt::Key_Right, qik::Anchor::bottom},     {Qt::Key_Right, qik::Anchor::bottomRight},
                 {Qt::Key_Right, qik::Anchor::bottomRight}};
    // Every step starts where the last one ended. The walk begins at the lower right, where the
    // drag left the icon, and ends there again, so OK below uses that anchor. The repeated rows
    // are the presses against an edge.
    for (const auto& step : steps) {
        QTest::keyClick(anchor, step.key);
        EXPECT_EQ(anchor->anchor(), step.anchor);
    }
    click(dialog->okButton);
    // The typed amounts are added: 40 + 100 = 140 and 30 + 20 = 50.
    EXPECT_EQ(page->size(), (qic::IntegralSize{140, 50}));
    const cg::Rect moved = layers.at("L1")->contentCanvas()->contentExtent();
    // Anchored at the lower right, the old page gets all its new space on the left and above. The
    // block that was at 0, 0 is therefore found at 100, 20, with its size unchanged.
    EXPECT_EQ(moved, (cg::Rect{100, 20, 10, 10}));
    EXPECT_EQ(undo().undoActionName(), "Expand Canvas");
    undo().undo();
    EXPECT_EQ(page->size(), (qic::IntegralSize{40, 30}));
}

TEST_F(ImageMenuWindowTest, AnchorControlPlacesTheIconInItsNinth) {
    PageAlignmentControl control(QImage(), nullptr);
    control.resize(90, 90);
    EXPECT_EQ(control.anchor(), qik::Anchor::center);
    // The icon takes 60 percent of the view, 54 of 90, and is centered with (90 - 54) / 2 = 18 on
    // each side.
    EXPECT_EQ(control.pageIconRect(), QRectF(18, 18, 54, 54));
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(80, 10));
    EXPECT_EQ(control.anchor(), qik::Anchor::topRight);
    // In the top right place the icon touches both edges: x is 90 - 54 = 36 and y is 0.
    EXPECT_EQ(control.pageIconRect(), QRectF(36, 0, 54, 54));
    // Here y grows upward, unlike in the widget's mouse events: 10, 10 is the bottom left, whereas
    // the click at 80, 10 above meant the top right. The thirds meet at 30 and 60. A point exactly
    // on such a line gives the center, so 30, 80 is center although 45, 80 is top.
    const struct Case {
        double x, y;
        qik::Anchor anchor;
    } cases[] = {{30, 80, qik::Anchor::center}, {10, 10, qik::Anchor::bottomLeft}, {45, 80, qik::Anchor::top},
                 {80, 45, qik::Anchor::right},  {10, 45, qik::Anchor::left},       {60, 45, qik::Anchor::center}};
    for (const auto& c : cases) {
        EXPECT_EQ(PageAlignmentControl::anchorAt(c.x, c.y, 90, 90), c.anchor) << c.x << ", " << c.y;
    }
    // The square's side grows with the argument, 6 for each unit of it.
    EXPECT_EQ(PageAlignmentControl::checkerboardSquare(1), 6);
    EXPECT_EQ(PageAlignmentControl::checkerboardSquare(2), 12);
}

TEST_F(ImageMenuWindowTest, TrimCutsTheChosenEdgesOnly) {
    paintBlock({10, 5, 20, 15});
    auto* dialog = open<TrimDialogController>("trim");
    ASSERT_NE(dialog, nullptr);
    tick(dialog->modeButtons->button(1));
    EXPECT_EQ(dialog->trimmingMode(), qik::PageTrimmingMode::topLeftPixelColor);
    click(dialog->cancelButton);
    EXPECT_EQ(page->size(), (qic::IntegralSize{40, 30}));
    // Neither the cancelled dialog nor the painting of the block has left a step.
    EXPECT_FALSE(undo().canUndo());

    dialog = open<TrimDialogController>("trim");
    ASSERT_NE(dialog, nullptr);
    tick(dialog->modeButtons->button(1));
    // The edges start out ticked, so these clicks clear the top and the left. Just the right and
    // bottom are cut.
    tick(dialog->topEdgeButton);
    tick(dialog->leftEdgeButton);
    click(dialog->okButton);
    // The block spans x 10 to 30 and y 5 to 20. With the left and top margins kept, 30 by 20
    // remains; cutting those two edges instead would have left 30 by 25.
    EXPECT_EQ(page->size(), (qic::IntegralSize{30, 20}));
    EXPECT_EQ(undo().undoActionName(), "Trim");
    undo().undo();
    EXPECT_EQ(page->size(), (qic::IntegralSize{40, 30}));
}

// The cases share one page and one history, so the one that changes something has to come last;
// after it canUndo() would be true for the rest. Angles outside the range are not wrapped around:
// 400 taken as 40 degrees would have altered the size.
TEST_F(ImageMenuWindowTest, RotateTurnsByTheTypedAngle) {
    const struct Case {
        const char* typed;
        bool secondDirection;
        qic::IntegralSize size;
        bool changes;
    } cases[] = {
        {"0", false, {40, 30}, false},   {"360", false, {40, 30}, false}, {"400", false, {40, 30}, false},
        {"-30", false, {40, 30}, false}, {"90", true, {30, 40}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto* dialog = open<RotateDialogController>("rotatePageArbitrarily");
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->rotateAllPagesButton->isVisible());
        type(dialog->angleTextField, c.typed);
        // The size cannot tell the directions apart, as a quarter turn either way gives 30 by 40.
        // The case shows that the second direction is accepted and turns the page.
        if (c.secondDirection) {
            dialog->rotationDirectionButton->setCurrentIndex(1);
        }
        click(dialog->okButton);
        EXPECT_EQ(page->size(), c.size);
        EXPECT_EQ(undo().canUndo(), c.changes);
    }
    undo().undo();
    EXPECT_EQ(page->size(), (qic::IntegralSize{40, 30}));
}

TEST_F(ImageMenuWindowTest, RotateAllPagesAsksFirst) {
    addPages(1, {20, 10});
    // Cancel comes first and confirm second, and the sizes are checked after both. Had the
    // cancelled round turned the pages too, two quarter turns would have brought back 40 by 30 and
    // 20 by 10.
    for (const char* button : {"cancelButton", "confirmButton"}) {
        SCOPED_TRACE(button);
        auto* dialog = open<RotateDialogController>("rotatePageArbitrarily");
        ASSERT_NE(dialog, nullptr);
        type(dialog->angleTextField, "90");
        tick(dialog->rotateAllPagesButton);
        click(dialog->okButton);
        answer(allPagesAlert(), button);
    }
    EXPECT_EQ(page->size(), (qic::IntegralSize{30, 40}));
    EXPECT_EQ(container()->pages().back()->size(), (qic::IntegralSize{10, 20}));
}

TEST_F(ImageMenuWindowTest, TurningEveryPageIsOneStepOfEachPage) {
    addPages(2, {20, 10});
    ASSERT_TRUE(choose("rotateAllPages90Degrees"));
    answer(allPagesAlert(), "confirmButton");
    for (const auto& each : container()->pages()) {
        // Each page keeps its own history, so its step has to be closed, named and undone on its
        // own manager. The fixture's undo() would reach the selected page alone.
        each->undoManager()->runLoopCycle();
        EXPECT_EQ(each->undoManager()->undoActionName(), "Rotate Page");
        each->undoManager()->undo();
        EXPECT_FALSE(each->undoManager()->canUndo());
    }
    EXPECT_EQ(page->size(), (qic::IntegralSize{40, 30}));
}

TEST_F(ImageMenuWindowTest, BitDepthOfOneOrEveryPage) {
    auto* dialog = open<BitDepthDialogController>("changeBitDepth");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->bitDepthButton->currentData().toInt(), 8);
    EXPECT_FALSE(dialog->allPages.container->isVisible());
    click(dialog->okButton);
    // OK with the depth the page already has records nothing.
    EXPECT_FALSE(undo().canUndo());

    dialog = open<BitDepthDialogController>("changeBitDepth");
    ASSERT_NE(dialog, nullptr);
    // Chosen by the value stored with the entry, so the test does not depend on its wording.
    dialog->bitDepthButton->setCurrentIndex(dialog->bitDepthButton->findData(16));
    click(dialog->okButton);
    EXPECT_EQ(page->bitDepth(), 16);
    EXPECT_EQ(undo().undoActionName(), "Change Color Depth");
    undo().undo();
    EXPECT_EQ(page->bitDepth(), 8);

    // Saved as PSD, three pages change together; as TIFF the choice is free.
    addPages(2, {4, 4});
    for (const char* savedAs : {"a.tif", "a.psd", "a.heic"}) {
        SCOPED_TRACE(savedAs);
        saveAs(savedAs);
        dialog = open<BitDepthDialogController>("changeBitDepth");
        ASSERT_NE(dialog, nullptr);
        // PSD and HEIC tick the box and lock it; TIFF leaves it off and free.
        const bool forced = std::string(savedAs) != "a.tif";
        EXPECT_TRUE(dialog->allPages.container->isVisible());
        EXPECT_EQ(dialog->allPages.box->isChecked(), forced);
        EXPECT_EQ(dialog->allPages.box->isEnabled(), !forced);
        click(dialog->cancelButton);
    }
    // The document still has the HEIC name from the last round of the loop, so the locked box
    // applies the new depth to all three pages. No box is ticked here, and no alert has to be
    // answered.
    dialog = open<BitDepthDialogController>("changeBitDepth");
    ASSERT_NE(dialog, nullptr);
    dialog->bitDepthButton->setCurrentIndex(dialog->bitDepthButton->findData(16));
    click(dialog->okButton);
    for (const auto& each : container()->pages()) {
        EXPECT_EQ(each->bitDepth(), 16);
    }
}

TEST_F(ImageMenuWindowTest, ColorSpaceConvertsOrKeepsThePage) {
    auto* dialog = open<ColorSpaceDialogController>("changeColorSpace");
    ASSERT_NE(dialog, nullptr);
    // A color space may have no name; the label is then expected to be empty.
    EXPECT_EQ(dialog->currentColorSpaceLabel->text().toStdString(), page->colorSpace().name().value_or(""));
    EXPECT_TRUE(dialog->renderingIntentLabel->isVisible());
    EXPECT_TRUE(dialog->renderingIntentButton->isVisible());
    EXPECT_FALSE(dialog->noColorValueConversionLabel->isVisible());
    // The page's own space is chosen: converting to it records nothing.
    click(dialog->okButton);
    EXPECT_FALSE(undo().canUndo());

    dialog = open<ColorSpaceDialogController>("changeColorSpace");
    ASSERT_NE(dialog, nullptr);
    const int p3 = dialog->colorSpacesButton->findText("P3", Qt::MatchContains);
    if (p3 < 0) {
        // The offered spaces depend on the machine, so the test may have to stop here. The dialog
        // is ended first, since skipping leaves the test at once.
        click(dialog->cancelButton);
        GTEST_SKIP() << "no Display P3 among the offered spaces";
    }
    dialog->colorSpacesButton->setCurrentIndex(p3);
    click(dialog->okButton);
    EXPECT_NE(page->colorSpace(), cg::ColorSpace::sRGB());
    EXPECT_TRUE(undo().canUndo());
    undo().undo();
    EXPECT_EQ(page->colorSpace(), cg::ColorSpace::sRGB());

    // An unsaved document of three pages offers all pages, off.
    addPages(2, {4, 4});
    dialog = open<ColorSpaceDialogController>("changeColorSpace");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->allPages.container->isVisible());
    EXPECT_FALSE(dialog->allPages.box->isChecked());
    EXPECT_TRUE(dialog->allPages.box->isEnabled());
    click(dialog->cancelButton);
}

TEST_F(ImageMenuWindowTest, AnUntaggedFileIsNamedAsTheMenuNamesItsSpaceAndOffersNoIntent) {
    // A PNG without a profile, opened as a user opens it, in a window of its own.
    const auto file = folder() / "Untagged.png";
    // A format without alpha and an image given no color space by the test, so the file brings
    // nothing that would name one.
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 40));
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG"));
    const auto opened = controller().openDocument(file);
    ASSERT_TRUE(opened);
    ASSERT_FALSE(opened->windowControllers().empty());
    // Points the fixture at the new window, and further down at its page. The helpers for menus,
    // dialogs and undo then act on this document and not on the one made by the setup.
    window = opened->windowControllers()[0].get();
    window->showWindow();
    window->canvasView().setAutoFittingZoom(false);
    window->canvasView().setZoomFactor(3);
    ui::test::settle();
    page = window->selectedPage();
    ASSERT_TRUE(page);
    // The premise of the rest: the file was taken as device RGB. If it had been given another
    // space, the texts below would prove nothing.
    ASSERT_EQ(page->colorSpace(), cg::ColorSpace::deviceRGB());
    const QString shown = "No Color Management";

    // The Info panel's row and the view options bar name it, rather than staying blank.
    ASSERT_EQ(window->tools().activeToolGroupName(), "InfoToolGroup");
    // The panel's row as shown: the value beside the visible "Color Space:" caption.
    const QLabel* row = nullptr;
    for (auto* caption : window->window()->findChildren<QLabel*>()) {
        if (caption->isVisible() && caption->text() == "Color Space:" && caption->parentWidget()) {
            // The value has no fixed text to search for, so it is found as the other label
            // directly under the caption's parent.
            for (auto* value : caption->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
                if (value != caption) {
                    row = value;
                }
            }
        }
    }
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(), shown);
    EXPECT_EQ(window->viewOptionsBarViewController().ui().colorSpaceLabel->text(), shown);

    // The dialog names it too, and shows no intent label without its pop-up.
    auto* dialog = open<ColorSpaceDialogController>("changeColorSpace");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->currentColorSpaceLabel->text(), shown);
    EXPECT_EQ(dialog->colorSpacesButton->currentText(), shown) << "the menu's item of the page's space";
    EXPECT_FALSE(dialog->renderingIntentLabel->isVisible());
    EXPECT_FALSE(dialog->renderingIntentButton->isVisible());
    EXPECT_TRUE(dialog->noColorValueConversionLabel->isVisible());
    click(dialog->cancelButton);
}

// The Image menu and its dialogs, for people to look at; run under a virtual X server by the
// WindowMenus.screenshot test, and offscreen with the others.
class ImageMenuScreenshot : public ImageMenuWindowTest {};

TEST_F(ImageMenuScreenshot, ImageMenuAndDialogs) {
    paintBlock({5, 5, 20, 15});
    QMenu* image = imageMenu();
    ASSERT_NE(image, nullptr);
    image->popup(QPoint(20, 20));
    // popup() returns at once, unlike exec(), so the test has to wait until the menu is really on
    // the screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return image->isVisible(); }));
    ui::test::settle();
    EXPECT_TRUE(ui::test::screenshotLooksRight(*image, "ImageMenu"));
    // An open popup menu takes the mouse and keyboard, so it is closed before the dialogs come up.
    image->hide();
    // The name serves twice, as the dialog's object name in the search and as the name of the
    // picture. The assertions leave this lambda alone, so after a failed shot the remaining
    // dialogs still get their turn.
    const auto shoot = [&](const QString& id, const QString& name) {
        ASSERT_TRUE(choose(id));
        QDialog* dialog = nullptr;
        for (auto* each : window->window()->findChildren<QDialog*>(name)) {
            // Keeps the visible one, as dialogs that were rejected earlier may still be among the
            // children.
            dialog = each->isVisible() ? each : dialog;
        }
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }));
        ui::test::settle();
        EXPECT_TRUE(ui::test::screenshotLooksRight(*dialog, name));
        // The dialog must be gone before the next shot, because a command is refused while the
        // window still shows one.
        dialog->reject();
        ui::test::settle();
    };
    shoot("resizeImage", "ResizeImageDialog");
    shoot("expandCanvas", "ExpandCanvasDialog");
    shoot("trim", "TrimDialog");
    shoot("rotatePageArbitrarily", "RotateDialog");
    shoot("changeBitDepth", "BitDepthDialog");
    shoot("changeColorSpace", "ColorSpaceDialog");
}

} // namespace
} // namespace corvalo::test
