// SliderDragUndo: one undo step for each drag of a slider that writes the model as it moves.
// Undo steps otherwise close at the end of every event, so a drag would leave one step per
// move. Pressing the knob opens a group on the manager the target names, releasing it closes
// the group (forgotten if the target's keeper went meanwhile); a slider that goes mid-drag
// keeps what the drag did. The step keeps the name the drag's changes gave it. Keys and clicks
// on the track stay one step each. A slider grouped once is left as it is by a second call.
// Main thread.
#pragma once

#include <functional>
#include <memory>

class QSlider;

namespace fnd {
class UndoManager;
}

namespace qik::ui {

class LevelsSlider;

struct SliderDragUndoTarget {
    fnd::UndoManager* manager = nullptr;
    std::shared_ptr<const void> keeper;
};

void groupSliderDragsIntoOneUndoStep(QSlider& slider, std::function<SliderDragUndoTarget()> target);
// A knob's drag, from its press to its release.
void groupSliderDragsIntoOneUndoStep(LevelsSlider& slider, std::function<SliderDragUndoTarget()> target);

} // namespace qik::ui
