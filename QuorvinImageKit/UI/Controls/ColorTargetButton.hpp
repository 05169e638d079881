// ColorTargetButton: one eyedropper target of a tone adjustment's pane: a colour well of three
// equal segments whose colour is the one the sampled point is mapped to. The colour and the wheel
// open the chooser (with its own screen sampler) or link the shared dialog as every well does;
// the third segment, the eyedropper of black, grey or white, only tells the owner
// (onDefinePoint) so that it can enter its define-point mode; the pane marks the segment from
// the adjustment's active target. No context menu or tool tips. Main thread.
//
// channelIcon: the segment pictures of the Curves and Levels channel choosers by name
// ("AllChannelIcon", "RedChannelIcon", … and each with "Edited" appended, which carries a
// mark that the channel differs from the identity).
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/ToneTargetColors.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"

#include <QIcon>

#include <array>
#include <functional>

namespace qik::ui {

class ColorTargetButton final : public ColorButton {
public:
    ColorTargetButton(ToneColorTarget target, QWidget* parent = nullptr);

    [[nodiscard]] ToneColorTarget target() const { return m_target; }
    // The well itself (the object of its colour notifications).
    [[nodiscard]] ColorButton* colorButton() { return this; }
    [[nodiscard]] bool isDefining() const;
    void setDefining(bool defining);
    // The eyedropper segment's click: the owner's, nothing without one.
    void definePointButtonClicked();

    void toggleColorControl() override;

    std::function<void()> onDefinePoint;

protected:
    bool chooserHasSampler() const override { return true; }
    [[nodiscard]] QString toolTipForSegment(int) const override { return {}; }

private:
    ToneColorTarget m_target;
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
