/*
 * Finds the window a sheet should hang from, turns a text key into a localized QString, and paints
 * a gradient one pixel column at a time over the transparency pattern. Nothing is kept between
 * calls, but the painter handed to the preview comes back with a changed pen.
 */
#include "QuorvinImageKit/UI/ResourceLibraries/RessourceSheets_p.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/UI/Extensions/TransparencyPattern.hpp"

#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace qik::ui {

QWidget* sheetHostWindow(QWidget* widget) {
    QWidget* window = widget ? widget->window() : nullptr;
    // A popup without a parent widget ends the walk, so the result can still be a popup; a null
    // widget gives null.
    while (window && (window->windowFlags() & Qt::Popup) == Qt::Popup && window->parentWidget()) {
        window = window->parentWidget()->window();
    }
    return window;
}

QString ressourceText(const char* key) { return QString::fromStdString(qik::localizedString(key)); }

void drawRessourceGradientPreview(QPainter& painter, const QRect& rect, const qic::ColorGradient& gradient) {
    painter.save();
    // Tiling starts at the rect's own corner, so the pattern looks the same wherever the preview
    // sits.
    painter.setBrushOrigin(rect.topLeft());
    painter.fillRect(rect, smallTransparencyPattern());
    painter.restore();
    // The last column lies width - 1 steps from the first: a rect 101 pixels wide divides by 100
    // and ends exactly at t = 1. The lower bound of 1 avoids a division by zero for a one-pixel
    // rect.
    const int width = std::max(1, rect.width() - 1);
    for (int x = rect.left(); x <= rect.right(); ++x) {
        const double t = static_cast<double>(x - rect.left()) / width;
        const qic::PixelRGBA32 c = gradient.colorAtLocation(t);
        const double alpha = gradient.opacityAtLocation(t);
        painter.setPen(QColor::fromRgbF(std::clamp(c.red(), 0.0f, 1.0f), std::clamp(c.green(), 0.0f, 1.0f),
                                        std::clamp(c.blue(), 0.0f, 1.0f),
                                        static_cast<float>(std::clamp(alpha, 0.0, 1.0))));
        painter.drawLine(x, rect.top(), x, rect.bottom());
    }
}

} // namespace qik::ui
