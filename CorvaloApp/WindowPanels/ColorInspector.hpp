// ColorInspector: shows one colour numerically, its red, green, blue and alpha as 0 … 255,
// or nothing. Main thread.
#pragma once

#include "QuorvinImageCore/PixelModel/RGBAPixel.hpp"

#include <QWidget>

#include <optional>

class QLabel;

namespace corvalo {

class ColorInspector final : public QWidget {
public:
    explicit ColorInspector(QWidget* parent = nullptr);

    [[nodiscard]] const std::optional<qic::PixelRGBA32>& color() const { return m_color; }
    // None clears the read-out.
    void setColor(std::optional<qic::PixelRGBA32> color);
    // What the read-out shows: "R 255 G 0 B 0 A 255", or the empty string.
    [[nodiscard]] QString text() const;

private:
    std::optional<qic::PixelRGBA32> m_color;
    QLabel* m_label;
};

} // namespace corvalo
