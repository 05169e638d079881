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

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QColorDialog;
class QIcon;
class QSize;
class QWidget;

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

// A further page of the shared dialog beside its own colour editing (which stays the first page),
// chosen from a row of page buttons. The dialog makes one page per registration; the page's
// view lives in the dialog. A page hears every colour of the dialog through setColor(), given
// with the dialog's signals blocked, and sends its own through sendColor(): colours leave the
// dialog only through its currentColorChanged, as from its own first page.
class ColorPickerPage {
public:
    explicit ColorPickerPage(QColorDialog& colorPanel) : m_colorPanel(&colorPanel) {}
    virtual ~ColorPickerPage() = default;
    ColorPickerPage(const ColorPickerPage&) = delete;
    ColorPickerPage& operator=(const ColorPickerPage&) = delete;

    [[nodiscard]] QColorDialog& colorPanel() const { return *m_colorPanel; }
    [[nodiscard]] virtual QString buttonToolTip() const = 0;
    [[nodiscard]] virtual QIcon provideNewButtonImage() const = 0;
    [[nodiscard]] virtual QSize minContentSize() const = 0;
    [[nodiscard]] virtual bool supportsMode(int mode) const = 0;
    [[nodiscard]] virtual int currentMode() const = 0;
    // The page's view; the dialog asks once with true when it first shows the page.
    [[nodiscard]] virtual QWidget* provideNewView(bool initialRequest) = 0;
    virtual void setColor(const QColor& color) = 0;

protected:
    // The page's colour to the dialog, and from it to the wells and the other pages. Nothing
    // while the dialog is handing a colour to the pages (that colour is the dialog's already).
    void sendColor(const QColor& color) const;

private:
    QColorDialog* m_colorPanel;
};

using ColorPickerPageMaker = std::function<std::unique_ptr<ColorPickerPage>(QColorDialog& colorPanel)>;
// Adds a page to the shared dialog, now if it exists, else when it is made.
void registerColorPickerPage(ColorPickerPageMaker maker);
// The dialog's pages beyond its first, in the order registered (none before it is made).
[[nodiscard]] std::vector<ColorPickerPage*> sharedColorDialogPages();
// Shows a page: 0 the dialog's own, 1 on the registered ones; others change nothing.
void showSharedColorDialogPage(int index);
[[nodiscard]] int sharedColorDialogPageIndex();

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
