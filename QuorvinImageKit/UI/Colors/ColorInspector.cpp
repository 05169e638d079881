#include "QuorvinImageKit/UI/Colors/ColorInspector.hpp"

#include "Platform/foundation/UserDefaults.hpp"

#include <QFontDatabase>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QToolButton>

#include <cmath>

namespace qik::ui {

namespace {

QString inspectorPercent(double fraction) {
    return QLocale().toString(std::lround(fraction * 100.0)) + QLocale().percent();
}

QFont inspectorLetterFont(int pixelSize) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(std::max(1, pixelSize));
    return font;
}

} // namespace

std::optional<ColorInspector::DisplayMode> ColorInspector::displayMode(std::int64_t rawValue) {
    if (rawValue < 1 || rawValue > 4) {
        return std::nullopt;
    }
    return static_cast<DisplayMode>(rawValue);
}

ColorInspector::ColorInspector(QWidget* parent) : ColorInspector(fnd::UserDefaults::standard(), parent) {}

ColorInspector::ColorInspector(fnd::UserDefaults& defaults, QWidget* parent) : QWidget(parent), m_defaults(defaults) {
    const auto stored = m_defaults.object(displayModeDefaultsKey);
    if (const auto* raw = stored ? stored->getIf<std::int64_t>() : nullptr) {
        if (const auto mode = displayMode(*raw)) {
            m_mode = *mode;
        }
    }
    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName("colorInspectorMenuButton");
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setAutoRaise(true);
    auto* menu = new QMenu(m_menuButton);
    const auto add = [&](const QString& title, int tag) {
        QAction* item = menu->addAction(title);
        item->setCheckable(true);
        item->setData(tag);
        connect(item, &QAction::triggered, this, [this, tag] { changeDisplayMode(tag); });
    };
    add(tr("HSB"), 1);
    menu->addSeparator();
    add(tr("RGB Percent"), 2);
    add(tr("8-Bit Levels"), 3);
    add(tr("16-Bit Levels"), 4);
    m_menuButton->setMenu(menu);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setDisplayMode(m_mode);
}

void ColorInspector::updateLabelSize() {
    QString widest;
    switch (m_mode) {
    case DisplayMode::hsv:
    case DisplayMode::rgbPercent:
        widest = inspectorPercent(1.0);
        break;
    case DisplayMode::rgb8BitLevels:
        widest = QLocale().toString(255);
        break;
    case DisplayMode::rgb16BitLevels:
        widest = QLocale().toString(65535);
        break;
    }
    const QFontMetrics metrics(font());
    m_labelSize = QSize(metrics.horizontalAdvance(widest) + 1, metrics.height());
    updateGeometry();
}

void ColorInspector::setDisplayMode(DisplayMode mode) {
    m_mode = mode;
    updateLabelSize();
    for (QAction* item : m_menuButton->menu()->actions()) {
        item->setChecked(!item->isSeparator() && item->data().toInt() == static_cast<int>(mode));
    }
    const QSize button = m_menuButton->sizeHint();
    m_menuButton->setGeometry(numberRect(2).right() + 1 + m_spacing, (sizeHint().height() - button.height()) / 2,
                              button.width(), button.height());
    update();
}

void ColorInspector::changeDisplayMode(int tag) {
    const auto mode = displayMode(tag);
    if (!mode) {
        return;
    }
    setDisplayMode(*mode);
    try {
        m_defaults.set(displayModeDefaultsKey, std::int64_t{tag});
    } catch (...) {
        // Only the next launch forgets the choice.
    }
}

void ColorInspector::encodeRestorableState(QSettings& state) const {
    state.setValue("displayMode", static_cast<int>(m_mode));
}

void ColorInspector::restoreState(const QSettings& state) {
    bool ok = false;
    const int raw = state.value("displayMode").toInt(&ok);
    if (const auto mode = ok ? displayMode(raw) : std::nullopt) {
        setDisplayMode(*mode);
    }
}

std::array<QString, 3> ColorInspector::texts(const std::optional<qic::PixelRGBA32>& color) const {
    if (!color) {
        return {};
    }
    const qic::PixelRGBA32& c = *color;
    switch (m_mode) {
    case DisplayMode::hsv: {
        const auto hue = c.hue();
        return {hue ? QLocale().toString(std::lround(*hue)) + QChar(0x00B0) : QString(),
                inspectorPercent(c.saturation()), inspectorPercent(std::max({c.red(), c.green(), c.blue()}))};
    }
    case DisplayMode::rgbPercent:
        return {inspectorPercent(c.red()), inspectorPercent(c.green()), inspectorPercent(c.blue())};
    case DisplayMode::rgb8BitLevels:
        return {QLocale().toString(c.red8()), QLocale().toString(c.green8()), QLocale().toString(c.blue8())};
    case DisplayMode::rgb16BitLevels:
        return {QLocale().toString(c.red16()), QLocale().toString(c.green16()), QLocale().toString(c.blue16())};
    }
    return {};
}

QString ColorInspector::fieldText(int field) const { return texts(m_color).at(static_cast<std::size_t>(field)); }

QRect ColorInspector::iconRect(int field) const {
    const int step = m_iconSize + m_spacing + m_labelSize.width() + m_spacing;
    return {field * step, (m_labelSize.height() - m_iconSize) / 2, m_iconSize, m_iconSize};
}

QRect ColorInspector::numberRect(int field) const {
    return {iconRect(field).right() + 1 + m_spacing, 0, m_labelSize.width(), m_labelSize.height()};
}

QSize ColorInspector::sizeHint() const {
    const int width = numberRect(2).right() + 1 + m_spacing + m_menuButton->sizeHint().width();
    return {width, std::max(m_labelSize.height(), m_menuButton->sizeHint().height())};
}

void ColorInspector::setColor(std::optional<qic::PixelRGBA32> color) {
    const auto before = texts(m_color);
    m_color = color;
    const auto after = texts(m_color);
    for (int i = 0; i < 3; ++i) {
        if (before.at(static_cast<std::size_t>(i)) != after.at(static_cast<std::size_t>(i))) {
            update(numberRect(i));
        }
    }
}

void ColorInspector::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto shown = texts(m_color);
    static const QString letters[3] = {tr("H"), tr("S"), tr("B")};
    const QColor squares[3] = {QColor(230, 60, 50), QColor(50, 180, 70), QColor(40, 110, 240)};
    for (int i = 0; i < 3; ++i) {
        const QRect icon = iconRect(i);
        if (m_mode == DisplayMode::hsv) {
            // The letter cut out of a grey square.
            QPainterPath path;
            path.addRect(icon);
            path.addText(0, 0, inspectorLetterFont(icon.height()), letters[i]);
            QPainterPath letter;
            letter.addText(0, 0, inspectorLetterFont(icon.height()), letters[i]);
            const QRectF box = letter.boundingRect();
            QPainterPath square;
            square.addRect(icon);
            square.addPath(letter.translated(icon.center() - box.center()));
            square.setFillRule(Qt::OddEvenFill);
            p.fillPath(square, palette().color(QPalette::Mid));
        } else {
            p.fillRect(icon, squares[i]);
        }
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(numberRect(i), Qt::AlignLeft | Qt::AlignVCenter, shown.at(static_cast<std::size_t>(i)));
    }
}

} // namespace qik::ui
