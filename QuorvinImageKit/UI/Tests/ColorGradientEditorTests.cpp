// The gradient bar driven through real mouse and drag events: adding, dragging, removing and
// inspecting stops and midpoints, colour drops, the popups and the shared colour dialog.
#include "QuorvinImageKit/UI/Colors/ColorGradientEditor.hpp"

#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinImageKit/UI/Colors/ColorControl.hpp"
#include "QuorvinImageKit/UI/Colors/ColorPanelLink.hpp"

#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QApplication>
#include <QColorDialog>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using qic::ColorGradient;
using qic::ColorStop;
using qic::OpacityStop;
using qic::PixelRGBA32;
using qik::ui::ColorGradientEditor;
using qik::ui::ColorGradientItem;
using GradientItemKind = qik::ui::ColorGradientItemType;
using EditorPoint = qik::ui::GradientEditorPoint;

// Records each report from the editor. Setting a different gradient reports as well, so tests that
// prepare one set calls back to 0 before counting.
struct GradientEditorTestDelegate final : qik::ui::ColorGradientEditorDelegate {
    void colorGradientEditorDidChange(ColorGradientEditor& editor) override {
        ++calls;
        // Read from the editor inside the callback, so a test comparing last also checks that the
        // new gradient is in place before the delegate hears of it.
        last = editor.gradient();
    }
    int calls = 0;
    ColorGradient last;
};

// An editor 218 points wide: its bar runs from x 9 to 209 (200 points), colour stops at y 9
// and opacity stops at y 35, counted from the bottom.
struct GradientEditorFixture {
    GradientEditorFixture() {
        editor = std::make_unique<ColorGradientEditor>();
        // The width fixes the arithmetic of the tests: 218 less 9 points at either side leaves
        // 200, so one point is 0.005 of the gradient.
        editor->resize(218, 44);
        editor->setDelegate(&delegate);
        editor->show();
        ui::test::settle();
    }
    // Cut first, so that destroying the editor reports nothing.
    ~GradientEditorFixture() { editor->setDelegate(nullptr); }

    // 0 gives 9, 0.25 gives 59 and 1 gives 209. Locations outside 0 to 1 are allowed and lie
    // beyond the bar: 1.4 gives 289, which the drags past the ends use.
    [[nodiscard]] double x(double location) const { return 9 + 200 * location; }
    // As y counts upwards, a negative dy goes below the colour stops, away from the bar; for the
    // opacity row the way out is a positive one.
    [[nodiscard]] EditorPoint colorRow(double location, double dy = 0) const { return {x(location), 9 + dy}; }
    [[nodiscard]] EditorPoint opacityRow(double location, double dy = 0) const { return {x(location), 35 + dy}; }

    // Converts from the bottom-up editor point to widget coordinates and delivers at once through
    // sendEvent(), without waiting for the event loop. The set of held buttons is empty on
    // release, since Qt reports the state after the event.
    void mouse(QEvent::Type type, const EditorPoint& at) const {
        const QPointF p = editor->widgetPoint(at);
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, p, editor->mapToGlobal(p), Qt::LeftButton, buttons, {});
        QApplication::sendEvent(editor.get(), &event);
    }
    void press(const EditorPoint& at) const { mouse(QEvent::MouseButtonPress, at); }
    void move(const EditorPoint& at) const { mouse(QEvent::MouseMove, at); }
    void release(const EditorPoint& at) const { mouse(QEvent::MouseButtonRelease, at); }
    void click(const EditorPoint& at) const {
        press(at);
        release(at);
    }
    // Passes through the halfway point, so the editor sees two moves before the release, the last
    // of them exactly at the target.
    void drag(const EditorPoint& from, const EditorPoint& to) const {
        press(from);
        move({(from.x + to.x) / 2, (from.y + to.y) / 2});
        move(to);
        release(to);
    }
    // Differs from move() in that no button is down, so the editor takes it as plain pointing and
    // not as part of a drag.
    void hover(const EditorPoint& at) const {
        const QPointF p = editor->widgetPoint(at);
        QMouseEvent event(QEvent::MouseMove, p, editor->mapToGlobal(p), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(editor.get(), &event);
    }
    // Either popup may be missing. Settling afterwards lets the closing finish, so the editor's
    // popup getters are empty again when a test asks.
    void closePopups() const {
        for (QWidget* w : {editor->colorStopPopover(), editor->opacityStopPopover()}) {
            if (w) {
                w->close();
            }
        }
        ui::test::settle();
    }

    GradientEditorTestDelegate delegate;
    std::unique_ptr<ColorGradientEditor> editor;
};

// A new gradient already has a stop at either end, so the red one in the middle gets index 1 of
// three.
ColorGradient threeColorStops() {
    ColorGradient g;
    g.addColorStop(ColorStop({1, 0, 0, 1}, 0.5));
    return g;
}

// The tolerance lies below one 8-bit step, 1/255 or about 0.0039, so a colour off by a single
// level is still noticed while float rounding is not.
bool nearGradientLevel(double a, double b) { return std::abs(a - b) < 1e-3; }
// Red, green and blue may be off by rounding, but alpha must match exactly.
bool nearStopColor(const PixelRGBA32& a, const PixelRGBA32& b) {
    return nearGradientLevel(a.red(), b.red()) && nearGradientLevel(a.green(), b.green()) &&
           nearGradientLevel(a.blue(), b.blue()) && a.alpha() == b.alpha();
}

TEST(ColorGradientEditorTest, ANewEditorHasNothingSelectedTrackedOrMarked) {
    ColorGradientEditor editor;
    for (const ColorGradientItem& item : {editor.selectedItem(), editor.trackedItem(), editor.removalCandidate()}) {
        EXPECT_EQ(item.type, GradientItemKind::none);
        // Index 0 is also that of a real first stop, so it is the type that tells whether there is
        // an item at all.
        EXPECT_EQ(item.index, 0);
    }
    EXPECT_FALSE(editor.dropTargetColorStopIndex());
    EXPECT_EQ(editor.gradient(), ColorGradient());
    EXPECT_EQ(editor.selectedOpacityStopOpacity(), 0);
}

TEST(ColorGradientEditorTest, AStripClickAddsAStopWithWhatTheGradientShowsThere) {
    GradientEditorFixture f;
    ColorGradient start;
    // The opacity now falls from 1 at the start to 0 at the end, which gives each place on the bar
    // a value of its own to check.
    start.changeOpacityOfStop(1, 0);
    f.editor->setGradient(start);
    f.delegate.calls = 0;

    f.click(f.colorRow(0.25, -5));
    const auto& colors = f.editor->gradient().colorStops();
    ASSERT_EQ(colors.size(), 3u);
    EXPECT_TRUE(nearGradientLevel(colors[1].location(), 0.25));
    EXPECT_EQ(colors[1].midPoint(), 0.5);
    // The gradient shows an opacity of 0.75 here, but that belongs to the opacity row. The new
    // colour stop itself stays opaque.
    EXPECT_EQ(colors[1].color().alpha(), 1.0f);
    // Measured against the gradient from before the click, as the edited one already contains the
    // new stop.
    EXPECT_TRUE(nearGradientLevel(colors[1].color().red(), start.colorAtLocation(0.25).red()));
    EXPECT_EQ(f.editor->selectedItem().type, GradientItemKind::none) << "the new stop is not selected";
    EXPECT_EQ(f.delegate.calls, 1);

    f.click(f.opacityRow(0.75, 5));
    const auto& opacities = f.editor->gradient().opacityStops();
    ASSERT_EQ(opacities.size(), 3u);
    // 1 falling to 0 leaves 0.25 at three quarters of the way.
    EXPECT_TRUE(nearGradientLevel(opacities[1].opacity(), 0.25));
    EXPECT_EQ(f.delegate.calls, 2);
    EXPECT_FALSE(f.editor->colorStopPopover());
    EXPECT_FALSE(f.editor->opacityStopPopover());
}

TEST(ColorGradientEditorTest, AClickWithinNinePointsOfAStopHitsTheStop) {
    GradientEditorFixture f;
    // 8.5 points to the side still counts as the stop, so nothing is added and the stop is
    // selected.
    f.click({f.x(0) + 8.5, 9});
    EXPECT_EQ(f.editor->gradient().colorStops().size(), 2u);
    EXPECT_EQ(f.editor->selectedItem(), (ColorGradientItem{GradientItemKind::colorStop, 0}));
    // The click on the stop opened its inspector, which has to go before the next click.
    f.closePopups();
    f.click({f.x(1) - 8.5, 35});
    EXPECT_EQ(f.editor->gradient().opacityStops().size(), 2u);
    EXPECT_EQ(f.editor->selectedItem(), (ColorGradientItem{GradientItemKind::opacityStop, 1}));
    f.closePopups();
    f.click({f.x(1) - 9.5, 35});
    EXPECT_EQ(f.editor->gradient().opacityStops().size(), 3u) << "just beyond the square: the strip";
}

TEST(ColorGradientEditorTest, ADraggedStopStopsShortOfItsNeighboursAndAtTheEnds) {
    GradientEditorFixture f;
    f.editor->setGradient(threeColorStops());
    f.drag(f.colorRow(0.5), f.colorRow(1.4));
    const double middle = f.editor->gradient().colorStops()[1].location();
    EXPECT_LT(middle, 1.0);
    // The neighbour sits at 1.0, so the stop ends at the largest double below it. The locations
    // stay strictly ordered, and index 1 goes on naming the red stop throughout the drag.
    EXPECT_EQ(middle, std::nextafter(1.0, 0.0));
    EXPECT_EQ(f.editor->gradient().colorStops()[1].color(), (PixelRGBA32{1, 0, 0, 1})) << "never reordered";

    f.editor->setGradient(threeColorStops());
    f.drag(f.colorRow(0.5), f.colorRow(-0.3));
    EXPECT_EQ(f.editor->gradient().colorStops()[1].location(), std::nextafter(0.0, 1.0));

    // The outer stops have no neighbour on their outer side, so they may reach 0.0 and 1.0
    // themselves. They are moved inwards first to give the drags somewhere to go.
    ColorGradient ends = threeColorStops();
    ends.changeLocationOfColorStop(0, 0.2);
    ends.changeLocationOfColorStop(2, 0.8);
    f.editor->setGradient(ends);
    f.drag(f.colorRow(0.2), f.colorRow(-0.5));
    EXPECT_EQ(f.editor->gradient().colorStops()[0].location(), 0.0);
    f.drag(f.colorRow(0.8), f.colorRow(1.5));
    EXPECT_EQ(f.editor->gradient().colorStops()[2].location(), 1.0);
}

// The threshold decides between two outcomes that exclude each other: at 1.5 points the inspector
// opens and the gradient stays as it is, at 1.6 the stop moves and no inspector appears.
TEST(ColorGradientEditorTest, UpToOneAndAHalfPointsIsAClickThatOpensTheInspector) {
    GradientEditorFixture f;
    const EditorPoint stop = f.opacityRow(0);
    f.press(stop);
    f.move({stop.x + 1.5, stop.y});
    f.release({stop.x + 1.5, stop.y});
    EXPECT_TRUE(f.editor->opacityStopPopover());
    EXPECT_EQ(f.editor->gradient(), ColorGradient()) << "a click moves nothing";
    f.closePopups();

    f.press(stop);
    f.move({stop.x + 1.6, stop.y});
    f.release({stop.x + 1.6, stop.y});
    EXPECT_FALSE(f.editor->opacityStopPopover());
    // 1.6 points on a bar of 200 is a location of about 0.008, so being above 0 is all that is
    // asked.
    EXPECT_GT(f.editor->gradient().opacityStops()[0].location(), 0.0);
}

TEST(ColorGradientEditorTest, AStopDraggedOffItsSideIsRemovedOnlyFromARowOfThree) {
    GradientEditorFixture f;
    // Two stops: 30 points below removes nothing and marks nothing.
    f.press(f.colorRow(1));
    // A colour stop leaves on its own side of the bar, downwards, which is why the distance is
    // negative.
    f.move(f.colorRow(1, -30));
    EXPECT_EQ(f.editor->removalCandidate().type, GradientItemKind::none);
    EXPECT_NE(f.editor->cursor().shape(), Qt::ForbiddenCursor);
    f.release(f.colorRow(1, -30));
    EXPECT_EQ(f.editor->gradient().colorStops().size(), 2u);

    // Three: beyond 18 points it is the candidate and goes on release.
    f.editor->setGradient(threeColorStops());
    f.press(f.colorRow(0.5));
    // Exactly 18 points is still inside; the next move, one point further, marks the stop. Both
    // limits are tried in one gesture, so the mark has to be worked out anew on each move.
    f.move(f.colorRow(0.5, -18));
    EXPECT_EQ(f.editor->removalCandidate().type, GradientItemKind::none) << "18 points is not beyond";
    f.move(f.colorRow(0.5, -19));
    EXPECT_EQ(f.editor->removalCandidate(), (ColorGradientItem{GradientItemKind::colorStop, 1}));
    EXPECT_EQ(f.editor->cursor().shape(), Qt::ForbiddenCursor);
    f.release(f.colorRow(0.5, -19));
    EXPECT_EQ(f.editor->gradient().colorStops().size(), 2u);
    EXPECT_EQ(f.editor->removalCandidate().type, GradientItemKind::none);

    // Back within 18 points before the release keeps it.
    f.editor->setGradient(threeColorStops());
    f.press(f.colorRow(0.5));
    // First far enough to be marked, then back inside, so the removal depends on where the release
    // happens and not on how far the drag once went.
    f.move(f.colorRow(0.5, -25));
    f.move(f.colorRow(0.5, -10));
    EXPECT_EQ(f.editor->removalCandidate().type, GradientItemKind::none);
    f.release(f.colorRow(0.5, -10));
    EXPECT_EQ(f.editor->gradient().colorStops().size(), 3u);

    // Opacity stops go upwards.
    ColorGradient opacities;
    opacities.addOpacityStop(OpacityStop(0.5, 0.5));
    f.editor->setGradient(opacities);
    // 19 points above the row, one beyond the limit.
    f.drag(f.opacityRow(0.5), f.opacityRow(0.5, 19));
    EXPECT_EQ(f.editor->gradient().opacityStops().size(), 2u);
}

TEST(ColorGradientEditorTest, RemovingTheSelectedStopLeavesNoSelection) {
    GradientEditorFixture f;
    ColorGradient g;
    g.addOpacityStop(OpacityStop(0.5, 0.5));
    // An opacity of its own for the last stop, so a stray write to it would show. Once the middle
    // stop is gone, this one moves from index 2 to index 1.
    g.changeOpacityOfStop(2, 0.2);
    f.editor->setGradient(g);
    f.drag(f.opacityRow(0.5), f.opacityRow(0.5, 25));
    ASSERT_EQ(f.editor->gradient().opacityStops().size(), 2u);
    EXPECT_EQ(f.editor->selectedItem().type, GradientItemKind::none);
    // The index of the removed stop now names the last one: it must not be edited.
    f.editor->setSelectedOpacityStopOpacity(0.9);
    EXPECT_EQ(f.editor->gradient().opacityStops()[1].opacity(), 0.2);
    // With nothing selected the getter answers 0, not the opacity of some stop.
    EXPECT_EQ(f.editor->selectedOpacityStopOpacity(), 0);

    // The selected last stop of three, then a gradient of two set from outside.
    f.editor->setGradient(g);
    f.click(f.opacityRow(1));
    f.closePopups();
    ASSERT_EQ(f.editor->selectedItem(), (ColorGradientItem{GradientItemKind::opacityStop, 2}));
    // The new gradient has only the indices 0 and 1, so a selection of 2 kept from before would
    // point past its end.
    f.editor->setGradient(ColorGradient());
    EXPECT_EQ(f.editor->selectedItem().type, GradientItemKind::none);
    EXPECT_EQ(f.editor->selectedOpacityStopOpacity(), 0);
}

TEST(ColorGradientEditorTest, EqualNeighboursHaveNoMidpointAndTheClickFallsToTheStrip) {
    GradientEditorFixture f;
    ColorGradient g;
    // The first two stops become the same red, so a midpoint between them would change nothing. A
    // midpoint carries the index of the stop on its right: 1 is the one between stops 0 and 1.
    g.changeColorOfStop(0, {1, 0, 0, 1});
    g.addColorStop(ColorStop({1, 0, 0, 1}, 0.5));
    f.editor->setGradient(g);
    EXPECT_FALSE(f.editor->midPointRect(GradientItemKind::colorStopMidPoint, 1));
    EXPECT_TRUE(f.editor->midPointRect(GradientItemKind::colorStopMidPoint, 2));
    // 0.25 is where that midpoint would sit, halfway between 0 and 0.5. With no handle there the
    // click adds a stop, which makes four.
    f.click(f.colorRow(0.25));
    EXPECT_EQ(f.editor->gradient().colorStops().size(), 4u);
}

TEST(ColorGradientEditorTest, AMidpointDragMovesByTheSpanBetweenTheSquares) {
    GradientEditorFixture f;
    // With stops at 0 and 1 and a midpoint of 0.5, the handle sits in the middle of the bar, so
    // this press takes hold of it.
    f.press(f.colorRow(0.5));
    ASSERT_EQ(f.editor->trackedItem(), (ColorGradientItem{GradientItemKind::colorStopMidPoint, 1}));
    // The span is 200 − 18 points: 18.2 points right is a tenth.
    f.move(f.colorRow(0.5 + 18.2 / 200));
    f.release(f.colorRow(0.5 + 18.2 / 200));
    // 18.2 of the 182 points is 0.1, added to 0.5. Dividing by the full 200 would give 0.591,
    // which the tolerance does not let through.
    EXPECT_TRUE(nearGradientLevel(f.editor->gradient().colorStops()[1].midPoint(), 0.6));

    // Stops brought within 18 points of each other under a running midpoint drag leave no span:
    // the midpoint stays as it was, a number.
    ColorGradient g;
    g.addColorStop(ColorStop({1, 0, 0, 1}, 0.9));
    f.editor->setGradient(g);
    // Halfway between the stops at 0 and 0.9.
    f.press(f.colorRow(0.45));
    ASSERT_EQ(f.editor->trackedItem(), (ColorGradientItem{GradientItemKind::colorStopMidPoint, 1}));
    ColorGradient close = g;
    // 18 of 200 points apart, so once the squares' 18 points are taken off, the span is 0.
    // Dividing the movement by it would give infinity or NaN.
    close.changeLocationOfColorStop(1, 0.0 + 18.0 / 200);
    // Set while the button is still down, so the drag goes on with stops that have moved under it.
    f.editor->setGradient(close);
    f.move(f.colorRow(0.8));
    const double mid = f.editor->gradient().colorStops()[1].midPoint();
    EXPECT_FALSE(std::isnan(mid));
    EXPECT_EQ(mid, 0.5);
    f.release(f.colorRow(0.8));
}

TEST(ColorGradientEditorTest, SettingTellsTheDelegateOnlyOfADifferentGradient) {
    GradientEditorFixture f;
    // Equal to what the editor starts with, so there is nothing to tell.
    f.editor->setGradient(ColorGradient());
    EXPECT_EQ(f.delegate.calls, 0);
    f.editor->setGradient(threeColorStops());
    EXPECT_EQ(f.delegate.calls, 1);
    EXPECT_EQ(f.delegate.last, threeColorStops());
    f.editor->reverseGradient();
    EXPECT_EQ(f.delegate.calls, 2);
    // Compared with a small tolerance, as the reversed location is computed; the white that used
    // to end the gradient now begins it.
    EXPECT_NEAR(f.editor->gradient().colorStops()[1].location(), 0.5, 1e-12);
    EXPECT_EQ(f.editor->gradient().colorStops()[0].color(), (PixelRGBA32{1, 1, 1, 1}));
}

TEST(ColorGradientEditorTest, TheCursorShowsWhatAClickOrReleaseWouldDo) {
    GradientEditorFixture f;
    // At 0.5 the midpoint's handle sits on the row itself. Six points below it the strip answers,
    // where a click would add a stop, hence the hand.
    f.hover(f.colorRow(0.5, -6));
    EXPECT_EQ(f.editor->cursor().shape(), Qt::PointingHandCursor);
    f.hover(f.opacityRow(0.5, 6));
    EXPECT_EQ(f.editor->cursor().shape(), Qt::PointingHandCursor);
    f.hover(f.colorRow(0));
    EXPECT_EQ(f.editor->cursor().shape(), Qt::ArrowCursor);
}

// A colour dragged over the editor as another program offers one.
struct GradientEditorColorDrag {
    explicit GradientEditorColorDrag(const QColor& color) { data.setColorData(color); }
    // Sends the enter and then a move at the same place, as a real drag does. The answer comes
    // from the move, the event that asks about the current position.
    bool enter(ColorGradientEditor& editor, const QPointF& at) {
        QDragEnterEvent event(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&editor, &event);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&editor, &move);
        return move.isAccepted();
    }
    // Delivered whether or not the drag was accepted before, so a refusal here is the editor's own
    // and not due to the drop never arriving.
    bool drop(ColorGradientEditor& editor, const QPointF& at) {
        QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&editor, &event);
        return event.isAccepted();
    }
    // The events only hold a pointer to this data, so it is a member that outlives them.
    QMimeData data;
};

TEST(ColorGradientEditorTest, AColourIsTakenOnlyOverAColourStop) {
    GradientEditorFixture f;
    GradientEditorColorDrag drag(QColor(255, 128, 0));
    EXPECT_FALSE(drag.enter(*f.editor, f.editor->widgetPoint(f.opacityRow(0))));
    EXPECT_FALSE(f.editor->dropTargetColorStopIndex());
    EXPECT_FALSE(drag.drop(*f.editor, f.editor->widgetPoint(f.opacityRow(0))));
    // Height 22 lies midway between the two rows, on the bar itself and off every stop.
    EXPECT_FALSE(drag.enter(*f.editor, f.editor->widgetPoint({f.x(0.5), 22})));
    EXPECT_EQ(f.editor->gradient(), ColorGradient());

    EXPECT_TRUE(drag.enter(*f.editor, f.editor->widgetPoint(f.colorRow(1))));
    EXPECT_EQ(f.editor->dropTargetColorStopIndex(), 1);
    EXPECT_TRUE(drag.drop(*f.editor, f.editor->widgetPoint(f.colorRow(1))));
    EXPECT_FALSE(f.editor->dropTargetColorStopIndex());
    const PixelRGBA32 taken = f.editor->gradient().colorStops()[1].color();
    EXPECT_TRUE(nearGradientLevel(taken.red(), 1));
    EXPECT_TRUE(nearGradientLevel(taken.green(), 128 / 255.0));
    EXPECT_TRUE(nearGradientLevel(taken.blue(), 0));
    // Just the accepted drop is reported; the refused ones before it left the count alone.
    EXPECT_EQ(f.delegate.calls, 1);
}

TEST(ColorGradientEditorTest, ADragShowsOneLocationWindowThatFollowsTheStop) {
    GradientEditorFixture f;
    f.editor->setGradient(threeColorStops());
    f.press(f.colorRow(0.5));
    // A press alone may still become a click, so the window waits for the first real move.
    EXPECT_FALSE(f.editor->locationIndicator());
    f.move(f.colorRow(0.6));
    QWidget* indicator = f.editor->locationIndicator();
    ASSERT_TRUE(indicator);
    EXPECT_TRUE(indicator->isVisible());
    // The window must not take the activation from the editor while the drag is running.
    EXPECT_TRUE(indicator->testAttribute(Qt::WA_ShowWithoutActivating));
    const int firstX = indicator->x();
    // Screen coordinates grow downwards, unlike the editor's own points, so a larger y is lower.
    EXPECT_GT(indicator->y(), f.editor->mapToGlobal(QPoint(0, 0)).y()) << "below a colour stop";
    f.move(f.colorRow(0.7));
    EXPECT_EQ(f.editor->locationIndicator(), indicator) << "one window for the gesture";
    EXPECT_GT(indicator->x(), firstX);
    // Built with the same locale as the user's, so the test does not depend on how that locale
    // writes digits.
    EXPECT_EQ(f.editor->locationLabel()->text(), QLocale().toString(70.0, 'f', 0) + QStringLiteral(" %"));
    f.release(f.colorRow(0.7));
    // The window lasts as long as the gesture and is gone right after the release, without any
    // settling.
    EXPECT_FALSE(f.editor->locationIndicator());
}

TEST(ColorGradientEditorTest, TheOpacityInspectorEditsTheStopStepByStep) {
    GradientEditorFixture f;
    f.click(f.opacityRow(1));
    ASSERT_TRUE(f.editor->opacityStopPopover());
    ASSERT_TRUE(f.editor->opacitySlider());
    // The slider and the field work in percent while the stop holds 0 to 1, so the 30 set below
    // becomes 0.3.
    EXPECT_EQ(f.editor->opacitySlider()->value(), 100);
    f.editor->opacitySlider()->setValue(30);
    EXPECT_TRUE(nearGradientLevel(f.editor->gradient().opacityStops()[1].opacity(), 0.3));
    EXPECT_EQ(f.delegate.calls, 1);
    f.editor->opacityField()->setValue(60);
    EXPECT_TRUE(nearGradientLevel(f.editor->gradient().opacityStops()[1].opacity(), 0.6));
    EXPECT_EQ(f.editor->opacitySlider()->value(), 60);
    // The field also moves the slider to 60. That must not come back as another edit, or the count
    // would be 3.
    EXPECT_EQ(f.delegate.calls, 2);
    f.closePopups();
    EXPECT_FALSE(f.editor->opacityStopPopover());
    // The slider goes with its popup, so it must be fetched again after each opening and never
    // kept.
    EXPECT_FALSE(f.editor->opacitySlider());
}

TEST(ColorGradientEditorTest, TheColourInspectorsChooserEditsTheStopUntilItCloses) {
    GradientEditorFixture f;
    ColorGradient g;
    g.changeColorOfStop(1, {0.2f, 0.4f, 0.6f, 1});
    f.editor->setGradient(g);
    // Setting the gradient above was reported too; only the chooser's edit is to be counted.
    f.delegate.calls = 0;
    f.click(f.colorRow(1));
    ASSERT_TRUE(f.editor->colorStopPopover());
    qik::ui::ColorControl* chooser = f.editor->colorStopColorControl();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->color(), (PixelRGBA32{0.2f, 0.4f, 0.6f, 1}));
    EXPECT_TRUE(chooser->hasColorSamplerButton());
    chooser->setColor({0, 1, 0, 1});
    EXPECT_EQ(f.editor->gradient().colorStops()[1].color(), (PixelRGBA32{0, 1, 0, 1}));
    EXPECT_EQ(f.delegate.calls, 1);
    f.closePopups();
    EXPECT_FALSE(f.editor->colorStopPopover());
}

TEST(ColorGradientEditorTest, WithThePreferenceOnAStopClickLinksTheSharedDialog) {
    // The preference is static, so it holds for every editor in the process. It is switched off
    // again below, before the test ends.
    qik::ui::ColorButton::setUseSystemColorPanel(true);
    // Two editors compete for the one shared dialog, which can serve only a single stop at a time.
    GradientEditorFixture first;
    GradientEditorFixture second;
    ColorGradient g;
    g.changeColorOfStop(0, {1, 0, 0, 1});
    first.editor->setGradient(g);
    first.click(first.colorRow(0));
    EXPECT_FALSE(first.editor->colorStopPopover());
    EXPECT_TRUE(first.editor->isActive());
    ASSERT_TRUE(qik::ui::isSharedColorDialogVisible());
    QColorDialog& dialog = qik::ui::sharedColorDialog();
    // Opacity has stops of its own, so the dialog offers none for a colour.
    EXPECT_FALSE(dialog.testOption(QColorDialog::ShowAlphaChannel));
    EXPECT_EQ(dialog.currentColor().rgb(), QColor(255, 0, 0).rgb());

    // This click takes the dialog over: the first editor loses its link in the same step as the
    // second gains it.
    second.click(second.colorRow(1));
    EXPECT_FALSE(first.editor->isActive());
    EXPECT_TRUE(second.editor->isActive());
    dialog.setCurrentColor(QColor(0, 0, 255));
    EXPECT_TRUE(nearStopColor(second.editor->gradient().colorStops()[1].color(), {0, 0, 1, 1}));
    // The first stop keeps its red, so the dialog's blue went to the linked editor alone.
    EXPECT_EQ(first.editor->gradient().colorStops()[0].color(), (PixelRGBA32{1, 0, 0, 1}));

    // Switching the preference off has to cut the link and close the dialog at once.
    qik::ui::ColorButton::setUseSystemColorPanel(false);
    EXPECT_FALSE(second.editor->isActive());
    EXPECT_FALSE(qik::ui::isSharedColorDialogVisible());
    // The dialog object still exists after closing and can change its colour. With the link cut,
    // the green reaches no stop and the blue stays.
    dialog.setCurrentColor(QColor(0, 255, 0));
    EXPECT_TRUE(nearStopColor(second.editor->gradient().colorStops()[1].color(), {0, 0, 1, 1}));
}

} // namespace
