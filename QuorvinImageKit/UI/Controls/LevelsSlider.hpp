// LevelsSlider: the knob row of the Levels pane: a black-to-white slot with a black and a
// white knob (input or output levels) and, on the input row, a gray knob showing the gamma
// between them (gamma 1 midway, 10 on the black knob, 0.1 on the white knob). One knob is
// dragged at a time, measured from the press; onAction runs on every drag step, never on
// press or release or when the owner sets values. onDragBegan runs when a knob is pressed,
// onDragEnded when it is let go. Main thread.
#pragma once

#include <QRectF>
#include <QWidget>

#include <functional>

namespace qik::ui {

class LevelsSlider final : public QWidget {
public:
    static constexpr double knobRadius = 9.5;

    explicit LevelsSlider(QWidget* parent = nullptr);

    [[nodiscard]] bool hasGrayKnob() const { return m_hasGrayKnob; }
    // Only stores the flag: with it the black knob stays strictly left of the white knob.
    void setHasGrayKnob(bool has) { m_hasGrayKnob = has; }
    [[nodiscard]] double slotWidth() const { return m_slotWidth; }
    void setSlotWidth(double width);

    // Fractions of the slot's width; the gray value is the gamma, 0.01...9.99.
    [[nodiscard]] double blackValue() const { return m_blackValue; }
    void setBlackValue(double value);
    [[nodiscard]] double grayValue() const { return m_grayValue; }
    void setGrayValue(double value);
    [[nodiscard]] double whiteValue() const { return m_whiteValue; }
    void setWhiteValue(double value);

    // The gray knob's distance from the slot's left edge, kept between the other two knobs
    // when read; setting it sets the gamma 10^(2(p − xw)/(xb − xw) − 1).
    [[nodiscard]] double grayKnobPosition() const;
    void setGrayKnobPosition(double position);

    [[nodiscard]] QRectF slotRect() const;

    std::function<void()> onAction;
    std::function<void()> onDragBegan;
    std::function<void()> onDragEnded;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Knob { black, gray, white, none };
    [[nodiscard]] QRectF knobRect(double centerX) const;
    void store(double& field, double value);

    bool m_hasGrayKnob = false;
    double m_slotWidth = 3.0;
    double m_blackValue = 0.0;
    double m_grayValue = 1.0;
    double m_whiteValue = 1.0;
    Knob m_trackedKnob = Knob::none;
    double m_originalKnobPosition = 0.0;
    QPointF m_mouseDownPoint;
};

} // namespace qik::ui
