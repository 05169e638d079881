// The brush tools' options panel against the tool tests' host: fields and sliders clamp into
// the brush's ranges, the size slider's two halves, the context menu's controls and colour
// section, and the colour loop between a panel's well and its own tool only.
#include "QuorvinImageKit/UI/PaintingTools/BrushToolViewController.hpp"

#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/PaintingTools/BrushTools.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinImageKit/UI/Colors/ColorControl.hpp"
#include "QuorvinToolKit/UI/Details/DetailBreakoutView.hpp"

#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using qik::ui::BrushToolViewController;
using qiktest::drainMainQueue;
using qiktest::TestController;

// One tool and its panel in a window. The helpers drain the main queue after each action, so that
// updates waiting there have arrived before a test looks at either side.
class BrushToolPanelTest : public ::testing::Test {
protected:
    // The controller gets its window before the tool is made on it, and the panel is built for the
    // finished tool. viewWillAppear() comes after the view is in the window, and the drain
    // completes the first update.
    void SetUp() override {
        controller->windowWidget = &window;
        tool = qik::Tool::make<qik::RegularBrushTool>(controller);
        panel = std::make_unique<BrushToolViewController>(tool);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(panel->view());
        panel->viewWillAppear();
        drainMainQueue();
    }
    // The panel is told it disappears and is destroyed while tool, controller and window still
    // exist. The last drain then runs what is still queued before those go too.
    void TearDown() override {
        panel->viewWillDisappear();
        panel.reset();
        drainMainQueue();
    }
    void type(QLineEdit* field, const char* text) {
        field->setText(QString::fromUtf8(text));
        Q_EMIT field->editingFinished();
        drainMainQueue();
    }

    // Declared first and so destroyed last, because the controller holds its address.
    QWidget window;
    std::shared_ptr<TestController> controller = std::make_shared<TestController>();
    std::shared_ptr<qik::RegularBrushTool> tool;
    std::unique_ptr<BrushToolViewController> panel;
};

TEST_F(BrushToolPanelTest, FieldsClampIntoTheBrushRanges) {
    const auto& ui = panel->ui();
    // Sizes below 1 become 1, fractions are floored (12.7 gives 12), and 40000 ends at the largest
    // size. 5000 passes unchanged although the slider stops at 2000.
    const struct {
        const char* typed;
        double size;
    } sizes[] = {{"0", 1}, {"-4", 1}, {"12.7", 12}, {"40000", qik::Brush::maxSize}, {"5000", 5000}};
    for (const auto& c : sizes) {
        type(ui.sizeTextField, c.typed);
        EXPECT_EQ(tool->brush().size().value, c.size) << c.typed;
        // Every size control shows the floored size.
        EXPECT_EQ(ui.sizeTextField->text().toDouble(), c.size) << c.typed;
    }
    // These settings run from 0 to 1 and the text is not taken as a percentage: 150 gives 1, not
    // 1.5. The readers capture nothing, so plain function pointers will do here.
    const struct {
        QLineEdit* field;
        const char* typed;
        double expected;
        double (*read)(const qik::Brush&);
    } units[] = {
        {ui.opacityTextField, "150", 1, [](const qik::Brush& b) { return b.opacity().value; }},
        {ui.opacityTextField, "-5", 0, [](const qik::Brush& b) { return b.opacity().value; }},
        {ui.hardnessTextField, "0.25", 0.25, [](const qik::Brush& b) { return b.hardness().value; }},
        {ui.inkFlowTextField, "7", 1, [](const qik::Brush& b) { return b.inkFlow().value; }},
    };
    for (const auto& c : units) {
        type(c.field, c.typed);
        EXPECT_DOUBLE_EQ(c.read(tool->brush()), c.expected) << c.field->objectName().toStdString() << " " << c.typed;
    }
}

TEST_F(BrushToolPanelTest, TheSizeSliderRunsToAHundredThenToTwoThousand) {
    QSlider* slider = panel->ui().sizeSlider;
    const int steps = slider->maximum() - slider->minimum();
    // The first half rises to 100, so a quarter of the way gives 50, and the second half covers
    // the rest up to 2000. The left end gives 1 rather than 0, the smallest size a brush takes.
    const struct {
        double position;
        double size;
    } cases[] = {{0.5, 100}, {1.0, 2000}, {0.25, 50}, {0.0, 1}};
    for (const auto& c : cases) {
        slider->setValue(slider->minimum() + static_cast<int>(c.position * steps));
        drainMainQueue();
        EXPECT_EQ(tool->brush().size().value, c.size) << c.position;
    }
    // A size beyond the slider's end stays what it is in the field.
    tool->modifyBrush([](qik::Brush& b) { b.setSizeValue(5000); });
    drainMainQueue();
    EXPECT_EQ(panel->ui().sizeTextField->text(), "5000");
    // The slider can only rest at its end, which stands for 2000. The 5000 in the field shows that
    // this did not write the slider's own value back.
    EXPECT_EQ(slider->value(), slider->maximum());
}

TEST_F(BrushToolPanelTest, TheContextMenuCarriesSizeAndHidesColourWithoutAChooser) {
    panel->loadToolContextMenu();
    const auto& ui = panel->ui();
    ASSERT_NE(panel->panelUi().toolContextMenu.get(), nullptr);
    panel->menuWillOpen();
    // An edit in the menu has to reach the tool and, from there, the panel's own size field.
    type(ui.contextMenuSizeTextField, "33");
    EXPECT_EQ(tool->brush().size().value, 33);
    EXPECT_EQ(ui.sizeTextField->text(), "33");
    EXPECT_FALSE(ui.contextMenuColorControlPanel->isHidden());
    panel->menuDidClose();

    // The breakout is opened first, so that a collapsed section cannot be the reason for the
    // result. The menu is then loaded again, now with the chooser hidden.
    ui.colorDetailBreakout->setCollapsed(false);
    ui.colorControl->setHidden(true);
    panel->loadToolContextMenu();
    EXPECT_TRUE(panel->ui().contextMenuColorControlPanel->isHidden());
}

TEST_F(BrushToolPanelTest, EachToolFollowsOnlyItsOwnWell) {
    auto otherController = std::make_shared<TestController>();
    // The window is declared before the panel that puts its view there, so the panel is destroyed
    // first.
    QWidget otherWindow;
    otherController->windowWidget = &otherWindow;
    auto other = qik::Tool::make<qik::RegularBrushTool>(otherController);
    BrushToolViewController otherPanel(other);
    (new QVBoxLayout(&otherWindow))->addWidget(otherPanel.view());
    otherPanel.viewWillAppear();
    drainMainQueue();

    panel->ui().colorButton->setColor({1, 0, 0, 1});
    drainMainQueue();
    EXPECT_EQ(tool->brush().color(), (qic::PixelRGBA32{1, 0, 0, 1}));
    // Black is what the second tool started with; the red stayed with the first.
    EXPECT_EQ(other->brush().color(), (qic::PixelRGBA32{0, 0, 0, 1}));
    // And back: the tool's colour reaches its well and chooser.
    tool->setPrimaryColor(qic::PixelRGBA32{0, 1, 0, 1});
    drainMainQueue();
    EXPECT_EQ(panel->ui().colorButton->color(), (qic::PixelRGBA32{0, 1, 0, 1}));
    EXPECT_EQ(panel->ui().colorControl->color(), (qic::PixelRGBA32{0, 1, 0, 1}));
    EXPECT_EQ(otherPanel.ui().colorButton->color(), (qic::PixelRGBA32{0, 0, 0, 1}));
    otherPanel.viewWillDisappear();
    // Hidden: the well no longer drives the tool.
    panel->viewWillDisappear();
    // The tool keeps its green although the well turns blue.
    panel->ui().colorButton->setColor({0, 0, 1, 1});
    drainMainQueue();
    EXPECT_EQ(tool->brush().color(), (qic::PixelRGBA32{0, 1, 0, 1}));
    // Shown again, so that the viewWillDisappear() in TearDown() has its counterpart.
    panel->viewWillAppear();
}

} // namespace
