// ColorGradientEditor: the gradient bar of every panel that edits a gradient: the gradient over
// a checkerboard, round colour stops below it, round opacity stops above it and a diamond
// midpoint between two neighbouring stops of different values.
//
// A click in the strip below or above the bar, away from every stop, adds a stop with what the
// gradient shows there; a stop or midpoint is dragged along the bar (never past its
// neighbours); a stop dragged more than 18 points off its side is removed on release while its
// row keeps three stops or more; a click on a stop (at most 1.5 points of movement) opens its
// inspector: for an opacity stop a popup with a slider and a field, for a colour stop a popup
// with a colour chooser or, with "Use System Color Picker" on, the shared colour dialog. While
// dragging, a small window beside the stop shows its location. Colours dropped on a colour stop
// become its colour; the context menu copies, pastes and reverses the gradient.
//
// Every change goes through setGradient(), which redraws and tells the delegate whenever the
// value differs, also when a host sets it: a host compares with its model before recording an
// edit. The selected stop is what the inspectors, the dialog link and the opacity setter act
// on; a removal leaves no selection, and a set that leaves the selected index beyond its row
// clears it.
//
// Geometry is computed y-up (the bar's colour row at its bottom edge) and flipped once when an
// event comes in and when drawing. Main thread.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageCore/Gradients/ColorGradient.hpp"
#include "QuorvinImageKit/UI/Colors/ColorControl.hpp"
#include "QuorvinImageKit/UI/Colors/ColorPanelLink.hpp"
#include "QuorvinImageKit/UI/Colors/CustomSegmentedButton.hpp"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QSlider>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QMenu;

namespace qik::ui {

class ColorGradientEditor;

class ColorGradientEditorDelegate {
public:
    virtual ~ColorGradientEditorDelegate() = default;
    // After the editor's gradient changed.
    virtual void colorGradientEditorDidChange(ColorGradientEditor& editor) = 0;
};

enum class ColorGradientItemType : int {
    none = 0,
    colorStop = 1,
    colorStopMidPoint = 2,
    opacityStop = 3,
    opacityStopMidPoint = 4,
    colorStopAddArea = 5,
    opacityStopAddArea = 6,
};

struct ColorGradientItem {
    ColorGradientItemType type = ColorGradientItemType::none;
    std::int64_t index = 0;
    friend bool operator==(const ColorGradientItem&, const ColorGradientItem&) = default;
};

// A point or rectangle of the editor, y-up: y counts from the bottom of its bounds.
struct GradientEditorPoint {
    double x = 0;
    double y = 0;
};
struct GradientEditorRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    [[nodiscard]] double maxX() const { return x + width; }
    [[nodiscard]] double maxY() const { return y + height; }
    // The minimum edges inside, the maximum ones outside.
    [[nodiscard]] bool contains(const GradientEditorPoint& p) const {
        return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY();
    }
};

class ColorGradientEditor final : public QWidget, public ColorPanelTargetable {
public:
    static constexpr double indicatorRadius = 9;
    static constexpr double midPointIndicatorRadius = 5;
    // Movement up to this is a click, not a drag.
    static constexpr double dragThreshold = 1.5;

    explicit ColorGradientEditor(QWidget* parent = nullptr);
    ~ColorGradientEditor() override;

    [[nodiscard]] const qic::ColorGradient& gradient() const { return m_gradient; }
    void setGradient(const qic::ColorGradient& gradient);
    [[nodiscard]] ColorGradientEditorDelegate* delegate() const { return m_delegate; }
    void setDelegate(ColorGradientEditorDelegate* delegate) { m_delegate = delegate; }
    [[nodiscard]] const cg::ColorSpace& colorSpace() const { return m_colorSpace; }
    // The space the stops' colours are in, and in which the bar and stops show; another one
    // redraws.
    void setColorSpace(cg::ColorSpace space);
    [[nodiscard]] int bitDepth() const { return m_bitDepth; }
    void setBitDepth(int bitDepth) { m_bitDepth = bitDepth; }

    // The gradient library's control (save, pick) at the bar's right: made for every editor
    // by the maker the user interface installs at start; none without one.
    using AuxiliaryControlMaker = std::function<QWidget*(ColorGradientEditor& editor)>;
    static void setAuxiliaryRessourceManagementControlMaker(AuxiliaryControlMaker maker);
    [[nodiscard]] QWidget* auxiliaryRessourceManagementControl() const { return m_auxiliaryRessourceManagementControl; }
    // A gradient the user chose as a whole (from the library): set, which tells the delegate
    // when it differs.
    void takeGradientFromUser(const qic::ColorGradient& gradient) { setGradient(gradient); }

    [[nodiscard]] ColorGradientItem selectedItem() const { return m_selected; }
    [[nodiscard]] ColorGradientItem trackedItem() const { return m_tracked; }
    [[nodiscard]] ColorGradientItem removalCandidate() const { return m_removalCandidate; }
    [[nodiscard]] std::optional<std::int64_t> dropTargetColorStopIndex() const { return m_dropTarget; }

    // The selected opacity stop's opacity, 0 without one; setting changes that stop only.
    [[nodiscard]] double selectedOpacityStopOpacity() const;
    void setSelectedOpacityStopOpacity(double opacity);

    // Geometry, y-up.
    [[nodiscard]] GradientEditorRect barRect() const;
    [[nodiscard]] GradientEditorRect stopRect(ColorGradientItemType type, std::int64_t index) const;
    [[nodiscard]] std::optional<GradientEditorRect> midPointRect(ColorGradientItemType type, std::int64_t index) const;
    [[nodiscard]] ColorGradientItem item(const GradientEditorPoint& point) const;
    // A y-up point in widget coordinates and back.
    [[nodiscard]] QPointF widgetPoint(const GradientEditorPoint& point) const;
    [[nodiscard]] GradientEditorPoint editorPoint(const QPointF& point) const;

    void copy();
    void paste();
    void reverseGradient();
    [[nodiscard]] QMenu* contextMenu() const { return m_contextMenu; }
    // Enables Paste only when the clipboard holds a gradient.
    void validateMenuItems();

    // The open popups and windows, none when closed.
    [[nodiscard]] QWidget* locationIndicator() const { return m_locationIndicator; }
    [[nodiscard]] QLabel* locationLabel() const { return m_locationLabel; }
    [[nodiscard]] QWidget* colorStopPopover() const { return m_colorStopPopover; }
    [[nodiscard]] ColorControl* colorStopColorControl() const { return m_colorStopControl; }
    [[nodiscard]] QWidget* opacityStopPopover() const { return m_opacityStopPopover; }
    [[nodiscard]] QSlider* opacitySlider() const { return m_opacitySlider; }
    [[nodiscard]] QDoubleSpinBox* opacityField() const { return m_opacityField; }
    // Linked to the shared colour dialog.
    [[nodiscard]] bool isActive() const { return m_active; }
    void resignColorPanelTarget() override;

    [[nodiscard]] QSize sizeHint() const override { return {240, 44}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {60, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] double xOfLocation(double location) const;
    [[nodiscard]] GradientEditorPoint stopCentre(ColorGradientItemType type, std::int64_t index) const;
    [[nodiscard]] double itemValue(const ColorGradientItem& item) const;
    [[nodiscard]] GradientEditorRect itemAnchor(const ColorGradientItem& item) const;
    [[nodiscard]] std::int64_t rowCount(ColorGradientItemType type) const;
    void dragTo(const GradientEditorPoint& point);
    void showLocationIndicator(const ColorGradientItem& item);
    void closeLocationIndicator();
    void showColorStopInspector(const GradientEditorRect& anchor);
    void showOpacityStopInspector(const GradientEditorRect& anchor);
    void editColorStopInSystemColorPanel();
    void colorStopPopoverClosed();
    void opacityStopPopoverClosed();
    void takeColorFromNotification(const fnd::Notification& notification);
    void colorPanelColorDidChange(const QColor& color);
    void setColorOfSelectedStop(const qic::PixelRGBA32& color);
    void updateCursor(const GradientEditorPoint& point);
    void setDropTarget(std::optional<std::int64_t> index);
    [[nodiscard]] std::optional<std::int64_t> colorStopUnderDrag(const QMimeData* data, const QPointF& at) const;
    // The widget's rectangle of a y-up one.
    [[nodiscard]] QRectF widgetRect(const GradientEditorRect& rect) const;

    qic::ColorGradient m_gradient;
    ColorGradientEditorDelegate* m_delegate = nullptr;
    cg::ColorSpace m_colorSpace = cg::ColorSpace::deviceRGB();
    int m_bitDepth = 8;
    QPointer<QWidget> m_auxiliaryRessourceManagementControl;

    GradientEditorPoint m_mouseDownPoint;
    ColorGradientItem m_selected;
    ColorGradientItem m_tracked;
    double m_originalItemValue = 0;
    ColorGradientItem m_removalCandidate;
    bool m_didBeginDraggingItem = false;
    bool m_active = false;
    std::optional<std::int64_t> m_dropTarget;

    QMenu* m_contextMenu = nullptr;
    QAction* m_pasteAction = nullptr;
    QPointer<QWidget> m_locationIndicator;
    QPointer<QLabel> m_locationLabel;
    QPointer<QWidget> m_colorStopPopover;
    QPointer<ColorControl> m_colorStopControl;
    fnd::ObserverToken m_colorStopToken;
    QPointer<QWidget> m_opacityStopPopover;
    QPointer<QSlider> m_opacitySlider;
    QPointer<QDoubleSpinBox> m_opacityField;
    QMetaObject::Connection m_dialogColorConnection;
    QMetaObject::Connection m_dialogFinishedConnection;
};

} // namespace qik::ui
