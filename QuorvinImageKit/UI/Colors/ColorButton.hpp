// Colour controls of the image framework's panels.
//
// ColorButton: a colour well; clicking opens the platform colour dialog. ColorControl: an
// inline chooser of red, green and blue sliders. Setting `color` on either redraws it and
// posts its notification with the widget as object and the colour (a PixelRGBA32) under
// the user-information key "Color" (colorUserInfoKey); setting the colour it already has
// posts nothing. The bit depth and colour space tell how the colour is shown. Main thread.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"

#include <QWidget>

#include <string_view>

class QSlider;
class QLabel;

namespace qik::ui {

inline constexpr std::string_view colorUserInfoKey = "Color";

class ColorButton final : public QWidget {
public:
    static constexpr std::string_view colorDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.ColorButtonColorDidChangeNotification";

    explicit ColorButton(QWidget* parent = nullptr);

    // Whether wells open the desktop's colour dialog rather than the colour chooser; the
    // preferences set it from "QuorvinImageKit.Use System Color Picker". Until the chooser
    // exists, wells open the colour dialog either way. Main thread.
    [[nodiscard]] static bool useSystemColorPanel() { return s_useSystemColorPanel; }
    static void setUseSystemColorPanel(bool use) { s_useSystemColorPanel = use; }

    [[nodiscard]] const qic::PixelRGBA32& color() const { return m_color; }
    void setColor(const qic::PixelRGBA32& color);
    [[nodiscard]] int bitDepth() const { return m_bitDepth; }
    void setBitDepth(int bitDepth) { m_bitDepth = bitDepth; }
    [[nodiscard]] const cg::ColorSpace& colorSpace() const { return m_colorSpace; }
    void setColorSpace(cg::ColorSpace space) { m_colorSpace = std::move(space); }

    [[nodiscard]] QSize sizeHint() const override { return {44, 24}; }

    // Handlers of a model's notices: each takes its user-information entry ("Color" as a
    // PixelRGBA32, "Color Space" as a cg::ColorSpace, "Bit Depth" as an int) and leaves the
    // button alone when the entry is missing or of another type.
    void takeColorFromNotification(const fnd::Notification& notification);
    void takeColorSpaceFromNotification(const fnd::Notification& notification);
    void takeBitDepthFromNotification(const fnd::Notification& notification);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    static inline bool s_useSystemColorPanel = false;
    qic::PixelRGBA32 m_color{0, 0, 0, 1};
    int m_bitDepth = 8;
    cg::ColorSpace m_colorSpace = cg::ColorSpace::sRGB();
};

class ColorControl final : public QWidget {
public:
    static constexpr std::string_view colorDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.ColorControlColorDidChangeNotification";

    explicit ColorControl(QWidget* parent = nullptr);

    [[nodiscard]] const qic::PixelRGBA32& color() const { return m_color; }
    void setColor(const qic::PixelRGBA32& color);
    [[nodiscard]] int bitDepth() const { return m_bitDepth; }
    // 16-bit pages show levels up to 65535, others up to 255.
    void setBitDepth(int bitDepth);
    [[nodiscard]] const cg::ColorSpace& colorSpace() const { return m_colorSpace; }
    void setColorSpace(cg::ColorSpace space) { m_colorSpace = std::move(space); }
    [[nodiscard]] QSlider* slider(int channel) const { return m_sliders[channel]; }

private:
    void showColor();
    void sliderMoved();

    qic::PixelRGBA32 m_color{0, 0, 0, 1};
    int m_bitDepth = 8;
    cg::ColorSpace m_colorSpace = cg::ColorSpace::sRGB();
    QSlider* m_sliders[3] = {};
    QLabel* m_swatch = nullptr;
    bool m_showing = false;
};

} // namespace qik::ui
