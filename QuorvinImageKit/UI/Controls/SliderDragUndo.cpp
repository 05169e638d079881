#include "QuorvinImageKit/UI/Controls/SliderDragUndo.hpp"

#include "QuorvinImageKit/Tools/GestureUndo.hpp"
#include "QuorvinImageKit/UI/Controls/LevelsSlider.hpp"

#include <QObject>
#include <QSlider>
#include <QVariant>

namespace qik::ui {

namespace {

// Marks a slider whose drags are grouped, so hosts that meet it twice group it once.
constexpr const char* kSliderDragUndoProperty = "qvGroupsDragUndo";

// Lives as the slider's child, so the drag's group goes with the slider at the latest.
class SliderDragUndoScope final : public QObject {
public:
    SliderDragUndoScope(QWidget& slider, std::function<SliderDragUndoTarget()> target)
        : QObject(&slider), m_target(std::move(target)) {}
    ~SliderDragUndoScope() override { end(); }
    SliderDragUndoScope(const SliderDragUndoScope&) = delete;
    SliderDragUndoScope& operator=(const SliderDragUndoScope&) = delete;

    void begin() {
        end();
        const SliderDragUndoTarget target = m_target();
        m_drag.open(target.manager, target.keeper);
    }
    void end() {
        if (m_drag.isOpen()) {
            m_drag.commit();
        }
    }

private:
    std::function<SliderDragUndoTarget()> m_target;
    qik::GestureUndo m_drag;
};

// The scope of a slider not grouped yet; none for one that is.
SliderDragUndoScope* makeSliderDragUndoScope(QWidget& slider, std::function<SliderDragUndoTarget()> target) {
    if (slider.property(kSliderDragUndoProperty).toBool()) {
        return nullptr;
    }
    slider.setProperty(kSliderDragUndoProperty, true);
    return new SliderDragUndoScope(slider, std::move(target));
}

} // namespace

void groupSliderDragsIntoOneUndoStep(QSlider& slider, std::function<SliderDragUndoTarget()> target) {
    if (auto* scope = makeSliderDragUndoScope(slider, std::move(target))) {
        QObject::connect(&slider, &QSlider::sliderPressed, scope, [scope] { scope->begin(); });
        QObject::connect(&slider, &QSlider::sliderReleased, scope, [scope] { scope->end(); });
    }
}

void groupSliderDragsIntoOneUndoStep(LevelsSlider& slider, std::function<SliderDragUndoTarget()> target) {
    if (auto* scope = makeSliderDragUndoScope(slider, std::move(target))) {
        slider.onDragBegan = [scope] { scope->begin(); };
        slider.onDragEnded = [scope] { scope->end(); };
    }
}

} // namespace qik::ui
