#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"

#include "Platform/foundation/NotificationCenter.hpp"

#include <QColorDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>

namespace qik::ui {

namespace {

QColor qColor(const qic::PixelRGBA32& c) {
    return QColor::fromRgbF(std::clamp(c.red(), 0.0f, 1.0f), std::clamp(c.green(), 0.0f, 1.0f),
                            std::clamp(c.blue(), 0.0f, 1.0f), std::clamp(c.alpha(), 0.0f, 1.0f));
}

void postColor(std::string_view name, const void* object, const qic::PixelRGBA32& color) {
    fnd::UserInfo info;
    info.emplace(std::string(colorUserInfoKey), color);
    fnd::NotificationCenter::defaultCenter().post(name, object, std::move(info));
}

} // namespace

ColorButton::ColorButton(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void ColorButton::takeColorFromNotification(const fnd::Notification& notification) {
    const auto it = notification.userInfo.find(colorUserInfoKey);
    if (const auto* color =
            it == notification.userInfo.end() ? nullptr : std::any_cast<qic::PixelRGBA32>(&it->second)) {
        setColor(*color);
    }
}

void ColorButton::takeColorSpaceFromNotification(const fnd::Notification& notification) {
    const auto it = notification.userInfo.find("Color Space");
    if (const auto* space = it == notification.userInfo.end() ? nullptr : std::any_cast<cg::ColorSpace>(&it->second)) {
        setColorSpace(*space);
        update();
    }
}

void ColorButton::takeBitDepthFromNotification(const fnd::Notification& notification) {
    const auto it = notification.userInfo.find("Bit Depth");
    if (const auto* depth = it == notification.userInfo.end() ? nullptr : std::any_cast<int>(&it->second)) {
        setBitDepth(*depth);
        update();
    }
}

void ColorButton::setColor(const qic::PixelRGBA32& color) {
    if (color == m_color) {
        return;
    }
    m_color = color;
    update();
    postColor(colorDidChangeNotification, this, m_color);
}

void ColorButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect().adjusted(1, 1, -1, -1);
    p.fillRect(r, palette().button());
    p.fillRect(r.adjusted(3, 3, -3, -3), qColor(m_color));
    p.setPen(isEnabled() ? palette().color(QPalette::Dark) : palette().color(QPalette::Mid));
    p.drawRect(r);
}

void ColorButton::mouseReleaseEvent(QMouseEvent* event) {
    if (!isEnabled() || !rect().contains(event->position().toPoint())) {
        return;
    }
    const QColor chosen = QColorDialog::getColor(qColor(m_color), this, {}, QColorDialog::ShowAlphaChannel);
    if (chosen.isValid()) {
        setColor(qic::PixelRGBA32(static_cast<float>(chosen.redF()), static_cast<float>(chosen.greenF()),
                                  static_cast<float>(chosen.blueF()), static_cast<float>(chosen.alphaF())));
    }
}

ColorControl::ColorControl(QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    const char* names[3] = {"R", "G", "B"};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(tr(names[i]), this), i, 0);
        m_sliders[i] = new QSlider(Qt::Horizontal, this);
        m_sliders[i]->setRange(0, 255);
        grid->addWidget(m_sliders[i], i, 1);
        connect(m_sliders[i], &QSlider::valueChanged, this, [this] { sliderMoved(); });
    }
    m_swatch = new QLabel(this);
    m_swatch->setFixedSize(36, 36);
    m_swatch->setAutoFillBackground(true);
    grid->addWidget(m_swatch, 0, 2, 3, 1);
    showColor();
}

void ColorControl::setBitDepth(int bitDepth) {
    m_bitDepth = bitDepth;
    showColor();
}

void ColorControl::setColor(const qic::PixelRGBA32& color) {
    if (color == m_color) {
        return;
    }
    m_color = color;
    showColor();
    postColor(colorDidChangeNotification, this, m_color);
}

void ColorControl::showColor() {
    m_showing = true;
    const int max = m_bitDepth == 16 ? 65535 : 255;
    const float levels[3] = {m_color.red(), m_color.green(), m_color.blue()};
    for (int i = 0; i < 3; ++i) {
        m_sliders[i]->setRange(0, max);
        m_sliders[i]->setValue(static_cast<int>(std::lround(std::clamp(levels[i], 0.0f, 1.0f) * max)));
    }
    QPalette pal = m_swatch->palette();
    pal.setColor(QPalette::Window, qColor(m_color));
    m_swatch->setPalette(pal);
    m_showing = false;
}

void ColorControl::sliderMoved() {
    if (m_showing) {
        return;
    }
    const float max = static_cast<float>(m_sliders[0]->maximum());
    setColor(qic::PixelRGBA32(static_cast<float>(m_sliders[0]->value()) / max,
                              static_cast<float>(m_sliders[1]->value()) / max,
                              static_cast<float>(m_sliders[2]->value()) / max, m_color.alpha()));
}

} // namespace qik::ui
