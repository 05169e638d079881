// The sliders of the adjustment and filter panes as the window's sidebar shows them: a drag
// with the real mouse, however many moves it takes, is one undo step named as the slider's
// own changes name it, and undo gives back the value before the drag; keys stay one step each.
#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Tests/WindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/WindowPanels/ToolOptionsSidebar.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/SliderTestSupport.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/AdjustmentFilters/HueSaturationFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/LevelsFilter.hpp"
#include "QuorvinImageKit/FillCanvasTools/FillCanvasPropertiesToolGroup.hpp"
#include "QuorvinImageKit/FilterTools/AdjustmentLayerToolGroup.hpp"
#include "QuorvinImageKit/FilterTools/FilterToolGroup.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/UI/Adjustments/AdjustmentPanes.hpp"
#include "QuorvinImageKit/UI/Controls/LevelsSlider.hpp"
#include "QuorvinImageKit/UI/ToolPanels.hpp"

#include <QSlider>
#include <QTest>

#include <functional>

namespace corvalo::test {
namespace {

QPoint blackKnobCenter(const qik::ui::LevelsSlider& slider) {
    const QRectF slot = slider.slotRect();
    return QPointF(slot.left() + slot.width() * slider.blackValue(), slot.center().y()).toPoint();
}

// The window has the program's panels: the test environment installs them as the program's start does.
class PaneSliderDragsTest : public LayeredWindowTest {
protected:
    [[nodiscard]] fnd::UndoManager& undo() const { return *page->undoManager(); }

    // Adds the adjustment layer through the window's command, which shows its settings in the
    // sidebar.
    std::shared_ptr<qik::AdjustmentLayer> addAdjustmentLayer(const char* action) {
        select({layers.at("L1")});
        EXPECT_TRUE(window->mainMenu().dispatcher().perform(action)) << action;
        ui::test::settle();
        undo().runLoopCycle();
        auto added = std::dynamic_pointer_cast<qik::AdjustmentLayer>(window->mostSelectedItem());
        EXPECT_NE(added, nullptr) << action;
        return added;
    }
    [[nodiscard]] QWidget& sidebar() const { return *window->toolSidebarController().view(); }
    // The sidebar's first slider of the pane, or its opacity row's.
    [[nodiscard]] QSlider* sidebarSlider(bool opacityRow) const {
        for (QSlider* slider : sidebar().findChildren<QSlider*>()) {
            if (slider->isVisible() && (slider->objectName() == "opacitySlider") == opacityRow) {
                return slider;
            }
        }
        return nullptr;
    }
    [[nodiscard]] qik::ui::LevelsSlider* levelsInputSlider() const {
        for (QWidget* child : sidebar().findChildren<QWidget*>()) {
            if (auto* slider = dynamic_cast<qik::ui::LevelsSlider*>(child); slider && slider->hasGrayKnob()) {
                return slider;
            }
        }
        return nullptr;
    }
    // Press, five moves by dx each and a release, each event ending as the run loop's cycle does.
    void drag(QWidget& control, QPoint start, int dx) {
        QTest::mousePress(&control, Qt::LeftButton, Qt::NoModifier, start);
        undo().runLoopCycle();
        for (int step = 1; step <= 5; ++step) {
            QTest::mouseMove(&control, start + QPoint(step * dx, 0));
            undo().runLoopCycle();
        }
        QTest::mouseRelease(&control, Qt::LeftButton, Qt::NoModifier, start + QPoint(5 * dx, 0));
        undo().runLoopCycle();
    }
};

TEST_F(PaneSliderDragsTest, ADragOfAPaneSliderInTheWindowIsOneUndoStep) {
    struct Case {
        const char* action;
        // The drag's control and where it starts, found once the pane shows.
        std::function<QWidget*(QPoint&)> control;
        int dx;
        std::function<double(const qik::Filter&)> value;
        bool takesKeys;
    };
    const auto paneSlider = [this](bool opacityRow) {
        return [this, opacityRow](QPoint& start) -> QWidget* {
            QSlider* slider = sidebarSlider(opacityRow);
            if (slider) {
                start = ui::test::sliderKnobCenter(*slider);
            }
            return slider;
        };
    };
    const auto levelsKnob = [this](QPoint& start) -> QWidget* {
        auto* slider = levelsInputSlider();
        if (slider) {
            start = blackKnobCenter(*slider);
        }
        return slider;
    };
    const auto settingValue = [](const qik::Filter& filter) {
        return filter.settingValue(filter.settings().front().key).value_or(-1);
    };
    const Case cases[] = {
        {"addLevelsLayer", levelsKnob, 12,
         [](const qik::Filter& f) {
             return static_cast<const qik::LevelsFilter&>(f).levels(qik::LevelsChannel::rgb).inputLow;
         },
         false},
        {"addHueSaturationLayer", paneSlider(false), 12,
         [](const qik::Filter& f) {
             return static_cast<const qik::HueSaturationFilter&>(f).hueAdjustment().saturation;
         },
         true},
        // Panes made from the filter's own settings.
        {"addVibranceLayer", paneSlider(false), 12, settingValue, true},
        {"addPosterizeLayer", paneSlider(false), 12, settingValue, true},
        // The opacity row of the adjustment layer's panel, at 100 % at first.
        {"addExposureAndGammaLayer", paneSlider(true), -12, [](const qik::Filter& f) { return f.opacity(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        const auto layer = addAdjustmentLayer(c.action);
        ASSERT_NE(layer, nullptr);
        const auto filter = layer->adjustmentFilter();
        QPoint start;
        QWidget* control = c.control(start);
        ASSERT_NE(control, nullptr) << "no slider in the sidebar";
        ASSERT_TRUE(control->isVisible());
        const double before = c.value(*filter);
        const std::size_t stepsBefore = undo().undoCount();
        drag(*control, start, c.dx);
        const double dragged = c.value(*filter);
        EXPECT_NE(dragged, before) << "the drag changed nothing";
        EXPECT_EQ(undo().undoCount(), stepsBefore + 1);
        const std::string dragName = undo().undoActionName();
        undo().undo();
        ui::test::settle();
        EXPECT_DOUBLE_EQ(c.value(*filter), before);
        undo().redo();
        ui::test::settle();
        EXPECT_DOUBLE_EQ(c.value(*filter), dragged);
        if (c.takesKeys) {
            // Keys step as before, back towards where the drag started: one step each, named as
            // the drag.
            control->setFocus();
            const std::size_t stepsBeforeKeys = undo().undoCount();
            for (int key = 0; key < 2; ++key) {
                QTest::keyClick(control, c.dx > 0 ? Qt::Key_PageDown : Qt::Key_PageUp);
                undo().runLoopCycle();
            }
            EXPECT_EQ(undo().undoCount(), stepsBeforeKeys + 2);
            EXPECT_EQ(undo().undoActionName(), dragName);
        }
        window->popModalToolGroup(*window->tools().activeToolStack().back());
        ui::test::settle();
    }
}

} // namespace
} // namespace corvalo::test
