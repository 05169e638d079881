// The options panels of the paint bucket, the gradient tool and the magic eraser against the
// tool tests' host: the bucket's content pane edits the tool's own generator without undo, the
// settings rows write into the tools, the blend-mode pop-ups preview the mode under the pointer,
// and each panel shows the target's state.
#include "QuorvinImageKit/UI/PaintingTools/FillToolViewControllers.hpp"

#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"
#include "QuorvinImageKit/UI/Controls/SettingsPane.hpp"
#include "QuorvinImageKit/UI/Filters/FillStrokeFilterPanes.hpp"
#include "QuorvinImageKit/UI/Tools/ToolTargetIndicatorView.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <iterator>
#include <vector>

namespace {

using qiktest::drainMainQueue;

template <typename ToolType, typename Panel>
struct FillPanelHarness {
    // The order matters: the controller gets its window before the tool is made on it, and the
    // tool has its page and target before the panel is built. viewWillAppear() comes after that,
    // and draining the main queue runs the refreshes queued so far, so a test starts with a panel
    // that shows the tool's state.
    FillPanelHarness(const std::shared_ptr<qiktest::TestController>& controller,
                     const std::shared_ptr<qik::Canvas>& target) {
        controller->windowWidget = &window;
        tool = qik::Tool::make<ToolType>(controller);
        tool->setSelectedPage(controller->page);
        tool->setTargetCanvas(target);
        panel = std::make_unique<Panel>(tool);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(panel->view());
        panel->viewWillAppear();
        drainMainQueue();
    }
    // Takes the panel down while the tool and the window are still alive: it is told that it
    // disappears, then destroyed, and then the work still queued is run, so that none of it is
    // left for the next harness on the same controller.
    ~FillPanelHarness() {
        panel->viewWillDisappear();
        panel.reset();
        drainMainQueue();
    }
    // The controller holds the address of window, so a harness has to stay where it was built.
    FillPanelHarness(const FillPanelHarness&) = delete;
    FillPanelHarness& operator=(const FillPanelHarness&) = delete;

    QWidget window;
    std::shared_ptr<ToolType> tool;
    std::unique_ptr<Panel> panel;
};

// Enters text without focus or key events: setText() alone would not emit editingFinished, which
// stands for the end of an entry. The drain then runs the queued refresh, so a caller may read
// both the tool and the field right away.
void typeIntoFillToolField(QLineEdit* field, const char* text) {
    field->setText(QString::fromUtf8(text));
    Q_EMIT field->editingFinished();
    drainMainQueue();
}

// The row of `mode` in the pop-up's open list, under the pointer.
void hoverFillPanelMode(QComboBox* popUp, qic::BlendMode mode, QPoint nudge = {}) {
    QAbstractItemView* list = popUp->view();
    const QModelIndex index = popUp->model()->index(popUp->findData(static_cast<int>(mode)), 0);
    // visualRect() depends on the scroll position and is in viewport coordinates, so the list
    // scrolls first and the mouse is moved on the viewport, not on the list itself. The nudge
    // shifts the target off the centre, because a move to where the pointer already is may bring
    // no event.
    list->scrollTo(index);
    QTest::mouseMove(list->viewport(), list->visualRect(index).center() + nudge);
}

// Browsing the open list previews each mode on the tool; leaving the list or closing it puts
// the kept mode back; a pick keeps the picked one. None of it is an undo step.
template <typename Harness>
void expectBlendModePreview(Harness& h, fnd::UndoManager& undo, const char* what) {
    QComboBox* modes = h.panel->ui().blendMode;
    // replace and passThrough are not offered, so the pop-up holds two rows fewer than
    // allBlendModes. A mode added to that list has to appear in the pop-up as well, or the count
    // fails.
    EXPECT_EQ(modes->findData(static_cast<int>(qic::BlendMode::replace)), -1) << what;
    EXPECT_EQ(modes->findData(static_cast<int>(qic::BlendMode::passThrough)), -1) << what;
    EXPECT_EQ(modes->count(), static_cast<int>(qic::allBlendModes.size()) - 2) << what;
    // This is the mode to fall back to: normal is put into the tool and taken over by the pop-up
    // before the list opens, since leaving or closing the list must bring it back.
    h.tool->setBlendMode(qic::BlendMode::normal);
    h.panel->updateControlsFromTool();
    modes->showPopup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(modes->view()->window())) << what;
    hoverFillPanelMode(modes, qic::BlendMode::multiply);
    EXPECT_EQ(h.tool->blendMode(), qic::BlendMode::multiply) << what;
    hoverFillPanelMode(modes, qic::BlendMode::screen);
    EXPECT_EQ(h.tool->blendMode(), qic::BlendMode::screen) << what;
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(modes->view()->viewport(), &leave);
    EXPECT_EQ(h.tool->blendMode(), qic::BlendMode::normal) << what << ": the pointer left the list";
    // Coming back, the pointer lands elsewhere on the same item.
    hoverFillPanelMode(modes, qic::BlendMode::screen, {3, 1});
    EXPECT_EQ(h.tool->blendMode(), qic::BlendMode::screen) << what << ": back on the item it left";
    // The list closes while screen is still being previewed, so closing alone has to restore
    // normal in the tool, and the pop-up's current row must not have followed the preview.
    modes->hidePopup();
    EXPECT_EQ(h.tool->blendMode(), qic::BlendMode::normal) << what << ": closed without a pick";
    EXPECT_EQ(modes->currentData().toInt(), static_cast<int>(qic::BlendMode::normal)) << what;

    modes->showPopup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(modes->view()->window())) << what;
    // A release right after the list opens belongs to the press that opened it.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    hoverFillPanelMode(modes, qic::BlendMode::multiply);
    QAbstractItemView* list = modes->view();
    const QModelIndex picked = modes->model()->index(modes->findData(static_cast<int>(qic::BlendMode::multiply)), 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(picked).center());
    drainMainQueue();
    EXPECT_FALSE(list->isVisible()) << what;
    EXPECT_EQ(h.tool->blendMode(), qic::BlendMode::multiply) << what << ": the pick stays";
    EXPECT_EQ(modes->currentData().toInt(), static_cast<int>(qic::BlendMode::multiply)) << what;
    // canUndo() is asked after a run-loop turn and covers the whole stack, so the caller has to
    // pass a manager without earlier steps, as SetUp() leaves it.
    undo.runLoopCycle();
    EXPECT_FALSE(undo.canUndo()) << what;
}

// The tolerance field (typed `typed`, meaning 0.35) and each switch (anti-alias, contiguous,
// sample all layers) write their own setting of the tool and no other.
template <typename Tool>
void expectSamplingRowsWriteTheirOwnSetting(Tool& tool, QLineEdit* toleranceField, const char* typed,
                                            std::array<QCheckBox*, 3> boxes, const char* what) {
    // The unit of this field differs between the panels: the bucket's takes percent and is given
    // 35, the eraser's takes the fraction and is given 0.35. Both have to store 0.35.
    typeIntoFillToolField(toleranceField, typed);
    EXPECT_DOUBLE_EQ(tool.tolerance(), 0.35) << what;
    const struct {
        QCheckBox* box;
        std::function<bool()> read;
    } switches[] = {
        {boxes[0], [&tool] { return tool.antiAlias(); }},
        {boxes[1], [&tool] { return tool.contiguous(); }},
        {boxes[2], [&tool] { return tool.sampleAllLayers(); }},
    };
    // Each round flips one switch and leaves it flipped, so the values before the click are read
    // anew every time. The round for contiguous, for example, expects contiguous inverted and the
    // other two as the anti-alias round left them. Three rounds of three reads find a row bound to
    // the wrong setting, whatever the tool's defaults are.
    for (const auto& flipped : switches) {
        std::vector<bool> before;
        for (const auto& s : switches) {
            before.push_back(s.read());
        }
        flipped.box->click();
        drainMainQueue();
        for (std::size_t i = 0; i < std::size(switches); ++i) {
            const bool isFlipped = &switches[i] == &flipped;
            EXPECT_EQ(switches[i].read(), isFlipped ? !before[i] : before[i])
                << what << ": " << flipped.box->text().toStdString() << " and "
                << switches[i].box->text().toStdString();
        }
    }
    EXPECT_DOUBLE_EQ(tool.tolerance(), 0.35) << what;
}

class FillToolPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        qik::ui::registerFillStrokeFilterPanes();
        page->setSize({40, 30});
        layer = qik::ContentLayer::make();
        page->rootLayer()->addLayer(layer);
        controller->page = page;
        // Adding the layer may have left an undo step. The stack is emptied after it, since tests
        // further down require canUndo() to be false.
        page->undoManager()->removeAllActions();
    }
    [[nodiscard]] std::shared_ptr<qik::Canvas> target() const { return layer->contentCanvas(); }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qik::ContentLayer> layer;
    std::shared_ptr<qiktest::TestController> controller = std::make_shared<qiktest::TestController>();
};

TEST_F(FillToolPanelTest, BucketContentEditsTheToolsGeneratorWithoutUndo) {
    FillPanelHarness<qik::FillTool, qik::ui::FillToolViewController> h(controller, target());
    const auto& content = h.panel->ui().contentPane->ui();
    // The well sets the fill colour, which the tool offers as its primary colour.
    content.colorButton->setColor(qic::PixelRGBA32{0, 1, 0, 1});
    drainMainQueue();
    EXPECT_EQ(h.tool->fillGenerator()->color(), (qic::PixelRGBA32{0, 1, 0, 1}));
    EXPECT_EQ(h.tool->primaryColor(), (qic::PixelRGBA32{0, 1, 0, 1}));
    // The "d" key's colour shows in the well after the refresh.
    qik::ToolEvent d;
    d.characters = "d";
    h.tool->keyDown(d);
    drainMainQueue();
    EXPECT_EQ(content.colorButton->color(), (qic::PixelRGBA32{0.5f, 0.5f, 0.5f, 1}));
    // Pattern content: rotation and scale as the pane rounds them.
    QTest::mouseClick(content.contentTypeControl->button(1), Qt::LeftButton);
    drainMainQueue();
    EXPECT_EQ(h.tool->fillGenerator()->contentType(), qik::FillFilter::ContentType::pattern);
    // Rounded to a tenth, then wrapped below 360: 359.96 goes up to 360 and is stored as 0, 12.34
    // goes down to 12.3 and 12.35 up to 12.4. The pattern content has to be chosen before the
    // scale is set below, because the fill pane ignores a scale typed under colour content.
    const struct {
        const char* typed;
        double stored;
    } rotations[] = {{"-30", 330}, {"359.96", 0}, {"12.34", 12.3}, {"12.35", 12.4}};
    for (const auto& r : rotations) {
        typeIntoFillToolField(content.rotationField, r.typed);
        EXPECT_NEAR(h.tool->fillGenerator()->patternTransform().rotationAngle(), r.stored, 1e-9) << r.typed;
    }
    // The slider's position is an exponent of ten: 0.3 of the step count gives 10^0.3 = 1.995,
    // within the 0.001 allowed, on both axes.
    content.scaleSlider->setValue(static_cast<int>(0.3 * qik::ui::FillFilterViewController::scaleSliderSteps));
    EXPECT_NEAR(h.tool->fillGenerator()->patternTransform().scale().width, 1.995, 1e-3);
    EXPECT_NEAR(h.tool->fillGenerator()->patternTransform().scale().height, 1.995, 1e-3);
    typeIntoFillToolField(content.scaleField, "2");
    EXPECT_DOUBLE_EQ(h.tool->fillGenerator()->patternTransform().scale().width, 2);
    page->undoManager()->runLoopCycle();
    EXPECT_FALSE(page->undoManager()->canUndo());
}

TEST_F(FillToolPanelTest, BucketSettingsRowsWriteIntoTheTool) {
    FillPanelHarness<qik::FillTool, qik::ui::FillToolViewController> h(controller, target());
    auto* modes = h.panel->ui().blendMode;
    modes->setCurrentIndex(modes->findData(static_cast<int>(qic::BlendMode::multiply)));
    // setCurrentIndex() changes the row without emitting activated, the signal of a user's choice,
    // so the pick is completed by hand.
    Q_EMIT modes->activated(modes->currentIndex());
    EXPECT_EQ(h.tool->blendMode(), qic::BlendMode::multiply);
    // The declared rows, opacity and tolerance typed in percent.
    ASSERT_NE(h.panel->optionsUi().settingsPane, nullptr);
    const qik::ui::SettingsPane& pane = *h.panel->optionsUi().settingsPane;
    EXPECT_EQ(pane.row("opacity")->field->text(), "100");
    typeIntoFillToolField(pane.row("tolerance")->field, "35");
    EXPECT_DOUBLE_EQ(h.tool->tolerance(), 0.35);
    // Half of the slider's range stands for an opacity of 0.5. The comparison is exact, so it
    // relies on the slider having an even maximum.
    pane.row("opacity")->slider->setValue(pane.row("opacity")->slider->maximum() / 2);
    EXPECT_DOUBLE_EQ(h.tool->opacity(), 0.5);
    typeIntoFillToolField(pane.row("opacity")->field, "140");
    EXPECT_DOUBLE_EQ(h.tool->opacity(), 1) << "clamped into 0 … 100 %";
    pane.row("contiguous")->checkBox->setChecked(false);
    EXPECT_FALSE(h.tool->contiguous());
    // A preset shows in the rows after the refresh.
    h.tool->applyPreset({{"Anti Alias", fnd::plist::Value(true)}});
    h.tool->fillGenerator()->setColor({1, 0, 0, 1});
    drainMainQueue();
    EXPECT_TRUE(pane.row("antiAlias")->checkBox->isChecked());
    // The preset names anti-alias alone, so the tolerance keeps its 35, and the opacity field
    // shows the clamped 100 instead of the 140 typed into it.
    EXPECT_EQ(pane.row("tolerance")->field->text(), "35");
    EXPECT_EQ(pane.row("opacity")->field->text(), "100");
}

TEST_F(FillToolPanelTest, TheBucketAndEraserSamplingRowsWriteTheirOwnSettings) {
    {
        // The inner scope ends the bucket's harness before the eraser's is built, so the shared
        // controller serves one tool at a time.
        FillPanelHarness<qik::FillTool, qik::ui::FillToolViewController> bucket(controller, target());
        ASSERT_NE(bucket.panel->optionsUi().settingsPane, nullptr);
        const qik::ui::SettingsPane& p = *bucket.panel->optionsUi().settingsPane;
        expectSamplingRowsWriteTheirOwnSetting(
            *bucket.tool, p.row("tolerance")->field, "35",
            {p.row("antiAlias")->checkBox, p.row("contiguous")->checkBox, p.row("sampleAllLayers")->checkBox},
            "paint bucket");
    }
    // The eraser's rows are its declared options'.
    FillPanelHarness<qik::MagicEraserTool, qik::ui::MagicEraserToolViewController> eraser(controller, target());
    ASSERT_NE(eraser.panel->optionsUi().settingsPane, nullptr);
    const qik::ui::SettingsPane& pane = *eraser.panel->optionsUi().settingsPane;
    expectSamplingRowsWriteTheirOwnSetting(
        *eraser.tool, pane.row("tolerance")->field, "0.35",
        {pane.row("antiAlias")->checkBox, pane.row("contiguous")->checkBox, pane.row("sampleAllLayers")->checkBox},
        "magic eraser");
    // These fields take the stored number as it is, without percent: 0.4 is an opacity of 0.4, and
    // 3 is a feather of 3.
    typeIntoFillToolField(pane.row("opacity")->field, "0.4");
    EXPECT_DOUBLE_EQ(eraser.tool->opacity(), 0.4);
    typeIntoFillToolField(pane.row("feather")->field, "3");
    EXPECT_DOUBLE_EQ(eraser.tool->feather(), 3);
}

TEST_F(FillToolPanelTest, BlendModePopUpsPreviewTheModeUnderThePointer) {
    {
        FillPanelHarness<qik::FillTool, qik::ui::FillToolViewController> bucket(controller, target());
        bucket.window.show();
        expectBlendModePreview(bucket, *page->undoManager(), "paint bucket");
    }
    FillPanelHarness<qik::GradientTool, qik::ui::GradientToolViewController> gradient(controller, target());
    gradient.window.show();
    expectBlendModePreview(gradient, *page->undoManager(), "gradient");
    // Opacity is the gradient tool's declared row.
    ASSERT_NE(gradient.panel->optionsUi().settingsPane, nullptr);
    QSlider* opacity = gradient.panel->optionsUi().settingsPane->row("opacity")->slider;
    // A quarter of the range has to give exactly 0.25, which relies on a maximum divisible by
    // four.
    opacity->setValue(opacity->maximum() / 4);
    EXPECT_DOUBLE_EQ(gradient.tool->opacity(), 0.25);
}

TEST_F(FillToolPanelTest, PanelsShowLockedAndUnsuitableTargets) {
    FillPanelHarness<qik::GradientTool, qik::ui::GradientToolViewController> gradient(controller, target());
    // Both panels watch the canvas of one layer, so a single lock has to reach both of them.
    // Whether the target suits is judged for each tool separately: the same new layer is fine for
    // the gradient and not for the eraser.
    FillPanelHarness<qik::MagicEraserTool, qik::ui::MagicEraserToolViewController> eraser(controller, target());
    auto* gradientIndicator = gradient.panel->panelUi().toolTargetIndicator.data();
    auto* eraserIndicator = eraser.panel->panelUi().toolTargetIndicator.data();
    EXPECT_FALSE(gradientIndicator->isDrawingLockedBadge());
    EXPECT_FALSE(gradientIndicator->isDrawingInvalidTargetOverlay());
    // The eraser needs pixels to erase.
    EXPECT_TRUE(eraserIndicator->isDrawingInvalidTargetOverlay());
    layer->setLocks(qik::EditingLocks::contentLocked);
    EXPECT_FALSE(eraserIndicator->isDrawingLockedBadge()) << "on the next turn of the main queue";
    drainMainQueue();
    EXPECT_TRUE(gradientIndicator->isDrawingLockedBadge());
    EXPECT_TRUE(eraserIndicator->isDrawingLockedBadge());
    layer->setLocks({});
    drainMainQueue();
    EXPECT_FALSE(eraserIndicator->isDrawingLockedBadge());

    // A fill layer's canvas is no pixel canvas.
    auto fill = qik::FillCanvas::make();
    gradient.tool->setTargetCanvas(fill);
    gradient.panel->updateControlsFromTool();
    EXPECT_TRUE(gradientIndicator->isDrawingInvalidTargetOverlay());
}

TEST_F(FillToolPanelTest, GradientPanelFollowsTheToolAndWorksWithoutAPage) {
    FillPanelHarness<qik::GradientTool, qik::ui::GradientToolViewController> h(controller, target());
    qiktest::RecordingPanel counter;
    h.tool->addToolViewController(counter);
    QTest::mouseClick(h.panel->ui().gradientTypeControl->button(1), Qt::LeftButton);
    drainMainQueue();
    EXPECT_EQ(h.tool->gradientType(), qic::GradientType::radial);
    EXPECT_EQ(h.panel->ui().gradientLabel->text().toStdString(), qic::localizedName(qic::GradientType::radial));
    // The first click has already been counted, so the count starts again from 0 before the same
    // segment is clicked a second time.
    counter.updates = 0;
    QTest::mouseClick(h.panel->ui().gradientTypeControl->button(1), Qt::LeftButton);
    drainMainQueue();
    EXPECT_EQ(counter.updates, 0) << "the same type again refreshes nothing";
    QTest::mouseClick(h.panel->ui().gradientDitherButton->button(0), Qt::LeftButton);
    drainMainQueue();
    EXPECT_FALSE(h.tool->dither());
    qik::ToolEvent x;
    x.characters = "x";
    h.tool->keyDown(x);
    drainMainQueue();
    EXPECT_EQ(h.panel->ui().gradientEditor->gradient(), h.tool->gradient());
    // counter is a local declared after h and is destroyed before it. If it stayed registered, the
    // tool could still refer to it while the harness drains the queue in its destructor.
    h.tool->removeToolViewController(counter);

    h.tool->setSelectedPage(nullptr);
    // Without a page there is no bit depth or colour space to take over, so the editor has to fall
    // back to 8 bits and device RGB. The refresh is called directly, so the checks need no drain.
    h.panel->updateControlsFromTool();
    EXPECT_EQ(h.panel->ui().gradientEditor->bitDepth(), 8);
    EXPECT_EQ(h.panel->ui().gradientEditor->colorSpace(), cg::ColorSpace::deviceRGB());
}

} // namespace
