// The options panels of quick and subject selection against the tool tests' host: the size
// slider's two-segment scale and the fields' limits, the pressure amount and direction, the
// context menu's size following the panel; the subject panel's hidden shape group, its
// mode following the tool, the back end it names and the four feature buttons.
#include "QuorvinImageKit/UI/SelectionTools/QuickSelectionToolViewController.hpp"
#include "QuorvinImageKit/UI/SelectionTools/SubjectSelectionToolViewController.hpp"

#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageKit/Segmentation/ImageSegmentation.hpp"
#include "QuorvinImageKit/Tests/SegmentationModelTestSupport.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"

#include <QFont>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using qiktest::TestController;

// Each test makes its tool from the controller and its panel from the tool, then calls show().
// Page, view and window are tied together here because the tool reaches them through the
// controller. The window itself stays unshown, so checks must not depend on anything being visible
// on screen.
class ContentSelectionPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        page->setSize({16, 8});
        page->outputImageCache()->setEnabled(false);
        controller->page = page;
        controller->view.shownPage = page;
        controller->windowWidget = &window;
        column = new QVBoxLayout(&window);
    }
    // gtest destroys the fixture only after TearDown, so work a test left on the main queue runs
    // here while the page, controller and window still exist.
    void TearDown() override { qiktest::drainMainQueue(); }
    // viewWillAppear() is called by hand, since the window is not shown and nothing else here
    // would announce the view.
    void show(qik::ui::ToolViewController& panel) {
        column->addWidget(panel.view());
        panel.viewWillAppear();
    }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<TestController> controller = std::make_shared<TestController>();
    QWidget window;
    // Owned by the window, which it gets as its parent, so it is not deleted here.
    QVBoxLayout* column = nullptr;
};

TEST_F(ContentSelectionPanelTest, QuickSelectionSizeFieldsAndSlidersKeepTheBrushRange) {
    auto tool = qik::Tool::make<qik::QuickSelectionTool>(controller);
    qik::ui::QuickSelectionToolViewController panel(tool);
    show(panel);
    // The context menu's own size field and slider are used below, so the menu is loaded before
    // they are read.
    panel.loadToolContextMenu();
    const auto& ui = panel.brushUi();
    EXPECT_EQ(ui.sizeTextField->text(), "64");
    // QLineEdit::setText() does not emit editingFinished, so the helper emits it as Return or a
    // loss of focus would. Draining the queue afterwards lets the tool's change come back to the
    // fields before they are compared.
    const auto type = [&](QLineEdit* field, const char* text) {
        field->setText(QString::fromUtf8(text));
        Q_EMIT field->editingFinished();
        qiktest::drainMainQueue();
    };
    // Both ends of the range and the cut to whole numbers: 0 and -5 rise to 1, 99999 falls to
    // 32767, and 17.9 becomes 17, not the rounded 18.
    const struct {
        const char* typed;
        double size;
    } typedSizes[] = {{"0", 1}, {"-5", 1}, {"99999", 32767}, {"17.9", 17}};
    // The cases build on each other. "-5" is typed while the size is already 1, so its text check
    // shows that the field is rewritten even when the resulting size has not changed.
    for (const auto& c : typedSizes) {
        type(ui.sizeTextField, c.typed);
        EXPECT_EQ(tool->brush().size().value, c.size) << c.typed;
        EXPECT_EQ(ui.sizeTextField->text(), QString::number(c.size)) << c.typed;
        EXPECT_EQ(ui.contextMenuSizeTextField->text(), QString::number(c.size)) << "the menu follows";
    }
    // The lower half of the slider runs from 1 to 100 and the upper half from 100 to 2000, which
    // gives small brushes finer steps. The slider ends at 2000 although the field accepts sizes up
    // to 32767.
    const struct {
        double position; // of the slider's range
        double size;
    } slid[] = {{0, 1}, {0.5, 100}, {1, 2000}};
    for (const auto& c : slid) {
        // The position is a fraction of whatever range the slider has, so the test does not depend
        // on its step count. With a range of 0 to 1000, for example, 0.5 would set 500.
        ui.sizeSlider->setValue(static_cast<int>(ui.sizeSlider->minimum() +
                                                 c.position * (ui.sizeSlider->maximum() - ui.sizeSlider->minimum())));
        qiktest::drainMainQueue();
        EXPECT_EQ(tool->brush().size().value, c.size) << c.position;
    }
    // The context menu's slider sets the size too, and the panel's follows it.
    ui.contextMenuSizeSlider->setValue(ui.contextMenuSizeSlider->maximum() / 2);
    qiktest::drainMainQueue();
    EXPECT_EQ(tool->brush().size().value, 100);
    // The loop left the panel's slider at its maximum, for 2000, so finding it at the middle
    // proves that it moved along with the menu's slider.
    EXPECT_EQ(ui.sizeSlider->value(), ui.sizeSlider->maximum() / 2);

    // Pressure: limited to 0 … 1; the disclosure turns heavy once it is not 0.
    EXPECT_NE(ui.sizePencilSettingsDisclosureButton->font().weight(), QFont::Black);
    // 1.5 is above the range and becomes 1, so this one entry tests both the limit and the change
    // of the font's weight.
    type(ui.sizePressureTextField, "1.5");
    EXPECT_EQ(tool->brush().size().pressureFactor, 1);
    EXPECT_EQ(ui.sizePencilSettingsDisclosureButton->font().weight(), QFont::Black);
    // The starting direction and arrow are remembered instead of spelled out: one click must
    // change both, and a second must bring both back. No queue is drained here, so the button's
    // text has to follow within the click.
    const auto direction = tool->brush().size().pressureDirection;
    const QString arrow = ui.sizePressureDirectionButton->text();
    ui.sizePressureDirectionButton->click();
    EXPECT_NE(tool->brush().size().pressureDirection, direction);
    EXPECT_NE(ui.sizePressureDirectionButton->text(), arrow);
    ui.sizePressureDirectionButton->click();
    EXPECT_EQ(tool->brush().size().pressureDirection, direction);
    EXPECT_EQ(ui.sizePressureDirectionButton->text(), arrow);
}

TEST_F(ContentSelectionPanelTest, SubjectSelectionHidesItsShapeGroupAndNamesTheBackEnd) {
    auto tool = qik::Tool::make<qik::SubjectSelectionTool>(controller);
    qik::ui::SubjectSelectionToolViewController panel(tool);
    show(panel);
    // isHidden() tells whether the widget itself was hidden. isVisible() would be false for all
    // the panel's widgets, because the window is not shown.
    EXPECT_TRUE(panel.subjectUi().selectionModePanel->isHidden());
    EXPECT_EQ(panel.subjectUi().selectionModeButton->selectedTag(), 0);
    EXPECT_EQ(panel.subjectUi().selectionModeDescriptionLabel->text(), "Rectangle");
    // From tool to panel the change is read after the queue has been drained. In the other
    // direction, below, updateSelectionMode() is called directly and the tool must have the new
    // mode at once.
    tool->setSelectionMode(qik::SubjectSelectionTool::SelectionMode::lasso);
    qiktest::drainMainQueue();
    EXPECT_EQ(panel.subjectUi().selectionModeButton->selectedTag(), 1);
    EXPECT_EQ(panel.subjectUi().selectionModeDescriptionLabel->text(), "Lasso");
    panel.subjectUi().selectionModeButton->selectSegment(0);
    panel.updateSelectionMode();
    EXPECT_EQ(tool->selectionMode(), qik::SubjectSelectionTool::SelectionMode::rectangle);
    // Compared with the service's own name, so the check holds whichever back end is in use; the
    // next check rules out two empty strings being equal.
    EXPECT_EQ(panel.subjectUi().backEndLabel->text().toStdString(), qik::segmentationServices().backEndName());
    EXPECT_FALSE(panel.subjectUi().backEndLabel->text().isEmpty()) << "the classical back end is the default";
    for (QPushButton* button : {panel.ui().selectPersonsButton, panel.ui().selectMainSubjectButton,
                                panel.ui().selectForegroundButton, panel.ui().selectBackgroundButton}) {
        ASSERT_NE(button, nullptr);
    }
    EXPECT_FALSE(panel.ui().selectMainSubjectPanel->isHidden());
}

TEST_F(ContentSelectionPanelTest, SubjectSelectionNamesTheUsersModel) {
    // The model is in the store before the tool and panel are made, so the label can name it from
    // the start. Being declared first, the store also outlives both.
    const qiktest::ScopedSegmentationModelStore store;
    store.put("salient-320.onnx", "SalientObject.onnx");
    auto tool = qik::Tool::make<qik::SubjectSelectionTool>(controller);
    qik::ui::SubjectSelectionToolViewController panel(tool);
    show(panel);
    // rfind() with position 0 can match only at the start, so this is a "starts with" test; the
    // label may go on after the closing parenthesis.
    EXPECT_EQ(panel.subjectUi().backEndLabel->text().toStdString().rfind("Model (SalientObject.onnx)", 0), 0U)
        << panel.subjectUi().backEndLabel->text().toStdString();
}

} // namespace
