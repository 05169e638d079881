// The colour wells, the chooser and its pages, the swatch and the screen sampler, driven through
// real widgets and events.
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinImageKit/UI/Colors/ColorControl.hpp"
#include "QuorvinImageKit/UI/Colors/ColorInspector.hpp"
#include "QuorvinImageKit/UI/Colors/ColorPanelLink.hpp"
#include "QuorvinImageKit/UI/Colors/ColorPanels.hpp"
#include "QuorvinImageKit/UI/Colors/ColorPickerGeometry.hpp"
#include "QuorvinImageKit/UI/Colors/ColorSampler.hpp"
#include "QuorvinImageKit/UI/Colors/CustomSegmentedButton.hpp"
#include "QuorvinImageKit/UI/Controls/ColorTargetButton.hpp"

#include "QuorvinImageCore/PixelModel/ColorPasteboard.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"

#include "Platform/foundation/Pasteboard.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using qic::PixelRGBA32;
using qik::ui::ColorButton;
using qik::ui::ColorControl;
using qik::ui::CustomSegmentedButton;
using qik::ui::PickerHSV;

// Collects the colours a sender posts under a notification name.
struct ColorPosts {
    // The observer is limited to one sender, and a notification from which no colour can be read
    // is skipped, so the size of `colors` counts colour posts from that object alone. The callback
    // captures `this`, so an instance must stay where it was built until it is destroyed.
    ColorPosts(std::string_view name, const void* sender) {
        token = fnd::NotificationCenter::defaultCenter().addObserver(name, sender, [this](const fnd::Notification& n) {
            if (const auto c = qik::ui::colorFromNotification(n)) {
                colors.push_back(*c);
            }
        });
    }
    // Deregistering ends the callback's hold on this object. The tests declare a `ColorPosts`
    // after its sender, so it is destroyed, and stops listening, before the sender goes away.
    ~ColorPosts() { fnd::NotificationCenter::defaultCenter().removeObserver(token); }
    std::vector<PixelRGBA32> colors;
    fnd::ObserverToken token;
};

// Delivers one mouse event straight to the widget, bypassing the window system, and returns once
// the widget has handled it. Tests can therefore check state on the very next line without running
// an event loop.
void sendWellMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton,
                   Qt::KeyboardModifiers modifiers = {}) {
    // Follows Qt's convention for held buttons: a press and a move report the button as down, a
    // release reports none. A move with no button held would look like hovering rather than
    // dragging.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // Qt describes a move by its held buttons alone, so the button that caused the event is
    // `NoButton` there. The global position is derived from the local one so that the two agree.
    QMouseEvent event(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                      modifiers);
    QApplication::sendEvent(widget, &event);
}

// A full click at the centre of a segment. The rectangle is asked for at the time of the click, so
// the widget needs its final size beforehand, and the release falls on the pressed point, which
// rules out a drag.
void clickSegment(CustomSegmentedButton* button, int index) {
    const QPointF at = button->segmentRect(index).center();
    sendWellMouse(button, QEvent::MouseButtonPress, at);
    sendWellMouse(button, QEvent::MouseButtonRelease, at);
}

// The bound is inclusive. A NaN on either side makes the comparison false, so a broken channel
// fails the test instead of slipping through.
bool nearLevel(float a, float b, float tolerance = 1e-4f) { return std::abs(a - b) <= tolerance; }

// All four channels have to agree, alpha included. Callers widen the tolerance to 1e-3 where the
// colour has passed through a `QColor`, which stores its channels as integers.
bool nearWellColor(const PixelRGBA32& a, const PixelRGBA32& b, float tolerance = 1e-4f) {
    return nearLevel(a.red(), b.red(), tolerance) && nearLevel(a.green(), b.green(), tolerance) &&
           nearLevel(a.blue(), b.blue(), tolerance) && nearLevel(a.alpha(), b.alpha(), tolerance);
}

// A segmented control of two segments whose clicks and drags are counted.
class CountingSegments final : public CustomSegmentedButton {
public:
    // Segment 0 is 45 wide and draggable; segment 1 keeps the default width and is not made
    // draggable. The final resize gives the widget its natural size, because the tests aim their
    // events at rectangles computed from the current size.
    CountingSegments() {
        std::vector<Segment> s(2);
        s[0].width = 45;
        s[0].isDraggable = true;
        s[0].action = [this] { ++clicks[0]; };
        s[1].action = [this] { ++clicks[1]; };
        setSegments(std::move(s));
        resize(sizeHint());
    }
    // Indexed by segment, so a click that reaches the wrong segment shows up under the other
    // index.
    int clicks[2] = {};
    int drags = 0;

protected:
    // Replaces the real drag with a counter, so a test can cross the drag threshold without
    // starting a drag and drop session.
    void dragSegment(int, QMouseEvent*) override { ++drags; }
};

// ---- The segmented base

TEST(SegmentedButtonTest, LaysOutSegmentsYUpWithOnePointGaps) {
    // The content is 45 + 1 + 20 = 66 wide. Centred in 72 it leaves (72 - 66) / 2 = 3 on the left,
    // and the second segment starts at 3 + 45 + 1 = 49. Vertically the 20-high segment sits at (26
    // - 20) / 2 = 3 when vibrant and one point lower, at 2, otherwise.
    const std::vector<double> widths{45, 20};
    const QSizeF bounds(72, 26);
    struct Case {
        int index;
        bool vibrant;
        // No rectangle is expected for an index past the end or below zero, so callers can pass an
        // unchecked index.
        std::optional<QRectF> rect;
    } cases[] = {
        {0, false, QRectF(3, 2, 45, 20)}, {1, false, QRectF(49, 2, 20, 20)}, {0, true, QRectF(3, 3, 45, 20)},
        {1, true, QRectF(49, 3, 20, 20)}, {2, false, std::nullopt},          {-1, false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qik::ui::segmentRectYUp(widths, c.index, bounds, c.vibrant), c.rect) << c.index << c.vibrant;
    }
    // The gap is counted between segments, one fewer than there are segments: 45 + 20 + 1 = 66.
    // With no segments the same sum gives 0 - 1 = -1, and the height stays 20.
    EXPECT_EQ(qik::ui::segmentedIntrinsicSize(widths), QSizeF(66, 20));
    EXPECT_EQ(qik::ui::segmentedIntrinsicSize({}), QSizeF(-1, 20));
}

TEST(SegmentedButtonTest, HitsOnlyInsideSegmentsAndNothingWithoutSegments) {
    CountingSegments button;
    const QRectF first = button.segmentRect(0);
    const QRectF second = button.segmentRect(1);
    EXPECT_EQ(button.segmentAt(first.center()), 0);
    EXPECT_EQ(button.segmentAt(second.center()), 1);
    // The 1-point gap between them.
    EXPECT_EQ(button.segmentAt(QPointF(first.right() + 0.5, first.center().y())), std::nullopt);
    // A point in the margin near the corner belongs to no segment, so the border around the
    // content does not react either.
    EXPECT_EQ(button.segmentAt(QPointF(2, 2)), std::nullopt);

    // Without segments the hit test must give nothing, and `segmentRect` answers with a null
    // rectangle, unlike `segmentRectYUp`, which returns an empty optional for an index it does not
    // have.
    CustomSegmentedButton empty;
    empty.setSegments({});
    EXPECT_EQ(empty.segmentAt(QPointF(5, 10)), std::nullopt);
    EXPECT_TRUE(empty.segmentRect(0).isNull());
}

TEST(SegmentedButtonTest, DragStartsOnlyBeyondFivePointsOnTheLargerAxis) {
    // The threshold is strict and is applied to the larger of the two axis distances, not to the
    // length of the move. Exactly 5.0 is still a click, and (4, 4) does not drag although it is
    // about 5.66 long, because neither axis exceeds 5. Negative moves count by their size.
    struct Case {
        QPointF move;
        bool drags;
    } cases[] = {{{5.0, 0}, false}, {{5.01, 0}, true}, {{0, 5.01}, true}, {{4, 4}, false}, {{-5.01, 1}, true}};
    for (const auto& c : cases) {
        // The bare rule is checked first, then the same move through real events on a fresh
        // widget, so a failure tells whether the rule or the event handling is at fault.
        EXPECT_EQ(qik::ui::segmentDragStarted({10, 10}, QPointF(10, 10) + c.move), c.drags) << c.move.x() << c.move.y();
        CountingSegments button;
        const QPointF press = button.segmentRect(0).center();
        sendWellMouse(&button, QEvent::MouseButtonPress, press);
        sendWellMouse(&button, QEvent::MouseMove, press + c.move);
        EXPECT_EQ(button.drags, c.drags ? 1 : 0);
        // Once a drag has begun the segment must no longer look pushed. For moves below the
        // threshold this line demands nothing.
        EXPECT_FALSE(button.segments()[0].isPushed && c.drags);
    }
}

// The press picks the segment that is tracked until the release. Leaving it drops the pushed look
// and returning restores it, but the action depends on where the release happens.
TEST(SegmentedButtonTest, ReleaseOutsideSendsNothingAndComingBackRepushes) {
    CountingSegments button;
    const QPointF press = button.segmentRect(1).center();
    sendWellMouse(&button, QEvent::MouseButtonPress, press);
    EXPECT_TRUE(button.segments()[1].isPushed);
    sendWellMouse(&button, QEvent::MouseMove, button.segmentRect(0).center());
    EXPECT_FALSE(button.segments()[1].isPushed);
    sendWellMouse(&button, QEvent::MouseMove, press);
    EXPECT_TRUE(button.segments()[1].isPushed);
    sendWellMouse(&button, QEvent::MouseMove, button.segmentRect(0).center());
    sendWellMouse(&button, QEvent::MouseButtonRelease, button.segmentRect(0).center());
    // The sum covers both segments: the release lands on segment 0, which was never pressed, so it
    // must not fire any more than segment 1, which was.
    EXPECT_EQ(button.clicks[0] + button.clicks[1], 0);
    EXPECT_FALSE(button.segments()[1].isPushed);

    // An ordinary click afterwards still works, which shows that the abandoned press left no
    // tracking behind.
    clickSegment(&button, 1);
    EXPECT_EQ(button.clicks[1], 1);
}

TEST(SegmentedButtonTest, ContextClickOnAMenuSegmentShowsTheMenuAndPushesNothing) {
    CountingSegments button;
    QMenu menu;
    menu.addAction("Item");
    // `segment` gives access for changing a segment in place, whereas `segments()` is used in
    // these tests for reading. The segment is handed a plain pointer to a menu living on the
    // test's stack.
    button.segment(0).menu = &menu;
    struct Case {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {{Qt::RightButton, {}}, {Qt::LeftButton, Qt::ControlModifier}};
    for (const auto& c : cases) {
        sendWellMouse(&button, QEvent::MouseButtonPress, button.segmentRect(0).center(), c.button, c.modifiers);
        // The menu is already visible when the event call returns, so it has to be shown without
        // blocking. A menu run modally would hold the test up here.
        EXPECT_TRUE(menu.isVisible());
        EXPECT_FALSE(button.segments()[0].isPushed);
        // No segment may be tracked after a context click; otherwise later moves or the release
        // would be treated as part of a button press.
        EXPECT_EQ(button.trackedSegment(), std::nullopt);
        // Hidden again so that the next case has to show the menu itself rather than find it still
        // open.
        menu.hide();
    }
    // Right click on a segment without a menu does nothing.
    sendWellMouse(&button, QEvent::MouseButtonPress, button.segmentRect(1).center(), Qt::RightButton);
    EXPECT_FALSE(button.segments()[1].isPushed);
}

// ---- The colour well

class ColorWellTest : public ::testing::Test {
protected:
    // The choice between popup and shared dialog is static and applies to every well, so it is set
    // before each test instead of relying on what an earlier test left.
    void SetUp() override { ColorButton::setUseSystemColorPanel(false); }
    // Undoes the static choice and closes the shared dialog even when a test stopped early on a
    // failed assertion, so that no linked dialog is carried into the next test.
    void TearDown() override {
        ColorButton::setUseSystemColorPanel(false);
        closeSharedColorDialogAndSettle();
    }
    // Closing can leave events in the queue; they are run here so that they do not arrive in the
    // middle of the following test.
    static void closeSharedColorDialogAndSettle() {
        qik::ui::closeSharedColorDialog();
        QApplication::processEvents();
    }
};

TEST_F(ColorWellTest, NewWellIsOpaqueBlueAndPostsOnlyRealChanges) {
    ColorButton well;
    EXPECT_EQ(well.color(), PixelRGBA32(0, 0, 1, 1));
    ColorPosts posts(ColorButton::colorDidChangeNotification, &well);
    // Setting the colour the well already has must be silent. Bound objects rely on this to avoid
    // answering each other without end.
    well.setColor({0, 0, 1, 1});
    EXPECT_TRUE(posts.colors.empty());
    // The alpha alone differs, and that counts as a change for a well. The chooser differs here:
    // it drops alpha before it compares.
    well.setColor({0, 0, 1, 0.5f});
    ASSERT_EQ(posts.colors.size(), 1u);
    EXPECT_EQ(posts.colors[0], PixelRGBA32(0, 0, 1, 0.5f));
    // Inversion takes each colour channel from 1 and leaves alpha alone: 0.2, 0.4, 1.0 become 0.8,
    // 0.6, 0.0 with alpha still 0.5. The comparison has a tolerance because the subtraction
    // rounds.
    well.setColor({0.2f, 0.4f, 1.0f, 0.5f});
    well.invertColor();
    EXPECT_TRUE(nearWellColor(well.color(), {0.8f, 0.6f, 0.0f, 0.5f}));
}

TEST_F(ColorWellTest, ClickOpensThePopupAndAgainClosesIt) {
    ColorButton well;
    well.resize(well.sizeHint());
    well.show();
    // With the system panel turned off, both the colour and the chooser segment lead to the same
    // popup. The loop closes it again so that the second click also starts from a closed state.
    for (const int segment : {ColorButton::colorSegment, ColorButton::chooserSegment}) {
        clickSegment(&well, segment);
        // An assertion rather than an expectation, since the next line would dereference a null
        // popover.
        ASSERT_TRUE(well.popover()) << segment;
        EXPECT_TRUE(well.popover()->isVisible());
        well.toggleColorControl();
        // The well gives up its popover as soon as it is toggled, without waiting for the event
        // loop.
        EXPECT_FALSE(well.popover());
    }
}

TEST_F(ColorWellTest, PopupChooserAndWellFollowEachOtherWithOpaqueColours) {
    ColorButton well;
    well.setColor({0.1f, 0.2f, 0.3f, 0.5f});
    well.show();
    well.toggleColorControl();
    // The chooser exists as long as the popup is open, so it is fetched after the toggle, and the
    // pointer must not be used once the popup has been closed at the end of the test.
    ColorControl* chooser = well.popoverColorControl();
    ASSERT_TRUE(chooser);
    // The chooser shows the well's colour opaque; what it chooses arrives opaque.
    EXPECT_EQ(chooser->color(), PixelRGBA32(0.1f, 0.2f, 0.3f, 1));
    // The 0.3 passed in never reaches the well: the chooser turns it into 1, and this replaces the
    // well's own earlier alpha of 0.5.
    chooser->setColor({0.9f, 0.1f, 0.1f, 0.3f});
    EXPECT_EQ(well.color(), PixelRGBA32(0.9f, 0.1f, 0.1f, 1));
    // A change on the well shows in the open chooser.
    well.invertColor();
    // The inverse of (0.9, 0.1, 0.1) is (0.1, 0.9, 0.9), so the link also runs from the well to
    // the chooser while the popup is open.
    EXPECT_TRUE(nearWellColor(chooser->color(), {0.1f, 0.9f, 0.9f, 1}));
    well.toggleColorControl();
    EXPECT_FALSE(well.popoverColorControl());
}

TEST_F(ColorWellTest, SharedDialogLinksOneWellAtATime) {
    // From here on a click links the well to the one shared dialog instead of opening a popup of
    // its own.
    ColorButton::setUseSystemColorPanel(true);
    ColorButton first;
    ColorButton second;
    first.show();
    second.show();
    clickSegment(&first, ColorButton::chooserSegment);
    EXPECT_TRUE(first.isActive());
    // The active mark on the chooser segment has to move together with the well's active state, as
    // it is what shows the user which well the dialog is editing.
    EXPECT_TRUE(first.segments()[ColorButton::chooserSegment].isActive);
    EXPECT_TRUE(qik::ui::isSharedColorDialogVisible());
    EXPECT_FALSE(first.popover());

    // The dialog's colour comes to the linked well, not to the other.
    ColorPosts posts(ColorButton::colorDidChangeNotification, &first);
    // Changing the dialog's current colour makes it emit its change signal, which is the same path
    // a user's choice takes. The post is expected as soon as the call returns.
    qik::ui::sharedColorDialog().setCurrentColor(QColor(255, 0, 0));
    ASSERT_EQ(posts.colors.size(), 1u);
    EXPECT_TRUE(nearWellColor(first.color(), {1, 0, 0, 1}, 1e-3f));
    // Setting the well's colour does not echo back from the dialog.
    first.setColor({0.3f, 0.6f, 0.2f, 1});
    // One post from the dialog and one from the direct set. If the dialog, told of the new colour,
    // reported it back, a rounded copy could be stored and posted as a third change.
    EXPECT_EQ(posts.colors.size(), 2u);
    // Compared exactly on purpose: 0.3, 0.6 and 0.2 do not survive a trip through the integer
    // channels of `QColor` unchanged, so an echo would be noticed.
    EXPECT_EQ(first.color(), PixelRGBA32(0.3f, 0.6f, 0.2f, 1));

    // In this mode the colour segment links the well just as the chooser segment does.
    clickSegment(&second, ColorButton::colorSegment);
    EXPECT_TRUE(second.isActive());
    // Linking the second well releases the first, while the dialog itself stays open through the
    // handover.
    EXPECT_FALSE(first.isActive());
    EXPECT_FALSE(first.segments()[ColorButton::chooserSegment].isActive);
    EXPECT_TRUE(qik::ui::isSharedColorDialogVisible());

    // Turning the shared dialog off has to release the well linked at that moment and close the
    // dialog, so no well is left marked active without one.
    ColorButton::setUseSystemColorPanel(false);
    EXPECT_FALSE(second.isActive());
    EXPECT_FALSE(qik::ui::isSharedColorDialogVisible());
}

TEST_F(ColorWellTest, PasteIsEnabledOnlyWithColourData) {
    ColorButton well;
    // The action is picked by position, so inserting an entry before Paste in the context menu
    // breaks this test.
    QAction* paste = well.contextMenu()->actions().at(1);
    // The general pasteboard is shared state, so it is emptied first; a colour left by an earlier
    // test would enable the item.
    fnd::Pasteboard::general().clearContents();
    well.validateMenuItems();
    EXPECT_FALSE(paste->isEnabled());
    qic::writeToPasteboard(PixelRGBA32(0.25f, 0.5f, 0.75f, 1), cg::ColorSpace::sRGB());
    // The enabled state is worked out when the menu is validated, not when the pasteboard changes,
    // so it has to be validated again after the write.
    well.validateMenuItems();
    EXPECT_TRUE(paste->isEnabled());
    well.pasteColor();
    // 0.25, 0.5 and 0.75 are exact in binary floating point, which is why equality can be asked
    // for here without a tolerance.
    EXPECT_EQ(well.color(), PixelRGBA32(0.25f, 0.5f, 0.75f, 1));
}

TEST_F(ColorWellTest, DropsAreTakenOnlyByAnEnabledWell) {
    struct Case {
        bool enabled;
        bool accepted;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        ColorButton well;
        well.setEnabled(c.enabled);
        QMimeData mime;
        // `setColorData` stores the colour under Qt's own MIME type for colours, the form in which
        // other Qt widgets offer one.
        mime.setColorData(QColor(0, 255, 0));
        const QPoint at = well.segmentRect(0).center().toPoint();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(&well, &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);
        // The highlight tells the user that a drop would be taken, so it has to follow the
        // acceptance and stay off on a disabled well.
        EXPECT_EQ(well.segments()[0].isHighlighted, c.accepted);
        // Qt delivers a drop to a widget that accepted the drag, so the drop is sent in that case
        // alone. It has to set the colour and clear the highlight.
        if (c.accepted) {
            QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(&well, &drop);
            EXPECT_TRUE(nearWellColor(well.color(), {0, 1, 0, 1}, 1e-3f));
            EXPECT_FALSE(well.segments()[0].isHighlighted);
        }
    }
}

TEST_F(ColorWellTest, TargetWellOpensTheChooserWithItsSamplerAndLeavesDefiningToTheOwner) {
    qik::ui::ColorTargetButton target(qik::ToneColorTarget::gray);
    target.show();
    // Without an owner's action the eyedropper does nothing.
    clickSegment(&target, ColorButton::samplerSegment);
    EXPECT_FALSE(target.popover());
    // Asks for the sampler's window as well, since the eyedropper must not start sampling the
    // screen by itself when nobody has supplied an action.
    EXPECT_FALSE(qik::ui::ColorSampler::samplerWindow());
    int defined = 0;
    target.onDefinePoint = [&] { ++defined; };
    clickSegment(&target, ColorButton::samplerSegment);
    EXPECT_EQ(defined, 1);

    // An owner's toggle is not used: the colour opens the chooser.
    int toggled = 0;
    // The owner sets this hook, yet a click on the colour must leave it uncalled and open the
    // popup chooser.
    target.onToggleColorControl = [&] { ++toggled; };
    clickSegment(&target, ColorButton::colorSegment);
    EXPECT_EQ(toggled, 0);
    ASSERT_TRUE(target.popoverColorControl());
    EXPECT_TRUE(target.popoverColorControl()->hasColorSamplerButton());
    // `isHidden` asks whether the button itself was hidden, so the answer does not depend on
    // whether the windows around it are on screen.
    EXPECT_FALSE(target.popoverColorControl()->colorSamplerButton()->isHidden());
    // Closes the popup while the target is still alive, leaving none open at the end of the test.
    target.toggleColorControl();
}

TEST_F(ColorWellTest, ClosingAnotherWindowKeepsTheTargetLinked) {
    ColorButton::setUseSystemColorPanel(true);
    qik::ui::ColorTargetButton target(qik::ToneColorTarget::white);
    target.show();
    clickSegment(&target, ColorButton::chooserSegment);
    ASSERT_TRUE(target.isActive());
    // An unrelated window is opened and closed to check that the target reacts to the closing of
    // the dialog and not to that of any window.
    QWidget other;
    other.show();
    other.close();
    EXPECT_TRUE(target.isActive());
    // Closing the dialog itself is what ends the link.
    qik::ui::sharedColorDialog().close();
    EXPECT_FALSE(target.isActive());
}

// ---- The screen sampler

TEST(ColorSamplerTest, EventsEndOrContinueSampling) {
    using Step = qik::ui::ColorSampler::Step;
    // Each row pairs an event with the sampler mode it arrives in, as the same key can mean
    // different things: Shift cancels in option mode and is ignored outside it. Likewise releasing
    // Alt ends option mode sampling, but pressing it does not.
    struct Case {
        const char* what;
        // A factory instead of an event, because `QEvent` objects are not meant to be copied into
        // a table. A new event is built when the case runs.
        std::function<std::unique_ptr<QEvent>()> event;
        bool optionMode;
        Step step;
    } cases[] = {
        {"letter", [] { return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"); }, false,
         Step::beepAndKeepSampling},
        {"return", [] { return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier); }, false,
         Step::takeColor},
        {"enter", [] { return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier); },
         false, Step::takeColor},
        {"escape", [] { return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier); }, false,
         Step::cancel},
        {"click",
         [] {
             return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1),
                                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
         },
         false, Step::takeColor},
        {"shift with alt held",
         [] { return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Shift, Qt::AltModifier); }, true,
         Step::cancel},
        {"alt released", [] { return std::make_unique<QKeyEvent>(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier); },
         true, Step::cancel},
        {"alt pressed", [] { return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier); }, true,
         Step::keepSampling},
        {"shift outside the mode",
         [] { return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier); }, false,
         Step::keepSampling},
        {"alt released outside the mode",
         [] { return std::make_unique<QKeyEvent>(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier); }, false,
         Step::keepSampling},
        {"deactivation", [] { return std::make_unique<QApplicationStateChangeEvent>(Qt::ApplicationInactive); }, false,
         Step::cancel},
    };
    for (const auto& c : cases) {
        // The temporary event lives until the end of this full expression, so the reference passed
        // to `stepFor` stays valid for the call.
        EXPECT_EQ(qik::ui::ColorSampler::stepFor(*c.event(), c.optionMode), c.step) << c.what;
    }
}

TEST(ColorSamplerTest, RunningSamplerEndsWithoutColourOnEscapeAndRestoresThePointer) {
    int beeps = 0;
    // The handler is global and captures a local counter by reference, so it has to be reset
    // before this function returns.
    qik::setSystemBeepHandler([&] { ++beeps; });
    // `sampleScreenColor` returns when sampling has ended, so the events that end it are queued
    // beforehand. The zero timer fires once the sampler's own event loop is running.
    QTimer::singleShot(0, [] {
        QWidget* window = qik::ui::ColorSampler::samplerWindow();
        // A failed assertion leaves this callback but not the test around it.
        ASSERT_TRUE(window);
        EXPECT_EQ(window->size(), QSize(121, 121));
        // The letter has to beep and leave the sampler running; the Escape that follows is what
        // ends it. The order matters, as a letter sent after Escape would find no sampling to
        // continue.
        QKeyEvent letter(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
        QApplication::sendEvent(window, &letter);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(window, &escape);
    });
    const auto sampled = qik::ui::ColorSampler::sampleScreenColor(cg::ColorSpace::sRGB(), false);
    // Reset before the checks, so the captured counter is out of reach of later beeps whatever
    // they find.
    qik::setSystemBeepHandler({});
    EXPECT_FALSE(sampled);
    // One beep for the letter and none for Escape: cancelling is a normal way out, not an error.
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(qik::ui::ColorSampler::samplerWindow());
    // Override cursors form a stack in Qt, so a null result means that whatever the sampler pushed
    // has been popped again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// ---- The chooser

class ChooserTest : public ::testing::Test {
protected:
    // A separate store for each test, so remembered pages and formats do not leak between tests or
    // into the user's settings. Being a member of the base fixture, it outlives the choosers held
    // by the derived ones.
    std::unique_ptr<fnd::UserDefaults> defaults = fnd::UserDefaults::makeForTesting();
};

TEST_F(ChooserTest, ForcesAlphaToOneAndPostsOncePerRealChange) {
    ColorControl chooser(*defaults);
    ColorPosts posts(ColorControl::colorDidChangeNotification, &chooser);
    chooser.setColor({1, 0, 0, 0.5f});
    // Alpha is replaced before the colour is compared and stored, and the post carries the
    // replaced value too. That is why a later call differing in alpha alone counts as no change.
    EXPECT_EQ(chooser.color(), PixelRGBA32(1, 0, 0, 1));
    ASSERT_EQ(posts.colors.size(), 1u);
    EXPECT_EQ(posts.colors[0], PixelRGBA32(1, 0, 0, 1));
    // The same colour with another alpha is no change.
    chooser.setColor({1, 0, 0, 0.2f});
    EXPECT_EQ(posts.colors.size(), 1u);
}

TEST_F(ChooserTest, StartsOnThePageTheDefaultsName) {
    // With nothing stored the chooser falls back to the wheel. The stored form is a name and not a
    // tag, so renaming one of these strings would lose users' remembered page.
    struct Case {
        std::optional<std::string> stored;
        int tag;
    } cases[] = {{std::nullopt, ColorControl::wheelPanel}, {"Wheel", ColorControl::wheelPanel},
                 {"wheel", ColorControl::wheelPanel},      {"Sliders", ColorControl::slidersPanel},
                 {"Lists", ColorControl::listsPanel},      {"Saturation & Value Panel", ColorControl::trianglePanel},
                 {"Image", ColorControl::imagePanel}};
    for (const auto& c : cases) {
        // The page is chosen while the chooser is being built, so each case needs its own store,
        // filled before the constructor runs.
        auto d = fnd::UserDefaults::makeForTesting();
        if (c.stored) {
            d->set(ColorControl::selectedPanelDefaultsKey, *c.stored);
        }
        ColorControl chooser(*d);
        EXPECT_EQ(chooser.selectedPanelTag(), c.tag) << c.stored.value_or("none");
        // The starting page must already exist after construction, without a call to
        // `switchPanel`.
        EXPECT_TRUE(chooser.panel(c.tag));
    }
}

TEST_F(ChooserTest, SwitchingWritesTheDefaultRestoringDoesNot) {
    ColorControl chooser(*defaults);
    // The position in the toolbar is not the page's number: position 3 shows the lists page, which
    // the saved state below refers to as 2.
    clickSegment(chooser.toolbarButton(), 3);
    EXPECT_EQ(chooser.selectedPanelTag(), ColorControl::listsPanel);
    EXPECT_EQ(defaults->string(ColorControl::selectedPanelDefaultsKey), "Lists");

    // A second store that no switch has touched, so that the final check can tell whether
    // restoring wrote to it.
    auto fresh = fnd::UserDefaults::makeForTesting();
    const QString file = QString::fromStdString((ui::test::temporaryRoot() / "chooser-state.ini").string());
    struct Case {
        // Numbers outside the range of pages leave the chooser on the wheel it started with, and
        // so does a string, even one that reads as a valid number.
        QVariant stored;
        int tag;
    } cases[] = {{2, ColorControl::listsPanel},
                 {5, ColorControl::wheelPanel},
                 {-1, ColorControl::wheelPanel},
                 {QString("2"), ColorControl::wheelPanel}};
    for (const auto& c : cases) {
        ColorControl restored(*fresh);
        // The state is read back through the object that set it, so the stored type is kept and
        // the string case really differs from the integer one.
        QSettings state(file, QSettings::IniFormat);
        // The cases share one file, so what the previous case left there is removed first.
        state.clear();
        state.setValue("selectedPanel", c.stored);
        restored.restoreState(state);
        EXPECT_EQ(restored.selectedPanelTag(), c.tag) << c.stored.toString().toStdString();
    }
    // Restoring a window's state must not change the user's remembered choice, which belongs to an
    // explicit switch of page.
    EXPECT_FALSE(fresh->string(ColorControl::selectedPanelDefaultsKey));
}

TEST_F(ChooserTest, TakesAnyFourComponentPixelFromANotification) {
    ColorControl chooser(*defaults);
    // Builds the notification by hand, with the value under the "Color" key in a `std::any`, so
    // that pixel types other than the chooser's own can be passed in.
    const auto notify = [&](std::any value) {
        fnd::Notification n;
        n.userInfo.emplace("Color", std::move(value));
        chooser.takeColorFromNotification(n);
    };
    qic::PixelARGB8 eight;
    eight.setRed8(255);
    eight.setGreen8(0);
    // 51 / 255 = 0.2, the blue expected below.
    eight.setBlue8(51);
    eight.setAlpha8(255);
    notify(eight);
    EXPECT_TRUE(nearWellColor(chooser.color(), {1, 0, 0.2f, 1}));
    // A value that is no pixel is ignored without an error, and the colour from the previous
    // notification stays.
    notify(std::string("red"));
    EXPECT_TRUE(nearWellColor(chooser.color(), {1, 0, 0.2f, 1}));
}

TEST_F(ChooserTest, TwoBoundChoosersSettleInOneExchange) {
    ColorControl a(*defaults);
    ColorControl b(*defaults);
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The two choosers are bound in both directions. A posts, B takes the colour and posts, and A
    // finds that it already has this colour and stays silent, so the exchange ends with one post
    // from each.
    const auto ab = center.addObserver(ColorControl::colorDidChangeNotification, &a,
                                       [&](const fnd::Notification& n) { b.takeColorFromNotification(n); });
    const auto ba = center.addObserver(ColorControl::colorDidChangeNotification, &b,
                                       [&](const fnd::Notification& n) { a.takeColorFromNotification(n); });
    ColorPosts postsA(ColorControl::colorDidChangeNotification, &a);
    ColorPosts postsB(ColorControl::colorDidChangeNotification, &b);
    a.setColor({0.2f, 0.3f, 0.4f, 1});
    // These callbacks hold references to the local choosers, so they are removed before those go
    // out of scope.
    center.removeObserver(ab);
    center.removeObserver(ba);
    EXPECT_EQ(postsA.colors.size(), 1u);
    EXPECT_EQ(postsB.colors.size(), 1u);
    EXPECT_EQ(b.color(), PixelRGBA32(0.2f, 0.3f, 0.4f, 1));
}

// ---- The triangle page

class TrianglePageTest : public ChooserTest {
protected:
    // The default is written before the chooser is built, so it opens on the triangle page and
    // `panel` has one to return.
    void SetUp() override {
        defaults->set(ColorControl::selectedPanelDefaultsKey, std::string("Saturation & Value Panel"));
        chooser = std::make_unique<ColorControl>(*defaults);
        // The cast is unchecked and relies on the tag naming this page type; a changed tag would
        // give a wrong pointer rather than a null one.
        page = static_cast<qik::ui::SaturationValueColorPanel*>(chooser->panel(ColorControl::trianglePanel));
        // A fixed size, because the wheel's rectangle and all points derived from it depend on the
        // size of the page.
        page->resize(256, 200);
    }
    std::unique_ptr<ColorControl> chooser;
    qik::ui::SaturationValueColorPanel* page = nullptr;
};

TEST_F(TrianglePageTest, ColoursFromOutsideKeepTheHueOfGreys) {
    // A grey or black has no hue of its own, so the page keeps the previous one. Blue followed by
    // black gives hue 240 with saturation and value 0; without this the marker would jump to red
    // whenever a colour lost its saturation.
    struct Case {
        PixelRGBA32 before;
        PixelRGBA32 color;
        PickerHSV hsv;
    } cases[] = {{{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 1}},
                 {{1, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0.5f}},
                 {{0, 0, 1, 1}, {0, 0, 0, 1}, {240, 0, 0}}};
    for (const auto& c : cases) {
        chooser->setColor(c.before);
        chooser->setColor(c.color);
        EXPECT_EQ(page->hsv(), c.hsv) << c.color.red() << c.color.green() << c.color.blue();
    }
}

TEST_F(TrianglePageTest, RingAndTrianglePointsGiveHueSaturationAndValue) {
    const qik::ui::PickerRect w = page->wheelRect();
    const qik::ui::PickerPoint c = w.centre();
    // A radius 10 short of the wheel's edge, which falls on the hue ring rather than in the
    // triangle.
    const double mid = w.height * 0.5 - 10;
    struct Case {
        qik::ui::PickerPoint at;
        // Hue 0 lies towards larger y and grows towards larger x: 90 at +x, 180 at -y and 270 at
        // -x.
        float hue;
    } cases[] = {{{c.x - mid, c.y}, 270}, {{c.x + mid, c.y}, 90}, {{c.x, c.y - mid}, 180}, {{c.x, c.y + mid}, 0}};
    for (const auto& k : cases) {
        // The raw angle may lie outside the range from 0 to 360, so it is normalised before it is
        // compared.
        const float raw = qik::ui::triangleHueAt(w, k.at);
        EXPECT_NEAR(qik::ui::normalisedHSV({raw, 0, 0}).hue, k.hue, 1e-3) << k.hue;
    }
    chooser->setColor({1, 0, 0, 1});
    // An equal mix of red, white and black is (2/3, 1/3, 1/3). Its value is the largest channel,
    // 2/3, and its saturation is 1 - (1/3) / (2/3) = 0.5, as expected at the centre.
    page->saturationAndValue(page->widgetPoint(c));
    EXPECT_NEAR(page->hsv().saturation, 0.5, 1e-5);
    EXPECT_NEAR(page->hsv().value, 2.0 / 3.0, 1e-5);

    // Hues wrap by whole turns: -30 + 360 = 330, 390 - 360 = 30. A full 360 is stored as 0, so one
    // hue has one representation.
    struct Wrap {
        float hue;
        float stored;
    } wraps[] = {{-30, 330}, {390, 30}, {360, 0}};
    for (const auto& k : wraps) {
        page->setHSV({k.hue, 1, 1});
        EXPECT_NEAR(page->hsv().hue, k.stored, 1e-4) << k.hue;
    }
}

TEST_F(TrianglePageTest, AStepChangingSaturationAndValuePostsTwice) {
    chooser->setColor({1, 0, 0, 1});
    ColorPosts posts(ColorControl::colorDidChangeNotification, chooser.get());
    // From pure red the centre changes saturation from 1 to 0.5 and value from 1 to 2/3. The two
    // are set one after the other, each with its own post, so listeners briefly see a colour with
    // one of them updated.
    page->saturationAndValue(page->widgetPoint(page->wheelRect().centre()));
    EXPECT_EQ(posts.colors.size(), 2u);
    // A real press on the marker drags in the triangle, not on the ring.
    const QPointF marker = page->widgetPoint(qik::ui::triangleMarkerPoint(page->wheelRect(), page->hsv()));
    sendWellMouse(page, QEvent::MouseButtonPress, marker);
    sendWellMouse(page, QEvent::MouseButtonRelease, marker);
    // Pure red has hue 0. Had the press been taken as one on the ring, the hue would have followed
    // the marker's angle.
    EXPECT_NEAR(page->hsv().hue, 0, 1e-4);
}

// The triangle's pixels are kept between frames; a new hue must still repaint them (the corner of
// the pure hue shows the new hue, not the one first drawn).
TEST_F(TrianglePageTest, TheKeptTriangleFollowsTheHue) {
    // Renders the page and reads one pixel near the pure hue corner. The corner is computed anew
    // from the current hue, since the triangle turns with it.
    const auto hueCornerColour = [&] {
        const QImage shot = page->grab().toImage();
        const qik::ui::PickerRect w = page->wheelRect();
        const qik::ui::TriangleCorners t = qik::ui::triangleCorners(w, page->hsv().hue);
        // A little inside the corner, towards the centre.
        const qik::ui::PickerPoint c = w.centre();
        // Moving 15% of the way to the centre keeps the sample off the edge. The pure hue still
        // weighs 0.85 + 0.15 / 3 = 0.9, so the pixel stays clearly within the loose limits of 200
        // and 60.
        const QPointF at = page->widgetPoint({t.hue.x + (c.x - t.hue.x) * 0.15, t.hue.y + (c.y - t.hue.y) * 0.15});
        // The grabbed image is in device pixels, so on a scaled display the widget position has to
        // be multiplied by the pixel ratio.
        return shot.pixelColor((at * shot.devicePixelRatio()).toPoint());
    };
    chooser->setColor({1, 0, 0, 1});
    const QColor red = hueCornerColour();
    EXPECT_GT(red.red(), 200);
    EXPECT_LT(red.green(), 60);
    // The first grab has already filled the kept picture with red, so this second one fails if it
    // is reused without regard to the hue.
    chooser->setColor({0, 1, 0, 1});
    const QColor green = hueCornerColour();
    EXPECT_GT(green.green(), 200);
    EXPECT_LT(green.red(), 60);
}

// ---- The sliders page

class SlidersPageTest : public ChooserTest {
protected:
    void SetUp() override {
        chooser = std::make_unique<ColorControl>(*defaults);
        // Pages are made when first shown, so the switch has to come before `panel` is asked for
        // the page.
        chooser->switchPanel(ColorControl::slidersPanel);
        page = static_cast<qik::ui::SlidersColorPanel*>(chooser->panel(ColorControl::slidersPanel));
    }
    // `setText` does not emit `editingFinished`, which Qt sends on Return or loss of focus.
    // Emitting it by hand makes the page read the text as if the user had finished typing.
    void commit(QLineEdit* field, const QString& text) {
        field->setText(text);
        Q_EMIT field->editingFinished();
    }
    std::unique_ptr<ColorControl> chooser;
    qik::ui::SlidersColorPanel* page = nullptr;
};

TEST_F(SlidersPageTest, OpensOnRGBInPercentAndEightBitLevelsAreRememberedAndShown) {
    using qik::ui::SlidersColorPanel;
    EXPECT_EQ(page->shownSet(), SlidersColorPanel::rgbSet);
    EXPECT_EQ(page->formattingType(), 0);
    // The menu's entries are in the order of the formatting types, so the entry at 0 carries the
    // mark for type 0.
    EXPECT_TRUE(page->ui().formattingButton->menu()->actions().at(0)->isChecked());
    chooser->setColor({0.5f, 1, 0, 1});
    page->switchFormatting(1);
    EXPECT_EQ(defaults->string(SlidersColorPanel::colorFormatterDefaultsKey), "BitLevel8");
    // 0.5 * 255 = 127.5, which is shown rounded up as 128.
    EXPECT_EQ(page->field(SlidersColorPanel::rgbSet, 0)->text(), "128");
    EXPECT_EQ(page->field(SlidersColorPanel::rgbSet, 1)->text(), "255");
    // An unknown type is ignored and the current one stays.
    page->switchFormatting(5);
    EXPECT_EQ(page->formattingType(), 1);
}

// The chooser's state carries the page's set and formatting, in both its forms, to a new
// chooser: shown at once when the sliders page is the restored one, kept for it otherwise
// (and carried on by that chooser's own state until the page is made).
TEST_F(SlidersPageTest, TheChoosersStateCarriesTheSetAndTheFormatting) {
    using qik::ui::SlidersColorPanel;
    page->switchSliders(SlidersColorPanel::hsvSet);
    page->switchFormatting(2);
    const QString file = QString::fromStdString((ui::test::temporaryRoot() / "sliders-state.ini").string());
    auto fresh = fnd::UserDefaults::makeForTesting();
    // The two tags cover both situations: the sliders page is the restored one and exists at once,
    // or the wheel is shown and the sliders page has yet to be made.
    for (const int shownTag : {int(ColorControl::slidersPanel), int(ColorControl::wheelPanel)}) {
        chooser->switchPanel(shownTag);
        QSettings settings(file, QSettings::IniFormat);
        settings.clear();
        chooser->encodeRestorableState(settings);
        const QVariantMap map = chooser->restorableState();
        // The settings and the map have to carry the same information, so both are restored into
        // new choosers and held to the same checks.
        for (const bool fromSettings : {true, false}) {
            SCOPED_TRACE(testing::Message() << "shown " << shownTag << (fromSettings ? " settings" : " map"));
            ColorControl restored(*fresh);
            if (fromSettings) {
                restored.restoreState(settings);
            } else {
                restored.restoreState(map);
            }
            EXPECT_EQ(restored.selectedPanelTag(), shownTag);
            // Not yet made, the page's state still travels with the chooser's.
            ColorControl carried(*fresh);
            carried.restoreState(restored.restorableState());
            // Makes the page, which then has to pick up the state kept for it.
            carried.switchPanel(ColorControl::slidersPanel);
            const auto* shown = static_cast<SlidersColorPanel*>(carried.panel(ColorControl::slidersPanel));
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->shownSet(), SlidersColorPanel::hsvSet);
            EXPECT_EQ(shown->formattingType(), 2);
        }
    }
    // Restoring writes no defaults.
    EXPECT_FALSE(fresh->string(SlidersColorPanel::selectedSlidersDefaultsKey));
    EXPECT_FALSE(fresh->string(SlidersColorPanel::colorFormatterDefaultsKey));
}

TEST_F(SlidersPageTest, HexEntriesAreTakenOrRefusedWithABeep) {
    int beeps = 0;
    qik::setSystemBeepHandler([&] { ++beeps; });
    struct Case {
        // The leading # is optional, surrounding blanks are ignored and digits may be in either
        // case. Hex 80 is 128, hence 128 / 255 rather than 0.5. Four digits are refused.
        QString text;
        std::optional<PixelRGBA32> color;
    } cases[] = {{"#ff8000", PixelRGBA32(1, 128.0f / 255, 0, 1)},
                 {"  00FF80 ", PixelRGBA32(0, 1, 128.0f / 255, 1)},
                 {"ff80", std::nullopt}};
    for (const auto& c : cases) {
        const PixelRGBA32 before = chooser->color();
        commit(page->ui().hexField, c.text);
        EXPECT_EQ(chooser->color(), c.color.value_or(before)) << c.text.toStdString();
        if (!c.color) {
            // After a refusal the field returns to the current colour's hex value, so it does not
            // go on showing text that was not applied.
            EXPECT_EQ(page->ui().hexField->text(), QString::fromStdString(before.hexValue()));
        }
    }
    qik::setSystemBeepHandler({});
    EXPECT_EQ(beeps, 1);
}

TEST_F(SlidersPageTest, OutOfRangeHueChangesNothingAndGreyKeepsAlpha) {
    using qik::ui::SlidersColorPanel;
    page->switchSliders(SlidersColorPanel::hsvSet);
    EXPECT_EQ(defaults->string(SlidersColorPanel::selectedSlidersDefaultsKey), "HSV");
    // The page is never put on screen here, so plain `isVisible` would be false in any case.
    // `isVisibleTo` tells whether the button would show along with the page.
    EXPECT_FALSE(page->ui().formattingButton->isVisibleTo(page));
    chooser->setColor({1, 0, 0, 1});
    ColorPosts posts(ColorControl::colorDidChangeNotification, chooser.get());
    page->slider(SlidersColorPanel::hsvSet, 0)->setValue(3600);
    // The typed 400 is refused rather than wrapped to 40, and the slider moved to 3600 posts
    // nothing either, so the colour remains red.
    commit(page->field(SlidersColorPanel::hsvSet, 0), "400");
    EXPECT_TRUE(posts.colors.empty());
    commit(page->field(SlidersColorPanel::hsvSet, 0), "120");
    EXPECT_TRUE(nearWellColor(chooser->color(), {0, 1, 0, 1}));

    page->switchSliders(SlidersColorPanel::graySet);
    // The grey slider runs in ten-thousandths: 2500 / 10000 = 0.25 in all three channels, with
    // alpha still 1.
    page->slider(SlidersColorPanel::graySet, 0)->setValue(2500);
    EXPECT_TRUE(nearWellColor(chooser->color(), {0.25f, 0.25f, 0.25f, 1}));
}

// ---- The wheel and lists pages

TEST_F(ChooserTest, WheelPointsGiveHueAndSaturationAndGreysKeepTheHue) {
    ColorControl chooser(*defaults);
    auto* page = static_cast<qik::ui::WheelColorPanel*>(chooser.panel(ColorControl::wheelPanel));
    ASSERT_TRUE(page);
    page->resize(256, 200);
    const qik::ui::PickerRect w = page->wheelRect();
    const qik::ui::PickerPoint c = w.centre();
    // Points at this distance from the centre lie on the rim of the disc, where saturation is 1.
    const double r = qik::ui::wheelDiscRadius(w);
    chooser.setColor({0, 0, 1, 1});
    struct Case {
        qik::ui::PickerPoint at;
        float hue;
        float saturation;
    } cases[] = {{c, 0, 0}, {{c.x + r, c.y}, 90, 1}, {{c.x, c.y + r}, 0, 1}, {{c.x - r, c.y}, 270, 1}};
    for (const auto& k : cases) {
        const QPointF at = page->widgetPoint(k.at);
        sendWellMouse(page, QEvent::MouseButtonPress, at);
        sendWellMouse(page, QEvent::MouseButtonRelease, at);
        EXPECT_NEAR(page->hsv().hue, k.hue, 1e-3) << k.hue;
        EXPECT_NEAR(page->hsv().saturation, k.saturation, 1e-3);
    }
    // Yellow has hue 60, and the grey that follows must not disturb it.
    chooser.setColor({1, 1, 0, 1});
    chooser.setColor({0.5f, 0.5f, 0.5f, 1});
    EXPECT_NEAR(page->hsv().hue, 60, 1e-3);
    chooser.setColor({0, 1, 0, 1});
    ColorPosts posts(ColorControl::colorDidChangeNotification, &chooser);
    // 5000 / 10000 = 0.5. Green had value 1, so moving the slider is one real change and gives one
    // post.
    page->ui().valueSlider->setValue(5000);
    ASSERT_EQ(posts.colors.size(), 1u);
    EXPECT_NEAR(posts.colors[0].value(), 0.5, 1e-4);
}

TEST_F(ChooserTest, ListsShowTheRememberedListAndSendARowOnce) {
    defaults->set(qik::ui::ListsColorPanel::selectedColorListDefaultsKey, std::string("Crayons"));
    ColorControl chooser(*defaults);
    chooser.switchPanel(ColorControl::listsPanel);
    auto* page = static_cast<qik::ui::ListsColorPanel*>(chooser.panel(ColorControl::listsPanel));
    EXPECT_EQ(page->chosenList(), 1);
    EXPECT_EQ(page->ui().colorsTableView->count(), static_cast<int>(qik::ui::namedColorLists()[1].colors.size()));
    ColorPosts posts(ColorControl::colorDidChangeNotification, &chooser);
    page->ui().colorsTableView->setCurrentRow(0);
    // Choosing the row that is already current is no change for a Qt list, so the second call must
    // not send the colour again.
    page->ui().colorsTableView->setCurrentRow(0);
    EXPECT_EQ(posts.colors.size(), 1u);
    page->chooseList(2);
    // Lists are remembered by name, not by index.
    EXPECT_EQ(defaults->string(qik::ui::ListsColorPanel::selectedColorListDefaultsKey), "Web Safe Colors");
    // A name without a translation comes back unchanged, so a list entry still has some text to
    // show.
    EXPECT_EQ(qik::ui::localizedCrayonName("No Such Crayon"), "No Such Crayon");
}

// ---- The swatch

TEST_F(ChooserTest, SwatchClicksSetTheChooserOnlyWhenEnabledAndReleasedInside) {
    ColorControl chooser(*defaults);
    qik::ui::ColorSwatch swatch;
    swatch.resize(16, 16);
    swatch.setColor(QColor(255, 0, 0));
    swatch.setColorPanel(chooser.panel(chooser.selectedPanelTag()));
    // The swatch is 16 wide. A release at x = 17 is outside and cancels the click, while one at 13
    // is still inside. In the disabled case press and release are both inside, so the disabled
    // state alone has to stop it.
    struct Case {
        bool enabled;
        QPointF press;
        QPointF release;
        bool takes;
    } cases[] = {{true, {14, 8}, {17, 8}, false}, {false, {8, 8}, {8, 8}, false}, {true, {8, 8}, {13, 8}, true}};
    for (const auto& c : cases) {
        // Back to black before each case, so a red left by an earlier one cannot pass for a new
        // choice.
        chooser.setColor({0, 0, 0, 1});
        swatch.setEnabled(c.enabled);
        sendWellMouse(&swatch, QEvent::MouseButtonPress, c.press);
        sendWellMouse(&swatch, QEvent::MouseMove, c.release);
        sendWellMouse(&swatch, QEvent::MouseButtonRelease, c.release);
        EXPECT_EQ(nearWellColor(chooser.color(), {1, 0, 0, 1}, 1e-3f), c.takes) << c.enabled << c.release.x();
    }
}

} // namespace

namespace {

TEST(ColorNamesTest, NearestNamePrefersExactAppleMatchesAndNeverGreysForColours) {
    struct Case {
        PixelRGBA32 color;
        const char* name;
    } cases[] = {
        {{1, 0, 0, 1}, "Red"},               // exact in "Apple": "Maraschino" of "Crayons" is not consulted
        {{0.6f, 0.4f, 0.2f, 0.3f}, "Brown"}, // alpha ignored
        {{0.12f, 0.1f, 0.1f, 1}, "Cayenne"}, // coloured: the nearer greys are refused
        {{0.1f, 0.1f, 0.1f, 1}, "Lead"},     // a grey may be named by a grey
    };
    // The last two colours differ by 0.02 in red alone, yet get different names: that slight tint
    // is enough to rule out the greys as candidates.
    for (const auto& c : cases) {
        EXPECT_EQ(qik::ui::nearestColorName(c.color, cg::ColorSpace::sRGB()).toStdString(), c.name)
            << c.color.red() << " " << c.color.green() << " " << c.color.blue();
    }
}

} // namespace

namespace {

using qik::ui::ColorInspector;

// Collects the regions a widget is asked to repaint.
class PaintRegions final : public QObject {
public:
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // The cast is valid because the type was checked just above. The region is copied, as
            // the event does not outlive its delivery.
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        }
        // Returning false lets the event go on to the widget, which then paints as usual.
        return false;
    }
};

TEST(ColorInspectorTest, StartsInPercentAndIgnoresUnknownModes) {
    // A stored number that names no mode, such as 0 or 5, is treated like a missing one and gives
    // percent.
    struct Case {
        std::optional<std::int64_t> stored;
        ColorInspector::DisplayMode mode;
    } cases[] = {{std::nullopt, ColorInspector::DisplayMode::rgbPercent},
                 {3, ColorInspector::DisplayMode::rgb8BitLevels},
                 {5, ColorInspector::DisplayMode::rgbPercent},
                 {0, ColorInspector::DisplayMode::rgbPercent}};
    for (const auto& c : cases) {
        auto defaults = fnd::UserDefaults::makeForTesting();
        if (c.stored) {
            defaults->set(ColorInspector::displayModeDefaultsKey, *c.stored);
        }
        ColorInspector inspector(*defaults);
        EXPECT_EQ(inspector.mode(), c.mode) << c.stored.value_or(-1);
        // Before any colour is set there is nothing to show, so the field is empty rather than
        // zero.
        EXPECT_TRUE(inspector.fieldText(0).isEmpty());
    }
    auto defaults = fnd::UserDefaults::makeForTesting();
    ColorInspector inspector(*defaults);
    const QString file = QString::fromStdString((ui::test::temporaryRoot() / "inspector-state.ini").string());
    QSettings state(file, QSettings::IniFormat);
    // An unknown mode in the state leaves the current one in place, whereas 1 below is a known
    // mode and is taken.
    state.setValue("displayMode", 5);
    inspector.restoreState(state);
    EXPECT_EQ(inspector.mode(), ColorInspector::DisplayMode::rgbPercent);
    state.setValue("displayMode", 1);
    inspector.restoreState(state);
    EXPECT_EQ(inspector.mode(), ColorInspector::DisplayMode::hsv);
    // As with the chooser, restoring leaves the defaults alone; the explicit change on the next
    // line is what writes them.
    EXPECT_FALSE(defaults->object(ColorInspector::displayModeDefaultsKey));
    inspector.changeDisplayMode(4);
    EXPECT_EQ(defaults->integer(ColorInspector::displayModeDefaultsKey), 4);
    // 7 is no mode, so the inspector stays with the one set by 4.
    inspector.changeDisplayMode(7);
    EXPECT_EQ(inspector.mode(), ColorInspector::DisplayMode::rgb16BitLevels);
}

TEST(ColorInspectorTest, FieldsInEachNotation) {
    auto defaults = fnd::UserDefaults::makeForTesting();
    ColorInspector inspector(*defaults);
    // Taken from the locale, since the percent sign is not the same character everywhere.
    const QString pc = QLocale().percent();
    struct Case {
        ColorInspector::DisplayMode mode;
        PixelRGBA32 color;
        // A grey has no hue, so that field is empty instead of showing a misleading 0. In 8-bit
        // levels 0.5 * 255 = 127.5 is shown as 128.
        std::array<QString, 3> texts;
    } cases[] = {
        {ColorInspector::DisplayMode::hsv, {0.5f, 0.5f, 0.5f, 1}, {QString(), "0" + pc, "50" + pc}},
        {ColorInspector::DisplayMode::rgbPercent, {1, 0.5f, 0, 1}, {"100" + pc, "50" + pc, "0" + pc}},
        {ColorInspector::DisplayMode::rgb8BitLevels, {1, 0.5f, 0, 1}, {"255", "128", "0"}},
    };
    for (const auto& c : cases) {
        inspector.setDisplayMode(c.mode);
        inspector.setColor(c.color);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(inspector.fieldText(i), c.texts[static_cast<std::size_t>(i)]) << static_cast<int>(c.mode) << i;
        }
    }
}

TEST(ColorInspectorTest, ABlueOnlyChangeRepaintsOnlyTheThirdNumber) {
    auto defaults = fnd::UserDefaults::makeForTesting();
    ColorInspector inspector(*defaults);
    inspector.resize(inspector.sizeHint());
    inspector.setColor(PixelRGBA32(0.2f, 0.4f, 0.6f, 1));
    inspector.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&inspector));
    // The first paints cover the whole widget, so they have to be over before the filter is
    // installed; otherwise they would be recorded as well.
    ui::test::settle();
    PaintRegions paints;
    inspector.installEventFilter(&paints);
    // Red and green keep their exact values, so the texts of the first two numbers stay the same.
    inspector.setColor(PixelRGBA32(0.2f, 0.4f, 0.9f, 1));
    // Qt gathers update requests and paints later from the event loop, so it has to run before the
    // regions are read.
    ui::test::settle();
    inspector.removeEventFilter(&paints);
    // Without this check an inspector that never repainted would pass, because the loop below
    // would have nothing to look at.
    ASSERT_FALSE(paints.regions.empty());
    for (const QRegion& region : paints.regions) {
        EXPECT_TRUE(QRegion(inspector.numberRect(2)).contains(region.boundingRect()));
        // The first two numbers must lie outside what is repainted, which would not hold if a new
        // colour updated the whole inspector.
        EXPECT_FALSE(region.intersects(inspector.numberRect(0)));
        EXPECT_FALSE(region.intersects(inspector.numberRect(1)));
    }
}

} // namespace
