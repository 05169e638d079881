// LoupeView: the round magnifier the colour sampler moves with the pointer. Each move of its
// window captures the small square of screen around the pointer (17 points a side at one
// device pixel per point, 9 at two: always 17 or 18 device pixels), shows it enlarged without
// smoothing, frames the centre pixel and rings the disc in that pixel's colour. When sampling
// ends, sampleColorAtMouse() answers the colour under the pointer: over one of our canvas views
// the focused item's own pixel in the page's colour space (device RGB for masks), never the
// screen's; elsewhere the captured centre pixel.
//
// What it may capture: with "Allow Sampling Outside" on and an X11 display, the whole screen
// (that grab also shows the loupe's own window wherever it covers the square, so the sampler
// keeps the window off it); otherwise, and always on Wayland, only the one of our windows
// under the pointer. Main thread.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "QuorvinImageCore/PixelModel/RGBAPixel.hpp"

#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <string_view>

class QScreen;

namespace fnd {
class UserDefaults;
}

namespace qik::ui {

class LoupeView final : public QWidget {
public:
    static constexpr std::string_view allowSamplingOutsidePrefKey = "Allow Sampling Outside";

    struct ColorSample {
        qic::PixelRGBA32 color;
        cg::ColorSpace colorSpace;
    };

    // The square captured around a pointer (global, points) on a screen of that many device
    // pixels per point: the pointer's point grown by 8 device pixels each side, rounded to
    // whole device pixels.
    [[nodiscard]] static QRectF captureRect(QPointF pointer, double devicePixelRatio);

    // Reads "Allow Sampling Outside" from the defaults given (the program's by default).
    explicit LoupeView(QWidget* parent = nullptr);
    LoupeView(fnd::UserDefaults& defaults, QWidget* parent = nullptr);
    ~LoupeView() override;

    [[nodiscard]] bool isSamplingOutsideAllowed() const { return m_samplingOutsideAllowed; }
    void setSamplingOutsideAllowed(bool allowed) { m_samplingOutsideAllowed = allowed; }
    [[nodiscard]] const ColorSample& lastColorSample() const { return m_lastColorSample; }
    // Redraws only when the colour or its space changed.
    void setLastColorSample(const ColorSample& sample);
    // The last capture, one pixel per device pixel.
    [[nodiscard]] const std::optional<QImage>& displayImage() const { return m_displayImage; }

    // The colour under the pointer, or none. Throws what reading a canvas's pixel throws.
    [[nodiscard]] std::optional<ColorSample> sampleColorAtMouse() const;
    // What the screen shows in a global rectangle (points) below the loupe's window, one
    // pixel per device pixel; none without a window of our own.
    [[nodiscard]] std::optional<QImage> screenImage(const QRectF& rect) const;
    void updateDisplayImage();

    // Where the pointer is (global points); the cursor's position unless replaced. None when
    // it is unknown.
    std::function<std::optional<QPoint>()> pointerLocation;
    // The colour space of a screen's pixels; device RGB unless the application tells.
    static void setScreenColorSpaceProvider(std::function<cg::ColorSpace(const QScreen*)> provider);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool hasWindow() const;
    [[nodiscard]] cg::ColorSpace screenColorSpace() const;
    [[nodiscard]] std::optional<qic::PixelRGBA32> centrePixel() const;
    void capture();
    void watchWindow();

    bool m_samplingOutsideAllowed = false;
    ColorSample m_lastColorSample{qic::PixelRGBA32(0, 0, 0, 0), cg::ColorSpace::deviceRGB()};
    std::optional<QImage> m_displayImage;
    QWidget* m_watchedWindow = nullptr;
};

// Our top-level window visible at a global point below the given window (skipped), or none.
// Qt knows only the top-most window at a point: below it, the active window comes first.
[[nodiscard]] QWidget* windowAt(const QPoint& global, const QWidget* below);

} // namespace qik::ui
