// ColorButton: the colour well. Three segments: the colour (dragged away as a colour, a context
// menu with Copy, Paste and Invert, dropped colours taken), a small hue wheel that opens the
// colour chooser in a popup or links the one shared colour dialog (as "Use System Color Picker"
// says), and an eyedropper that samples the screen. A click on the colour opens the chooser too.
//
// Setting `color` redraws it and posts colorDidChangeNotification with the well as object and
// the colour (a PixelRGBA32) under "Color"; an equal colour, in all four components, posts
// nothing, which is what ends the round trips with the chooser and the dialog. The bit depth and
// colour space are the document's; the colour is expressed in that space. Main thread.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"
#include "QuorvinImageKit/UI/Colors/ColorControl.hpp"
#include "QuorvinImageKit/UI/Colors/ColorPanelLink.hpp"
#include "QuorvinImageKit/UI/Colors/CustomSegmentedButton.hpp"

#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <string_view>

class QMenu;
class QMimeData;

namespace qik::ui {

// The popup around a well's chooser; closing it unbinds the two.
class ColorButtonPopover;

class ColorButton : public CustomSegmentedButton, public ColorPanelTargetable {
public:
    static constexpr std::string_view colorDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.ColorButtonColorDidChangeNotification";
    enum SegmentIndex : int { colorSegment = 0, chooserSegment = 1, samplerSegment = 2 };

    explicit ColorButton(QWidget* parent = nullptr);
    ~ColorButton() override;

    // Whether wells link the shared colour dialog rather than open the chooser. Turning it off
    // unlinks every well and closes the dialog. Main thread.
    [[nodiscard]] static bool useSystemColorPanel() { return s_useSystemColorPanel; }
    static void setUseSystemColorPanel(bool use);

    [[nodiscard]] const qic::PixelRGBA32& color() const { return m_color; }
    void setColor(const qic::PixelRGBA32& color);
    [[nodiscard]] int bitDepth() const { return m_bitDepth; }
    void setBitDepth(int bitDepth) { m_bitDepth = bitDepth; }
    [[nodiscard]] const cg::ColorSpace& colorSpace() const { return m_colorSpace; }
    void setColorSpace(cg::ColorSpace space);

    // Handlers of a model's notices: "Color" as any four-component pixel, "Color Space" as a
    // cg::ColorSpace, "Bit Depth" as an int; a missing entry or another type changes nothing.
    void takeColorFromNotification(const fnd::Notification& notification);
    void takeColorSpaceFromNotification(const fnd::Notification& notification);
    void takeBitDepthFromNotification(const fnd::Notification& notification);

    // An owner's own handling of a click on the colour or the wheel (a section head that shows
    // a chooser inline); the popup is then not used.
    std::function<void()> onToggleColorControl;

    // The click on the colour or the wheel.
    virtual void toggleColorControl();
    [[nodiscard]] QWidget* popover() const;
    [[nodiscard]] ColorControl* popoverColorControl() const;
    // The chooser's own state (its page), kept from one popup to the next so that an owner's
    // restorable state can hold it: the open chooser's, else the last one's or the restored.
    [[nodiscard]] QVariantMap colorControlState() const;
    // Shown by the next popup's chooser, and by the open one now.
    void restoreColorControlState(const QVariantMap& state);
    // Linked to the shared dialog.
    [[nodiscard]] bool isActive() const { return m_active; }
    void attachToSystemColorPanel();
    void resignColorPanelTarget() override;
    [[nodiscard]] bool isSamplerActive() const { return m_samplerActive; }
    // Runs the screen sampler; a sampled colour becomes the well's.
    void sampleScreenColor(bool endsWhenOptionKeyIsReleased);

    // What dragging the colour away offers: the colour as an sRGB QColor.
    [[nodiscard]] QMimeData* makeColorDragData() const;

    [[nodiscard]] QMenu* contextMenu() const { return m_contextMenu; }
    // Enables the menu's items for what the clipboard holds now.
    void validateMenuItems();
    void copyColor();
    void pasteColor();
    void invertColor();

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void drawSegment(QPainter& painter, int index) override;
    void dragSegment(int index, QMouseEvent* event) override;
    [[nodiscard]] QString toolTipForSegment(int index) const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The chooser's popup, shown with its sampler button or not.
    virtual bool chooserHasSampler() const { return false; }

    void installSegments(std::vector<Segment> segments);
    void showColorControlPopover();
    void closePopover();
    void endDropTargetHighlight();

private:
    void popoverClosed();
    void dialogColorChanged(const QColor& color);

    static inline bool s_useSystemColorPanel = false;
    qic::PixelRGBA32 m_color{0, 0, 1, 1};
    int m_bitDepth = 8;
    cg::ColorSpace m_colorSpace = cg::ColorSpace::sRGB();
    QPointer<ColorButtonPopover> m_popover;
    bool m_active = false;
    bool m_isDropTarget = false;
    bool m_samplerActive = false;
    QMenu* m_contextMenu = nullptr;
    QVariantMap m_colorControlState;
    QMetaObject::Connection m_dialogColorConnection;
    QMetaObject::Connection m_dialogFinishedConnection;
    fnd::ObserverToken m_popoverToButton;
    fnd::ObserverToken m_buttonToPopover;
};

// The hue disc of a well's wheel segment: hues by angle (0 at the top, clockwise), saturation
// by distance, full value; grey when disabled.
[[nodiscard]] QImage hueDiscImage(int side, double devicePixelRatio, bool grey);
// The eyedropper picture of the sampler segments.
[[nodiscard]] QIcon colorSamplerIcon();

} // namespace qik::ui
