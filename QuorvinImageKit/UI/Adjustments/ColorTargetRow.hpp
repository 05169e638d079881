// The eyedropper row of the tone panes with target colours (Levels, Curves): a colour-target
// button each for the black, gray and white point, side by side. A button's define action and
// a colour picked in its well go to the pane; show() arms the button of the filter's armed
// target and shows the filter's target colours. Main thread.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/ToneTargetColors.hpp"

#include "Platform/foundation/NotificationCenter.hpp"

#include <QPointer>

#include <array>
#include <functional>

class QHBoxLayout;
class QWidget;

namespace qik::ui {

class ColorTargetButton;

class ColorTargetRow {
public:
    using Define = std::function<void(ToneColorTarget target)>;
    using Take = std::function<void(ToneColorTarget target, const qic::PixelRGBA32& color)>;

    ColorTargetRow() = default;
    ~ColorTargetRow();
    ColorTargetRow(const ColorTargetRow&) = delete;
    ColorTargetRow& operator=(const ColorTargetRow&) = delete;

    // The three buttons in `parent`, in the row returned (ending in a stretch).
    [[nodiscard]] QHBoxLayout* build(QWidget* parent, Define define, Take take);
    // None for ToneColorTarget::none or before build().
    [[nodiscard]] ColorTargetButton* button(ToneColorTarget target) const;
    void show(ToneColorTarget armed, const ToneTargetColors& colors);

private:
    std::array<QPointer<ColorTargetButton>, 3> m_buttons;
    std::array<fnd::ObserverToken, 3> m_observations;
};

} // namespace qik::ui
