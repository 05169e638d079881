// The tool base and tool groups against a small host: following the window's page, item and
// target canvas, the deferred refreshes, activation, presets, switching and forwarding; the
// tools context's notifications.
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/ChangeReporting/ModelNotifications.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

namespace qiktest {
namespace {

using qik::Tool;
using qik::ToolGroup;

// The order is that of the slots in RecordingTool::canvasCalls: density 0, content 1, pixel buffer
// 2, locks 3, metadata 4. A name added here needs an override that counts it and a larger array
// there.
const std::array<std::string_view, 5> canvasNotifications{
    qik::PaintableMaskCanvas::densityDidChangeNotification, qik::PaintableCanvas::contentDidChangeNotification,
    qik::PaintableCanvas::pixelBufferDidChangeNotification, qik::PaintableCanvas::locksDidChangeNotification,
    qik::PaintableCanvas::metadataDidChangeNotification};

// Stands in for a concrete tool and records what reaches it. Canvas and page notifications only
// raise counters, while activation and mouse events go to the shared log, where their order
// relative to the panel and the host can be compared.
class RecordingTool : public Tool {
public:
    std::string toolName = "RecordingTool";
    // Not owned. While it is null, note() drops its lines, so tests that only look at counters
    // need no log.
    std::vector<std::string>* log = nullptr;
    // One counter per canvas notification rather than a sum, so an observation registered twice
    // shows up as a 2 in its own slot.
    std::array<int, 5> canvasCalls{};
    int pageCalls = 0;
    int cancels = 0;
    bool throwsOnCancel = false;
    bool throwsOnDrag = false;
    std::vector<qtk::PresetSettingPtr> rows;

    [[nodiscard]] std::string_view name() const override { return toolName; }
    void canvasDensityDidChange(const fnd::Notification&) override { ++canvasCalls[0]; }
    void canvasContentDidChange(const fnd::Notification&) override { ++canvasCalls[1]; }
    void canvasPixelBufferDidChange(const fnd::Notification&) override { ++canvasCalls[2]; }
    void canvasLocksDidChange(const fnd::Notification&) override { ++canvasCalls[3]; }
    void canvasMetadataDidChange(const fnd::Notification&) override { ++canvasCalls[4]; }
    void pagePropertiesDidChange(const fnd::Notification&) override { ++pageCalls; }
    [[nodiscard]] std::vector<qtk::PresetSettingPtr> presetSettings() const override { return rows; }
    // The count goes up before the throw, so a cancel that fails is still seen to have been asked
    // for.
    bool cancelOperation() override {
        ++cancels;
        if (throwsOnCancel) {
            throw std::runtime_error("cannot cancel");
        }
        return false;
    }
    // The line is written before the base runs, so the log shows the order in which the calls were
    // entered, ahead of whatever the base does in turn.
    void didActivate() override {
        note("didActivate " + toolName);
        Tool::didActivate();
    }
    void willDeactivate() override {
        note("willDeactivate " + toolName);
        Tool::willDeactivate();
    }
    // Logged before the throw, so a failing drag still leaves its line. std::to_string writes six
    // decimals: a pressure of 1 becomes "mouseDragged 1.000000".
    void mouseDragged(qik::ImageKitView&, const qik::ToolEvent&, float pressure) override {
        note("mouseDragged " + std::to_string(pressure));
        if (throwsOnDrag) {
            throw std::runtime_error("drag failed");
        }
    }
    void mouseUp(qik::ImageKitView&, const qik::ToolEvent&, float) override { note("mouseUp"); }

private:
    // The constructor is private, so tools are made through Tool::make, which needs this
    // friendship to reach it.
    friend class qik::Tool;
    RecordingTool(const std::shared_ptr<qik::ImageKitDocumentController>& controller, std::string name)
        : Tool(controller), toolName(std::move(name)) {}
    void note(const std::string& line) const {
        if (log) {
            log->push_back(line);
        }
    }
};

class RecordingGroupPanel final : public qik::ToolGroupPanel {
public:
    // The log is held by reference and has to outlive the panel. ToolGroupTest declares its log
    // before the group and also releases the group first in TearDown.
    explicit RecordingGroupPanel(std::vector<std::string>& log) : m_log(log) {}
    void setSelectedTool(const std::shared_ptr<Tool>& tool) override {
        m_log.push_back("selectedTool " + std::string(tool ? tool->name() : "none"));
    }

private:
    std::vector<std::string>& m_log;
};

class TestGroup final : public ToolGroup {
public:
    explicit TestGroup(const std::shared_ptr<qik::ImageKitDocumentController>& controller) : ToolGroup(controller) {}
    [[nodiscard]] std::string_view name() const override { return "TestGroup"; }
};

class ToolTest : public ::testing::Test {
protected:
    // The controller gets its page, item and canvas before a test makes a tool, because a new tool
    // takes its starting state from the controller without waiting for a notification.
    void SetUp() override {
        controller->page = qik::Page::make();
        controller->page->setSize({100, 100});
        layer = qik::ContentLayer::make();
        controller->page->rootLayer()->addLayer(layer);
        controller->item = layer;
        controller->canvases[layer.get()] = layer->contentCanvas();
        controller->view.shownPage = controller->page;
    }
    // The main queue is shared by the whole process. Refreshes a test left behind run here, while
    // the controller still exists, and not in the middle of the next test.
    void TearDown() override { drainMainQueue(); }

    std::shared_ptr<RecordingTool> makeTool(std::string name = "RecordingTool") {
        return Tool::make<RecordingTool>(controller, std::move(name));
    }
    // Posts with the canvas's own notification object as sender, so a tool that observes another
    // canvas does not count these.
    static void postAll(const qik::Canvas& canvas) {
        for (const auto name : canvasNotifications) {
            fnd::NotificationCenter::defaultCenter().post(name, canvas.notificationObject());
        }
    }

    std::shared_ptr<TestController> controller = std::make_shared<TestController>();
    std::shared_ptr<qik::ContentLayer> layer;
};

TEST_F(ToolTest, FollowsTheControllersPageItemAndCanvasFromTheStart) {
    const auto tool = makeTool();
    EXPECT_EQ(tool->selectedPage(), controller->page);
    EXPECT_EQ(tool->mostSelectedItem(), controller->item);
    EXPECT_EQ(tool->targetCanvas(), layer->contentCanvas());
    EXPECT_EQ(tool->localizedName(), "<Tool>");
    EXPECT_EQ(tool->displayName(), tool->localizedName());
    EXPECT_FALSE(tool->isActive());
    // One round of posts must give exactly 1 in each slot: 0 would mean an observation was never
    // made, 2 that it was made twice.
    postAll(*tool->targetCanvas());
    EXPECT_EQ(tool->canvasCalls, (std::array<int, 5>{1, 1, 1, 1, 1}));
    fnd::NotificationCenter::defaultCenter().post(qik::propertiesDidChangeNotification, controller->page.get());
    EXPECT_EQ(tool->pageCalls, 1);
}

TEST_F(ToolTest, MovesTheCanvasObservationsOnlyWhenTheCanvasChanges) {
    const auto tool = makeTool();
    const auto canvas = tool->targetCanvas();
    // The same canvas again: still one observation of each notification.
    tool->setTargetCanvas(canvas);
    // Had the second setTargetCanvas added observations without ending the first ones, this round
    // would leave each slot at 3 or 2 instead of 1.
    postAll(*canvas);
    EXPECT_EQ(tool->canvasCalls, (std::array<int, 5>{1, 1, 1, 1, 1}));

    // To another canvas: the old one is no longer heard, the new one is.
    const auto other = qik::ContentLayer::make();
    tool->setTargetCanvas(other->contentCanvas());
    postAll(*canvas);
    EXPECT_EQ(tool->canvasCalls, (std::array<int, 5>{1, 1, 1, 1, 1}));
    postAll(*other->contentCanvas());
    EXPECT_EQ(tool->canvasCalls, (std::array<int, 5>{2, 2, 2, 2, 2}));

    // To none: every observation of the old canvas ends.
    tool->setTargetCanvas(nullptr);
    postAll(*other->contentCanvas());
    EXPECT_EQ(tool->canvasCalls, (std::array<int, 5>{2, 2, 2, 2, 2}));
}

TEST_F(ToolTest, AnswersTheControllersNotificationsWithADeferredRefresh) {
    const auto tool = makeTool();
    RecordingPanel panel;
    tool->addToolViewController(panel);
    // Making the tool and adding the panel may queue work of their own. Draining first gives a
    // baseline that the three posts below can be measured against.
    drainMainQueue();
    const int updates = controller->overlayUpdates;

    // The item now has no canvas: the target goes, the page moves.
    controller->canvases.clear();
    controller->post(qik::ImageKitDocumentController::targetCanvasDidChangeNotification);
    EXPECT_EQ(tool->targetCanvas(), nullptr);
    const auto newPage = qik::Page::make();
    controller->page = newPage;
    controller->post(qik::ImageKitDocumentController::selectedPageDidChangeNotification);
    EXPECT_EQ(tool->selectedPage(), newPage);
    controller->item = nullptr;
    controller->post(qik::ImageKitDocumentController::mostSelectedItemDidChangeNotification);
    EXPECT_EQ(tool->mostSelectedItem(), nullptr);

    // Nothing happens inside the calls; each one queued one refresh.
    EXPECT_EQ(controller->overlayUpdates, updates);
    EXPECT_EQ(panel.updates, 0);
    drainMainQueue();
    // Three notifications, canvas, page and item, give three refreshes: the tool does not merge
    // them, even though they run in the same drain.
    EXPECT_EQ(controller->overlayUpdates, updates + 3);
    EXPECT_EQ(controller->overlayDisplays, updates + 3);
    EXPECT_EQ(panel.updates, 3);

    // The old page's properties are no longer heard, the new page's are.
    fnd::NotificationCenter::defaultCenter().post(qik::propertiesDidChangeNotification, layer->page().get());
    fnd::NotificationCenter::defaultCenter().post(qik::propertiesDidChangeNotification, newPage.get());
    EXPECT_EQ(tool->pageCalls, 1);
    // The panel was handed over by reference and is declared after the tool, so it is destroyed
    // first. Taking it out here keeps the tool from holding on to a panel that is gone.
    tool->removeToolViewController(panel);
}

TEST_F(ToolTest, PageChangesRefreshThePanelsOncePerCall) {
    const auto tool = makeTool();
    RecordingPanel first;
    RecordingPanel second;
    tool->addToolViewController(first);
    tool->addToolViewController(second);
    // Adding the same panel again has no effect: after three page changes its count is 3, where a
    // second entry would have made it 6.
    tool->addToolViewController(first);
    drainMainQueue();
    const int overlays = controller->overlayUpdates;
    tool->pageDidChangeBitDepth();
    tool->pageDidChangeBitDepth();
    tool->pageDidChangeBitDepth();
    EXPECT_EQ(first.updates, 0);
    drainMainQueue();
    EXPECT_EQ(first.updates, 3);
    EXPECT_EQ(second.updates, 3);
    // A panel refresh asks nothing of the overlay.
    EXPECT_EQ(controller->overlayUpdates, overlays);

    // A panel that left is not called.
    tool->removeToolViewController(second);
    tool->pageDidChangeResolution();
    drainMainQueue();
    EXPECT_EQ(first.updates, 4);
    EXPECT_EQ(second.updates, 3);
    tool->removeToolViewController(first);
}

TEST_F(ToolTest, AQueuedRefreshKeepsTheToolAliveUntilItRuns) {
    auto tool = makeTool();
    // Empties the queue so that no earlier block holds the tool. From here on the refresh queued
    // by selectionDidChange is the one thing that can keep it alive after the reset.
    drainMainQueue();
    const int overlays = controller->overlayUpdates;
    tool->selectionDidChange();
    std::weak_ptr<RecordingTool> weak = tool;
    tool.reset();
    EXPECT_FALSE(weak.expired());
    drainMainQueue();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(controller->overlayUpdates, overlays + 1);
    // Its observations ended with it.
    controller->post(qik::ImageKitDocumentController::selectedPageDidChangeNotification);
    postAll(*layer->contentCanvas());
    drainMainQueue();
    EXPECT_EQ(controller->overlayUpdates, overlays + 1);
}

TEST_F(ToolTest, DeactivationCancelsEvenAnIdleToolAndRefreshesTheOverlayAtOnce) {
    const auto tool = makeTool();
    tool->didActivate();
    EXPECT_TRUE(tool->isActive());
    drainMainQueue();
    const int updates = controller->overlayUpdates;
    const int displays = controller->overlayDisplays;
    // willDeactivate must survive a cancel that throws: the exception does not leave the call, the
    // tool still becomes inactive and the overlay is still refreshed.
    tool->throwsOnCancel = true;
    tool->willDeactivate();
    EXPECT_FALSE(tool->isActive());
    EXPECT_EQ(tool->cancels, 1);
    // There is no drain before this check, so the refresh has to happen inside willDeactivate,
    // unlike the queued ones after a selection or page change.
    EXPECT_EQ(controller->overlayUpdates, updates + 1);
    EXPECT_EQ(controller->overlayDisplays, displays + 1);
}

TEST_F(ToolTest, CurrentSettingsTakeTheLaterRowOfAName) {
    const auto tool = makeTool();
    EXPECT_TRUE(tool->currentToolSettings().empty());
    tool->rows = {std::make_shared<qtk::PresetSetting>("size", fnd::plist::Value(std::int64_t{10})),
                  std::make_shared<qtk::PresetSetting>("hardness", fnd::plist::Value(0.5)),
                  std::make_shared<qtk::PresetSetting>("size", fnd::plist::Value(std::int64_t{20}))};
    tool->rows[1]->setIncluded(false);
    const auto settings = tool->currentToolSettings();
    // Three rows carry two names, so two entries remain, and the later "size" of 20 replaces the
    // earlier 10.
    EXPECT_EQ(settings.size(), 2U);
    EXPECT_EQ(*settings.find("size")->getIf<std::int64_t>(), 20);
    // The included flag is not consulted.
    ASSERT_NE(settings.find("hardness"), nullptr);
}

TEST_F(ToolTest, TheBaseAnswersNothingHandled) {
    const auto tool = makeTool();
    qik::ToolEvent event;
    EXPECT_EQ(tool->cursor(event, controller->view), qik::arrowCursor());
    EXPECT_FALSE(tool->keyDown(event));
    EXPECT_FALSE(tool->keyUp(event));
    EXPECT_FALSE(tool->drawsToolOverlay());
    EXPECT_TRUE(tool->hideBrushOutlineWhileDragging());
    EXPECT_EQ(tool->activeBrush(), nullptr);
    EXPECT_FALSE(tool->brushOutlineImage(controller->view, {}));
    EXPECT_EQ(tool->toolOverlayBlendMode(), qic::BlendMode::normal);
}

// Adds a group of two tools whose log is shared by the host, the group's panel and both tools, so
// one vector shows the order of calls across all of them.
class ToolGroupTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        controller->log = &log;
        // The factory is static state of ToolGroup and captures this fixture. It is set before the
        // group is made, and TearDown clears it so that no later group calls into a destroyed
        // fixture.
        ToolGroup::setPanelFactory([this](ToolGroup&) { return std::make_unique<RecordingGroupPanel>(log); });
        group = std::make_unique<TestGroup>(controller);
        first = makeTool("FirstTool");
        second = makeTool("SecondTool");
        group->appendTool(first);
        group->appendTool(second);
        // The tools get the log only after they were appended, so what appending calls on them is
        // not recorded and a test starts from an empty log.
        first->log = &log;
        second->log = &log;
    }
    void TearDown() override {
        group.reset();
        ToolGroup::setPanelFactory({});
        ToolTest::TearDown();
    }

    std::vector<std::string> log;
    std::unique_ptr<TestGroup> group;
    std::shared_ptr<RecordingTool> first;
    std::shared_ptr<RecordingTool> second;
};

TEST_F(ToolGroupTest, ANewGroupHasItsFirstToolSelectedAndOwnsItsTools) {
    EXPECT_EQ(group->selectedToolIndex(), 0U);
    EXPECT_EQ(group->selectedToolName(), "FirstTool");
    EXPECT_EQ(first->owner(), group.get());
    EXPECT_EQ(second->owner(), group.get());
    // Being selected is not being active: appending the first tool selects it but does not
    // activate it.
    EXPECT_FALSE(first->isActive());
    EXPECT_EQ(group->viewControllerNibName(), "ToolGroup");
}

TEST_F(ToolGroupTest, SelectingByNameSwitchesInItsOrder) {
    group->selectToolByName("SecondTool");
    // The old tool goes first, then the panel shows the new one, then the new one is activated,
    // and the host's selector follows last. FirstTool gets willDeactivate although it was never
    // activated.
    EXPECT_EQ(log, (std::vector<std::string>{"willDeactivate FirstTool", "selectedTool SecondTool",
                                             "didActivate SecondTool", "updateToolSelector"}));
    EXPECT_EQ(group->selectedToolIndex(), 1U);
    EXPECT_TRUE(second->isActive());
    EXPECT_FALSE(first->isActive());
}

TEST_F(ToolGroupTest, TheCurrentIndexOrAnUnknownNameChangesNothing) {
    group->setSelectedToolIndex(0);
    group->selectToolByName("FirstTool");
    // Names are compared with case, so "secondtool" does not find SecondTool.
    group->selectToolByName("secondtool");
    group->selectToolByName("CropTool");
    // With two tools the valid indices are 0 and 1. An index of 2 is ignored, neither clamped nor
    // thrown.
    group->setSelectedToolIndex(2);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(group->selectedToolIndex(), 0U);
    EXPECT_EQ(controller->toolSelectorUpdates, 0);
}

TEST_F(ToolGroupTest, AssigningToolsMakesTheGroupTheirOwner) {
    TestGroup other(controller);
    other.setTools({second});
    // The fixture's group already owned this tool. The later assignment wins.
    EXPECT_EQ(second->owner(), &other);
}

TEST_F(ToolGroupTest, ForwardsEventsToTheSelectedToolAndPassesItsFailuresOn) {
    qik::ToolEvent event;
    event.kind = qik::ToolEvent::Kind::mouseDragged;
    group->mouseDragged(controller->view, event, 0.5F);
    group->setSelectedToolIndex(1);
    // Drops the first tool's drag at 0.5 and the lines of the switch, leaving just what the second
    // tool receives.
    log.clear();
    second->throwsOnDrag = true;
    EXPECT_THROW(group->mouseDragged(controller->view, event, 1), std::runtime_error);
    // After the exception the group still forwards: the mouse-up reaches the same tool, so a
    // failed drag does not cut off the rest of the gesture.
    group->mouseUp(controller->view, event);
    EXPECT_EQ(log, (std::vector<std::string>{"mouseDragged 1.000000", "mouseUp"}));
    EXPECT_EQ(group->toolOverlayBlendMode(), qic::BlendMode::normal);
}

TEST(ToolsContextTest, EveryChangePostsOnce) {
    qik::ToolsContext context;
    Counter posts(qik::ToolsContext::selectModeDidChangeNotification, &context);
    context.setSelectionMode("page-1", qik::SelectionMode::add);
    EXPECT_EQ(posts.count, 1);
    EXPECT_EQ(context.selectionMode().at("page-1"), qik::SelectionMode::add);
    // Assigning the modes it already has still posts. The context does not compare old and new
    // values, so observers have to cope with a notification that changes nothing.
    context.setSelectionMode(context.selectionMode());
    EXPECT_EQ(posts.count, 2);
    // The callback adds "page-2" and then throws. The exception reaches the caller, the added
    // entry is not kept and nothing is posted, so a change takes effect completely or not at all.
    EXPECT_THROW(context.modifySelectionMode([](qik::ToolsContext::SelectionModes& modes) {
        modes["page-2"] = qik::SelectionMode::subtract;
        throw std::runtime_error("abandoned");
    }),
                 std::runtime_error);
    EXPECT_EQ(posts.count, 2);
    EXPECT_EQ(context.selectionMode().size(), 1U);
}

TEST(ToolHostTest, OverlayUpdateRequestsCoalesceIntoOneNotification) {
    auto controller = std::make_shared<TestController>();
    // The observed sender is the address of the ImageKitView base. The cast spells that out, since
    // a derived object's address can differ from that of its base.
    Counter posts(qik::ImageKitDocumentController::needsUpdateToolOverlayNotification,
                  static_cast<qik::ImageKitView*>(&controller->view));
    auto tool = Tool::make<RecordingTool>(controller, "RecordingTool");
    controller->setNeedsUpdateToolOverlay(*tool);
    controller->setNeedsUpdateToolOverlay(*tool);
    EXPECT_EQ(posts.count, 0);
    drainMainQueue();
    // The host merges what the tool does not: two requests before the drain end in one
    // notification, posted from the queue and not from inside the calls.
    EXPECT_EQ(posts.count, 1);
}

} // namespace
} // namespace qiktest
