// ColorTargetButton: one eyedropper target of a tone adjustment's pane: a switch that makes
// the eyedropper (black, gray or white point) the active one, and a colour well holding the
// colour the sampled point is mapped to. The switch only reports clicks (onDefinePoint); the
// pane marks it from the adjustment's active target. Main thread.
//
// channelIcon: the segment pictures of the Curves and Levels channel choosers by name
// ("AllChannelIcon", "RedChannelIcon", … and each with "Edited" appended, which carries a
// mark that the channel differs from the identity).
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/ToneTargetColors.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"

#include <QIcon>
#include <QWidget>

#include <array>
#include <functional>

class QToolButton;

namespace qik::ui {

class ColorTargetButton final : public QWidget {
public:
    ColorTargetButton(ToneColorTarget target, QWidget* parent = nullptr);

    [[nodiscard]] ToneColorTarget target() const { return m_target; }
    [[nodiscard]] ColorButton* colorButton() const { return m_color; }
    [[nodiscard]] QToolButton* defineButton() const { return m_define; }
    [[nodiscard]] bool isDefining() const;
    void setDefining(bool defining);

    std::function<void()> onDefinePoint;

private:
    ToneColorTarget m_target;
    QToolButton* m_define = nullptr;
    ColorButton* m_color = nullptr;
};

// The eyedropper picture of a target (filled with black, mid grey or white).
[[nodiscard]] QPixmap eyedropperPixmap(ToneColorTarget target);
// Known names only; any other gives an empty icon.
[[nodiscard]] QIcon channelIcon(const QString& name);

class SegmentedControl;
// The pictures' base names of the composite and of the red, green and blue channels.
[[nodiscard]] const std::array<QString, 4>& channelIconBases();
// The channel chooser of Curves and Levels: composite, red, green, blue (tags 0 to 3), each
// with its picture and tip; one selected.
[[nodiscard]] SegmentedControl* makeChannelChooser(QWidget* parent);

} // namespace qik::ui
