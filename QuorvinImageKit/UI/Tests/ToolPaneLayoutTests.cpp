// Every tool options pane the application registers fits the tool options sidebar at its
// default width and at its minimum: nothing needs a sideways scroll bar, no control lies out
// of sight. The paint bucket's pane carries the fill pane of its generator, and Edit ▸ Fill…
// shows that pane in the filter sidebar: both in each of their three contents.
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/PaintingTools/FillTools.hpp"
#include "QuorvinImageKit/PaintingTools/PaintingToolKinds.hpp"
#include "QuorvinImageKit/SelectionTools/SelectionToolKinds.hpp"
#include "QuorvinImageKit/Tools/InfoToolGroup.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"
#include "QuorvinImageKit/Tools/ToolKind.hpp"
#include "QuorvinImageKit/Tools/TransformToolGroup.hpp"
#include "QuorvinImageKit/UI/Controls/ToolOptionsViewController.hpp"
#include "QuorvinImageKit/UI/Filters/FillStrokeFilterPanes.hpp"
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"
#include "QuorvinImageKit/UI/ToolPanels.hpp"

#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

// A tool the panel rows do not name, with three declared options: its panel is built from them.
constexpr std::array<qik::SettingChoice, 2> kThreeOptionSides{{{0, "Left"}, {1, "Right"}}};
// One entry for each kind of control the test looks for: a number, a toggle and a choice. Their
// order is the order of the rows the test expects. The choice has maximum 1 because its two values
// are 0 and 1.
constexpr std::array kThreeOptionTable{
    qik::SettingDeclaration{.key = "strength", .maximum = 100, .defaultValue = 50, .title = "Strength"},
    qik::SettingDeclaration{
        .key = "aligned", .type = qik::SettingDeclaration::Type::toggle, .defaultValue = 1, .title = "Aligned"},
    qik::SettingDeclaration{.key = "side",
                            .type = qik::SettingDeclaration::Type::choice,
                            .maximum = 1,
                            .title = "Side",
                            .choices = kThreeOptionSides},
};

// Declares its options in the constructor, so they exist before a panel is made for it. The
// constructor is private, and instances come from Tool::make, which the friend declaration lets
// in.
class ThreeOptionTool final : public qik::Tool {
public:
    [[nodiscard]] std::string_view name() const override { return "ThreeOptionTool"; }

private:
    friend class qik::Tool;
    explicit ThreeOptionTool(const std::shared_ptr<qik::ImageKitDocumentController>& controller) : Tool(controller) {
        declareOptionSettings(kThreeOptionTable);
    }
};

class ToolPaneLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed first, since makeToolViewController in expectFits depends on the panels being
        // known.
        qik::ui::installToolPanels();
        page->setSize({1000, 600});
        layer = qik::ContentLayer::make();
        page->rootLayer()->addLayer(layer);
        controller->page = page;
        controller->item = layer;
        // The map is keyed by the layer's raw address; the fixture's layer member keeps that
        // address valid for the whole test.
        controller->canvases[layer.get()] = layer->contentCanvas();
    }
    // Runs the work a test left on the main queue while the fixture's page, layer and controller
    // still exist.
    void TearDown() override { qiktest::drainMainQueue(); }

    // The pane of a tool as the sidebar shows it, checked at both widths.
    void expectFits(qik::Tool& tool, const std::string& what) {
        const auto panel = qik::ui::makeToolViewController(tool.shared_from_this());
        // A fatal assertion here leaves only this helper, so a loop in the caller goes on with its
        // next tool; the text in what tells which one failed.
        ASSERT_TRUE(panel) << what;
        QWidget* view = panel->view();
        ASSERT_NE(view, nullptr) << what;
        // Brings the panel to the state it has when shown, and the drain then runs what that
        // queued, so the widths are measured on a filled pane.
        panel->viewWillAppear();
        qiktest::drainMainQueue();
        for (const int width : {ui::test::sidebarDefaultWidth, ui::test::sidebarMinimumWidth}) {
            EXPECT_TRUE(ui::test::paneFitsSidebar(*view, width)) << what << " at " << width;
        }
    }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qik::ContentLayer> layer;
    std::shared_ptr<qiktest::TestController> controller = std::make_shared<qiktest::TestController>();
};

TEST_F(ToolPaneLayoutTest, EveryToolsOptionsPaneFitsTheSidebarAtItsDefaultAndItsMinimumWidth) {
    int panes = 0;
    for (const qik::ToolFamily& family :
         {qik::infoToolFamily(), qik::selectionToolFamily(), qik::paintingToolFamily(), qik::transformToolFamily()}) {
        for (const qik::ToolKind& kind : family.tools) {
            // A kind without a make function offers no tool to build, so it has no pane to measure
            // and is not counted.
            if (!kind.make) {
                continue;
            }
            const auto tool = kind.make(controller);
            tool->setTargetCanvas(layer->contentCanvas());
            expectFits(*tool, std::string(kind.name));
            ++panes;
        }
    }
    // Guards against an empty pass: if the families listed no tools, the loops would check nothing
    // and still succeed.
    EXPECT_GT(panes, 20);
}

TEST_F(ToolPaneLayoutTest, AToolWithoutAPanelOfItsOwnGetsItsDeclaredOptionsInOrder) {
    const auto tool = qik::Tool::make<ThreeOptionTool>(controller);
    const auto panel = qik::ui::makeToolViewController(tool);
    // No factory is registered for this name, so the general options panel is expected; a panel of
    // another class makes the cast null.
    auto* options = dynamic_cast<qik::ui::ToolOptionsViewController*>(panel.get());
    ASSERT_NE(options, nullptr);
    (void)panel->view();
    panel->viewWillAppear();
    const auto& rows = options->optionsUi().settingsPane->ui().rows;
    // Fatal, because the rows are indexed right after it.
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0].label->text(), "Strength");
    // Text, check mark and item count all come from the table: default 50, default 1 shown as
    // checked, and two choices.
    EXPECT_EQ(rows[0].field->text(), "50");
    EXPECT_EQ(rows[1].checkBox->text(), "Aligned");
    EXPECT_TRUE(rows[1].checkBox->isChecked());
    EXPECT_EQ(rows[2].popUp->count(), 2);
    rows[1].checkBox->click();
    // The click turns the default 1 into 0, and the new value is in the tool's own settings at
    // once, not just in the check box.
    EXPECT_EQ(tool->optionSettings().value("aligned"), 0);
    // Builds a second panel for the same tool while the first one still exists.
    expectFits(*tool, "ThreeOptionTool");
}

TEST_F(ToolPaneLayoutTest, ThePaintBucketsPaneFitsWithEachOfItsContents) {
    const auto bucket = qik::Tool::make<qik::FillTool>(controller);
    bucket->setTargetCanvas(layer->contentCanvas());
    for (const auto content : {qik::FillFilter::ContentType::color, qik::FillFilter::ContentType::pattern,
                               qik::FillFilter::ContentType::gradient}) {
        // Set before expectFits makes its panel, so each round measures a pane opened on that
        // content. The fill pane test below instead switches the content of one pane that stays
        // open.
        bucket->fillGenerator()->setContentType(content);
        expectFits(*bucket, "content " + std::to_string(static_cast<int>(content)));
    }
}

TEST_F(ToolPaneLayoutTest, TheFillPaneFitsWithEachOfItsContents) {
    // The fixture installs the tool panels only; the fill pane is a filter pane and is registered
    // separately.
    qik::ui::registerFillStrokeFilterPanes();
    const auto fill = qik::FillFilter::make();
    // This fill belongs to no layer, so it is given its page directly.
    fill->setPage(page);
    const auto pane = qik::ui::makeViewController(fill);
    ASSERT_TRUE(pane);
    QWidget* view = pane->view();
    ASSERT_NE(view, nullptr);
    for (const auto content : {qik::FillFilter::ContentType::color, qik::FillFilter::ContentType::pattern,
                               qik::FillFilter::ContentType::gradient}) {
        fill->setContentType(content);
        // The drain and the update put the controls of the new content in place. Measuring sooner
        // could test the layout of the previous content again.
        qiktest::drainMainQueue();
        pane->update();
        for (const int width : {ui::test::sidebarDefaultWidth, ui::test::sidebarMinimumWidth}) {
            EXPECT_TRUE(ui::test::paneFitsSidebar(*view, width)) << "content " << static_cast<int>(content);
        }
    }
}

} // namespace
