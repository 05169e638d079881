// The tool options panel (presets menu, target indicator), the indicator's drawing, the
// tool group panel's switching and cache (against the tool tests' small host), the drawn
// artwork and the current-event recorder.
#include "QuorvinImageKit/UI/ToolPanels.hpp"
#include "QuorvinImageKit/UI/Tools/CurrentEventRecorder.hpp"
#include "QuorvinImageKit/UI/Tools/ToolArtwork.hpp"
#include "QuorvinImageKit/UI/Tools/ToolGroupViewController.hpp"
#include "QuorvinImageKit/UI/Tools/ToolTargetIndicatorView.hpp"
#include "QuorvinImageKit/UI/Tools/ToolViewController.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"
#include "QuorvinToolKit/Presets/PresetManager.hpp"
#include "QuorvinToolKit/UI/Views/ViewSwitcher.hpp"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstring>
#include <span>

namespace {

using qik::ui::ToolGroupViewController;
using qik::ui::ToolTargetIndicatorView;
using qik::ui::ToolViewController;

// Checks the panel of a single tool, the group panel that switches between such panels, and the
// icons, cursors and event translation around them. The panels are fed by small classes defined
// here: a tool that records the presets applied to it, a store whose lists a test fills, and a
// thumbnail of one colour that counts its reads. A test changes one of these, announces the change
// or asks for an update, and reads the widgets back. Thumbnails are copied on the main queue, so
// the event loop has to settle before pixels or read counts are checked.
class PanelTool final : public qik::Tool {
public:
    // name() returns a view into this string, so changing it would invalidate views handed out
    // earlier.
    std::string toolName;
    // The settings of each applyPreset call in order, so the size is also the number of calls.
    std::vector<fnd::plist::Dictionary> applied;
    // A plain flag that announces nothing; after changing it a test has to call
    // updateControlsFromTool itself.
    bool targetValid = true;

    [[nodiscard]] std::string_view name() const override { return toolName; }
    void applyPreset(const fnd::plist::Dictionary& settings) override { applied.push_back(settings); }
    [[nodiscard]] bool isTargetValid() const override { return targetValid; }

private:
    friend class qik::Tool;
    PanelTool(const std::shared_ptr<qik::ImageKitDocumentController>& controller, std::string name)
        : Tool(controller), toolName(std::move(name)) {
        // Uses the member, because the parameter has already been moved from. "AlphaTool" becomes
        // "AlphaTool name", the title the group panel is expected to show.
        setLocalizedName(toolName + " name");
    }
};

class TestGroup final : public qik::ToolGroup {
public:
    using ToolGroup::ToolGroup;
    [[nodiscard]] std::string_view name() const override { return "TestToolGroup"; }
};

// A store whose lists the test sets.
class ToolPanelPresetStore final : public qtk::PresetManager {
public:
    std::vector<qtk::PresetPtr> builtins;
    std::vector<qtk::PresetPtr> customs;
    std::string askedIdentifier;

    std::vector<qtk::PresetPtr> builtinPresetsForIdentifier(std::string_view identifier, const fnd::Bundle&) override {
        // Copied into a string, since the view need not outlive the call.
        askedIdentifier = identifier;
        return builtins;
    }
    std::vector<qtk::PresetPtr> customPresetsForIdentifier(std::string_view) override { return customs; }
    // Changing the lists alone leaves an open menu as it was; this notification is what makes the
    // panel rebuild it.
    void announce() { postPresetsDidChange(); }

    // The size is stored as a 64-bit integer, the type the tests ask for when they read it back
    // with getIf.
    static qtk::PresetPtr preset(std::string name, std::int64_t size) {
        return makePreset(name, {std::make_shared<qtk::PresetSetting>("size", fnd::plist::Value(size))});
    }
};

// A thumbnail of one colour.
class SolidThumbnail final : public qik::ThumbnailProvider {
public:
    SolidThumbnail(std::size_t width, std::size_t height, std::array<std::uint8_t, 4> rgba)
        : m_width(width), m_height(height), m_rgba(rgba) {}
    // Counts the calls of thumbnail(), which shows how many copies the indicator has made.
    int reads = 0;
    cg::Image thumbnail() override {
        ++reads;
        // Rows are packed without padding, four bytes to a pixel, and i % 4 picks the channel. An
        // 8 × 8 thumbnail takes 256 bytes.
        std::vector<std::byte> bytes(m_width * m_height * 4);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::byte>(m_rgba[i % 4]);
        }
        // The pixel data is copied, because the vector ends with this function. The dereference
        // relies on make succeeding for these sizes.
        return *cg::Image::make(m_width, m_height, 8, 32, m_width * 4, cg::ColorSpace::sRGB(), 1,
                                cg::ImageData::copying(bytes), false, cg::RenderingIntent::defaultIntent);
    }
    // The same address that announce() posts with, so an observer registered for this object
    // receives its notifications.
    [[nodiscard]] const void* notificationObject() const override { return this; }
    void announce() const { fnd::NotificationCenter::defaultCenter().post(qik::thumbnailDidChangeNotification, this); }

private:
    std::size_t m_width;
    std::size_t m_height;
    std::array<std::uint8_t, 4> m_rgba;
};

class ToolPanelTest : public ::testing::Test {
protected:
    void SetUp() override { controller->page = qik::Page::make(); }
    std::shared_ptr<PanelTool> makeTool(std::string name) {
        return qik::Tool::make<PanelTool>(controller, std::move(name));
    }
    // Titles of the menu, "-" for separators, with the tags of the preset items.
    static std::vector<std::string> describe(const QMenu& menu) {
        std::vector<std::string> lines;
        const auto actions = menu.actions();
        for (qsizetype i = 0; i < actions.size(); ++i) {
            QAction* a = actions[i];
            if (a->isSeparator()) {
                lines.emplace_back("-");
            } else if (i >= 3) {
                // Positions 0 to 2 are the fixed items, listed by title alone. Presets start at
                // position 4, behind the separator, and carry their tag, as in "Soft #0".
                lines.push_back(a->text().toStdString() + " #" + std::to_string(a->data().toInt()));
            } else {
                lines.push_back(a->text().toStdString());
            }
        }
        return lines;
    }

    std::shared_ptr<qiktest::TestController> controller = std::make_shared<qiktest::TestController>();
    // A member of the fixture, so it outlives the panels that the tests create on the stack.
    ToolPanelPresetStore store;
};

TEST_F(ToolPanelTest, PresetsMenuListsFixedItemsThenBuiltinAndCustomPresets) {
    const auto tool = makeTool("BrushTool");
    ToolViewController panel(tool, store);
    ASSERT_NE(panel.view(), nullptr);
    QMenu& menu = *panel.panelUi().presetsMenu;
    EXPECT_EQ(store.askedIdentifier, "com.quorvin-it.QuorvinImageKit.BrushTool");
    EXPECT_EQ(describe(menu), (std::vector<std::string>{"Presets", "Save Preset…", "Manage Presets…", "-"}));
    // Manage Presets stays disabled until there is a custom preset; built-in ones do not enable
    // it, as the next step shows.
    EXPECT_FALSE(menu.actions()[2]->isEnabled());

    store.builtins = {ToolPanelPresetStore::preset("Soft", 10), ToolPanelPresetStore::preset("Hard", 20)};
    store.announce();
    // The tag is the preset's index in its own list, and a separator closes the built-in group.
    EXPECT_EQ(describe(menu),
              (std::vector<std::string>{"Presets", "Save Preset…", "Manage Presets…", "-", "Soft #0", "Hard #1", "-"}));
    EXPECT_FALSE(menu.actions()[2]->isEnabled());

    store.builtins.clear();
    store.customs = {ToolPanelPresetStore::preset("Mine", 30)};
    store.announce();
    // Without built-in presets their closing separator is gone too, so the custom preset moves up
    // to position 4. Its tag is 0, the index in the custom list.
    EXPECT_EQ(describe(menu), (std::vector<std::string>{"Presets", "Save Preset…", "Manage Presets…", "-", "Mine #0"}));
    EXPECT_TRUE(menu.actions()[2]->isEnabled());

    // Choosing an item applies that preset's settings.
    menu.actions()[4]->trigger();
    ASSERT_EQ(tool->applied.size(), 1U);
    // 30 is the size given to "Mine", which shows that the click reached the custom list although
    // a built-in item could have the same tag 0.
    EXPECT_EQ(*tool->applied[0].find("size")->getIf<std::int64_t>(), 30);
}

TEST_F(ToolPanelTest, ABuiltinItemBeyondTheShrunkListDoesNothing) {
    const auto tool = makeTool("BrushTool");
    ToolViewController panel(tool, store);
    store.builtins = {ToolPanelPresetStore::preset("Soft", 10), ToolPanelPresetStore::preset("Hard", 20)};
    (void)panel.view();
    // Position 5 is the second preset, with tag 1: three fixed items, a separator, then "Soft" and
    // "Hard".
    QAction* hard = panel.panelUi().presetsMenu->actions()[5];
    // The list shrinks without an announcement, so the menu keeps its item for "Hard" while tag 1
    // now lies past the end of a list of one.
    store.builtins.pop_back();
    panel.selectBuiltinPreset(hard);
    // A call without an action must be ignored as well.
    panel.selectBuiltinPreset(nullptr);
    EXPECT_TRUE(tool->applied.empty());
    // "Soft" has tag 0, which is still in range. This shows that the calls above were refused for
    // their arguments and that selection itself works.
    panel.selectBuiltinPreset(panel.panelUi().presetsMenu->actions()[4]);
    EXPECT_EQ(tool->applied.size(), 1U);
}

TEST_F(ToolPanelTest, TheIndicatorFollowsTheToolsTargetAndValidity) {
    const auto layer = qik::ContentLayer::make();
    controller->page->rootLayer()->addLayer(layer);
    controller->item = layer;
    // No canvas is set on the tool in this test; the expected target is the one the controller
    // holds for its current item.
    controller->canvases[layer.get()] = layer->contentCanvas();
    const auto tool = makeTool("BrushTool");
    ToolViewController panel(tool, store);
    (void)panel.view();
    ToolTargetIndicatorView& indicator = *panel.panelUi().toolTargetIndicator;
    panel.viewWillAppear();
    ASSERT_EQ(indicator.targets().size(), 1U);
    // Both sides are compared as ThumbnailProvider pointers, since the address of a base class
    // part can differ from that of the whole canvas.
    EXPECT_EQ(indicator.targets()[0].get(), static_cast<qik::ThumbnailProvider*>(layer->contentCanvas().get()));
    EXPECT_FALSE(indicator.isDrawingInvalidTargetOverlay());

    tool->setTargetCanvas(nullptr);
    tool->targetValid = false;
    // targetValid is changed silently, so the panel has to be told to read the tool again.
    panel.updateControlsFromTool();
    EXPECT_TRUE(indicator.targets().empty());
    EXPECT_TRUE(indicator.isDrawingInvalidTargetOverlay());
    ui::test::settle();
    // The picture is checked after settling, because the indicator does its copying on the main
    // queue and not inside the update.
    EXPECT_TRUE(indicator.image().isNull());
}

TEST(ToolTargetIndicatorTest, FitsTheThumbnailAndItsCheckerboardFrame) {
    // A square thumbnail in a 16 × 16 view: 10 × 10 inside a 24 × 24 frame centred on it.
    const auto square = ToolTargetIndicatorView::layout({16, 16}, {50, 50}, 1);
    // An inset of 3 on each side leaves 16 − 6 = 10. The frame keeps its 24 × 24 and is centred on
    // (8, 8), so it starts at 8 − 12 = −4, outside the view.
    EXPECT_EQ(square.thumbnail, QRectF(3, 3, 10, 10));
    EXPECT_EQ(square.frame, QRectF(-4, -4, 24, 24));
    // Tall and narrow in a wide view: fills the inset height, centred across.
    const auto tall = ToolTargetIndicatorView::layout({60, 30}, {10, 40}, 1);
    // The height is 30 − 6 = 24, a scale of 24 / 40 = 0.6. The width becomes 10 · 0.6 = 6, and x
    // is (60 − 6) / 2 = 27.
    EXPECT_EQ(tall.thumbnail, QRectF(27, 3, 6, 24));
    // The width of 6 is raised to 24 about the centre 30, which puts the frame at x = 18; the
    // height is 24 already.
    EXPECT_EQ(tall.frame, QRectF(18, 3, 24, 24));
    // Wide in a square view: fills the inset width.
    const auto wide = ToolTargetIndicatorView::layout({40, 40}, {80, 20}, 2);
    // The width is 40 − 6 = 34, so the height is 20 · 34 / 80 = 8.5. Centring gives y = 15.75, and
    // the expected origin is rounded to 16 while the height keeps its half.
    EXPECT_EQ(wide.thumbnail, QRectF(3, 16, 34, 8.5));
}

TEST(ToolTargetIndicatorTest, DrawsTheThumbnailOnACheckerboardAndFollowsItsProvider) {
    auto red = std::make_shared<SolidThumbnail>(8, 8, std::array<std::uint8_t, 4>{255, 0, 0, 255});
    ToolTargetIndicatorView view;
    view.resize(40, 40);
    // Naming the same provider twice must not cost a second copy or a second registration. The
    // counts below depend on that: one copy for each setTargets call, then one for the
    // announcement.
    view.setTargets({red, red});
    view.setTargets({red});
    EXPECT_EQ(red->reads, 0); // copied on the main queue, not inside the call
    // Each assignment queues one copy.
    ui::test::settle();
    EXPECT_EQ(red->reads, 2);
    // One registration: one notification, one copy.
    red->announce();
    ui::test::settle();
    // A registration left over from either assignment, or one for each duplicate, would raise this
    // above 3.
    EXPECT_EQ(red->reads, 3);

    const QImage drawn = view.grab().toImage();
    // Inside the 34 × 34 thumbnail: red.
    EXPECT_EQ(drawn.pixelColor(20, 20), QColor(255, 0, 0));
    // The thumbnail starts at (3, 3), so this point lies just inside its corner and shows that it
    // fills the whole inset area.
    EXPECT_EQ(drawn.pixelColor(4, 4), QColor(255, 0, 0));

    // A small thumbnail sits on the visible checkerboard frame.
    auto small = std::make_shared<SolidThumbnail>(4, 16, std::array<std::uint8_t, 4>{0, 0, 255, 255});
    view.setTargets({small});
    ui::test::settle();
    const QImage framed = view.grab().toImage();
    EXPECT_EQ(framed.pixelColor(20, 20), QColor(0, 0, 255));
    // The frame (8, 3, 24, 34) around the thumbnail (16, 3, 8, 34): its tiles start at its
    // corner, upper-left quadrant grey, lower-left white.
    EXPECT_NEAR(framed.pixelColor(9, 9).red(), 217, 1);
    // Both points are 1 to the right of the frame's corner (8, 3), one of them 6 down and the
    // other 9 down. They fall into the upper and the lower half of the first tile.
    EXPECT_EQ(framed.pixelColor(9, 12), QColor(Qt::white));

    // The count is taken relative to this moment, as the drawing above has already asked for
    // redraws. Setting the badge to the value it has must not ask for another.
    const int redraws = view.redrawRequests();
    view.setDrawingLockedBadge(true);
    view.setDrawingLockedBadge(true);
    EXPECT_EQ(view.redrawRequests(), redraws + 1);

    // A target that goes away drops out.
    small.reset();
    // The view does not keep its targets alive: releasing the last shared pointer empties the list
    // at once, without a new setTargets call.
    EXPECT_TRUE(view.targets().empty());
    view.setTargets({});
    ui::test::settle();
    EXPECT_TRUE(view.image().isNull());
}

// A panel with one control whose state survives switching.
class TextPanel final : public ToolViewController {
public:
    using ToolViewController::ToolViewController;
    // Null until loadView has run. The view it is created in is its Qt parent and deletes it.
    QLineEdit* field = nullptr;
    // Tells a panel that is shown again from one that was merely kept.
    int appearances = 0;
    void viewWillAppear() override {
        ++appearances;
        ToolViewController::viewWillAppear();
    }

protected:
    QWidget* loadView() override {
        // Extends the view of the base class. The cast below is unchecked and needs that view to
        // have a QVBoxLayout; the field goes in at position 1, behind the first item.
        QWidget* view = ToolViewController::loadView();
        field = new QLineEdit(view);
        static_cast<QVBoxLayout*>(view->layout())->insertWidget(1, field);
        return view;
    }
};

class ToolGroupPanelTest : public ToolPanelTest {
protected:
    void SetUp() override {
        ToolPanelTest::SetUp();
        qik::ui::installToolPanels();
        for (const char* name : {"AlphaTool", "BetaTool"}) {
            // Makes the group build a TextPanel for these names, fed from the fixture's store. The
            // tests rely on it when they cast the current panel to TextPanel without a check.
            qik::ui::registerToolViewControllerFactory(name, [this](const std::shared_ptr<qik::Tool>& tool) {
                return std::make_unique<TextPanel>(tool, store);
            });
        }
        // Made after the factories are in place, so the panels of its tools come from them.
        group = std::make_unique<TestGroup>(controller);
        group->appendTool(makeTool("AlphaTool"));
        group->appendTool(makeTool("BetaTool"));
    }
    void TearDown() override {
        // The group goes first, while the store and the controller its panels use still exist.
        group.reset();
        // The panel factory and the icon provider belong to the classes, not to one group or tool.
        // Clearing them keeps them from acting on later tests.
        qik::ToolGroup::setPanelFactory({});
        qik::Tool::setIconProvider({});
        // Runs what is still queued before the members of the fixture are destroyed.
        ui::test::settle();
    }
    // The cast is unchecked: it holds because SetUp has installed the factory that makes group
    // panels of this class.
    ToolGroupViewController& panel() { return static_cast<ToolGroupViewController&>(*group->viewController()); }

    std::unique_ptr<TestGroup> group;
};

TEST_F(ToolGroupPanelTest, SwitchingBackShowsTheSamePanelWithItsControls) {
    QWidget* view = panel().view();
    view->resize(260, 200);
    auto* alpha = static_cast<TextPanel*>(panel().currentToolViewController());
    ASSERT_NE(alpha, nullptr);
    alpha->field->setText("kept");
    EXPECT_EQ(panel().ui().titleLabel->text(), "AlphaTool name");

    group->selectToolByName("BetaTool");
    // A tool's panel joins the cache when the tool is first selected, so there are now two; the
    // return to AlphaTool below must leave the number at 2.
    EXPECT_EQ(panel().cachedViewControllerCount(), 2U);
    EXPECT_EQ(panel().ui().toolViewSwitcher->contentView(), panel().currentToolViewController()->view());
    EXPECT_EQ(panel().ui().titleLabel->text(), "BetaTool name");
    EXPECT_TRUE(panel().ui().toolCells[1]->isChecked());
    EXPECT_FALSE(alpha->view()->isVisible());

    group->selectToolByName("AlphaTool");
    EXPECT_EQ(panel().cachedViewControllerCount(), 2U);
    // The same address means the panel was taken from the cache. A rebuilt one would also have
    // lost the text typed into its field.
    EXPECT_EQ(panel().currentToolViewController(), alpha);
    EXPECT_EQ(alpha->field->text(), "kept");
    // Once when the panel was first shown and once on the return, so a cached panel is still told
    // that it is about to appear.
    EXPECT_EQ(alpha->appearances, 2);
    // The panels are the tools' live panels.
    EXPECT_EQ(group->tools()[0]->toolViewControllers().size(), 1U);
}

TEST_F(ToolGroupPanelTest, ClickingACellSelectsItsTool) {
    QWidget* view = panel().view();
    view->show();
    // Taken as a baseline, since building and showing the panel may already have updated it.
    const int updates = panel().updateCount();
    QTest::mouseClick(panel().ui().toolCells[1], Qt::LeftButton);
    EXPECT_EQ(group->selectedToolIndex(), 1U);
    EXPECT_EQ(panel().selectedTool(), group->tools()[1]);
    // The click has to travel from the cell to the group and on to the controller, which is told
    // exactly once.
    EXPECT_EQ(controller->toolSelectorUpdates, 1);
    EXPECT_GT(panel().updateCount(), updates);
    // The selected cell again changes nothing.
    const int after = panel().updateCount();
    // The cell is already checked, so this click must neither change the selection nor uncheck it.
    QTest::mouseClick(panel().ui().toolCells[1], Qt::LeftButton);
    EXPECT_EQ(panel().updateCount(), after);
    EXPECT_EQ(controller->toolSelectorUpdates, 1);
    EXPECT_FALSE(panel().ui().toolCells[1]->icon().isNull());
    view->hide();
}

TEST_F(ToolGroupPanelTest, ThePanelsOutliveASidebarThatLetsGoOfThem) {
    auto sidebar = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(sidebar.get());
    // addWidget makes the sidebar the Qt parent of the group's view, and Qt deletes children
    // together with their parent.
    layout->addWidget(panel().view());
    ToolViewController* alpha = panel().currentToolViewController();
    group->selectToolByName("BetaTool");
    // The switched-out panel's view has no Qt parent that could delete it.
    EXPECT_EQ(alpha->view()->parent(), nullptr);
    sidebar.reset();
    group->selectToolByName("AlphaTool");
    // AlphaTool was switched out when the sidebar went, so its controller and view must still be
    // there to be shown again.
    EXPECT_EQ(panel().currentToolViewController(), alpha);
}

TEST_F(ToolGroupPanelTest, Screenshot) {
    QWidget* view = panel().view();
    view->resize(260, 180);
    view->show();
    ui::test::settle();
    // Only the existence of the file is checked; the picture itself is compared with nothing.
    const auto file = ui::test::saveScreenshot(*view, "ToolGroupPanel");
    EXPECT_TRUE(std::filesystem::exists(file));
    view->hide();
}

} // namespace

namespace {

TEST(ToolArtworkTest, ToolbarIconIsAWhiteSilhouetteInTheDark) {
    // The icon is 24 points wide, so scale 2 gives the 48 × 48 pixels passed to cg::Image::make.
    // The conversion fixes the byte order and the premultiplied alpha that the call describes.
    const QImage drawn = qik::ui::toolIconImage("MoveTool", 2).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    // A view of the memory of drawn, valid only while that image exists; ImageData::copying takes
    // its own copy from it. The row length comes from bytesPerLine, so it need not be assumed to
    // be 48 · 4.
    const std::span bytes(reinterpret_cast<const std::byte*>(drawn.constBits()),
                          static_cast<std::size_t>(drawn.sizeInBytes()));
    const auto icon =
        cg::Image::make(48, 48, 8, 32, static_cast<std::size_t>(drawn.bytesPerLine()), cg::ColorSpace::sRGB(), 1,
                        cg::ImageData::copying(bytes), true, cg::RenderingIntent::defaultIntent);
    const QImage light = qik::ui::toolbarIcon(icon, false);
    const QImage dark = qik::ui::toolbarIcon(icon, true);
    EXPECT_EQ(light.size(), QSize(32, 32));
    // The 24-point icon sits at (4, 4). Its tile's rim: dark in the light form, white in the
    // dark one; inside the tile and outside the icon nothing.
    const QPoint rim(4 + 2, 4 + 12);
    EXPECT_LT(light.pixelColor(rim).lightness(), 128);
    EXPECT_GT(dark.pixelColor(rim).lightness(), 250);
    // Lightness says nothing about coverage, so the white rim must also be more than half opaque
    // to be seen.
    EXPECT_GT(dark.pixelColor(rim).alpha(), 128);
    EXPECT_EQ(dark.pixelColor(1, 1).alpha(), 0);
    // This is point (12, 4) of the icon, inside its tile but off the drawing. A silhouette that
    // filled the whole tile would fail here.
    EXPECT_EQ(dark.pixelColor(16, 8).alpha(), 0);
    // Without an icon the result still covers (16, 16) and is transparent there.
    EXPECT_TRUE(qik::ui::toolbarIcon(std::nullopt, true).pixelColor(16, 16).alpha() == 0);
}

TEST(ToolArtworkTest, EveryNamedCursorHasItsPictureAndHotSpot) {
    // The list holds addresses, so it relies on each of these functions returning a reference to a
    // cursor that outlives the loop.
    for (const qik::Cursor* cursor : {&qik::moveCursor(), &qik::crosshairCursor(), &qik::rotateCursor(1.0),
                                      &qik::resizeNorthEastSouthWestCursor(), &qik::whitePointSelectionCursor()}) {
        const auto picture = qik::ui::cursorImage(cursor->imageName);
        ASSERT_TRUE(picture) << cursor->imageName;
        const QCursor made = qik::ui::makeCursor(*cursor);
        // QCursor keeps its hot spot in whole pixels, so the fractions of the described one are
        // cut off before comparing.
        EXPECT_EQ(made.hotSpot(), QPoint(static_cast<int>(cursor->hotSpot.x), static_cast<int>(cursor->hotSpot.y)));
    }
    // The arrow uses Qt's built-in shape instead of a picture.
    EXPECT_EQ(qik::ui::makeCursor(qik::arrowCursor()).shape(), Qt::ArrowCursor);
}

TEST(CurrentEventRecorderTest, RecordsTheEventBeingDispatchedUntilTheLoopMovesOn) {
    qik::ui::CurrentEventRecorder recorder;
    QWidget target;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier, "a");
    // sendEvent delivers at once, so the recorder has seen the press when the call returns. The
    // event stays current after that, until the loop turns in settle below.
    QCoreApplication::sendEvent(&target, &press);
    ASSERT_TRUE(qik::currentEvent());
    // Qt's Control modifier arrives as command and Alt as option; control stays unset although
    // Qt::ControlModifier is held.
    EXPECT_TRUE(qik::currentEvent()->has(qik::ToolEvent::command));
    EXPECT_TRUE(qik::currentEvent()->has(qik::ToolEvent::option));
    EXPECT_FALSE(qik::currentEvent()->has(qik::ToolEvent::control));
    EXPECT_EQ(qik::currentEvent()->key, Qt::Key_A);
    ui::test::settle();
    EXPECT_FALSE(qik::currentEvent());
}

TEST(CurrentEventRecorderTest, MetaStandsInForOptionAndNothingGivesControl) {
    using qik::ToolEvent;
    struct Case {
        Qt::KeyboardModifiers modifiers;
        std::uint32_t expected;
    };
    // The expected values are bit masks. Alt and Meta set the same option bit, so both together
    // give no more than either alone, and the keypad flag gives no bit at all.
    for (const auto& [modifiers, expected] :
         {Case{Qt::MetaModifier, ToolEvent::option}, Case{Qt::AltModifier, ToolEvent::option},
          Case{Qt::AltModifier | Qt::MetaModifier, ToolEvent::option},
          Case{Qt::ControlModifier | Qt::MetaModifier, ToolEvent::command | ToolEvent::option},
          Case{Qt::ShiftModifier | Qt::ControlModifier, ToolEvent::shift | ToolEvent::command},
          Case{Qt::KeypadModifier, 0}}) {
        EXPECT_EQ(qik::ui::toolModifiers(modifiers), expected) << modifiers.toInt();
    }
}

// The stylus's ends, whether it comes or goes, its pressure, and Caps Lock and the keypad
// beside the modifiers: what the brushes choose by.
TEST(CurrentEventRecorderTest, TabletProximityPressureAndLockStateReachTheToolEvent) {
    using qik::ToolEvent;
    const auto device = [](QPointingDevice::PointerType type) {
        // Pressure is among the capabilities because the events below report one.
        return std::make_unique<QPointingDevice>(
            "test stylus", 4712, QInputDevice::DeviceType::Stylus, type,
            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    };
    // Entering is true for the enter event alone. A leave and a plain move both give false, so
    // that flag by itself does not tell them apart.
    const struct {
        QEvent::Type type;
        QPointingDevice::PointerType pointer;
        ToolEvent::PointerType expected;
        bool entering;
    } cases[] = {
        {QEvent::TabletEnterProximity, QPointingDevice::PointerType::Eraser, ToolEvent::PointerType::eraser, true},
        {QEvent::TabletEnterProximity, QPointingDevice::PointerType::Pen, ToolEvent::PointerType::pen, true},
        {QEvent::TabletLeaveProximity, QPointingDevice::PointerType::Eraser, ToolEvent::PointerType::eraser, false},
        {QEvent::TabletMove, QPointingDevice::PointerType::Pen, ToolEvent::PointerType::pen, false},
    };
    for (const auto& c : cases) {
        // The event keeps a plain pointer to its device, so the device is declared first and
        // destroyed last.
        const auto stylus = device(c.pointer);
        QTabletEvent event(c.type, stylus.get(), {}, {}, 0.25, 0, 0, 0, 0, 0, Qt::NoModifier, Qt::NoButton,
                           Qt::NoButton);
        // Called directly, without a recorder or a dispatch: the conversion depends on nothing but
        // the event.
        const auto made = qik::ui::CurrentEventRecorder::toolEvent(event);
        ASSERT_TRUE(made) << c.type;
        EXPECT_EQ(made->pointerType, c.expected) << c.type;
        EXPECT_EQ(made->isEnteringProximity, c.entering) << c.type;
        EXPECT_FLOAT_EQ(made->pressure, 0.25F) << c.type;
    }
    // X11's lock bit in the native state, and the keypad flag, which is no modifier.
    const QKeyEvent caps(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier, 0, 0, 0x2, "d");
    EXPECT_TRUE(qik::ui::CurrentEventRecorder::toolEvent(caps)->capsLock);
    const QKeyEvent keypad(QEvent::KeyPress, Qt::Key_1, Qt::KeypadModifier, "1");
    const auto pad = qik::ui::CurrentEventRecorder::toolEvent(keypad);
    EXPECT_TRUE(pad->numericPad);
    EXPECT_FALSE(pad->capsLock);
    // The keypad is reported through numericPad only, so code that compares modifiers sees an
    // unmodified key.
    EXPECT_EQ(pad->modifiers, 0U);
}

} // namespace
