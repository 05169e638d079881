// The one shared colour dialog of every well and its link. A control that takes the dialog
// first tells every other registered target to let go (resignColorPanelTarget()), so only one
// control at a time follows it. The dialog is non-modal, without buttons or opacity, and is
// the only QColorDialog of the program.
//
// Colours cross the dialog, drops and the clipboard as sRGB QColors; displayColor() and
// colorFromDisplay() convert between those and a well's colour space. Main thread.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "QuorvinImageCore/PixelModel/RGBAPixel.hpp"

#include <QColor>
#include <QObject>

#include <optional>

class QColorDialog;

namespace qik::ui {

class ColorPanelTargetable {
public:
    // Ends the control's link with the shared colour dialog; the dialog stays open.
    virtual void resignColorPanelTarget() = 0;

protected:
    ~ColorPanelTargetable() = default;
};

// Registers a control that can take the dialog; its entry goes with the object.
void registerColorPanelTarget(QObject* object, ColorPanelTargetable* target);
// Tells every live registered target but `except` to let go of the dialog.
void resignOtherColorPanelTargets(const ColorPanelTargetable* except);
// Every live registered target (for the preference turning off).
void resignAllColorPanelTargets();

// Made on first use.
[[nodiscard]] QColorDialog& sharedColorDialog();
// Whether the dialog has been made and is open; never makes it.
[[nodiscard]] bool isSharedColorDialogVisible();
void closeSharedColorDialog();
// Sets the dialog's colour without echoing it to the linked control: the QColor round trip is
// lossy and would come back as a second, different colour.
void setSharedColorDialogColor(const QColor& color);

// The colour in `space` as an sRGB QColor (components clamped to 0…1); the levels themselves
// when the conversion fails.
[[nodiscard]] QColor displayColor(const qic::PixelRGBA32& color, const cg::ColorSpace& space);
// An sRGB QColor in `space`; none when it cannot be converted or is invalid.
[[nodiscard]] std::optional<qic::PixelRGBA32> colorFromDisplay(const QColor& color, const cg::ColorSpace& space);

} // namespace qik::ui
