// The info tool against a small host: which layer the pointer proposes, what a click
// selects, the outline, and which part of its panels each change refreshes; the transform
// and info tool groups.
#include "Platform/cg/BitmapContext.hpp"
#include "Platform/cg/ColorSpace.hpp"
#include "QuorvinImageKit/ChangeReporting/ModelNotifications.hpp"
#include "QuorvinImageKit/Effects/GlowEffect.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"
#include "QuorvinImageKit/Tests/OverlayTestSupport.hpp"
#include "QuorvinImageKit/Tools/CropTool.hpp"
#include "QuorvinImageKit/Tools/InfoTool.hpp"
#include "QuorvinImageKit/Tools/InfoToolGroup.hpp"
#include "QuorvinImageKit/Tools/LayerEffectsTool.hpp"
#include "QuorvinImageKit/Tools/MoveTool.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"
#include "QuorvinImageKit/Tools/TransformTool.hpp"
#include "QuorvinImageKit/Tools/TransformToolGroup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace qiktest {
namespace {

using qik::InfoTool;
using qik::ToolEvent;

constexpr ci::Color infoRed{1, 0, 0, 1};
constexpr ci::Color infoBlue{0, 0, 1, 1};

// Counts which refresh the tool asked of it.
class RecordingInfoPanel final : public qik::ToolPanel, public qik::InfoToolPanel {
public:
    // Plain public counters keep the panel copyable, so a test can snapshot it and compare later
    // counts with the copy.
    int full = 0;
    int canvas = 0;
    int metadata = 0;
    void updateControlsFromTool() override { ++full; }
    void updateCanvasProperties() override { ++canvas; }
    void updateMetadata() override { ++metadata; }
};

class InfoToolTest : public ::testing::Test {
protected:
    // The two squares overlap on purpose: bottom covers 10 to 50 on both axes and top covers 30 to
    // 70. Points below 30 hit only bottom, points from 30 to 50 hit both, and points beyond 50 hit
    // only top. The tests pick their coordinates from this layout.
    void SetUp() override {
        page = qik::Page::make();
        page->setSize({100, 100});
        controller->page = page;
        controller->view.shownPage = page;
        bottom = pixelLayer(page, infoRed, {10, 10, 40, 40});
        top = pixelLayer(page, infoBlue, {30, 30, 40, 40});
    }
    // Runs work still queued by the test while the page, layers and controller exist, so that none
    // of it is left for the next test.
    void TearDown() override { drainMainQueue(); }

    // Writes the controller's fields directly instead of going through selectItems. The first item
    // becomes the most selected one, and an empty list clears it.
    void select(const std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>& items) {
        controller->items = items;
        controller->item = items.empty() ? nullptr : items.front();
    }
    [[nodiscard]] ToolEvent event(double x, double y, std::uint32_t modifiers = 0) const {
        return pageEvent(controller->view, {x, y}, modifiers);
    }
    std::shared_ptr<InfoTool> makeTool() { return qik::Tool::make<InfoTool>(controller); }

    std::shared_ptr<TestController> controller = std::make_shared<TestController>();
    std::shared_ptr<qik::Page> page;
    std::shared_ptr<qik::ContentLayer> bottom;
    std::shared_ptr<qik::ContentLayer> top;
};

TEST_F(InfoToolTest, ModesComeOnlyFromTheirExactTexts) {
    EXPECT_EQ(InfoTool::autoSelectMode("Layer"), InfoTool::AutoSelectMode::layer);
    EXPECT_EQ(InfoTool::autoSelectMode("None"), InfoTool::AutoSelectMode::none);
    // The match is case sensitive, and an unknown or empty text gives nullopt instead of falling
    // back to a default mode.
    for (const auto text : {"layer", "Group", ""}) {
        EXPECT_EQ(InfoTool::autoSelectMode(text), std::nullopt) << text;
    }
    EXPECT_EQ(InfoTool::rawValue(InfoTool::AutoSelectMode::none), "None");
    const auto tool = makeTool();
    EXPECT_EQ(tool->name(), "InfoTool");
    EXPECT_EQ(tool->localizedName(), "Information");
    EXPECT_EQ(tool->autoSelectMode(), InfoTool::AutoSelectMode::layer);
}

TEST_F(InfoToolTest, ProposesTheTopmostLayerWhosePixelsCoverThePointer) {
    const auto group = qik::GroupLayer::make();
    // The group is added to the root first, then filled with a layer that overlaps neither square,
    // so only the nested layer can answer for its points.
    page->rootLayer()->addLayer(group);
    const auto nested = pixelLayer(page, infoRed, {0, 80, 10, 10}, group);
    // Locks do not matter to this tool.
    top->setLocks(qik::EditingLocks::positionLocked);
    const auto tool = makeTool();
    struct Case {
        cg::Point at;
        std::shared_ptr<qik::ImageLayer> expected;
    };
    // Each point is checked against the layout: 35.5 lies in both squares and the upper one wins,
    // while 15.5 is below 30 and so outside top. At (5.5, 85.5) the nested layer is expected and
    // not its group.
    for (const Case& c : {Case{{35.5, 35.5}, top},       // both cover it
                          Case{{15.5, 15.5}, bottom},    // the top layer is transparent here
                          Case{{5.5, 85.5}, nested},     // the deepest layer inside a group
                          Case{{90.5, 5.5}, nullptr}}) { // nothing covers it
        tool->mouseMoved(controller->view, event(c.at.x, c.at.y));
        EXPECT_EQ(tool->autoSelectProposedLayer(), c.expected) << c.at.x << ", " << c.at.y;
    }
    // A layer is proposed again first, because the last case left no proposal and the exit would
    // then have nothing to clear.
    tool->mouseMoved(controller->view, event(35.5, 35.5));
    tool->mouseExited({});
    EXPECT_EQ(tool->autoSelectProposedLayer(), nullptr);
}

TEST_F(InfoToolTest, ASelectedLayerOrOneInASelectedGroupIsNeitherProposedNorClicked) {
    const auto group = qik::GroupLayer::make();
    page->rootLayer()->addLayer(group);
    const auto nested = pixelLayer(page, infoRed, {0, 80, 10, 10}, group);
    const auto tool = makeTool();
    struct Case {
        std::shared_ptr<qik::ImageLayerOrAlphaChannel> selected;
        cg::Point at;
    };
    // In the first case bottom also covers (35.5, 35.5), yet nothing is proposed: a selected layer
    // on top ends the search and does not let the one beneath through. In the second, selecting
    // the group is enough to rule out the layer inside it.
    for (const Case& c : {Case{top, {35.5, 35.5}}, Case{group, {5.5, 85.5}}}) {
        select({c.selected});
        tool->updateProposedLayer(qic::IntegralPoint(c.at));
        EXPECT_EQ(tool->autoSelectProposedLayer(), nullptr);
        // A refused click must return false and also leave the selection alone, which the next two
        // checks confirm with the same item and a count of one.
        EXPECT_FALSE(tool->selectProposedLayer(qic::IntegralPoint(c.at), false));
        EXPECT_EQ(controller->item, c.selected);
        EXPECT_EQ(controller->selectedItems(false).size(), 1U);
    }
    // Another layer selected: the group's layer is proposed again.
    select({bottom});
    // The point is the same one that was refused while the group was selected, so only the change
    // of selection can explain the new result.
    tool->updateProposedLayer({5, 85});
    EXPECT_EQ(tool->autoSelectProposedLayer(), nested);
}

TEST_F(InfoToolTest, AClickSelectsAloneAndCommandAdds) {
    // Starting with bottom selected makes the plain click prove replacement: the count stays at 1
    // while the item changes to top.
    select({bottom});
    const auto tool = makeTool();
    // At 65.5 only top has pixels, since bottom ends at 50.
    tool->mouseMoved(controller->view, event(65.5, 65.5));
    ASSERT_EQ(tool->autoSelectProposedLayer(), top);
    tool->mouseDown(controller->view, event(65.5, 65.5), 1);
    EXPECT_EQ(controller->item, top);
    EXPECT_EQ(controller->selectedItems(false).size(), 1U);
    // The outline is gone until the pointer moves again.
    EXPECT_EQ(tool->autoSelectProposedLayer(), nullptr);

    // No mouseMoved comes before this click, and the last one cleared the proposal, so the tool
    // has to find the layer from the click's own position.
    tool->mouseDown(controller->view, event(15.5, 15.5, ToolEvent::command), 1);
    const auto selected = controller->selectedItems(false);
    ASSERT_EQ(selected.size(), 2U);
    // The list runs bottom then top although top was selected first, so it does not follow the
    // order of the clicks.
    EXPECT_EQ(selected[0], bottom);
    EXPECT_EQ(selected[1], top);
    // Nothing under the pointer: the click selects nothing and keeps the selection.
    EXPECT_FALSE(tool->selectProposedLayer({90, 5}, false));
    EXPECT_EQ(controller->selectedItems(false).size(), 2U);
}

// The canvas shows one layer alone: the tool proposes and selects nothing.
class SingleItemController final : public qik::ImageKitDocumentController {
public:
    // Wraps the ordinary test controller and shares its state, so page, views and selection are
    // the same in both. What differs for the tool is the focused item.
    explicit SingleItemController(std::shared_ptr<TestController> inner) : m_inner(std::move(inner)) {}
    [[nodiscard]] QWidget* window() const override { return nullptr; }
    [[nodiscard]] std::shared_ptr<qik::ImageKitDocument> document() const override { return nullptr; }
    [[nodiscard]] std::vector<qik::ImageKitView*> imageViews() const override { return m_inner->imageViews(); }
    [[nodiscard]] std::shared_ptr<qic::ImageProvider> focusedItem() const override {
        // Reports the selected item as the focused one, which is how the tool learns that the
        // canvas shows a single layer. The cast gives null when nothing is selected or the item is
        // not an image provider.
        return std::dynamic_pointer_cast<qic::ImageProvider>(m_inner->item);
    }
    [[nodiscard]] std::shared_ptr<qik::Page> selectedPage() const override { return m_inner->page; }
    [[nodiscard]] std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>
    selectedItems(bool including) const override {
        return m_inner->selectedItems(including);
    }
    [[nodiscard]] std::shared_ptr<qik::ImageLayerOrAlphaChannel> mostSelectedItem() const override {
        return m_inner->item;
    }
    [[nodiscard]] qik::ToolsContext& toolsContext() override { return m_inner->toolsContext(); }
    void selectItems(const std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>& items, bool ext) override {
        // Counts before forwarding, so a test can tell a request that was never made from one that
        // changed nothing.
        ++selections;
        m_inner->selectItems(items, ext);
    }
    [[nodiscard]] std::shared_ptr<qik::Canvas> paintableCanvas(const qik::ImageLayerOrAlphaChannel&) const override {
        return nullptr;
    }
    void updateToolSelector() override {}
    void popModalToolGroup(qik::ToolGroup&) override {}
    void invalidateRestorableState() override {}
    void toolPrimaryColorDidChange(qik::Tool&) override {}
    void updateCursor() override {}
    void setNeedsDisplayToolOverlay(qik::Tool&) override {}
    void setShowsBrushOutline(bool) override {}
    void showBrushSample() override {}
    int selections = 0;

private:
    std::shared_ptr<TestController> m_inner;
};

TEST_F(InfoToolTest, ACanvasFocusedOnOneLayerProposesNothing) {
    select({bottom});
    const auto focused = std::make_shared<SingleItemController>(controller);
    const auto tool = qik::Tool::make<InfoTool>(focused);
    // Position (65, 65) is over top, which is not selected and would be proposed through the plain
    // controller. The focused item alone makes the difference here.
    tool->updateProposedLayer({65, 65});
    EXPECT_EQ(tool->autoSelectProposedLayer(), nullptr);
    EXPECT_FALSE(tool->selectProposedLayer({65, 65}, false));
    // Zero calls shows that the tool gave up before asking the controller to select anything.
    EXPECT_EQ(focused->selections, 0);
}

TEST_F(InfoToolTest, TheOutlineFollowsTheLayersPixelsNotItsShadow) {
    // A shadow straight down and to the right of the bottom layer, beyond its pixels.
    const auto shadow = bottom->effects()->addDropShadowEffect();
    // Angle and distance push the shadow off to one side, and the tiny radius keeps its edge
    // almost hard, so there are clear points covered by the shadow but not by the layer.
    shadow->setLightAngle(135);
    shadow->setShadowDistance(6);
    shadow->setOpacity(1);
    shadow->setRadius(0.01);
    page->undoManager()->runLoopCycle();
    // Top spans 30 to 70 and would be hit at (52.5, 52.5), so it is turned off to leave only the
    // shadow there.
    top->setTurnedOn(false);
    // Bottom must not be selected either, because a selected layer is never proposed and the later
    // checks would fail for that reason.
    select({});
    const auto tool = makeTool();
    // The offset is read back from the effect so that the test follows its direction instead of
    // assuming the sign of each axis.
    const cg::Vector offset = shadow->shadowOffset();
    // Guards the test's own premise: without a real offset the probe point would miss the shadow,
    // and the check for no proposal would pass without proving anything.
    ASSERT_GT(std::abs(offset.dx) + std::abs(offset.dy), 4);
    // Over the shadow alone nothing is proposed.
    const cg::Point inShadow{offset.dx > 0 ? 52.5 : 7.5, offset.dy > 0 ? 52.5 : 7.5};
    // The probe lies 2.5 beyond the layer's edge on each axis, at 52.5 past the edge at 50 or at
    // 7.5 before the edge at 10, depending on the shadow's direction.
    tool->updateProposedLayer(qic::IntegralPoint(inShadow));
    EXPECT_EQ(tool->autoSelectProposedLayer(), nullptr);

    tool->updateProposedLayer({20, 20});
    ASSERT_EQ(tool->autoSelectProposedLayer(), bottom);
    // The bitmap is as large as the page, so one pixel stands for one page unit, with y running
    // the other way: page y 30 is view y 70.
    OverlayBitmap bitmap(100);
    tool->drawOverlay(controller->view, bitmap.context(), {0, 0, 100, 100});
    // The layer covers page x 10–50, y 10–50 (view y 50–90). Yellow just outside its right
    // and bottom edges, where the shadow lies; nothing over the pixels themselves.
    EXPECT_EQ(bitmap.at(50, 70), (std::array<int, 4>{255, 255, 0, 255}));
    // View y 49 is the first row below the layer's bottom edge, which lies at view y 50.
    EXPECT_EQ(bitmap.at(30, 49), (std::array<int, 4>{255, 255, 0, 255}));
    // One pixel further out the outline is opaque black, so the yellow line is one pixel wide here
    // with a dark line around it.
    EXPECT_EQ(bitmap.at(51, 70), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(bitmap.at(30, 70)[3], 0);

    tool->mouseExited({});
    // A fresh bitmap is needed, since the first still holds the outline and could not show that
    // nothing more is drawn.
    OverlayBitmap empty(100);
    tool->drawOverlay(controller->view, empty.context(), {0, 0, 100, 100});
    EXPECT_TRUE(empty.isBlank());
}

TEST_F(InfoToolTest, AProposalThatStaysTheSameAsksForNoRedraw) {
    const auto tool = makeTool();
    // Creating the tool may queue work that also asks for a redraw, so the queue is emptied before
    // the count is noted.
    drainMainQueue();
    const int before = controller->overlayUpdates;
    // Both (35, 35) and (36, 40) fall on top, so the second call changes nothing and the two
    // together cost one update. Moving to (15, 15) switches to bottom and costs one more.
    tool->updateProposedLayer({35, 35});
    tool->updateProposedLayer({36, 40});
    EXPECT_EQ(controller->overlayUpdates, before + 1);
    tool->updateProposedLayer({15, 15});
    EXPECT_EQ(controller->overlayUpdates, before + 2);
}

TEST_F(InfoToolTest, EachChangeRefreshesItsPartOfThePanels) {
    select({bottom});
    // The controller has to offer a canvas for the selected layer; the tool's target canvas comes
    // from it, and the content and metadata changes posted below concern that canvas.
    controller->canvases[bottom.get()] = bottom->contentCanvas();
    const auto tool = makeTool();
    ASSERT_EQ(tool->targetCanvas(), bottom->contentCanvas());
    RecordingInfoPanel first;
    RecordingInfoPanel second;
    // Two panels are attached to show that every refresh reaches both and not just the first or
    // the last one added.
    tool->addToolViewController(first);
    tool->addToolViewController(second);
    drainMainQueue();
    // Painting in SetUp may have left a content change queued; count from here.
    const RecordingInfoPanel before = first;
    // The queue is not drained between these posts and the checks, so the panels must be refreshed
    // while each post runs.
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.post(qik::propertiesDidChangeNotification, page.get());
    center.post(qik::PaintableCanvas::contentDidChangeNotification, bottom->contentCanvas()->notificationObject());
    center.post(qik::PaintableCanvas::contentDidChangeNotification, bottom->contentCanvas()->notificationObject());
    center.post(qik::PaintableCanvas::metadataDidChangeNotification, bottom->contentCanvas()->notificationObject());
    for (const auto* panel : {&first, &second}) {
        EXPECT_EQ(panel->full, before.full + 1);
        // Two content changes give two refreshes, so they are not merged into one. The snapshot
        // comes from the first panel but serves both, as they were attached together and have seen
        // the same changes.
        EXPECT_EQ(panel->canvas, before.canvas + 2);
        EXPECT_EQ(panel->metadata, before.metadata + 1);
    }
    // The tool is declared before the panels and so outlives them. They have to be detached here,
    // or it would keep references to destroyed objects.
    tool->removeToolViewController(first);
    tool->removeToolViewController(second);
}

// ---- Groups

TEST(ToolGroups, EachGroupHoldsAndOwnsItsToolsWithTheFirstSelected) {
    const auto controller = std::make_shared<TestController>();
    struct Case {
        std::unique_ptr<qik::ToolGroup> group;
        std::string_view name;
        std::vector<std::string_view> tools;
    };
    // A Case owns its group through a unique_ptr and cannot be copied, which rules out filling the
    // vector from a braced list of cases.
    std::vector<Case> cases;
    cases.push_back(
        {std::make_unique<qik::TransformToolGroup>(controller), "TransformToolGroup", {"MoveTool", "TransformTool"}});
    cases.push_back({std::make_unique<qik::InfoToolGroup>(controller),
                     "InfoToolGroup",
                     {"InfoTool", "LayerEffectsTool", "CropTool"}});
    for (const auto& c : cases) {
        EXPECT_EQ(c.group->name(), c.name);
        EXPECT_EQ(c.group->viewControllerNibName(), "ToolGroup");
        EXPECT_EQ(c.group->selectedToolIndex(), 0U);
        EXPECT_EQ(c.group->selectedToolName(), c.tools.front());
        // This has to be an ASSERT, because the loop below indexes the group's tools by the
        // expected count.
        ASSERT_EQ(c.group->tools().size(), c.tools.size());
        for (std::size_t i = 0; i < c.tools.size(); ++i) {
            const auto& tool = *c.group->tools()[i];
            EXPECT_EQ(tool.name(), c.tools[i]);
            EXPECT_EQ(tool.owner(), c.group.get());
            EXPECT_EQ(tool.imageDocumentController(), controller);
            // Selected, not activated: the window activates the group.
            EXPECT_FALSE(tool.isActive()) << tool.name();
        }
    }
    // Names alone could match on a tool of the wrong class, so the casts check the concrete types
    // as well.
    EXPECT_NE(dynamic_cast<InfoTool*>(cases[1].group->tools()[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<qik::CropTool*>(cases[1].group->tools()[2].get()), nullptr);
    EXPECT_NE(dynamic_cast<qik::TransformTool*>(cases[0].group->tools()[1].get()), nullptr);
    drainMainQueue();
}

TEST(ToolGroups, SelectingByNameSwitchesOnlyToAToolOfTheGroup) {
    const auto controller = std::make_shared<TestController>();
    qik::TransformToolGroup transform(controller);
    qik::InfoToolGroup info(controller);
    // A new group has a selected tool that is not active. Activating it by hand gives the later
    // switch an active state to hand over.
    transform.selectedTool().didActivate();

    // CropTool exists, but in the other group. An unknown name must leave the index alone and not
    // trigger an update of the tool selector.
    transform.selectToolByName("CropTool");
    EXPECT_EQ(transform.selectedToolIndex(), 0U);
    EXPECT_EQ(controller->toolSelectorUpdates, 0);

    transform.selectToolByName("TransformTool");
    EXPECT_EQ(transform.selectedToolIndex(), 1U);
    // One switch does three things: the old tool is deactivated, the new one is activated, and the
    // selector is updated exactly once.
    EXPECT_FALSE(transform.tools()[0]->isActive());
    EXPECT_TRUE(transform.tools()[1]->isActive());
    EXPECT_EQ(controller->toolSelectorUpdates, 1);

    // The info group goes to index 2 and back to 1, so selection works in both directions and not
    // only forwards from the first tool.
    info.selectToolByName("CropTool");
    EXPECT_EQ(info.selectedToolIndex(), 2U);
    info.selectToolByName("LayerEffectsTool");
    EXPECT_EQ(info.selectedToolIndex(), 1U);
    EXPECT_NE(dynamic_cast<qik::LayerEffectsTool*>(&info.selectedTool()), nullptr);
    // The tools in use are deactivated while their groups and the controller still exist, and the
    // queue is then emptied.
    transform.selectedTool().willDeactivate();
    info.selectedTool().willDeactivate();
    drainMainQueue();
}

} // namespace
} // namespace qiktest
