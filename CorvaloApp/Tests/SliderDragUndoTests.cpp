// A drag of a layer-panel slider with the real mouse is one undo step, however many events
// it takes: the blending options' opacity and fill, the mask's density and feather, and the
// Layer menu's opacity item.
#include "CorvaloApp/LayerPanel/BlendOptionsViewController.hpp"
#include "CorvaloApp/LayerPanel/LayerMaskOptionsViewController.hpp"
#include "CorvaloApp/LayerPanel/OpacityMenuItem.hpp"
#include "CorvaloApp/Tests/LayerPanelTestSupport.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/SliderTestSupport.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QSlider>
#include <QTest>

#include <functional>

namespace corvalo::test {
namespace {

// Drives sliders with mouse events sent straight to the widget and compares the undo count before
// and after. dragSliderKnob builds one drag from a press, five moves and a release, ending a run
// loop cycle after each, so changes that were grouped per event alone would show up as several
// steps. The first test runs four sliders of two panels from a table; the second runs the slider
// inside a popped-up menu. Both read the value from the layer, not from the slider.
void sendSliderMouse(QSlider& slider, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), slider.mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&slider, &event);
}

// Presses the knob, moves it right in several events (each ending as an event of the run loop
// does) and lets go.
void dragSliderKnob(QSlider& slider, fnd::UndoManager& undo) {
    const QPoint start = ui::test::sliderKnobCenter(slider);
    sendSliderMouse(slider, QEvent::MouseButtonPress, start, Qt::LeftButton);
    undo.runLoopCycle();
    // The offsets are 12, 24, 36, 48 and 60 pixels; the release repeats 60, so it adds no movement
    // of its own.
    for (int step = 1; step <= 5; ++step) {
        sendSliderMouse(slider, QEvent::MouseMove, start + QPoint(step * 12, 0), Qt::LeftButton);
        undo.runLoopCycle();
    }
    sendSliderMouse(slider, QEvent::MouseButtonRelease, start + QPoint(60, 0), Qt::NoButton);
    undo.runLoopCycle();
}

class SliderDragUndoTest : public LayerPanelTest {
protected:
    [[nodiscard]] fnd::UndoManager& undo() const { return *page()->undoManager(); }
};

TEST_F(SliderDragUndoTest, ADragOfALayerPanelSliderIsOneUndoStep) {
    const auto target = layer("L1");
    target->addLayerMask(qik::ImageLayer::NewLayerMaskType::revealingAll);
    // The low values leave the knob room to move right. The mask is added first because the
    // density is set through layerMask().
    target->setOpacity(0.1);
    target->setFillOpacity(0.1);
    target->layerMask()->setDensity(0.1);
    // Closes the preparation as its own event, so it cannot merge with the first drag's step.
    undo().runLoopCycle();
    BlendOptionsViewController blending;
    blending.setRepresentedObject(target);
    LayerMaskOptionsViewController mask;
    mask.setRepresentedObject(target);
    struct Case {
        const char* name;
        QWidget* window;
        QSlider* slider;
        std::function<double()> value;
    };
    const Case cases[] = {
        {"opacity", &blending, blending.ui().opacitySlider, [&] { return target->opacity(); }},
        {"fill", &blending, blending.ui().fillOpacitySlider, [&] { return target->fillOpacity(); }},
        {"density", &mask, mask.ui().densitySlider, [&] { return target->layerMask()->density(); }},
        {"feather", &mask, mask.ui().featherSlider, [&] { return target->layerMask()->feather(); }},
    };
    for (const auto& c : cases) {
        c.window->resize(400, c.window->sizeHint().height());
        c.window->show();
        // The window has to be on screen before the drag, which works out the knob's position from
        // the slider as laid out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.window)) << c.name;
        const double before = c.value();
        // Counted afresh for each case: undo followed by redo leaves the step of the case before
        // on the stack, so a count of n becomes n + 1 for the next.
        const std::size_t stepsBefore = undo().undoCount();
        dragSliderKnob(*c.slider, undo());
        EXPECT_GT(c.value(), before) << c.name;
        EXPECT_EQ(undo().undoCount(), stepsBefore + 1) << c.name;
        undo().undo();
        EXPECT_DOUBLE_EQ(c.value(), before) << c.name;
        undo().redo();
        EXPECT_GT(c.value(), before) << c.name;
    }
}

TEST_F(SliderDragUndoTest, ADragOfTheOpacityMenuItemIsOneUndoStep) {
    const auto target = layer("L2");
    target->setOpacity(0.1);
    undo().runLoopCycle();
    QMenu menu;
    auto* action = new OpacityMenuAction(&menu);
    menu.addAction(action);
    OpacityMenuItem& item = action->item();
    item.setOpacity(target->opacity());
    item.setSliderAction([&](double value) {
        // The group lasts for one call, so a drag that reports several values opens several
        // groups; the history must still grow by just one.
        fnd::UndoGroup group(undo());
        target->setOpacity(value);
    });
    item.setDragUndoTarget([&] { return qik::ui::SliderDragUndoTarget{&undo(), page()}; });
    // popup() returns at once, where exec() would block until the menu closed and the drag could
    // not be sent.
    menu.popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const std::size_t stepsBefore = undo().undoCount();
    dragSliderKnob(item.slider(), undo());
    EXPECT_GT(target->opacity(), 0.1);
    EXPECT_EQ(undo().undoCount(), stepsBefore + 1);
    undo().undo();
    EXPECT_DOUBLE_EQ(target->opacity(), 0.1);
}

} // namespace
} // namespace corvalo::test
