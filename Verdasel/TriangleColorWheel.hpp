// TriangleColorWheel: a hue ring around a saturation/value triangle that turns with the hue, an
// arrow knob on the ring, a round knob in the triangle and a numeric read-out at the lower left.
// It holds the colour twice, as hue/saturation/value for editing and as a pixel for the read-out
// and the colour panel; two flags keep them in step without feeding back. Once a panel is
// attached every change of the colour goes to it, whatever its source. A press on the ring (not
// on the knob) drags the hue, one in the triangle or on the knob drags saturation and value; the
// drag keeps the mouse grabbed until the release, and a key pressed meanwhile beeps.
//
// Geometry is TriangleWheelGeometry's, y-up, flipped once into the widget. Only what changes is
// repainted: the knobs at their old and new places, the triangle when the hue changes, the whole
// wheel when the saturation or value of the colour does. Main thread.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "QuorvinImageCore/PixelModel/RGBAPixel.hpp"
#include "Verdasel/TriangleWheelGeometry.hpp"

#include <QColor>
#include <QWidget>

#include <functional>

namespace qik::ui {
class ColorInspector;
}

namespace verdasel {

class TriangleColorWheel final : public QWidget {
public:
    // Where every colour goes once attached (an sRGB QColor).
    using ColorPanel = std::function<void(const QColor&)>;

    explicit TriangleColorWheel(QWidget* parent = nullptr);
    ~TriangleColorWheel() override;

    [[nodiscard]] const qic::PixelRGBA32& color() const { return m_color; }
    void setColor(const qic::PixelRGBA32& color);
    [[nodiscard]] const WheelHSV& hsv() const { return m_hsv; }
    void setHSV(WheelHSV hsv);
    void setHue(float hue) { setHSV({hue, m_hsv.saturation, m_hsv.value}); }
    void setSaturation(float saturation) { setHSV({m_hsv.hue, saturation, m_hsv.value}); }
    void setValue(float value) { setHSV({m_hsv.hue, m_hsv.saturation, value}); }
    [[nodiscard]] const cg::ColorSpace& colorSpace() const { return m_colorSpace; }
    void setColorSpace(const cg::ColorSpace& space);
    [[nodiscard]] bool hasColorPanel() const { return static_cast<bool>(m_colorPanel); }
    void setColorPanel(ColorPanel panel) { m_colorPanel = std::move(panel); }
    [[nodiscard]] qik::ui::ColorInspector* colorInspector() const { return m_colorInspector; }

    // The geometry of the current size, y-up.
    [[nodiscard]] TriangleWheelGeometry geometry() const;
    [[nodiscard]] QPointF widgetPoint(QPointF yUpPoint) const;
    [[nodiscard]] QPointF yUpPoint(QPointF widgetPoint) const;
    // Saturation, then value, from a y-up point: two writes, each sent on.
    void setSaturationAndValue(QPointF yUpPoint);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class Drag { none, hue, saturationValue };
    void setup();
    void endDrag();
    void dragTo(QPointF widgetPoint);
    void invalidate(const QRectF& yUpRect);
    [[nodiscard]] QImage renderedImage(const QRectF& yUpRect, int which) const;

    ColorPanel m_colorPanel;
    cg::ColorSpace m_colorSpace = cg::ColorSpace::deviceRGB();
    bool m_hsvChangesAreUpdatingColor = true;
    WheelHSV m_hsv;
    bool m_colorChangesAreUpdatingHSV = true;
    qic::PixelRGBA32 m_color{0, 0, 0, 1};
    qik::ui::ColorInspector* m_colorInspector = nullptr;
    Drag m_drag = Drag::none;
};

// The rim colour of the wheel and the triangle outline ("WheelControlPanelRim"), for the palette.
[[nodiscard]] QColor wheelControlPanelRimColor(const QPalette& palette);

} // namespace verdasel
