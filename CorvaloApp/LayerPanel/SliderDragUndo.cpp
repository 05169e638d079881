/*
 * Gathers what a slider changes between press and release into one gesture on the undo manager.
 * The press asks the callback for its target afresh, so each drag uses the manager and keeper
 * current at that moment. Release, or the slider's destruction, commits the gesture.
 */
#include "CorvaloApp/LayerPanel/SliderDragUndo.hpp"

#include "QuorvinImageKit/Tools/GestureUndo.hpp"

#include <QObject>
#include <QSlider>

namespace corvalo {

namespace {

// Lives as the slider's child, so the drag's group goes with the slider at the latest.
class SliderDragUndoScope final : public QObject {
public:
    SliderDragUndoScope(QSlider& slider, std::function<SliderDragUndoTarget()> target)
        : QObject(&slider), m_target(std::move(target)) {
        QObject::connect(&slider, &QSlider::sliderPressed, this, [this] { begin(); });
        QObject::connect(&slider, &QSlider::sliderReleased, this, [this] { end(); });
    }
    ~SliderDragUndoScope() override { end(); }
    SliderDragUndoScope(const SliderDragUndoScope&) = delete;
    SliderDragUndoScope& operator=(const SliderDragUndoScope&) = delete;

private:
    void begin() {
        // A press that finds an earlier drag still open commits it first, so two drags never share
        // a gesture.
        end();
        const SliderDragUndoTarget target = m_target();
        m_drag.open(target.manager, target.keeper);
    }
    void end() {
        if (m_drag.isOpen()) {
            m_drag.commit();
        }
    }

    std::function<SliderDragUndoTarget()> m_target;
    qik::GestureUndo m_drag;
};

} // namespace

void groupSliderDragsIntoOneUndoStep(QSlider& slider, std::function<SliderDragUndoTarget()> target) {
    // Not stored anywhere: the slider, as its parent, owns and deletes it.
    new SliderDragUndoScope(slider, std::move(target));
}

} // namespace corvalo
