#pragma once

// The blend-mode, opacity and clipping rows that the filter, adjustment-layer and fill panes share,
// so the three keep one look, one set of object names and one way of reading a typed percent.

#include "QuorvinImageKit/UI/Controls/SliderDragUndo.hpp"

#include <QString>

#include <functional>
#include <memory>

class QBoxLayout;
class QLineEdit;
class QMenu;
class QObject;
class QSlider;
class QToolButton;
class QWidget;

namespace qik {
class ImageLayer;
}

namespace qik::ui {

class SegmentedControl;

struct BlendModeRow {
    QToolButton* button = nullptr;
    QMenu* menu = nullptr;
};

// "Blend Mode:" and a pop-up button over the blend-mode menu, inserted into column at index; the
// caller connects the menu's items.
BlendModeRow insertBlendModeRow(QBoxLayout& column, int index, QWidget* panel);

struct OpacityRow {
    QSlider* slider = nullptr;
    QLineEdit* field = nullptr;
};

// An opacity (0…1) as the whole percent the field shows.
QString percentText(double opacity);

// "Opacity:", a 0–100 slider, a percent field and "%", inserted into column at index. A moved
// slider or a number typed into the field reaches onPercent with the percent as given; text that
// is not a number calls onNotANumber, which shows the value in force again. The connections live
// as long as context. A drag of the slider is one undo step on the manager dragUndo names.
OpacityRow insertOpacityRow(QBoxLayout& column, int index, QWidget* panel, QObject* context,
                            std::function<void(double percent)> onPercent, std::function<void()> onNotANumber,
                            std::function<SliderDragUndoTarget()> dragUndo);

// Shows an opacity (0…1) in the row without sending it back through onPercent.
void showOpacity(const OpacityRow& row, double opacity);

// "Clip to Layer Below:" with its one-segment toggle, inserted into column at index.
SegmentedControl* insertClipRow(QBoxLayout& column, int index, QWidget* panel, std::function<void()> onToggle);

// The clip row's action: switches the layer's clipping and shows it on button at once (the
// layer's notice refreshes the row later). Without a layer, an internal inconsistency is shown
// on the pane's window.
void toggleClipping(const std::shared_ptr<ImageLayer>& layer, SegmentedControl* button, QWidget* window);

} // namespace qik::ui
