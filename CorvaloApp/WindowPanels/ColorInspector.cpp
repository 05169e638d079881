#include "CorvaloApp/WindowPanels/ColorInspector.hpp"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace corvalo {

namespace {

// The canvas reports premultiplied values; people read the colour itself.
int level(float premultiplied, float alpha) {
    const float v = alpha > 0 ? premultiplied / alpha : 0.0F;
    return static_cast<int>(std::lround(std::clamp(v, 0.0F, 1.0F) * 255.0F));
}

} // namespace

ColorInspector::ColorInspector(QWidget* parent) : QWidget(parent), m_label(new QLabel(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void ColorInspector::setColor(std::optional<qic::PixelRGBA32> color) {
    m_color = color;
    m_label->setText(text());
}

QString ColorInspector::text() const {
    if (!m_color) {
        return {};
    }
    const float a = m_color->alpha();
    const int alpha = static_cast<int>(std::lround(std::clamp(a, 0.0F, 1.0F) * 255.0F));
    return QStringLiteral("R %1 G %2 B %3 A %4")
        .arg(level(m_color->red(), a))
        .arg(level(m_color->green(), a))
        .arg(level(m_color->blue(), a))
        .arg(alpha);
}

} // namespace corvalo
