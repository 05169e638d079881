// The chooser's pages and the swatch they hold.
//
// ColorSwatch: a rounded square of one colour. A click (a press and release inside, even after a
// drag of up to 5 points) sets the colour of the chooser its page belongs to; a longer drag
// drags the colour away. Disabled, it draws at half opacity and ignores the mouse.
//
// SlidersColorPanel: a grey slider, red/green/blue sliders with a hexadecimal field, or
// hue/saturation/brightness sliders, each with a text field; the grey and RGB fields write
// percent, 8-bit or 16-bit levels. Both choices are kept in the defaults and the restorable state.
//
// WheelColorPanel: a disc of hues (by angle, 0 at the top, clockwise) and saturations (by
// distance) at the brightness of a vertical slider, with grey swatches. It keeps its own hue,
// saturation and value, so that a grey keeps the hue and black the saturation it had.
//
// SaturationValueColorPanel: a hue ring around a triangle (black, white and the pure hue) that
// turns with the hue; dragging on the ring sets the hue, in the triangle saturation and value.
//
// ListsColorPanel: named colour lists and a table of the chosen list's colours; choosing a row
// sets the chooser's colour. The chosen list is kept in the defaults.
//
// Geometry is computed y-up (ColorPickerGeometry) and flipped once here. Main thread.
#pragma once

#include "QuorvinImageKit/UI/Colors/ColorControl.hpp"
#include "QuorvinImageKit/UI/Colors/ColorInspector.hpp"
#include "QuorvinImageKit/UI/Colors/ColorPickerGeometry.hpp"

#include <QColor>
#include <QImage>
#include <QVariantMap>

#include <memory>
#include <string_view>
#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;
class QSlider;
class QToolButton;

namespace fnd {
class UserDefaults;
}

namespace qik::ui {

class ColorSwatch final : public QWidget {
public:
    explicit ColorSwatch(QWidget* parent = nullptr);
    [[nodiscard]] const QColor& color() const { return m_color; }
    void setColor(const QColor& color);
    [[nodiscard]] ColorPanel* colorPanel() const { return m_colorPanel; }
    void setColorPanel(ColorPanel* panel) { m_colorPanel = panel; }
    [[nodiscard]] QSize sizeHint() const override { return {12, 12}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QColor m_color = Qt::black;
    QPointer<ColorPanel> m_colorPanel;
    QPointF m_mouseDownPoint;
    bool m_dragged = false;
};

class SlidersColorPanel final : public ColorPanel {
public:
    static constexpr std::string_view selectedSlidersDefaultsKey =
        "com.quorvin-it.QuorvinImageKit.ColorControl.SlidersControlPanel.SelectedSliders";
    static constexpr std::string_view colorFormatterDefaultsKey =
        "com.quorvin-it.QuorvinImageKit.ColorControl.SlidersControlPanel.ColorFormatter";
    enum SliderSet : int { graySet = 0, rgbSet = 1, hsvSet = 2 };

    SlidersColorPanel(fnd::UserDefaults& defaults, QWidget* parent = nullptr);
    ~SlidersColorPanel() override;

    [[nodiscard]] int shownSet() const { return m_shownSet; }
    // What choosing in the pop-up does: shows the set and remembers it.
    void switchSliders(int set);
    [[nodiscard]] int formattingType() const { return m_formattingType; }
    // What choosing a formatting does; raw values outside 0…2 change nothing.
    void switchFormatting(int type);
    struct Ui {
        QToolButton* formattingButton = nullptr;
        QComboBox* switchPopUpButton = nullptr;
        QLineEdit* hexField = nullptr;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }
    // The slider and the field of a channel of the shown set (grey 0; R, G, B or H, S, B 0…2).
    [[nodiscard]] QSlider* slider(int set, int channel) const;
    [[nodiscard]] QLineEdit* field(int set, int channel) const;
    // A committed field or moved slider of the shown set.
    void fieldCommitted(int set, int channel);
    void sliderMoved(int set, int channel);
    void hexCommitted();

    // The shown set and the formatting, under "selectedPanel" and "formattingType"; the
    // chooser keeps them in its own state.
    void encodeRestorableState(QSettings& state) const;
    void restoreState(const QSettings& state);
    [[nodiscard]] QVariantMap restorableState() const;
    void restoreState(const QVariantMap& state);

protected:
    void colorDidChange(const qic::PixelRGBA32& old) override;
    void changeEvent(QEvent* event) override;

private:
    void showSet(int set);
    void applyFormatting(int type);
    void refresh();
    void takeLevel(int set, int channel, double level);

    fnd::UserDefaults& m_defaults;
    int m_shownSet = rgbSet;
    int m_formattingType = 0;
    Ui m_ui;
    std::array<QWidget*, 3> m_setViews{};
    std::array<std::array<QSlider*, 3>, 3> m_sliders{};
    std::array<std::array<QLineEdit*, 3>, 3> m_fields{};
    bool m_refreshing = false;
};

class WheelColorPanel final : public ColorPanel {
public:
    explicit WheelColorPanel(QWidget* parent = nullptr);

    [[nodiscard]] const PickerHSV& hsv() const { return m_hsv; }
    void setHSV(PickerHSV hsv);
    void setColorSpace(const cg::ColorSpace& space) override;
    struct Ui {
        QSlider* valueSlider = nullptr;
        ColorInspector* colorInspector = nullptr;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }
    // The wheel square in widget coordinates and a widget point's y-up form.
    [[nodiscard]] PickerRect wheelRect() const;
    [[nodiscard]] PickerPoint yUp(QPointF point) const;
    [[nodiscard]] QPointF widgetPoint(PickerPoint point) const;
    // 256 wide; 200 high and the read-out's height with 8 points above it.
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void colorDidChange(const qic::PixelRGBA32& old) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setKnobFrom(QPointF point);
    [[nodiscard]] QRect knobRect() const;

    cg::ColorSpace m_colorSpace = cg::ColorSpace::deviceRGB();
    PickerHSV m_hsv;
    bool m_hsvChangesAreUpdatingColor = true;
    bool m_colorChangesAreUpdatingHSV = true;
    bool m_tracking = false;
    Ui m_ui;
    std::vector<ColorSwatch*> m_swatches;
    QImage m_disc;
    float m_discValue = -1;
};

class SaturationValueColorPanel final : public ColorPanel {
public:
    explicit SaturationValueColorPanel(QWidget* parent = nullptr);

    [[nodiscard]] const PickerHSV& hsv() const { return m_hsv; }
    // Every changed component brings the colour along; hue wraps, saturation and value clamp.
    void setHSV(PickerHSV hsv);
    void setColorSpace(const cg::ColorSpace& space) override;
    [[nodiscard]] PickerRect wheelRect() const;
    [[nodiscard]] PickerPoint yUp(QPointF point) const;
    [[nodiscard]] QPointF widgetPoint(PickerPoint point) const;
    // Saturation, then value, from a widget point: up to two colour changes.
    void saturationAndValue(QPointF point);
    struct Ui {
        ColorInspector* colorInspector = nullptr;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void colorDidChange(const qic::PixelRGBA32& old) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Drag { none, hue, saturationValue };
    void dragTo(QPointF point);

    cg::ColorSpace m_colorSpace = cg::ColorSpace::deviceRGB();
    PickerHSV m_hsv;
    bool m_hsvChangesAreUpdatingColor = true;
    bool m_colorChangesAreUpdatingHSV = true;
    Drag m_drag = Drag::none;
    Ui m_ui;
    std::vector<ColorSwatch*> m_swatches;
    // The triangle's pixels, made again only when the hue, the wheel or the scale changes: a drag
    // in the triangle moves only the marker.
    QImage m_triangle;
    float m_triangleHue = -1;
    PickerRect m_triangleWheel;
    double m_triangleScale = 0;
};

// One named colour list: its unlocalised name and its keys with their sRGB colours, in order.
struct NamedColorList {
    std::string_view name;
    std::vector<std::pair<std::string_view, QColor>> colors;
};
// The lists the lists page offers, in order: "Apple", "Crayons", "Web Safe Colors".
[[nodiscard]] const std::vector<NamedColorList>& namedColorLists();
// The shown name of a list ("ColorListNames") and of a colour key ("CrayonNames"); a key
// missing from its table shows as itself, but the first list as "Basic Colors".
[[nodiscard]] QString localizedColorListName(std::string_view name);
[[nodiscard]] QString localizedCrayonName(std::string_view key);

// The shown name of the named colour nearest to `color` (in `colorSpace`): "Apple" first, where
// an exact match ends the search, then "Crayons"; a grey name is never offered for a colour of
// saturation above 0.01. Empty when no list has a colour.
[[nodiscard]] QString nearestColorName(const qic::PixelRGBA32& color, const cg::ColorSpace& colorSpace);

class ListsColorPanel final : public ColorPanel {
public:
    static constexpr std::string_view selectedColorListDefaultsKey =
        "com.quorvin-it.QuorvinImageKit.ColorControl.SelectedColorList";

    ListsColorPanel(fnd::UserDefaults& defaults, QWidget* parent = nullptr);

    struct Ui {
        QComboBox* listsPopUpButton = nullptr;
        QListWidget* colorsTableView = nullptr;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }
    [[nodiscard]] int chosenList() const { return m_chosenList; }
    // What the pop-up does: shows the list and remembers its name.
    void chooseList(int index);

protected:
    void changeEvent(QEvent* event) override;

private:
    void reloadTable();
    void rowSelected(int row);

    fnd::UserDefaults& m_defaults;
    Ui m_ui;
    int m_chosenList = -1;
};

} // namespace qik::ui
