#include "QuorvinImageKit/UI/Colors/ColorPanels.hpp"

#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageCore/PixelModel/ColorValueFormatting.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinImageKit/UI/Colors/ColorPanelLink.hpp"

#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QDrag>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <cmath>
#include <limits>

namespace qik::ui {

namespace {

constexpr int kLevelSteps = 10000;
constexpr double kKnobRadius = 7.0;

QColor panelRimColor(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? QColor(70, 70, 70) : QColor(205, 205, 205);
}

QColor markerFill(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? QColor(211, 211, 211) : Qt::white;
}

void drawPickerMarker(QPainter& p, QPointF at, const QColor& inner, bool enabled, const QPalette& palette) {
    p.save();
    p.setOpacity(enabled ? 1.0 : 0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawEllipse(at + QPointF(0, 0.5), kKnobRadius + 0.5, kKnobRadius + 0.5);
    p.setBrush(markerFill(palette));
    p.drawEllipse(at, kKnobRadius, kKnobRadius);
    p.restore();
    p.setPen(Qt::NoPen);
    p.setBrush(inner);
    p.drawEllipse(at, kKnobRadius - 2, kKnobRadius - 2);
}

std::vector<ColorSwatch*> makeGreySwatches(ColorPanel* panel) {
    std::vector<ColorSwatch*> swatches;
    for (const double white : {1.0, 0.75, 0.5, 0.25, 0.0}) {
        auto* swatch = new ColorSwatch(panel);
        swatch->setColor(QColor::fromRgbF(white, white, white));
        swatch->setColorPanel(panel);
        swatch->setFixedSize(16, 16);
        swatches.push_back(swatch);
    }
    return swatches;
}

// A column of swatches between two heights, evenly spread, its right edge at `right`.
void layOutSwatchColumn(const std::vector<ColorSwatch*>& swatches, int right, int top, int bottom) {
    const int n = static_cast<int>(swatches.size());
    const double step = n > 1 ? static_cast<double>(bottom - top - 16) / (n - 1) : 0.0;
    for (int i = 0; i < n; ++i) {
        swatches[static_cast<std::size_t>(i)]->move(right - 16, top + static_cast<int>(std::lround(i * step)));
    }
}

// The read-out 20 points in from the left and up from the bottom; answers its top.
int placeInspector(ColorInspector* inspector, int height) {
    const QSize size = inspector->sizeHint();
    const int top = height - 20 - size.height();
    inspector->setGeometry(20, top, size.width(), size.height());
    return top;
}

QSize pickerPageSize(const ColorInspector* inspector) {
    const int extra = inspector->sizeHint().height();
    return {256, 200 + (extra > 0 ? extra + 8 : 0)};
}

} // namespace

// ---- ColorSwatch

ColorSwatch::ColorSwatch(QWidget* parent) : QWidget(parent) {}

void ColorSwatch::setColor(const QColor& color) {
    m_color = color;
    update();
}

void ColorSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Disabled, fill and outline fade together: one layer at half opacity.
    QImage layer(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(devicePixelRatioF());
    layer.fill(Qt::transparent);
    {
        QPainter l(&layer);
        l.setRenderHint(QPainter::Antialiasing);
        QPainterPath fill;
        fill.addRoundedRect(QRectF(rect()), 4, 4);
        l.fillPath(fill, m_color);
        l.setPen(QPen(palette().color(QPalette::Mid), 1.0));
        l.setBrush(Qt::NoBrush);
        l.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    }
    p.setOpacity(isEnabled() ? 1.0 : 0.5);
    p.drawImage(QPointF(0, 0), layer);
}

void ColorSwatch::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled()) {
        return;
    }
    m_mouseDownPoint = event->position();
    m_dragged = false;
}

void ColorSwatch::mouseMoveEvent(QMouseEvent* event) {
    if (!isEnabled() || m_dragged) {
        return;
    }
    const QPointF d = event->position() - m_mouseDownPoint;
    if (std::max(std::abs(d.x()), std::abs(d.y())) > 5.0) {
        m_dragged = true;
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setColorData(m_color);
        drag->setMimeData(mime);
        drag->exec(Qt::CopyAction);
    }
}

void ColorSwatch::mouseReleaseEvent(QMouseEvent* event) {
    if (!isEnabled() || m_dragged) {
        return;
    }
    ColorControl* chooser = m_colorPanel ? m_colorPanel->colorControl() : nullptr;
    if (!chooser || !rect().contains(event->position().toPoint())) {
        return;
    }
    if (const auto converted = colorFromDisplay(m_color, chooser->colorSpace())) {
        chooser->setColor(*converted);
    }
}

void ColorSwatch::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
    QWidget::changeEvent(event);
}

// ---- SlidersColorPanel

SlidersColorPanel::SlidersColorPanel(fnd::UserDefaults& defaults, QWidget* parent)
    : ColorPanel(parent), m_defaults(defaults) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 20);
    auto* top = new QHBoxLayout;
    m_ui.switchPopUpButton = new QComboBox(this);
    m_ui.switchPopUpButton->addItems({tr("Gray Scale Slider"), tr("RGB Sliders"), tr("HSB Sliders")});
    connect(m_ui.switchPopUpButton, &QComboBox::activated, this, [this](int index) { switchSliders(index); });
    top->addWidget(m_ui.switchPopUpButton);
    top->addStretch(1);
    m_ui.formattingButton = new QToolButton(this);
    m_ui.formattingButton->setPopupMode(QToolButton::InstantPopup);
    m_ui.formattingButton->setText(tr("Format"));
    auto* menu = new QMenu(m_ui.formattingButton);
    const QString titles[] = {tr("Percent"), tr("8-Bit Levels"), tr("16-Bit Levels")};
    for (int tag = 0; tag < 3; ++tag) {
        QAction* item = menu->addAction(titles[tag]);
        item->setCheckable(true);
        item->setData(tag);
        connect(item, &QAction::triggered, this, [this, tag] { switchFormatting(tag); });
    }
    m_ui.formattingButton->setMenu(menu);
    top->addWidget(m_ui.formattingButton);
    column->addLayout(top);
    column->addSpacing(20);

    const QString labels[3][3] = {
        {tr("Gray")}, {tr("Red"), tr("Green"), tr("Blue")}, {tr("Hue"), tr("Saturation"), tr("Brightness")}};
    const int channels[3] = {1, 3, 3};
    for (int set = 0; set < 3; ++set) {
        auto* view = new QWidget(this);
        auto* grid = new QGridLayout(view);
        grid->setContentsMargins(0, 0, 0, 0);
        for (int ch = 0; ch < channels[set]; ++ch) {
            grid->addWidget(new QLabel(labels[set][ch], view), ch, 0);
            auto* slider = new QSlider(Qt::Horizontal, view);
            slider->setRange(0, set == hsvSet && ch == 0 ? 3600 : kLevelSteps);
            auto* field = new QLineEdit(view);
            field->setFixedWidth(64);
            grid->addWidget(slider, ch, 1);
            grid->addWidget(field, ch, 2);
            m_sliders[static_cast<std::size_t>(set)][static_cast<std::size_t>(ch)] = slider;
            m_fields[static_cast<std::size_t>(set)][static_cast<std::size_t>(ch)] = field;
            connect(slider, &QSlider::valueChanged, this, [this, set, ch] { sliderMoved(set, ch); });
            connect(field, &QLineEdit::editingFinished, this, [this, set, ch] { fieldCommitted(set, ch); });
        }
        if (set == rgbSet) {
            grid->addWidget(new QLabel(tr("Hex"), view), 3, 0);
            m_ui.hexField = new QLineEdit(view);
            m_ui.hexField->setFixedWidth(64);
            grid->addWidget(m_ui.hexField, 3, 2);
            connect(m_ui.hexField, &QLineEdit::editingFinished, this, [this] { hexCommitted(); });
        }
        if (set == graySet) {
            auto* swatches = new QWidget(view);
            auto* row = new QHBoxLayout(swatches);
            row->setContentsMargins(0, 0, 0, 0);
            for (ColorSwatch* swatch : makeGreySwatches(this)) {
                swatch->setParent(swatches);
                row->addWidget(swatch);
            }
            row->addStretch(1);
            grid->addWidget(swatches, 1, 1, 1, 2);
        }
        grid->setRowStretch(4, 1);
        view->hide();
        column->addWidget(view);
        m_setViews[static_cast<std::size_t>(set)] = view;
    }
    column->addStretch(1);

    const auto sliders = m_defaults.string(selectedSlidersDefaultsKey);
    const int set = sliders == std::optional<std::string>("Grayscale") ? graySet
                    : sliders == std::optional<std::string>("HSV")     ? hsvSet
                                                                       : rgbSet;
    if (const auto stored = m_defaults.string(colorFormatterDefaultsKey)) {
        if (const auto type = qic::colorValueFormattingType(*stored)) {
            m_formattingType = qic::rawValue(*type);
        }
    }
    applyFormatting(m_formattingType);
    showSet(set);
}

SlidersColorPanel::~SlidersColorPanel() = default;

QSlider* SlidersColorPanel::slider(int set, int channel) const {
    return m_sliders.at(static_cast<std::size_t>(set)).at(static_cast<std::size_t>(channel));
}

QLineEdit* SlidersColorPanel::field(int set, int channel) const {
    return m_fields.at(static_cast<std::size_t>(set)).at(static_cast<std::size_t>(channel));
}

void SlidersColorPanel::showSet(int set) {
    m_shownSet = set;
    for (int i = 0; i < 3; ++i) {
        m_setViews[static_cast<std::size_t>(i)]->setVisible(i == set);
    }
    m_ui.switchPopUpButton->setCurrentIndex(set);
    // The HSB fields are not written as levels.
    m_ui.formattingButton->setVisible(set != hsvSet);
    refresh();
}

void SlidersColorPanel::switchSliders(int set) {
    static constexpr std::string_view names[] = {"Grayscale", "RGB", "HSV"};
    if (set < 0 || set > 2) {
        return;
    }
    showSet(set);
    try {
        m_defaults.set(selectedSlidersDefaultsKey, std::string(names[set]));
    } catch (...) {
        // Only the next launch forgets the choice.
    }
}

void SlidersColorPanel::applyFormatting(int type) {
    m_formattingType = type;
    for (QAction* item : m_ui.formattingButton->menu()->actions()) {
        item->setChecked(item->data().toInt() == type);
    }
    refresh();
}

void SlidersColorPanel::switchFormatting(int type) {
    const auto formatting = qic::colorValueFormattingType(type);
    if (!formatting) {
        return;
    }
    applyFormatting(type);
    try {
        m_defaults.set(colorFormatterDefaultsKey, std::string(qic::stringValue(*formatting)));
    } catch (...) {
        // Only the next launch forgets the choice.
    }
}

void SlidersColorPanel::encodeRestorableState(QSettings& state) const {
    const QVariantMap encoded = restorableState();
    for (auto it = encoded.begin(); it != encoded.end(); ++it) {
        state.setValue(it.key(), it.value());
    }
}

void SlidersColorPanel::restoreState(const QSettings& state) {
    QVariantMap stored;
    for (const char* key : {"selectedPanel", "formattingType"}) {
        if (state.contains(key)) {
            stored.insert(key, state.value(key));
        }
    }
    restoreState(stored);
}

QVariantMap SlidersColorPanel::restorableState() const {
    return {{"selectedPanel", m_shownSet}, {"formattingType", m_formattingType}};
}

void SlidersColorPanel::restoreState(const QVariantMap& state) {
    bool ok = false;
    const int set = state.value("selectedPanel").toInt(&ok);
    if (ok && set >= 0 && set <= 2) {
        showSet(set);
    }
    const int type = state.value("formattingType").toInt(&ok);
    if (ok && qic::colorValueFormattingType(type)) {
        applyFormatting(type);
    }
}

void SlidersColorPanel::refresh() {
    if (!m_ui.hexField) {
        return;
    }
    m_refreshing = true;
    const auto type = qic::colorValueFormattingType(m_formattingType).value_or(qic::ColorValueFormattingType::percent);
    const auto formatter = qic::makeFormatter(type);
    const qic::PixelRGBA32& c = color();
    const auto put = [&](int set, int channel, double sliderValue, const QString& text) {
        QSlider* s = slider(set, channel);
        const QSignalBlocker blocker(s);
        s->setValue(static_cast<int>(std::lround(sliderValue)));
        field(set, channel)->setText(text);
    };
    const double grey = 0.3f * c.red() + 0.59f * c.green() + 0.11f * c.blue();
    put(graySet, 0, grey * kLevelSteps, QString::fromStdString(formatter->string(grey)));
    const float rgb[3] = {c.red(), c.green(), c.blue()};
    for (int ch = 0; ch < 3; ++ch) {
        put(rgbSet, ch, rgb[ch] * kLevelSteps, QString::fromStdString(formatter->string(rgb[ch])));
    }
    m_ui.hexField->setText(QString::fromStdString(c.hexValue()));
    if (const auto hue = c.hue()) {
        put(hsvSet, 0, *hue * 10.0, QString::number(*hue, 'f', 1));
    } else {
        field(hsvSet, 0)->clear();
    }
    const float brightness = std::max({c.red(), c.green(), c.blue()});
    const float saturation = brightness > 0 ? c.saturation() : 0.0f;
    put(hsvSet, 1, saturation * kLevelSteps, QString::number(saturation, 'f', 3));
    put(hsvSet, 2, brightness * kLevelSteps, QString::number(brightness, 'f', 3));
    m_refreshing = false;
}

void SlidersColorPanel::takeLevel(int set, int channel, double level) {
    if (set != m_shownSet) {
        return;
    }
    qic::PixelRGBA32 c = color();
    const auto v = static_cast<float>(level);
    if (set == hsvSet) {
        if (channel == 0) {
            c.setHue(v);
        } else if (channel == 1) {
            c.setSaturation(v);
        } else {
            c.setValue(v);
        }
    } else if (set == rgbSet) {
        if (channel == 0) {
            c.setRed(v);
        } else if (channel == 1) {
            c.setGreen(v);
        } else {
            c.setBlue(v);
        }
    } else {
        c = qic::PixelRGBA32(v, v, v, c.alpha());
    }
    setColor(c);
}

void SlidersColorPanel::sliderMoved(int set, int channel) {
    if (m_refreshing) {
        return;
    }
    const double scale = set == hsvSet && channel == 0 ? 10.0 : kLevelSteps;
    takeLevel(set, channel, slider(set, channel)->value() / scale);
}

void SlidersColorPanel::fieldCommitted(int set, int channel) {
    if (m_refreshing) {
        return;
    }
    const std::string text = field(set, channel)->text().trimmed().toStdString();
    std::optional<double> level;
    if (set == hsvSet) {
        bool ok = false;
        const double v = QString::fromStdString(text).toDouble(&ok);
        if (ok) {
            level = v;
        }
    } else {
        const auto type =
            qic::colorValueFormattingType(m_formattingType).value_or(qic::ColorValueFormattingType::percent);
        level = qic::makeFormatter(type)->objectValue(text).value;
    }
    if (level) {
        takeLevel(set, channel, *level);
    }
    refresh();
}

void SlidersColorPanel::hexCommitted() {
    if (m_refreshing || m_shownSet != rgbSet) {
        return;
    }
    const auto parsed = qic::PixelRGBA32::fromHexValue(m_ui.hexField->text().toStdString());
    if (!parsed) {
        m_ui.hexField->setText(QString::fromStdString(color().hexValue()));
        systemBeep();
        return;
    }
    setColor(*parsed);
}

void SlidersColorPanel::colorDidChange(const qic::PixelRGBA32&) { refresh(); }

void SlidersColorPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        refresh();
    }
    ColorPanel::changeEvent(event);
}

// ---- WheelColorPanel

WheelColorPanel::WheelColorPanel(QWidget* parent) : ColorPanel(parent) {
    m_ui.valueSlider = new QSlider(Qt::Vertical, this);
    m_ui.valueSlider->setRange(0, kLevelSteps);
    connect(m_ui.valueSlider, &QSlider::valueChanged, this, [this](int v) {
        if (!m_hsvChangesAreUpdatingColor) {
            return;
        }
        setHSV({m_hsv.hue, m_hsv.saturation, static_cast<float>(v) / kLevelSteps});
    });
    m_swatches = makeGreySwatches(this);
    m_ui.colorInspector = new ColorInspector(this);
    m_ui.colorInspector->setColor(color());
    setFocusPolicy(Qt::ClickFocus);
}

QSize WheelColorPanel::sizeHint() const { return pickerPageSize(m_ui.colorInspector); }

PickerRect WheelColorPanel::wheelRect() const {
    return pickerWheelRect({0, 0, static_cast<double>(width()), static_cast<double>(height())}, true);
}

PickerPoint WheelColorPanel::yUp(QPointF point) const { return {point.x(), height() - point.y()}; }

QPointF WheelColorPanel::widgetPoint(PickerPoint point) const { return {point.x, height() - point.y}; }

QRect WheelColorPanel::knobRect() const {
    const QPointF k = widgetPoint(wheelKnobPoint(wheelRect(), m_hsv.hue, m_hsv.saturation));
    return QRectF(k.x() - 8, k.y() - 8, 16, 16).toAlignedRect();
}

void WheelColorPanel::resizeEvent(QResizeEvent* event) {
    ColorPanel::resizeEvent(event);
    const int top = 13;
    const int bottom = placeInspector(m_ui.colorInspector, height()) - 16;
    m_ui.valueSlider->setGeometry(width() - 44 - 16, top, 16, std::max(0, bottom - top));
    layOutSwatchColumn(m_swatches, width() - 20, top, bottom);
    m_disc = {};
}

void WheelColorPanel::setColorSpace(const cg::ColorSpace& space) {
    m_colorSpace = space;
    m_disc = {};
    update();
}

void WheelColorPanel::setHSV(PickerHSV hsv) {
    const QRect oldKnob = knobRect();
    const PickerHSV old = m_hsv;
    m_hsv = normalisedHSV(hsv);
    update(oldKnob);
    update(knobRect());
    if (m_hsv.value != old.value) {
        m_disc = {};
        update();
        const QSignalBlocker blocker(m_ui.valueSlider);
        m_ui.valueSlider->setValue(static_cast<int>(std::lround(m_hsv.value * kLevelSteps)));
    }
    if (m_hsvChangesAreUpdatingColor) {
        m_colorChangesAreUpdatingHSV = false;
        setColor(qic::PixelRGBA32::fromHSV(m_hsv.hue, m_hsv.saturation, m_hsv.value, 1.0f));
        m_colorChangesAreUpdatingHSV = true;
    }
}

void WheelColorPanel::colorDidChange(const qic::PixelRGBA32&) {
    m_ui.colorInspector->setColor(color());
    if (!m_colorChangesAreUpdatingHSV) {
        return;
    }
    const qic::PixelRGBA32& c = color();
    const float value = std::max({c.red(), c.green(), c.blue()});
    const PickerHSV next{c.hue().value_or(m_hsv.hue), value > 0 ? c.saturation() : m_hsv.saturation, value};
    if (!(normalisedHSV(next) == m_hsv)) {
        m_hsvChangesAreUpdatingColor = false;
        setHSV(next);
        m_hsvChangesAreUpdatingColor = true;
    }
}

void WheelColorPanel::setKnobFrom(QPointF point) {
    const auto [hue, saturation] = wheelHueSaturation(wheelRect(), yUp(point));
    setHSV({hue, saturation, m_hsv.value});
}

void WheelColorPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const PickerRect w = wheelRect();
    const QRectF square(w.x, height() - w.y - w.height, w.width, w.height);
    p.setPen(Qt::NoPen);
    p.setBrush(panelRimColor(palette()));
    p.drawEllipse(square);
    const double r = wheelDiscRadius(w);
    if (r > 0) {
        const int side = static_cast<int>(std::floor(2 * r));
        if (m_disc.isNull() || m_discValue != m_hsv.value) {
            m_disc = hueDiscImage(side, devicePixelRatioF(), false);
            // The disc at the current brightness.
            QPainter shade(&m_disc);
            shade.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            shade.fillRect(QRectF(0, 0, side, side), QColor::fromRgbF(0, 0, 0, 1.0 - m_hsv.value));
            m_discValue = m_hsv.value;
        }
        const QPointF c = square.center();
        p.drawImage(QPointF(c.x() - side / 2.0, c.y() - side / 2.0), m_disc);
    }
    drawPickerMarker(p, widgetPoint(wheelKnobPoint(w, m_hsv.hue, m_hsv.saturation)),
                     displayColor(color(), m_colorSpace), isEnabled(), palette());
}

void WheelColorPanel::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled() || event->button() != Qt::LeftButton || !wheelAcceptsPress(wheelRect(), yUp(event->position()))) {
        return;
    }
    m_tracking = true;
    setKnobFrom(event->position());
}

void WheelColorPanel::mouseMoveEvent(QMouseEvent* event) {
    if (m_tracking) {
        setKnobFrom(event->position());
    }
}

void WheelColorPanel::mouseReleaseEvent(QMouseEvent*) { m_tracking = false; }

void WheelColorPanel::keyPressEvent(QKeyEvent* event) {
    if (m_tracking) {
        systemBeep();
        return;
    }
    ColorPanel::keyPressEvent(event);
}

void WheelColorPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        m_tracking = false;
        update();
    }
    ColorPanel::changeEvent(event);
}

// ---- SaturationValueColorPanel

SaturationValueColorPanel::SaturationValueColorPanel(QWidget* parent) : ColorPanel(parent) {
    for (const float hue : {0.0f, 60.0f, 120.0f, 180.0f, 240.0f, 300.0f}) {
        auto* swatch = new ColorSwatch(this);
        const auto c = qic::PixelRGBA32::fromHSV(hue, 1, 1, 1);
        swatch->setColor(QColor::fromRgbF(c.red(), c.green(), c.blue()));
        swatch->setColorPanel(this);
        swatch->setFixedSize(16, 16);
        m_swatches.push_back(swatch);
    }
    for (ColorSwatch* swatch : makeGreySwatches(this)) {
        m_swatches.push_back(swatch);
    }
    m_ui.colorInspector = new ColorInspector(this);
    m_ui.colorInspector->setColor(color());
    setFocusPolicy(Qt::ClickFocus);
}

QSize SaturationValueColorPanel::sizeHint() const { return pickerPageSize(m_ui.colorInspector); }

PickerRect SaturationValueColorPanel::wheelRect() const {
    return pickerWheelRect({0, 0, static_cast<double>(width()), static_cast<double>(height())}, true);
}

PickerPoint SaturationValueColorPanel::yUp(QPointF point) const { return {point.x(), height() - point.y()}; }

QPointF SaturationValueColorPanel::widgetPoint(PickerPoint point) const { return {point.x, height() - point.y}; }

void SaturationValueColorPanel::setColorSpace(const cg::ColorSpace& space) {
    m_colorSpace = space;
    update();
}

void SaturationValueColorPanel::setHSV(PickerHSV hsv) {
    m_hsv = normalisedHSV(hsv);
    update();
    if (m_hsvChangesAreUpdatingColor) {
        m_colorChangesAreUpdatingHSV = false;
        setColor(qic::PixelRGBA32::fromHSV(m_hsv.hue, m_hsv.saturation, m_hsv.value, 1.0f));
        m_colorChangesAreUpdatingHSV = true;
    }
}

void SaturationValueColorPanel::colorDidChange(const qic::PixelRGBA32&) {
    m_ui.colorInspector->setColor(color());
    if (!m_colorChangesAreUpdatingHSV) {
        return;
    }
    const qic::PixelRGBA32& c = color();
    const PickerHSV next{c.hue().value_or(m_hsv.hue), c.saturation(), std::max({c.red(), c.green(), c.blue()})};
    if (!(next == m_hsv)) {
        m_hsvChangesAreUpdatingColor = false;
        setHSV(next);
        m_hsvChangesAreUpdatingColor = true;
    }
}

void SaturationValueColorPanel::saturationAndValue(QPointF point) {
    const auto [s, v] = triangleSaturationValueAt(wheelRect(), m_hsv.hue, yUp(point));
    setHSV({m_hsv.hue, s, m_hsv.value});
    setHSV({m_hsv.hue, m_hsv.saturation, v});
}

void SaturationValueColorPanel::dragTo(QPointF point) {
    if (m_drag == Drag::hue) {
        setHSV({triangleHueAt(wheelRect(), yUp(point)), m_hsv.saturation, m_hsv.value});
    } else if (m_drag == Drag::saturationValue) {
        saturationAndValue(point);
    }
}

void SaturationValueColorPanel::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled() || event->button() != Qt::LeftButton) {
        return;
    }
    const PickerRect w = wheelRect();
    const PickerPoint p = yUp(event->position());
    const PickerPoint marker = triangleMarkerPoint(w, m_hsv);
    const bool onMarker = std::hypot(p.x - marker.x, p.y - marker.y) <= kKnobRadius;
    if (triangleRingContains(w, p) && !onMarker) {
        m_drag = Drag::hue;
    } else if (triangleContains(w, m_hsv.hue, p) || onMarker) {
        m_drag = Drag::saturationValue;
    } else {
        return;
    }
    dragTo(event->position());
}

void SaturationValueColorPanel::mouseMoveEvent(QMouseEvent* event) { dragTo(event->position()); }

void SaturationValueColorPanel::mouseReleaseEvent(QMouseEvent*) { m_drag = Drag::none; }

void SaturationValueColorPanel::keyPressEvent(QKeyEvent* event) {
    if (m_drag != Drag::none) {
        systemBeep();
        return;
    }
    ColorPanel::keyPressEvent(event);
}

void SaturationValueColorPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        m_drag = Drag::none;
        update();
    }
    ColorPanel::changeEvent(event);
}

void SaturationValueColorPanel::resizeEvent(QResizeEvent* event) {
    ColorPanel::resizeEvent(event);
    const std::vector<ColorSwatch*> hues(m_swatches.begin(), m_swatches.begin() + 6);
    const std::vector<ColorSwatch*> greys(m_swatches.begin() + 6, m_swatches.end());
    const int bottom = placeInspector(m_ui.colorInspector, height()) - 16;
    layOutSwatchColumn(hues, width() - 20, 13, bottom);
    layOutSwatchColumn(greys, width() - 39, 13, bottom);
}

void SaturationValueColorPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const PickerRect w = wheelRect();
    const QRectF square(w.x, height() - w.y - w.height, w.width, w.height);
    const double outer = w.height * 0.5;
    if (outer <= 19.0) {
        return;
    }
    const QPointF c = square.center();
    // The ring background and, inside its rims, the hue band (hue 0 at the top, clockwise).
    QPainterPath ring;
    ring.addEllipse(c, outer, outer);
    ring.addEllipse(c, outer - 19.0, outer - 19.0);
    p.fillPath(ring, panelRimColor(palette()));
    QPainterPath band;
    band.addEllipse(c, outer - 3.0, outer - 3.0);
    band.addEllipse(c, outer - 16.0, outer - 16.0);
    QConicalGradient hues(c, 90);
    for (int i = 0; i <= 12; ++i) {
        const auto h = qic::PixelRGBA32::fromHSV(static_cast<float>(i * 30 % 360), 1, 1, 1);
        hues.setColorAt(i / 12.0, QColor::fromRgbF(h.red(), h.green(), h.blue()));
    }
    p.fillPath(band, QBrush(hues));

    // The triangle: each device pixel its own saturation and value.
    const TriangleCorners t = triangleCorners(w, m_hsv.hue);
    QPolygonF triangle({widgetPoint(t.black), widgetPoint(t.white), widgetPoint(t.hue)});
    const QRect box = triangle.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    const double dpr = devicePixelRatioF();
    const bool sameWheel = m_triangleWheel.x == w.x && m_triangleWheel.y == w.y && m_triangleWheel.width == w.width &&
                           m_triangleWheel.height == w.height;
    if (m_triangle.isNull() || m_triangleHue != m_hsv.hue || !sameWheel || m_triangleScale != dpr) {
        QImage image(box.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QPointF at(box.x() + (x + 0.5) / dpr, box.y() + (y + 0.5) / dpr);
                const auto [s, v] = triangleSaturationValueAt(w, m_hsv.hue, yUp(at));
                const auto px =
                    qic::PixelRGBA32::fromHSV(m_hsv.hue, std::clamp(s, 0.0f, 1.0f), std::clamp(v, 0.0f, 1.0f), 1);
                row[x] = qRgb(qRound(std::clamp(px.red(), 0.0f, 1.0f) * 255),
                              qRound(std::clamp(px.green(), 0.0f, 1.0f) * 255),
                              qRound(std::clamp(px.blue(), 0.0f, 1.0f) * 255));
            }
        }
        image.setDevicePixelRatio(dpr);
        m_triangle = std::move(image);
        m_triangleHue = m_hsv.hue;
        m_triangleWheel = w;
        m_triangleScale = dpr;
    }
    const QImage& image = m_triangle;
    p.save();
    p.setPen(QPen(panelRimColor(palette()), 6.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolygon(triangle);
    QPainterPath clip;
    clip.addPolygon(triangle);
    clip.closeSubpath();
    p.setClipPath(clip);
    p.drawImage(box.topLeft(), image);
    p.restore();

    // The hue arrow just outside the band, and the saturation and value marker.
    const double angle = (450.0 - m_hsv.hue) * 3.141592653589793 / 180.0;
    const QPointF dir(std::cos(angle), -std::sin(angle));
    const QPointF normal(-dir.y(), dir.x());
    const QPointF tip = c + dir * (outer - 3.0);
    QPolygonF arrow(
        {tip, tip + dir * kKnobRadius + normal * kKnobRadius, tip + dir * kKnobRadius - normal * kKnobRadius});
    p.save();
    p.setOpacity(isEnabled() ? 1.0 : 0.5);
    p.setPen(QPen(QColor(0, 0, 0, 90), 1.0));
    p.setBrush(markerFill(palette()));
    p.drawPolygon(arrow);
    p.restore();
    drawPickerMarker(p, widgetPoint(triangleMarkerPoint(w, m_hsv)), displayColor(color(), m_colorSpace), isEnabled(),
                     palette());
}

// ---- Named colour lists and ListsColorPanel

const std::vector<NamedColorList>& namedColorLists() {
    static const std::vector<NamedColorList> lists = [] {
        std::vector<NamedColorList> result;
        result.push_back({"Apple",
                          {{"Black", QColor(0, 0, 0)},
                           {"Blue", QColor(0, 0, 255)},
                           {"Brown", QColor(153, 102, 51)},
                           {"Cyan", QColor(0, 255, 255)},
                           {"Green", QColor(0, 255, 0)},
                           {"Magenta", QColor(255, 0, 255)},
                           {"Orange", QColor(255, 128, 0)},
                           {"Purple", QColor(128, 0, 128)},
                           {"Red", QColor(255, 0, 0)},
                           {"Yellow", QColor(255, 255, 0)},
                           {"White", QColor(255, 255, 255)}}});
        result.push_back({"Crayons", {{"Cantaloupe", QColor(255, 204, 102)}, {"Honeydew", QColor(204, 255, 102)},
                                      {"Spindrift", QColor(102, 255, 204)},  {"Sky", QColor(102, 204, 255)},
                                      {"Lavender", QColor(204, 102, 255)},   {"Carnation", QColor(255, 111, 207)},
                                      {"Licorice", QColor(0, 0, 0)},         {"Snow", QColor(255, 255, 255)},
                                      {"Salmon", QColor(255, 102, 102)},     {"Banana", QColor(255, 255, 102)},
                                      {"Flora", QColor(102, 255, 102)},      {"Ice", QColor(102, 255, 255)},
                                      {"Orchid", QColor(102, 102, 255)},     {"Bubblegum", QColor(255, 102, 255)},
                                      {"Lead", QColor(25, 25, 25)},          {"Mercury", QColor(230, 230, 230)},
                                      {"Tangerine", QColor(255, 128, 0)},    {"Lime", QColor(128, 255, 0)},
                                      {"Sea Foam", QColor(0, 255, 128)},     {"Aqua", QColor(0, 128, 255)},
                                      {"Grape", QColor(128, 0, 255)},        {"Strawberry", QColor(255, 0, 128)},
                                      {"Tungsten", QColor(51, 51, 51)},      {"Silver", QColor(204, 204, 204)},
                                      {"Maraschino", QColor(255, 0, 0)},     {"Lemon", QColor(255, 255, 0)},
                                      {"Spring", QColor(0, 255, 0)},         {"Turquoise", QColor(0, 255, 255)},
                                      {"Blueberry", QColor(0, 0, 255)},      {"Magenta", QColor(255, 0, 255)},
                                      {"Iron", QColor(76, 76, 76)},          {"Magnesium", QColor(179, 179, 179)},
                                      {"Mocha", QColor(128, 64, 0)},         {"Fern", QColor(64, 128, 0)},
                                      {"Moss", QColor(0, 128, 64)},          {"Ocean", QColor(0, 64, 128)},
                                      {"Eggplant", QColor(64, 0, 128)},      {"Maroon", QColor(128, 0, 64)},
                                      {"Steel", QColor(102, 102, 102)},      {"Aluminum", QColor(153, 153, 153)},
                                      {"Cayenne", QColor(128, 0, 0)},        {"Asparagus", QColor(128, 128, 0)},
                                      {"Clover", QColor(0, 128, 0)},         {"Teal", QColor(0, 128, 128)},
                                      {"Midnight", QColor(0, 0, 128)},       {"Plum", QColor(128, 0, 128)},
                                      {"Tin", QColor(127, 127, 127)},        {"Nickel", QColor(128, 128, 128)}}});
        NamedColorList web{"Web Safe Colors", {}};
        static std::vector<std::string> webNames;
        webNames.reserve(216);
        for (int r = 0; r < 6; ++r) {
            for (int g = 0; g < 6; ++g) {
                for (int b = 0; b < 6; ++b) {
                    webNames.push_back(QColor(r * 51, g * 51, b * 51).name().toUpper().mid(1).toStdString());
                }
            }
        }
        for (const std::string& name : webNames) {
            const QColor c(QString::fromStdString("#" + name));
            web.colors.emplace_back(name, c);
        }
        result.push_back(std::move(web));
        return result;
    }();
    return lists;
}

QString localizedColorListName(std::string_view name) {
    // The first list keeps its stored key (a user's chosen list is saved by it); it is shown
    // by what it holds.
    const char* shown = name == namedColorLists().front().name ? "Basic Colors" : nullptr;
    return QCoreApplication::translate("ColorListNames", shown ? shown : std::string(name).c_str());
}

QString localizedCrayonName(std::string_view key) {
    return QCoreApplication::translate("CrayonNames", std::string(key).c_str());
}

QString nearestColorName(const qic::PixelRGBA32& color, const cg::ColorSpace& colorSpace) {
    double best = std::numeric_limits<double>::infinity();
    std::optional<std::string_view> bestName;
    const bool coloured = color.saturation() > 0.01f;
    for (const auto& list : namedColorLists()) {
        if (list.name != "Apple" && list.name != "Crayons") {
            continue;
        }
        for (const auto& [key, shown] : list.colors) {
            const auto c = colorFromDisplay(shown, colorSpace);
            if (!c || (coloured && c->saturation() <= 0.001f)) {
                continue;
            }
            const double dr = c->red() - color.red();
            const double dg = c->green() - color.green();
            const double db = c->blue() - color.blue();
            const double distance = dr * dr + dg * dg + db * db;
            if (distance < best) {
                best = distance;
                bestName = key;
                if (distance == 0) {
                    return localizedCrayonName(key);
                }
            }
        }
    }
    return bestName ? localizedCrayonName(*bestName) : QString();
}

ListsColorPanel::ListsColorPanel(fnd::UserDefaults& defaults, QWidget* parent)
    : ColorPanel(parent), m_defaults(defaults) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 20);
    m_ui.listsPopUpButton = new QComboBox(this);
    for (const auto& list : namedColorLists()) {
        m_ui.listsPopUpButton->addItem(localizedColorListName(list.name));
    }
    connect(m_ui.listsPopUpButton, &QComboBox::activated, this, [this](int index) { chooseList(index); });
    column->addWidget(m_ui.listsPopUpButton);
    m_ui.colorsTableView = new QListWidget(this);
    m_ui.colorsTableView->setIconSize(QSize(16, 12));
    connect(m_ui.colorsTableView, &QListWidget::currentRowChanged, this, [this](int row) { rowSelected(row); });
    column->addWidget(m_ui.colorsTableView, 1);

    const auto& lists = namedColorLists();
    m_chosenList = lists.empty() ? -1 : 0;
    if (const auto stored = m_defaults.string(selectedColorListDefaultsKey)) {
        for (std::size_t i = 0; i < lists.size(); ++i) {
            if (lists[i].name == *stored) {
                m_chosenList = static_cast<int>(i);
                break;
            }
        }
    }
    m_ui.listsPopUpButton->setCurrentIndex(m_chosenList);
    reloadTable();
}

void ListsColorPanel::chooseList(int index) {
    const auto& lists = namedColorLists();
    if (index < 0 || static_cast<std::size_t>(index) >= lists.size()) {
        return;
    }
    m_chosenList = index;
    m_ui.listsPopUpButton->setCurrentIndex(index);
    reloadTable();
    try {
        m_defaults.set(selectedColorListDefaultsKey, std::string(lists[static_cast<std::size_t>(index)].name));
    } catch (...) {
        // Only the next launch forgets the choice.
    }
}

void ListsColorPanel::reloadTable() {
    const QSignalBlocker blocker(m_ui.colorsTableView);
    m_ui.colorsTableView->clear();
    if (m_chosenList < 0) {
        return;
    }
    for (const auto& [key, color] : namedColorLists()[static_cast<std::size_t>(m_chosenList)].colors) {
        QPixmap chip(16, 12);
        chip.fill(color);
        m_ui.colorsTableView->addItem(new QListWidgetItem(QIcon(chip), localizedCrayonName(key)));
    }
}

void ListsColorPanel::rowSelected(int row) {
    ColorControl* chooser = colorControl();
    if (!isEnabled() || !chooser || m_chosenList < 0) {
        return;
    }
    const auto& colors = namedColorLists()[static_cast<std::size_t>(m_chosenList)].colors;
    if (row < 0 || static_cast<std::size_t>(row) >= colors.size()) {
        return;
    }
    if (const auto converted = colorFromDisplay(colors[static_cast<std::size_t>(row)].second, chooser->colorSpace())) {
        chooser->setColor(*converted);
    }
}

void ListsColorPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        m_ui.colorsTableView->setEnabled(isEnabled());
    }
    ColorPanel::changeEvent(event);
}

} // namespace qik::ui
