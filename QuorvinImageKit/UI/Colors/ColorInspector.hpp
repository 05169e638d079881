// ColorInspector: a one-line numeric read-out of a colour: three small icons each followed by a
// number, and a pull-down at the trailing edge choosing the notation: hue, saturation and
// brightness (1), RGB percent (2, the start), 8-bit levels (3) or 16-bit levels (4). A colour
// change redraws only the numbers that changed. The notation chosen from the pull-down is kept
// in "ColorInspector Display Mode"; the window's restorable state keeps it under "displayMode".
// Unknown modes are ignored. Main thread.
#pragma once

#include "QuorvinImageCore/PixelModel/RGBAPixel.hpp"

#include <QWidget>

#include <array>
#include <optional>
#include <string_view>

class QSettings;
class QToolButton;

namespace fnd {
class UserDefaults;
}

namespace qik::ui {

class ColorInspector final : public QWidget {
public:
    static constexpr std::string_view displayModeDefaultsKey = "ColorInspector Display Mode";
    enum class DisplayMode : int { hsv = 1, rgbPercent = 2, rgb8BitLevels = 3, rgb16BitLevels = 4 };
    // 1 to 4 only.
    [[nodiscard]] static std::optional<DisplayMode> displayMode(std::int64_t rawValue);

    explicit ColorInspector(QWidget* parent = nullptr);
    ColorInspector(fnd::UserDefaults& defaults, QWidget* parent = nullptr);

    [[nodiscard]] const std::optional<qic::PixelRGBA32>& color() const { return m_color; }
    void setColor(std::optional<qic::PixelRGBA32> color);
    [[nodiscard]] DisplayMode mode() const { return m_mode; }
    void setDisplayMode(DisplayMode mode);
    // What the pull-down does: the mode, remembered in the defaults. Other tags change nothing.
    void changeDisplayMode(int tag);
    [[nodiscard]] QToolButton* menuButton() const { return m_menuButton; }

    // The number of a field (0 to 2) as shown; empty for the hue of a grey or without a colour.
    [[nodiscard]] QString fieldText(int field) const;
    [[nodiscard]] QRect numberRect(int field) const;
    [[nodiscard]] QRect iconRect(int field) const;

    void encodeRestorableState(QSettings& state) const;
    void restoreState(const QSettings& state);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] std::array<QString, 3> texts(const std::optional<qic::PixelRGBA32>& color) const;
    void updateLabelSize();

    fnd::UserDefaults& m_defaults;
    std::optional<qic::PixelRGBA32> m_color;
    DisplayMode m_mode = DisplayMode::rgbPercent;
    int m_iconSize = 12;
    int m_spacing = 6;
    QSize m_labelSize;
    QToolButton* m_menuButton = nullptr;
};

} // namespace qik::ui
