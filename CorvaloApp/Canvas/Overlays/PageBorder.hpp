// PageBorder: what lies around the page (or its preview extent) on the canvas: nothing, a
// frame two points wide that never covers the page, or a soft shadow grown by three points
// and dropped by two, which lies under the page and is painted before it. Main thread.
#pragma once

#include <QColor>
#include <QRectF>

#include <optional>
#include <string_view>

class QPainter;

namespace corvalo {

enum class BorderType { none, frame, shadow };
// The shadow's blur σ, in points.
inline constexpr double shadowSigmaPerScale = 4;
// The type a stored setting names ("None", "Frame", "Shadow"); none for anything else.
[[nodiscard]] std::optional<BorderType> borderType(std::string_view rawValue);

class PageBorder {
public:
    // backingScale: device pixels per point (the shadow's corners are drawn at it).
    PageBorder(BorderType type, double backingScale) : m_type(type), m_backingScale(backingScale) {}

    // The border's colour in the page's space, to be shown as the display shows the page.
    [[nodiscard]] QColor pageColor() const;
    // Paints around `border` (widget coordinates) in `displayColor`, pageColor() as the
    // display shows it.
    void paint(QPainter& painter, const QRectF& border, const QColor& displayColor) const;

private:
    void paintShadow(QPainter& painter, const QRectF& border, const QColor& color) const;

    BorderType m_type;
    double m_backingScale;
};

} // namespace corvalo
