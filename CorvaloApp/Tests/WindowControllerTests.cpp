// The document window's controller: its set-up, selection and focus, the stack of tool
// groups, the tool selector, single-key shortcuts, validation, panels and isolation, the
// relay of model reports, restoration and undo routing.
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Document/FileTypes.hpp"
#include "CorvaloApp/Settings/AppDefaults.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "CorvaloApp/Tests/LayerPanelTestSupport.hpp"
#include "CorvaloApp/Window/CanvasScrollArea.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/WindowPanels/ToolOptionsSidebar.hpp"
#include "CorvaloApp/WindowPanels/ViewOptionsBarController.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageLayerPlacement.hpp"

#include <gmock/gmock.h>

#include <QAction>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace corvalo::test {
namespace {

using ::testing::ElementsAre;

// A modal group as a filter brings it: it only counts what it is told. Its tool is a stand-in
// of a name of its own: the filter tool's panel expects a real filter tool.
class ModalGroup final : public qik::ToolGroup {
public:
    // The group is tied to the window's controller and gets one tool, made by name, in place of a
    // filter's real one.
    explicit ModalGroup(const std::shared_ptr<qik::ImageKitDocumentController>& controller)
        : qik::ToolGroup(controller) {
        appendTool(qik::Tool::make<NamedTool>(controller, qik::ToolKind{.name = "ModalStandInTool"}, false));
    }
    [[nodiscard]] std::string_view name() const override { return "FilterToolGroup"; }
    // Counting, and not just noting, the activation lets a test see that a push activates the
    // group exactly once.
    void didActivate() override { ++activations; }
    int activations = 0;
};

// Opens documents in real windows and lets each test act on the window's parts, such as its tools,
// panels, selection, keys and restoration, and then read the state they leave. open has to come
// first: page and layer look into the document that it stores. Panel animation is switched off
// around each test, so a panel's visibility can be checked straight after a call.
class WindowControllerTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The flag is static and shared by all windows, so it is set before a test opens one and
        // cleared again in TearDown.
        SplitViewPanels::reducesMotion = true;
    }
    void TearDown() override {
        SplitViewPanels::reducesMotion = false;
        AppTest::TearDown();
    }

    // A document of `pages` pages, each with the layers titled "L1" … shown in its window.
    ImageDocumentWindowController& open(int pages = 1, int layers = 2, int width = 16, int height = 12) {
        auto container = qik::PageContainer::make();
        {
            // The container and every page have an undo manager of their own, so each needs its
            // own guard. Both guards are gone before the document gets the container, and the test
            // then starts with recording on and an empty history.
            fnd::UndoRegistrationOff off(container->undoManager());
            for (int p = 0; p < pages; ++p) {
                auto page = qik::Page::make();
                fnd::UndoRegistrationOff pageOff(page->undoManager());
                page->setSize({width, height});
                page->setTitle("Page " + std::to_string(p + 1));
                for (int i = 1; i <= layers; ++i) {
                    // Titles repeat on each page, so "L1" exists once per page. That is why layer
                    // takes a page index beside the title.
                    page->rootLayer()->addLayer(titledLayer("L" + std::to_string(i)));
                }
                container->addPage(page);
            }
        }
        document = controller().newDocument();
        document->setPageContainer(container);
        // A plain reference is enough because the document member keeps the document and its
        // controllers alive. A second call to open replaces that document, and an earlier
        // reference should not be used after it.
        auto& window = *document->windowControllers()[0];
        window.showWindow();
        return window;
    }

    // Reads the container afresh on each call, so it follows whatever document the last open made.
    [[nodiscard]] std::shared_ptr<qik::Page> page(int index = 0) const { return (*document->pageContainer())[index]; }
    [[nodiscard]] std::shared_ptr<qik::ImageLayer> layer(const std::string& title, int p = 0) const {
        // The list mixes layers with alpha channels. The cast drops the channels, untitled layers
        // are passed over, and the first match wins. Null means that no layer of the page has the
        // title.
        for (const auto& item : page(p)->allImageLayersAndAlphaChannels()) {
            const auto l = std::dynamic_pointer_cast<qik::ImageLayer>(item);
            if (l && l->title() && *l->title() == title) {
                return l;
            }
        }
        return nullptr;
    }

    // Counts posts of a name by the window.
    struct Counter {
        Counter(std::string_view name, const void* object) {
            // The observer captures this, so a counter has to stay where it was made. It counts
            // posts from the given sender only, and its destructor removes the observer before the
            // captured pointer goes stale.
            token = fnd::NotificationCenter::defaultCenter().addObserver(name, object,
                                                                         [this](const fnd::Notification&) { ++count; });
        }
        ~Counter() { fnd::NotificationCenter::defaultCenter().removeObserver(token); }
        fnd::ObserverToken token;
        int count = 0;
    };

    static std::unique_ptr<QKeyEvent> key(const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                                          quint64 time = 0, bool autoRepeat = false, quint32 nativeModifiers = 0,
                                          QEvent::Type type = QEvent::KeyPress) {
        // The key code comes from the upper-case letter while the text keeps its case: "b" and "B"
        // both give the code 0x42, and "5" gives 0x35. Tests can thus vary the text and the
        // modifiers without changing the key.
        const int code = text.isEmpty() ? 0 : text.at(0).toUpper().unicode();
        auto event = std::make_unique<QKeyEvent>(type, code, modifiers, 0, 0, nativeModifiers, text, autoRepeat);
        // The constructor takes no time, so it is set afterwards. The opacity digits depend on it,
        // as they tell a second digit from a new entry by the time between them.
        event->setTimestamp(time);
        return event;
    }

    std::shared_ptr<ImageDocument> document;
};

// Asks the given group, whether or not it is the active one, so it also shows the tool that an
// inactive group remembers. The name is copied, and can be compared again after the selection has
// moved on.
std::string selectedToolOf(ImageDocumentWindowController& window, ToolGroupKind kind) {
    return std::string(window.tools().toolGroup(kind).selectedToolName());
}

// --- Set-up

TEST_F(WindowControllerTest, ANewWindowShowsThreePanesTheBarAndTheInfoTools) {
    auto& window = open();
    // The panes are the layer table at 0, the canvas area in the middle and the tool sidebar at 2.
    // Code that sizes or hides a pane by index relies on this order.
    EXPECT_EQ(window.panels().splitter().count(), 3);
    EXPECT_EQ(window.panels().splitter().widget(0), &window.layerTableController().view());
    EXPECT_EQ(window.panels().splitter().widget(2), window.toolSidebarController().view());
    EXPECT_TRUE(window.panels().isShowingLayerPanel());
    EXPECT_TRUE(window.panels().isShowingToolOptionsSidebar());
    // At once: set-up animates nothing.
    EXPECT_GT(window.panels().splitter().sizes()[2], 0);
    EXPECT_TRUE(window.panels().isShowingViewOptionsBar());
    EXPECT_TRUE(window.viewOptionsBarViewController().view()->isVisible());
    EXPECT_FALSE(window.toolSidebarController().isShowingHistogram());
    EXPECT_EQ(window.tools().activeToolGroupName(), "InfoToolGroup");
    EXPECT_EQ(window.tools().selectedToolSelectorSegment(), 0);
    // Every segment's menu lists its group's tools, each item tagged with the segment.
    for (int i = 0; i < toolSelectorSegmentCount; ++i) {
        // Segment i belongs to the group whose ToolGroupKind has the value i. Reordering the enum
        // without the segments would pair a menu with another group's tools.
        const auto& actions = window.tools().toolSelectorSegments()[static_cast<std::size_t>(i)]->menu()->actions();
        // Asserted, as a missing or extra item would make the tag checks below say little.
        ASSERT_EQ(static_cast<std::size_t>(actions.size()),
                  window.tools().toolGroup(static_cast<ToolGroupKind>(i)).tools().size());
        for (const auto* action : actions) {
            EXPECT_EQ(action->data().toInt(), i);
        }
    }
    // The bar spans the canvas and sidebar, not the layer panel.
    const QWidget* bar = window.viewOptionsBarViewController().view();
    // The pane's left edge is mapped into the parent of the bar, because the two widgets have
    // different parents and their own coordinates cannot be compared.
    EXPECT_EQ(bar->geometry().left(), window.panels().canvasPane().mapTo(bar->parentWidget(), QPoint()).x());
    // The canvas and its scroll bars end where the bar begins.
    EXPECT_EQ(window.panels().canvasPane().contentInsets().bottom(), bar->height());
    EXPECT_LE(window.panels()
                  .canvasScrollView()
                  .mapTo(bar->parentWidget(), QPoint(0, window.panels().canvasScrollView().height()))
                  .y(),
              bar->geometry().top());
}

TEST_F(WindowControllerTest, ShowingTheHistogramOpensTheSidebarTheDefaultsHid) {
    // Written before open, because the window reads these defaults while it is being set up.
    fnd::UserDefaults::standard().set(defaults::showToolOptions, false);
    fnd::UserDefaults::standard().set(defaults::showHistogram, true);
    fnd::UserDefaults::standard().set(defaults::showLayers, false);
    fnd::UserDefaults::standard().set(defaults::showViewOptions, false);
    auto& window = open();
    // The histogram lives in the sidebar, so asking for it outweighs the default that hides the
    // sidebar. The layer panel and the bar have no such reason and stay hidden.
    EXPECT_TRUE(window.panels().isShowingToolOptionsSidebar());
    EXPECT_TRUE(window.toolSidebarController().isShowingHistogram());
    EXPECT_FALSE(window.panels().isShowingLayerPanel());
    EXPECT_FALSE(window.panels().isShowingViewOptionsBar());
    // With the bar hidden nothing covers the canvas, so no inset may be left over.
    EXPECT_EQ(window.panels().canvasPane().contentInsets().bottom(), 0);
}

// --- Selection and focus

TEST_F(WindowControllerTest, SelectionPostsOnChangesAndFocusIsRememberedPerPage) {
    auto& window = open(2);
    Counter pageChanges(qik::imageKitDocumentControllerSelectedPageDidChangeNotification, &window);
    window.selection().setSelectedPage(page(0));
    // The page was already selected, so assigning it again is no change and must not post.
    EXPECT_EQ(pageChanges.count, 0);

    // Page A shows a layer's mask alone; B and back to A shows it again.
    const auto l1 = layer("L1");
    {
        fnd::UndoRegistrationOff off(page(0)->undoManager());
        l1->addLayerMask(qik::ImageLayer::NewLayerMaskType::revealingAll);
    }
    // Focusing the mask also makes Mask the target canvas of its layer, and selects the layer that
    // owns it.
    window.selection().toggleFocus(l1->layerMask());
    EXPECT_EQ(window.focusedItem(), l1->layerMask());
    EXPECT_EQ(std::get<std::string>(
                  window.selection().viewSettings(*l1).at(std::string(qik::ImageLayer::targetCanvasSelectorKey))),
              "Mask");
    EXPECT_THAT(window.selectedItems(true), ElementsAre(l1));
    window.selection().setSelectedPage(page(1));
    EXPECT_EQ(window.selectedPage(), page(1));
    EXPECT_NE(window.focusedItem(), page(0));
    EXPECT_NE(window.focusedItem(), l1->layerMask());
    // This page was never focused on anything, so the page itself is the focus. The mask of the
    // other page must not leak over.
    EXPECT_EQ(window.focusedItem(), page(1));
    window.selection().setSelectedPage(page(0));
    EXPECT_EQ(window.focusedItem(), l1->layerMask());
    // Two real changes so far, to page 1 and back. Neither the repeated assignment nor the focus
    // calls count.
    EXPECT_EQ(pageChanges.count, 2);

    // A remembered item that is gone falls back to the page.
    window.selection().toggleFocus(layer("L2"));
    window.selection().setSelectedPage(page(1));
    {
        // The layer is removed while another page is shown, so the remembered identifier goes
        // stale unseen and is found out only on return.
        fnd::UndoRegistrationOff off(page(0)->undoManager());
        page(0)->rootLayer()->removeLayer(*layer("L2"));
    }
    window.selection().setSelectedPage(page(0));
    EXPECT_EQ(window.focusedItem(), page(0));

    window.selection().setSelectedPage(nullptr);
    // Without a selected page the index still reads 0. Callers that need to tell the two apart
    // have to look at the page and not at the index.
    EXPECT_EQ(window.selection().selectedPageIndex(), 0);
    // Two posts from before, two for leaving and coming back, and one for the change to no page
    // make five.
    EXPECT_EQ(pageChanges.count, 5);
}

TEST_F(WindowControllerTest, EveryAssignmentOfTheMostSelectedItemPosts) {
    auto& window = open();
    Counter most(qik::imageKitDocumentControllerMostSelectedItemDidChangeNotification, &window);
    Counter target(qik::imageKitDocumentControllerTargetCanvasDidChangeNotification, &window);
    const auto id = layer("L1")->identifier();
    // The same identifier is assigned twice on purpose. Unlike the selected page, this setter
    // posts without comparing, so both counters reach 2.
    window.selection().setMostSelectedItemID(id);
    window.selection().setMostSelectedItemID(id);
    EXPECT_EQ(most.count, 2);
    EXPECT_EQ(target.count, 2);
    EXPECT_EQ(window.mostSelectedItem(), layer("L1"));
    // The row of the pages list has an identifier but no item behind it, so the most selected item
    // is null while the row itself counts as selected.
    window.selection().setMostSelectedItemID(std::string(WindowSelection::pagesItemID));
    EXPECT_TRUE(window.selection().isPagesListMostSelected());
    EXPECT_EQ(window.mostSelectedItem(), nullptr);
}

TEST_F(WindowControllerTest, SelectedItemsAtTopLevelLeaveOutAGroupsChildren) {
    auto& window = open();
    const auto group = titledGroup("G");
    const auto child = titledLayer("C");
    {
        fnd::UndoRegistrationOff off(page()->undoManager());
        page()->rootLayer()->addLayer(group);
        group->addLayer(child);
    }
    // The child is selected along with its group. The full list keeps both, and the top-level list
    // drops the child because its group already stands for it.
    window.selectItems({group, child}, false);
    EXPECT_EQ(window.selectedItems(true).size(), 2U);
    EXPECT_THAT(window.selectedItems(false), ElementsAre(group));
}

// --- Tool stack

TEST_F(WindowControllerTest, ToolOverlayRequestsCoalesceIntoOne) {
    auto& window = open();
    // Opening a window asks for overlays as well. Those are let through first, so that the counter
    // starts from a quiet state.
    ui::test::settle();
    // The sender is compared by address. The cast gives the address of the ImageKitView part,
    // which can differ from that of the whole canvas view when a class has several bases, and the
    // counter would then see nothing.
    Counter overlays(qik::ImageKitDocumentController::needsUpdateToolOverlayNotification,
                     static_cast<qik::ImageKitView*>(&window.canvasView()));
    auto& tool = window.tools().toolGroup(ToolGroupKind::brush).selectedTool();
    for (int i = 0; i < 50; ++i) {
        window.setNeedsUpdateToolOverlay(tool);
    }
    // The requests only mark the overlay as stale, and the single post comes when the event loop
    // runs. Fifty calls in a row thus lead to one update.
    ui::test::settle();
    EXPECT_EQ(overlays.count, 1);
    // A tool asking for its overlay to be drawn again goes the same coalesced way.
    for (int i = 0; i < 50; ++i) {
        window.setNeedsDisplayToolOverlay(tool);
    }
    ui::test::settle();
    EXPECT_EQ(overlays.count, 2);
}

TEST_F(WindowControllerTest, AModalGroupTakesTheStackAndLocksTheToolsUntilItsPop) {
    auto& window = open();
    auto shared = document->windowControllers()[0];
    window.tools().performGroupAction(ToolGroupKind::brush);
    // Kept as an address to check later that the very same group is still at the bottom of the
    // stack, not merely one of the same name.
    const auto* base = &window.tools().toolGroup(ToolGroupKind::brush);
    // The brush group is already active, so this must replace nothing and leave a stack of one.
    window.tools().selectToolGroup("BrushToolGroup");
    ASSERT_EQ(window.tools().activeToolStack().size(), 1U);

    // Hidden before the push so that both effects can be seen: the push has to show the sidebar,
    // and the pop has to hide it again.
    window.panels().hideToolOptions(false);
    auto modal = std::make_shared<ModalGroup>(shared);
    window.tools().pushModalToolGroup(modal);
    EXPECT_TRUE(window.panels().isShowingToolOptionsSidebar());
    // The sidebar holds the modal group's options. Collapsing it would leave the user in a mode
    // with no controls to end it.
    EXPECT_FALSE(window.panels().canCollapseItem(SplitViewPanels::toolOptionsItem));
    EXPECT_EQ(modal->activations, 1);

    // No group or tool is chosen meanwhile: keys, commands and buttons change nothing.
    const std::string brushTool = selectedToolOf(window, ToolGroupKind::brush);
    for (const char* letter : {"b", "c", "v"}) {
        auto event = key(letter);
        EXPECT_FALSE(window.keys().keyDown(*event)) << letter;
    }
    // value is used on purpose: the window has to give an answer of its own here, and an empty one
    // would throw and fail the test.
    EXPECT_FALSE(window.validateAction("selectInfoToolGroup", nullptr).value());
    EXPECT_FALSE(window.validateAction("selectMoveTool", nullptr).value());
    EXPECT_FALSE(window.validateAction("toggleToolsInspector", nullptr).value());
    EXPECT_FALSE(window.validation().validateToolbarItem("selectInfoToolGroup"));
    EXPECT_FALSE(window.tools().toolbarButton("InfoToolGroup")->isEnabled());
    EXPECT_FALSE(window.tools().toolbarButton("RepairToolGroup")->isEnabled());
    // Performed despite the refusal by validation, because a command can arrive without being
    // validated. The stack of two checked next shows that it changed nothing.
    window.performAction("selectInfoToolGroup");
    ASSERT_EQ(window.tools().activeToolStack().size(), 2U);
    EXPECT_EQ(window.tools().activeToolStack()[0].get(), base);
    EXPECT_EQ(window.tools().activeToolStack()[1], modal);
    EXPECT_EQ(selectedToolOf(window, ToolGroupKind::brush), brushTool);
    // The active group's name still comes from the group at the bottom, not from the modal group
    // on top.
    EXPECT_EQ(window.tools().activeToolGroupName(), "BrushToolGroup");

    // A pop of a group not on top changes nothing and reports the inconsistency.
    window.popModalToolGroup(*window.tools().activeToolStack()[0]);
    EXPECT_EQ(window.tools().activeToolStack().size(), 2U);
    ui::test::settle();
    // The error is presented on a later turn, so both the event loop and the main queue have to
    // run before it can be counted.
    dispatch::drainMain();
    EXPECT_EQ(presentedErrors.size(), 1U);

    window.popModalToolGroup(*modal);
    EXPECT_EQ(window.tools().activeToolStack().size(), 1U);
    // The sidebar returns to how it was before the push, which was hidden. The pop does not leave
    // it open just because the modal group needed it.
    EXPECT_FALSE(window.panels().isShowingToolOptionsSidebar());
    EXPECT_TRUE(window.panels().canCollapseItem(SplitViewPanels::toolOptionsItem));
    EXPECT_TRUE(window.tools().toolbarButton("InfoToolGroup")->isEnabled());
    EXPECT_TRUE(window.validateAction("selectInfoToolGroup", nullptr).value());
    // The only group never pops: the stack never empties.
    window.popModalToolGroup(*window.tools().activeToolStack()[0]);
    EXPECT_EQ(window.tools().activeToolStack().size(), 1U);
}

TEST_F(WindowControllerTest, ReselectingTheBaseGroupChangesNothing) {
    auto& window = open();
    auto shared = document->windowControllers()[0];
    // Crop is chosen inside the active info group first. Selecting the group once more must
    // neither reset the tool nor push a second entry.
    window.tools().toolGroup(ToolGroupKind::info).selectToolByName("CropTool");
    window.tools().selectToolGroup("InfoToolGroup");
    EXPECT_EQ(selectedToolOf(window, ToolGroupKind::info), "CropTool");
    EXPECT_EQ(window.tools().activeToolStack().size(), 1U);
}

// --- Selector

TEST_F(WindowControllerTest, TheActiveGroupsButtonOpensThePaletteOnlyWithTheSidebarCollapsed) {
    auto& window = open();
    // The sidebar is open and already shows the tools, so clicking the active group's button has
    // nothing to add.
    window.tools().toolbarButton("InfoToolGroup")->click();
    EXPECT_EQ(window.tools().toolSelectorPopover(), nullptr);
    window.panels().hideToolOptions(false);
    window.tools().toolbarButton("InfoToolGroup")->click();
    ASSERT_NE(window.tools().toolSelectorPopover(), nullptr);
    // The palette is closed and the events are run, so that the null check after the next click
    // speaks of that click and not of the palette from before.
    window.tools().toolSelectorPopover()->close();
    ui::test::settle();
    // The selector's segment of the active group never opens it.
    window.tools().toolSelectorSegments()[0]->click();
    EXPECT_EQ(window.tools().toolSelectorPopover(), nullptr);
    EXPECT_EQ(window.tools().activeToolGroupName(), "InfoToolGroup");
}

TEST_F(WindowControllerTest, AMenuItemOfASegmentSelectsItsGroupAndTool) {
    auto& window = open();
    // Segment 4 is the brush group, and item 1 of its menu, counted from 0, is the pencil. One
    // trigger has to change both the group and its tool.
    window.tools().toolSelectorSegments()[4]->menu()->actions()[1]->trigger();
    EXPECT_EQ(window.tools().activeToolGroupName(), "BrushToolGroup");
    EXPECT_EQ(selectedToolOf(window, ToolGroupKind::brush), "PencilTool");
    EXPECT_EQ(window.tools().selectedToolSelectorSegment(), 4);
    window.performAction("selectDistortToolGroup");
    EXPECT_EQ(window.tools().activeToolGroupName(), "DistortToolGroup");
    // Choosing the distort group selects no segment of its own. The selector stays on 4, where the
    // brush group left it.
    EXPECT_EQ(window.tools().selectedToolSelectorSegment(), 4);
}

// --- Keys

TEST_F(WindowControllerTest, LettersWithAModifierOrCapsLockChooseNoTool) {
    auto& window = open();
    struct Case {
        const char* name;
        QString text;
        Qt::KeyboardModifiers modifiers;
        quint32 native;
    };
    // Caps lock has no Qt modifier, so it can only be told from the native modifier bits. Its rows
    // therefore pass NoModifier together with a native value, and the digit row shows that this
    // holds for digits too.
    for (const auto& c : {Case{"caps lock", "B", Qt::NoModifier, 0x2}, Case{"shift", "B", Qt::ShiftModifier, 0},
                          Case{"control", "b", Qt::ControlModifier, 0}, Case{"alt", "b", Qt::AltModifier, 0},
                          Case{"meta", "b", Qt::MetaModifier, 0}, Case{"caps lock digit", "5", Qt::NoModifier, 0x2}}) {
        auto event = key(c.text, c.modifiers, 0, false, c.native);
        // False hands the key on to whoever comes next, so a shortcut such as Control with B can
        // still reach its menu command.
        EXPECT_FALSE(window.keys().keyDown(*event)) << c.name;
        EXPECT_EQ(window.tools().activeToolGroupName(), "InfoToolGroup") << c.name;
    }
}

TEST_F(WindowControllerTest, BCyclesTheBrushToolsOnceTheBrushGroupIsActive) {
    auto& window = open();
    // Set while the brush group is inactive. The first press then has to bring up the group with
    // its remembered pencil instead of moving on from it.
    window.tools().toolGroup(ToolGroupKind::brush).selectToolByName("PencilTool");
    auto first = key("b");
    EXPECT_TRUE(window.keys().keyDown(*first));
    EXPECT_EQ(window.tools().activeToolGroupName(), "BrushToolGroup");
    EXPECT_EQ(selectedToolOf(window, ToolGroupKind::brush), "PencilTool");
    // Held down: the repeats choose nothing more.
    auto repeat = key("b", Qt::NoModifier, 0, true);
    // An auto-repeat is passed on, not used. Otherwise holding the key would run through the tools
    // at the keyboard's repeat rate.
    EXPECT_FALSE(window.keys().keyDown(*repeat));
    EXPECT_EQ(selectedToolOf(window, ToolGroupKind::brush), "PencilTool");
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        auto again = key("b");
        EXPECT_TRUE(window.keys().keyDown(*again));
        seen.push_back(selectedToolOf(window, ToolGroupKind::brush));
    }
    // On to the colour replacement brush, then round again.
    EXPECT_THAT(seen, ElementsAre("ColorReplacementBrushTool", "RegularBrushTool", "PencilTool"));
}

TEST_F(WindowControllerTest, DigitsSetTheOpacityOfTheSelectedLayers) {
    auto& window = open();
    const auto l1 = layer("L1");
    window.selectItems({l1}, false);
    struct Case {
        std::vector<std::pair<const char*, quint64>> keys;
        double opacity;
    };
    // Times are in milliseconds. Each case begins 5000 after the last one, and no offset exceeds
    // 1500, so at least 3500 lie between the cases and no digit is joined to one from the case
    // before.
    quint64 t = 10'000;
    // One digit sets tens of a percent, so 7 gives 0.7 and a lone 0 gives 1.0. A second digit soon
    // after makes a two-digit value: 1 then 2 gives 0.12, and 0 then 0 gives 0.0. A third slides
    // along, so 1, 2, 3 ends at 0.23. After 1500 the 4 starts afresh and gives 0.4.
    for (const auto& c : std::vector<Case>{{{{"5", 0}, {"0", 300}}, 0.5},
                                           {{{"0", 0}}, 1.0},
                                           {{{"0", 0}, {"0", 400}}, 0.0},
                                           {{{"1", 0}, {"2", 500}}, 0.12},
                                           {{{"1", 0}, {"2", 500}, {"3", 900}}, 0.23},
                                           {{{"7", 0}, {"4", 1500}}, 0.4}}) {
        t += 5'000;
        for (const auto& [text, offset] : c.keys) {
            auto event = key(text, Qt::NoModifier, t + offset);
            EXPECT_TRUE(window.keys().keyDown(*event));
        }
        // Checked once after the last digit of a case. The values in between are replaced as
        // further digits arrive.
        EXPECT_DOUBLE_EQ(l1->opacity(), c.opacity);
    }
    // With only a saved selection chosen the digit is passed on.
    const auto kept = titledMask("Kept");
    // A saved selection is an alpha channel and no layer, so there is no layer opacity to set, and
    // the key must not be swallowed.
    page()->addSavedSelectionMask(kept, 0);
    window.selectItems({kept}, false);
    auto event = key("3", Qt::NoModifier, t + 60'000);
    EXPECT_FALSE(window.keys().keyDown(*event));
}

TEST_F(WindowControllerTest, WActsAndPassesOnSpaceIsDroppedQSwitchesTheSelectionDisplay) {
    auto& window = open();
    auto w = key("w");
    // The tool group does change although the answer is false. The return value says whether the
    // key is used up, not whether it did anything.
    EXPECT_FALSE(window.keys().keyDown(*w));
    EXPECT_EQ(window.tools().activeToolGroupName(), "FillSelectToolGroup");
    auto space = key(" ");
    // True without any effect: the space is taken here so that it goes no further.
    EXPECT_TRUE(window.keys().keyDown(*space));
    // Hidden is set first to give the switch a known start. The first press shows the colour
    // overlay, and the second goes on to marching ants, not back to hidden.
    window.canvasView().setSelectionDisplayType(SelectionDisplayType::hidden);
    auto q = key("q");
    EXPECT_TRUE(window.keys().keyDown(*q));
    EXPECT_EQ(window.canvasView().selectionDisplayType(), SelectionDisplayType::colorOverlay);
    EXPECT_TRUE(window.keys().keyDown(*q));
    EXPECT_EQ(window.canvasView().selectionDisplayType(), SelectionDisplayType::marchingAnts);
    // Through the window: a key the focused canvas leaves reaches the controller.
    window.canvasView().setFocus();
    QTest::keyClick(window.window(), Qt::Key_V);
    EXPECT_EQ(window.tools().activeToolGroupName(), "TransformToolGroup");
}

// --- Validation

TEST_F(WindowControllerTest, ValidationFollowsTheDocumentAndTheWindow) {
    // The pages are 800 by 600, not square, because turning such a page would swap its sides. That
    // is what the rotation rows below depend on.
    auto& window = open(2, 2, 800, 600);
    document->setFileType(std::string("public.png"));
    window.selectItems({layer("L1")}, false);
    struct Case {
        const char* action;
        bool enabled;
    };
    for (const auto& c : {Case{"trim", false}, Case{"rotatePage90Degrees", false}, Case{"resizeImage", true},
                          Case{"zoomIn", true}, Case{"togglePixelGrid", true}, Case{"selectBrushTool", true},
                          Case{"discardSelectionMask", false}, Case{"deleteSelectedLayers", true}}) {
        const auto answer = window.validateAction(c.action, nullptr);
        // An empty answer is replaced by the opposite of what is expected, so it always fails: for
        // zoomIn, which must be on, no answer reads as false.
        EXPECT_EQ(answer.value_or(!c.enabled), c.enabled) << c.action;
    }
    // Square pages rotate whatever the type.
    {
        fnd::UndoRegistrationOff off(page()->undoManager());
        // A page of 600 by 600 keeps its size when turned, so rotation becomes available. Trimming
        // can still change the size and stays off.
        page()->setSize({600, 600});
    }
    EXPECT_TRUE(window.validateAction("rotatePage90Degrees", nullptr).value());
    EXPECT_FALSE(window.validateAction("trim", nullptr).value());

    // Two selected rows: no canvas command, even one the most selected layer could take.
    window.selection().setMostSelectedItem(layer("L1"));
    // L1 remains the most selected item and could take the command alone. The number of selected
    // rows has to decide before the item is looked at.
    window.selectItems({layer("L1"), layer("L2")}, false);
    EXPECT_FALSE(window.validateAction("invert", nullptr).value());

    // A toolbar item without an action is off.
    EXPECT_FALSE(window.validation().validateToolbarItem(""));

    // The item handed in is also written to. Its title follows the state of the sidebar, which is
    // showing, so it offers to hide it.
    QAction title;
    EXPECT_TRUE(window.validateAction("toggleToolsInspector", &title).value());
    EXPECT_EQ(title.text(), "Hide Tool Options");

    // While a dialog of the window runs: every item off, of the toolbar only the panel toggle.
    QDialog dialog(window.window());
    // The dialog is shown and not executed, so the test goes on running while the dialog blocks
    // its parent window.
    dialog.setWindowModality(Qt::WindowModal);
    dialog.show();
    ASSERT_TRUE(waitUntil([&] { return window.validation().isRunningModalDialogView(); }));
    EXPECT_FALSE(window.validateAction("zoomIn", nullptr).value());
    EXPECT_FALSE(window.validateAction("saveDocument", nullptr).value());
    EXPECT_TRUE(window.validation().validateToolbarItem("toggleLayerInspector"));
    EXPECT_FALSE(window.validation().validateToolbarItem("toggleToolsInspector"));
    dialog.close();
}

// --- Panels and isolation

TEST_F(WindowControllerTest, TogglesWriteTheirDefaultAndHidingTheBarMovesTheFocus) {
    auto& window = open();
    auto& defaultsStore = fnd::UserDefaults::standard();
    // With motion reduced the panel is gone as soon as the call returns, so both the panel and the
    // stored default can be read at once.
    window.panels().toggleToolsInspector();
    EXPECT_FALSE(window.panels().isShowingToolOptionsSidebar());
    EXPECT_FALSE(defaultsStore.boolean(defaults::showToolOptions));
    window.panels().toggleLayerInspector();
    EXPECT_FALSE(defaultsStore.boolean(defaults::showLayers));
    window.panels().toggleLayerInspector();
    EXPECT_TRUE(defaultsStore.boolean(defaults::showLayers));

    // The focus is put inside the bar before the bar is hidden. It has to move to the canvas,
    // since a hidden field cannot take keys and the shortcuts would stop working.
    auto* field = window.viewOptionsBarViewController().ui().zoomTextField;
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    window.panels().toggleViewOptionsBar();
    EXPECT_FALSE(window.panels().isShowingViewOptionsBar());
    EXPECT_FALSE(defaultsStore.boolean(defaults::showViewOptions));
    EXPECT_TRUE(window.canvasView().hasFocus());

    defaultsStore.set(defaults::showLayers, true);
    // Hiding everything is a passing view and no preference, so the stored default for the layer
    // panel must stay true while the panel is hidden.
    window.panels().toggleAllInspectors();
    EXPECT_TRUE(window.toolbar().bar()->isHidden());
    EXPECT_FALSE(window.panels().isShowingLayerPanel());
    EXPECT_TRUE(defaultsStore.boolean(defaults::showLayers));
    window.panels().toggleAllInspectors();
    EXPECT_TRUE(window.panels().isShowingLayerPanel());
    // The sidebar had been hidden by its own toggle at the start of the test. The second call
    // shows it nevertheless, so it shows the panels and does not restore a remembered state.
    EXPECT_TRUE(window.panels().isShowingToolOptionsSidebar());
}

TEST_F(WindowControllerTest, APendingHideNeverHidesAPanelShownMeanwhile) {
    auto& window = open();
    // This test needs the real animation, as without it the hide would be over before the show
    // begins.
    SplitViewPanels::reducesMotion = false;
    window.panels().hideToolOptions(true);
    window.panels().showToolOptions(true);
    // Waits past the end of the animation, so a hide that was still pending would have struck by
    // now.
    QTest::qWait(SplitViewPanels::panelAnimationDuration + 150);
    EXPECT_TRUE(window.panels().isShowingToolOptionsSidebar());
    // The counter-check: with no show in between, an animated hide does end with the sidebar
    // hidden.
    window.panels().hideToolOptions(true);
    EXPECT_TRUE(waitUntil([&] { return !window.panels().isShowingToolOptionsSidebar(); }));
}

TEST_F(WindowControllerTest, IsolationShowsOneLayerAndItsGroupsAndEndsInOneUndoStep) {
    auto& window = open();
    const auto group = titledGroup("G");
    const auto inner = titledGroup("Inner");
    const auto nested = titledLayer("N");
    const auto sibling = titledLayer("S");
    {
        fnd::UndoRegistrationOff off(page()->undoManager());
        // The page now holds L1, L2 and G, where G contains Inner and Inner contains N and S. One
        // layer can thus be checked against its groups, its sibling and unrelated layers.
        page()->rootLayer()->addLayer(group);
        group->addLayer(inner);
        inner->addLayer(nested);
        inner->addLayer(sibling);
    }
    // Closes the set-up's event, so that the steps recorded from here on do not merge with it.
    endEvent(*document);
    window.selection().toggleIsolation(nested);
    // The groups around the layer have to stay on, because a layer inside a hidden group would not
    // show either.
    EXPECT_TRUE(nested->isTurnedOn());
    EXPECT_TRUE(inner->isTurnedOn());
    EXPECT_TRUE(group->isTurnedOn());
    EXPECT_FALSE(sibling->isTurnedOn());
    EXPECT_FALSE(layer("L1")->isTurnedOn());
    EXPECT_EQ(window.selection().isolatedLayer(), nested);

    // Isolating a group keeps its children off.
    window.selection().toggleIsolation(inner);
    EXPECT_EQ(window.selection().isolatedLayer(), inner);
    EXPECT_TRUE(group->isTurnedOn());
    EXPECT_TRUE(inner->isTurnedOn());
    EXPECT_FALSE(nested->isTurnedOn());
    // The same item again ends the isolation. S and L1 come back although two isolations ran one
    // after the other.
    window.selection().toggleIsolation(inner);
    EXPECT_TRUE(sibling->isTurnedOn());
    EXPECT_TRUE(layer("L1")->isTurnedOn());
    EXPECT_EQ(window.selection().isolatedLayer(), nullptr);

    // A manual change ends isolation: the next toggle isolates again.
    window.selection().toggleIsolation(nested);
    // Changing a layer by hand means that the remembered states no longer describe the page, so
    // the isolation is given up. The next toggle on N starts a new one and does not end the old.
    layer("L2")->setTurnedOn(true);
    EXPECT_EQ(window.selection().isolatedLayer(), nullptr);
    window.selection().toggleIsolation(nested);
    EXPECT_FALSE(layer("L2")->isTurnedOn());
    EXPECT_EQ(window.selection().isolatedLayer(), nested);

    // Everything back in one undo step per isolation.
    endEvent(*document);
    window.selection().toggleIsolation(nested);
    endEvent(*document);
    EXPECT_TRUE(layer("L2")->isTurnedOn());
    // Undoes the ending, which turns L2 and S off again together. Were each layer a step of its
    // own, only one of them would change.
    page()->undoManager()->undo();
    EXPECT_FALSE(layer("L2")->isTurnedOn());
    EXPECT_FALSE(sibling->isTurnedOn());
}

// --- Relay, restoration, undo

TEST_F(WindowControllerTest, ModelReportsReachTheWindow) {
    auto& window = open();
    auto& model = window.layerTableController().model();
    // The index of the section stays usable while masks are added, as the new rows come in below
    // it and do not move it.
    const QModelIndex masks = model.indexOfItem(model.selectionMasksSection());
    // The first saved mask brings the spacer row with it, the next only itself.
    const int before = model.rowCount(masks);
    page()->addSavedSelectionMask(titledMask("A"), 0);
    // One row for the mask and one for the spacer. The second mask adds a single row, which makes
    // three over the count at the start.
    EXPECT_EQ(model.rowCount(masks), before + 2);
    page()->addSavedSelectionMask(titledMask("B"), 1);
    EXPECT_EQ(model.rowCount(masks), before + 3);

    // An empty selection cannot stay in add mode.
    window.toolsContext().setSelectionMode(page()->identifier(), qik::SelectionMode::add);
    // The report is sent directly to the observer, with the page's selection still empty. Add mode
    // then falls back to a new selection, while subtract, tried next, is left as it is.
    window.modelObserver().pageDidChangeSelectionMask(*page());
    EXPECT_EQ(window.toolsContext().selectionMode().at(page()->identifier()), qik::SelectionMode::newSelection);
    window.toolsContext().setSelectionMode(page()->identifier(), qik::SelectionMode::subtract);
    window.modelObserver().pageDidChangeSelectionMask(*page());
    EXPECT_EQ(window.toolsContext().selectionMode().at(page()->identifier()), qik::SelectionMode::subtract);
}

TEST_F(WindowControllerTest, StateRestoresTheToolOnlyWithItsGroup) {
    auto& window = open(2);
    window.tools().performToolAction(ToolGroupKind::brush, "PencilTool");
    window.selection().setSelectedPage(page(1));
    window.performAction("zoomIn");
    // The state is taken with the pencil, page 1 and a changed zoom, all different from a fresh
    // window, so a restore that did nothing would show.
    const QVariantMap state = window.restoration().encodeRestorableState();
    EXPECT_EQ(state.value("currentToolGroupName").toString(), "BrushToolGroup");
    EXPECT_EQ(state.value("currentToolName").toString(), "PencilTool");
    EXPECT_EQ(state.value("selectedPage").toString().toStdString(), page(1)->identifier());

    // Moves both the tool and the page away from the saved state. The restore has to bring them
    // back and cannot simply find them there.
    window.tools().performToolAction(ToolGroupKind::info, "CropTool");
    window.selection().setSelectedPage(page(0));
    QVariantMap toolWithoutGroup = state;
    toolWithoutGroup.remove("currentToolGroupName");
    // A tool name means nothing without its group, so it is ignored and the info group stays. The
    // page is restored all the same, so one absent key does not spoil the others.
    window.restoration().restoreState(toolWithoutGroup);
    EXPECT_EQ(window.tools().activeToolGroupName(), "InfoToolGroup");
    EXPECT_EQ(window.selectedPage(), page(1));
    window.restoration().restoreState(state);
    EXPECT_EQ(window.tools().activeToolGroupName(), "BrushToolGroup");
    EXPECT_EQ(selectedToolOf(window, ToolGroupKind::brush), "PencilTool");
    // The bar stays as it is without its key.
    QVariantMap hidden;
    hidden.insert("Show View Options", false);
    window.restoration().restoreState(hidden);
    EXPECT_FALSE(window.panels().isShowingViewOptionsBar());
    // An empty state must not be read as a request for the default. The bar was hidden by the
    // state before, and it stays so.
    window.restoration().restoreState({});
    EXPECT_FALSE(window.panels().isShowingViewOptionsBar());
}

TEST_F(WindowControllerTest, RestoredStateBringsBackTheFocusPerPageAndTheTargetCanvas) {
    auto& window = open(2);
    const auto l1 = layer("L1");
    {
        fnd::UndoRegistrationOff off(page(0)->undoManager());
        l1->addLayerMask(qik::ImageLayer::NewLayerMaskType::revealingAll);
    }
    window.selection().toggleFocus(l1->layerMask());
    QVariantMap state = window.restoration().encodeRestorableState();
    EXPECT_EQ(state.value("focusedItemOnPageIdentifier").toMap().value(QString::fromStdString(page(0)->identifier())),
              QString::fromStdString(l1->layerMask()->identifier()));
    // A page that is gone by now is forgotten.
    QVariantMap focus = state.value("focusedItemOnPageIdentifier").toMap();
    // An entry for an unknown page is added by hand to stand for a page deleted since the state
    // was saved. The restore has to drop it and not carry it along.
    focus.insert("a page that is gone", "an item");
    state.insert("focusedItemOnPageIdentifier", focus);

    // Toggles the same mask a second time, which ends its focus. With the target canvas and the
    // page changed as well, each part of the restore has something to do.
    window.selection().toggleFocus(l1->layerMask());
    window.selection().setTargetCanvas(*l1, qik::ImageLayer::targetCanvasSelectorContent);
    window.selection().setSelectedPage(page(1));
    ASSERT_EQ(window.focusedItem(), page(1));

    window.restoration().restoreState(state);
    EXPECT_EQ(window.selectedPage(), page(0));
    EXPECT_EQ(window.focusedItem(), l1->layerMask());
    EXPECT_EQ(std::get<std::string>(
                  window.selection().viewSettings(*l1).at(std::string(qik::ImageLayer::targetCanvasSelectorKey))),
              qik::ImageLayer::targetCanvasSelectorMask);
    EXPECT_FALSE(window.selection().focusedItemOnPageIdentifier().contains("a page that is gone"));
    // Leaving and returning shows that the restored focus was stored per page, and was not just
    // applied once to the page on show.
    window.selection().setSelectedPage(page(1));
    window.selection().setSelectedPage(page(0));
    EXPECT_EQ(window.focusedItem(), l1->layerMask());
}

TEST_F(WindowControllerTest, AReopenedFileComesBackWithItsWindowsState) {
    const auto path = folder() / "kept.corvalo";
    // The file is written with two pages so that the second one can be selected, which a freshly
    // opened window would not do.
    writeFile(path, fileBytes(*makeContainer(2), nativeTypeIdentifier));
    {
        auto opened = controller().openDocument(path);
        ASSERT_TRUE(opened);
        auto& window = *opened->windowControllers()[0];
        window.tools().performToolAction(ToolGroupKind::erase, "MagicEraserTool");
        window.selection().setSelectedPage((*opened->pageContainer())[1]);
        window.panels().hideViewOptionsBar(false);
        // Tells the window that its state has changed before the document closes, so that the
        // tool, the page and the hidden bar are there to be kept.
        window.invalidateRestorableState();
        opened->close();
    }
    // The first document is closed and out of scope here. Settling lets the rest of its closing
    // run before the same path is opened again.
    ui::test::settle();
    auto reopened = controller().openDocument(path);
    ASSERT_TRUE(reopened);
    auto& window = *reopened->windowControllers()[0];
    EXPECT_EQ(window.tools().activeToolGroupName(), "EraseToolGroup");
    EXPECT_EQ(selectedToolOf(window, ToolGroupKind::erase), "MagicEraserTool");
    EXPECT_EQ(window.selectedPage(), (*reopened->pageContainer())[1]);
    EXPECT_FALSE(window.panels().isShowingViewOptionsBar());
}

TEST_F(WindowControllerTest, UndoGoesToTheHistoryOfWhatIsSelected) {
    auto& window = open();
    auto shared = document->windowControllers()[0];
    EXPECT_EQ(window.windowWillReturnUndoManager(), page()->undoManager());
    window.selection().setMostSelectedItemID(std::string(WindowSelection::pagesItemID));
    // Adding or moving pages belongs to the container's history and not to a page's, so the pages
    // row switches undo over to it.
    EXPECT_EQ(window.windowWillReturnUndoManager(), document->pageContainer()->undoManager());
    window.selection().setMostSelectedItemID(page()->selectionMask()->identifier());
    // The selection mask is asked for its own undo manager, so the history follows the most
    // selected item and not just the page.
    EXPECT_EQ(window.windowWillReturnUndoManager(), page()->selectionMask()->undoManager());
    auto modal = std::make_shared<ModalGroup>(shared);
    window.tools().pushModalToolGroup(modal);
    // While a modal group is on top, undo has to go to a history of its own that starts empty.
    // Undoing there cannot reach back into the page's earlier steps.
    auto* fresh = window.windowWillReturnUndoManager();
    EXPECT_NE(fresh, page()->undoManager());
    EXPECT_FALSE(fresh->canUndo());
    // Taken off again so that the window closes without a modal group on its stack.
    window.popModalToolGroup(*modal);
}

TEST_F(WindowControllerTest, ZoomCommandsStepTheCanvas) {
    auto& window = open();
    window.canvasView().setZoomFactor(1.0);
    window.performAction("zoomIn");
    window.performAction("zoomIn");
    // Each step multiplies by 1.25, so two steps from 1.0 give 1.25 and then 1.5625. Zooming by
    // hand also ends the automatic fitting, which would otherwise override the factor at the next
    // resize.
    EXPECT_DOUBLE_EQ(window.canvasView().zoomFactor(), 1.5625);
    EXPECT_FALSE(window.canvasView().isAutoFittingZoom());
    window.performAction("zoomToFit");
    // The fit is allowed to take effect first. The command for 1 to 1 then has to replace a fitted
    // zoom, not one that a late fit could still change.
    ui::test::settle();
    window.performAction("zoom1To1");
    EXPECT_DOUBLE_EQ(window.canvasView().zoomFactor(), 1.0);
}

} // namespace
} // namespace corvalo::test
