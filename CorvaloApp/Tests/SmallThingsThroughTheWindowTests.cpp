// Smaller things a user meets in the real window, its canvas at zoom 4: the words of the page
// dialogs, the transform pane's scales, the wells and buttons the panes show, the brush tip's
// preview, the colour lists' title, the save question's keys and the colour lookup dialog's word
// on masks (one table), then the crop tool's Return and Escape.
#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Dialogs/ExpandCanvasDialogController.hpp"
#include "CorvaloApp/Dialogs/ResizeImageDialogController.hpp"
#include "CorvaloApp/Document/ImageAppDocumentController.hpp"
#include "CorvaloApp/Document/ImageDocument.hpp"
#include "CorvaloApp/Tests/CanvasWindowTestSupport.hpp"
#include "CorvaloApp/Window/ColorLookupConversionDialog.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/PaintingTools/BrushTool.hpp"
#include "QuorvinImageKit/Tools/TransformTool.hpp"
#include "QuorvinImageKit/UI/Brushes/BrushPresetButton.hpp"
#include "QuorvinImageKit/UI/Brushes/BrushPreviews.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinImageKit/UI/Colors/ColorControl.hpp"
#include "QuorvinImageKit/UI/Colors/ColorPanels.hpp"
#include "QuorvinImageKit/UI/PaintingTools/BrushToolViewController.hpp"
#include "QuorvinImageKit/UI/SelectionTools/QuickSelectionToolViewController.hpp"
#include "QuorvinImageKit/UI/Tools/TransformToolViewController.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <type_traits>

namespace corvalo::test {
namespace {

// Checks small visible details of a real window and the crop tool's keys. SetUp puts a red block
// on L1 and clears the history; the helpers then run menu commands, find the options panel or
// dialog on show and type into fields. The first test is a table of named checks that share one
// window and run in order, so a check closes the dialogs and popovers it opened before the next
// begins. The second test relies on the empty history to count what Escape and Return leave
// behind.
class SmallThingsThroughTheWindowTest : public ZoomedLayerWindowTest {
public:
    void SetUp() override {
        ZoomedLayerWindowTest::SetUp();
        // Set on the class rather than on one button, so it holds for every well in the window.
        // The colour lists check below needs the well's own popover.
        qik::ui::ColorButton::setUseSystemColorPanel(false);
        // L1 holds a red block, so the tools have pixels to work on.
        quietly([&] {
            // The constant image is cropped to the same 20 by 16 rectangle it is written to, so
            // the rest of the 40 by 30 page is left alone.
            layerCanvas().setPixels(ci::Image::constant({1, 0, 0, 1}).cropped({4, 4, 20, 16}), {4, 4, 20, 16},
                                    qik::CoordinateSpace::page, page->bitDepth());
        });
        page->undoManager()->removeAllActions();
        ui::test::settle();
    }

    [[nodiscard]] bool perform(const char* action) { return window->mainMenu().dispatcher().perform(action); }
    // The shown options panel of the active tool, of the type asked for.
    template <typename Panel>
    [[nodiscard]] Panel* shownPanel() const {
        // Returns the first controller that casts to the wanted type, or null if the tool has
        // none, which is why callers assert on the result.
        for (auto* each : window->activeToolGroup()->selectedTool().toolViewControllers()) {
            if (auto* panel = dynamic_cast<Panel*>(each)) {
                return panel;
            }
        }
        return nullptr;
    }
    // Hidden dialogs are passed over, since one that was closed may still be a child of the
    // window.
    template <typename Dialog>
    [[nodiscard]] Dialog* shownDialog() const {
        for (auto* dialog : window->window()->findChildren<Dialog*>()) {
            if (dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }
    static void enter(QLineEdit* field, const QString& text) {
        // With everything selected, a single Backspace empties the field, so the new text replaces
        // the old one instead of joining it. Return then commits the edit.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        ui::test::settle();
    }
};

TEST_F(SmallThingsThroughTheWindowTest, WhatTheWindowShows) {
    // The case's own type: it reaches the fixture's protected members.
    using Test = std::remove_reference_t<decltype(*this)>;
    // The checks capture nothing and get the fixture as an argument. A failed ASSERT returns from
    // its own lambda, so the checks after it still run.
    const struct {
        const char* what;
        std::function<void(Test&)> check;
    } cases[] = {
        {"Image Size reads Pixels/Inch",
         [](Test& t) {
             ASSERT_TRUE(t.perform("resizeImage"));
             auto* dialog = t.shownDialog<ResizeImageDialogController>();
             ASSERT_NE(dialog, nullptr);
             EXPECT_EQ(dialog->currentSizeLabel->text(), QString::fromUtf8("40 × 30 Pixels, 72 Pixels/Inch"));
             // Cancelled, so the page keeps its size and the next check can expect the same 40 ×
             // 30.
             QTest::mouseClick(dialog->cancelButton, Qt::LeftButton);
         }},
        {"Canvas Size reads Pixels/Inch",
         [](Test& t) {
             ASSERT_TRUE(t.perform("expandCanvas"));
             auto* dialog = t.shownDialog<ExpandCanvasDialogController>();
             ASSERT_NE(dialog, nullptr);
             EXPECT_EQ(dialog->currentSizeLabel->text(), QString::fromUtf8("40 × 30 Pixels, 72 Pixels/Inch"));
             QTest::mouseClick(dialog->cancelButton, Qt::LeftButton);
         }},
        {"the transform pane shows scales as percentages and takes them",
         [](Test& t) {
             ASSERT_TRUE(t.perform("selectTransformTool"));
             ui::test::settle();
             // A cast to a reference throws if another tool is selected, so no null check follows.
             auto& tool = dynamic_cast<qik::TransformTool&>(t.window->activeToolGroup()->selectedTool());
             tool.setHorizontalScale(0.8796477495);
             ui::test::settle();
             auto* panel = t.shownPanel<qik::ui::TransformToolViewController>();
             ASSERT_NE(panel, nullptr);
             // 0.8796477495 is 87.96477495 percent, shown rounded to two decimals; the untouched
             // vertical scale shows no decimals at all.
             EXPECT_EQ(panel->ui().horizontalScaleTextField->text(), "87.96%");
             EXPECT_EQ(panel->ui().verticalScaleTextField->text(), "100%");
             enter(panel->ui().verticalScaleTextField, "50%");
             EXPECT_DOUBLE_EQ(t.layerCanvas().pixelBufferTransform().scale().height, 0.5);
             enter(panel->ui().verticalScaleTextField, "25");
             // The entry is absolute, not relative to the scale in force: 25 after 50% gives 0.25,
             // where a relative one would give 0.125.
             EXPECT_DOUBLE_EQ(t.layerCanvas().pixelBufferTransform().scale().height, 0.25)
                 << "the % sign may be left out";
         }},
        {"the eraser's pane shows no colour well",
         [](Test& t) {
             t.type(Qt::Key_E);
             ASSERT_EQ(t.activeTool(), "EraserTool");
             // The eraser, the spot removal and the brush are all looked up through this one
             // controller type, so the well's visibility has to follow the tool.
             auto* panel = t.shownPanel<qik::ui::BrushToolViewController>();
             ASSERT_NE(panel, nullptr);
             EXPECT_FALSE(panel->ui().colorButton->isVisible());
         }},
        {"the spot removal's pane shows no colour well",
         [](Test& t) {
             t.type(Qt::Key_J);
             ASSERT_EQ(t.activeTool(), "SpotRemovalTool");
             auto* panel = t.shownPanel<qik::ui::BrushToolViewController>();
             ASSERT_NE(panel, nullptr);
             EXPECT_FALSE(panel->ui().colorButton->isVisible());
         }},
        {"the brush's pane keeps its colour well",
         [](Test& t) {
             // The counterpart of the two checks above: a pane that hid the well for every tool
             // would pass them and fail here.
             t.type(Qt::Key_B);
             auto* panel = t.shownPanel<qik::ui::BrushToolViewController>();
             ASSERT_NE(panel, nullptr);
             EXPECT_TRUE(panel->ui().colorButton->isVisible());
         }},
        {"the quick selection's Pencil button has its neighbours' font size",
         [](Test& t) {
             ASSERT_TRUE(t.perform("selectQuickMaskTool"));
             ui::test::settle();
             auto* panel = t.shownPanel<qik::ui::QuickSelectionToolViewController>();
             ASSERT_NE(panel, nullptr);
             const auto& ui = panel->brushUi();
             EXPECT_EQ(ui.sizePencilSettingsDisclosureButton->font().pointSizeF(),
                       ui.sizeTextField->font().pointSizeF());
         }},
        {"the brush settings open from a button shown without hovering and from the canvas menu",
         [](Test& t) {
             t.type(Qt::Key_B);
             auto* panel = t.shownPanel<qik::ui::BrushToolViewController>();
             ASSERT_NE(panel, nullptr);
             auto* button = panel->ui().brushPresetButton;
             EXPECT_TRUE(button->ui().brushSettingsButton->isVisible());
             // The menu is loaded before its pointer is read, and the item is then found by object
             // name, so renaming the item breaks this check.
             panel->loadToolContextMenu();
             ASSERT_NE(panel->panelUi().toolContextMenu, nullptr);
             QAction* item = panel->panelUi().toolContextMenu->findChild<QAction*>("brushSettingsMenuItem");
             ASSERT_NE(item, nullptr);
             EXPECT_EQ(item->text(), QString::fromUtf8("Brush Settings…"));
             item->trigger();
             ui::test::settle();
             // The popover is looked up among the button's children, although the menu item opened
             // it: both ways in lead to the same popover.
             QWidget* popover = button->findChild<QWidget*>("brushSettingsPopover");
             ASSERT_NE(popover, nullptr);
             EXPECT_TRUE(popover->isVisible());
             popover->close();
         }},
        {"the tip preview draws an oval tip as an oval",
         [](Test& t) {
             t.type(Qt::Key_B);
             auto& tool = dynamic_cast<qik::BrushTool&>(t.window->activeToolGroup()->selectedTool());
             // The brush and its roundness are both edited as local copies, so each has to be
             // written back: the roundness to the brush, then the brush to the tool.
             qik::Brush oval = tool.brush();
             qik::BrushProperty roundness = oval.roundness();
             roundness.value = 0.3;
             oval.setRoundness(roundness);
             tool.setBrushValue(oval);
             ui::test::settle();
             auto* panel = t.shownPanel<qik::ui::BrushToolViewController>();
             ASSERT_NE(panel, nullptr);
             const QImage picture = panel->ui().brushPresetButton->ui().brushTipPreview->picture();
             // The covered rows and columns: a round tip covers as many of each.
             int rows = 0;
             int columns = 0;
             // A row counts once if any of its pixels is more than half opaque, so the faint
             // pixels of a smoothed edge do not add to the height.
             for (int y = 0; y < picture.height(); ++y) {
                 bool covered = false;
                 for (int x = 0; x < picture.width(); ++x) {
                     covered = covered || qAlpha(picture.pixel(x, y)) > 128;
                 }
                 rows += covered ? 1 : 0;
             }
             // The same count with the axes exchanged, giving the width of the tip.
             for (int x = 0; x < picture.width(); ++x) {
                 bool covered = false;
                 for (int y = 0; y < picture.height(); ++y) {
                     covered = covered || qAlpha(picture.pixel(x, y)) > 128;
                 }
                 columns += covered ? 1 : 0;
             }
             EXPECT_GT(columns, 0);
             // At roundness 0.3 a tip 20 columns wide should cover about 6 rows, and 6 < 10
             // passes; a round tip would cover 20 rows and fail.
             EXPECT_LT(rows, columns / 2) << rows << " rows, " << columns << " columns";
         }},
        {"the colour lists' first list is Basic Colors",
         [](Test& t) {
             t.type(Qt::Key_B);
             auto& well = *t.window->toolbar().primaryColorButton();
             // The well is divided into segments, so the click is aimed at the middle of the
             // chooser segment rather than at the middle of the widget.
             QTest::mouseClick(&well, Qt::LeftButton, {},
                               well.segmentRect(qik::ui::ColorButton::chooserSegment).center().toPoint());
             ui::test::settle();
             qik::ui::ColorControl* chooser = well.popoverColorControl();
             ASSERT_NE(chooser, nullptr);
             chooser->switchPanel(qik::ui::ColorControl::listsPanel);
             // The cast is not checked at run time, so listsPanel has to go on naming a
             // ListsColorPanel; the assertion after it catches only null.
             auto* lists = static_cast<qik::ui::ListsColorPanel*>(chooser->panel(qik::ui::ColorControl::listsPanel));
             ASSERT_NE(lists, nullptr);
             EXPECT_EQ(lists->ui().listsPopUpButton->itemText(0), "Basic Colors");
             well.popover()->close();
         }},
        {"the save question's buttons each have a mnemonic; Alt+D is Don't Save",
         [](Test& t) {
             QStringList texts;
             // The question runs its own loop: the keys are typed once it is shown and active
             // (a mnemonic is a window shortcut, so a key typed before the window manager has
             // activated the box is dropped; it is typed again until the box closes), and a
             // question still open after a few seconds is cancelled rather than left to hang.
             QTimer answer;
             int waited = 0;
             // Far enough in the past that the first key need not wait: at the first tick 1 -
             // (-1000) is already over 25.
             int typedAt = -1000;
             QObject::connect(&answer, &QTimer::timeout, [&] {
                 // Ticks before the box is visible return early and are not counted in waited.
                 auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                 if (!box || !box->isVisible()) {
                     return;
                 }
                 if (texts.isEmpty()) {
                     // The labels are copied while the box is open, because they are compared only
                     // after it has closed.
                     for (auto* button : box->buttons()) {
                         texts << button->text();
                     }
                 }
                 // With a tick every 10 ms, 1000 ticks come to about ten seconds of the box being
                 // open.
                 if (++waited > 1000) {
                     box->reject();
                 } else if (QApplication::activeWindow() != box) {
                     // This tick only asks for activation; the key is left to a later tick that
                     // finds the box active.
                     box->activateWindow();
                 } else if (waited - typedAt >= 25) {
                     // Noting the tick spaces the attempts 25 ticks, about 250 ms, apart, which
                     // gives the box time to close before the key is sent again.
                     typedAt = waited;
                     QTest::keyClick(box, Qt::Key_D, Qt::AltModifier);
                 }
             });
             // Started before the question is asked, since the call below does not return until
             // the box has been answered.
             answer.start(10);
             EXPECT_EQ(defaultAskToSaveChanges(*t.document), SaveChangesAnswer::dontSave);
             // Stopped at once, so the timer cannot answer a message box that a later check brings
             // up.
             answer.stop();
             // The question closes on the D, so the Alt let go after it goes to a hidden window
             // and the application still counts Alt as held: a brush would take the next
             // pointer entry for Alt alone and start sampling a colour. Let go of it here.
             QTest::keyRelease(t.window->window(), Qt::Key_Alt);
             EXPECT_EQ(QGuiApplication::queryKeyboardModifiers(), Qt::NoModifier);
             // The ampersand marks the letter after it as the mnemonic, which is how Alt+D reaches
             // this button. The apostrophe is the curly one, so a straight one would not match.
             EXPECT_TRUE(texts.contains(QString::fromUtf8("&Don’t Save"))) << texts.join(", ").toStdString();
             EXPECT_TRUE(texts.contains(QString::fromUtf8("&Save…")));
             EXPECT_TRUE(texts.contains(QString::fromUtf8("&Cancel")));
         }},
        {"the colour lookup dialog says masks do not take part only when a chosen layer's mask limits it",
         [](Test& t) {
             t.select({t.layers.at("L3")});
             ASSERT_TRUE(t.perform("addInvertLayer"));
             // The command leaves the layer it added selected, and the mask is changed through
             // this pointer further down.
             const auto invert = std::dynamic_pointer_cast<qik::AdjustmentLayer>(t.window->mostSelectedItem());
             ASSERT_NE(invert, nullptr);
             // Opens the dialog, reads the note and cancels, so it can be called once for each
             // state of the mask. It uses EXPECT and a null check because ASSERT cannot be used in
             // a lambda that returns a value.
             const auto note = [&t] {
                 EXPECT_TRUE(t.perform("convertToColorLookup"));
                 auto* dialog = t.window->window()->findChild<ColorLookupConversionDialog*>();
                 EXPECT_NE(dialog, nullptr);
                 const bool shown = dialog && dialog->masksNoteLabel()->isVisible();
                 if (dialog) {
                     // The wording is compared even when the label is hidden; only the visibility
                     // is returned.
                     EXPECT_EQ(dialog->masksNoteLabel()->text(),
                               "Layer masks do not take part: the new layer has none.");
                     dialog->cancelButton()->click();
                     // Carries out pending deletions now, so that findChild in the second call
                     // does not come upon the first dialog.
                     QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                 }
                 return shown;
             };
             EXPECT_FALSE(note()) << "a blank mask changes nothing";
             t.quietly([&] {
                 // The mask has to exist before layerMask() is used. A background of 0 is black,
                 // which hides the layer's effect, so the mask now limits it.
                 invert->setHasLayerMask(true);
                 invert->setMaskTurnedOn(true);
                 invert->layerMask()->setBackgroundColor(qic::PixelGray32(0.f));
             });
             EXPECT_TRUE(note());
         }},
    };
    // The trace puts the check's name into every failure message, and settling after each one lets
    // closing windows finish before the next starts.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.check(*this);
        ui::test::settle();
    }
}

TEST_F(SmallThingsThroughTheWindowTest, ReturnConfirmsTheCropAndEscapeResetsIt) {
    type(Qt::Key_C);
    ASSERT_EQ(activeTool(), "CropTool");
    // The rectangle's corner dragged in, then Escape: the page is whole again, nothing cropped.
    drag({0, 0}, {10, 8});
    ASSERT_TRUE(page->previewExtent());
    // Makes sure the drag really changed the rectangle; otherwise the Escape below would have
    // nothing to reset.
    EXPECT_NE(page->previewExtent()->size, (cg::Size{40, 30}));
    type(Qt::Key_Escape);
    EXPECT_EQ(page->size(), (qic::IntegralSize{40, 30}));
    // Escape may either drop the preview or set it back to the full page; both count as reset.
    EXPECT_TRUE(!page->previewExtent() || page->previewExtent()->size == (cg::Size{40, 30}));
    // The history was emptied in SetUp, so 0 means that neither the drag nor Escape registered a
    // step.
    EXPECT_EQ(page->undoManager()->undoCount(), 0U);

    // Again, then Return: the page is cropped to the rectangle, one step.
    drag({0, 0}, {10, 8});
    ASSERT_TRUE(page->previewExtent());
    // Copied before Return, which may clear the preview. Reading the size here also spares the
    // test a fixed number for where the drag ends.
    const cg::Size kept = page->previewExtent()->size;
    type(Qt::Key_Return);
    page->undoManager()->runLoopCycle();
    // The casts drop any fraction, so a preview 30.6 wide would be expected to give a page 30
    // wide.
    EXPECT_EQ(page->size(),
              (qic::IntegralSize{static_cast<std::int64_t>(kept.width), static_cast<std::int64_t>(kept.height)}));
    // The count was 0 after Escape, so this one step covers the second drag and the crop together.
    EXPECT_EQ(page->undoManager()->undoCount(), 1U);
}

} // namespace
} // namespace corvalo::test
