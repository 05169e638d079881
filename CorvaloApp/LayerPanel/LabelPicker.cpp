/*
 * Draws a row of colour swatches inside a menu item and turns a press and release into the item's
 * new data. A press records the tracked swatch, a matching release stores the selection and starts
 * the blink timer, and the last tick hides the menus and triggers the item. Hover, tracking and
 * blink count are optionals that paintEvent reads together to choose each swatch's look. The
 * selection itself lives in the item's data, so LabelPickerAction can discard and remake pickers
 * without losing it.
 */
#include "CorvaloApp/LayerPanel/LabelPicker.hpp"

#include "CorvaloApp/LayerPanel/ColorTableCellView.hpp"
#include "CorvaloApp/LayerPanel/PointerTracking.hpp"
#include "Platform/foundation/Bundle.hpp"

#include <unicode/ulocdata.h>

#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWidgetAction>

namespace corvalo {

namespace {

constexpr int swatchSide = 21;
// The baseline of the texts, from the top.
constexpr int textBaseline = LabelPicker::pickerSize.height() - 40;

// Adding 0.5 before the cast rounds to the nearest value: a channel of 255 at fraction 0.75 gives
// 159.75 and becomes 160.
QColor blendedTowardsGray(const QColor& color, double fraction) {
    const QColor gray(128, 128, 128);
    const auto mix = [fraction](int from, int to) { return static_cast<int>(from + (to - from) * fraction + 0.5); };
    return QColor(mix(color.red(), gray.red()), mix(color.green(), gray.green()), mix(color.blue(), gray.blue()));
}

QFont menuFont(const QWidget& widget) {
    QFont font = widget.font();
    font.setPixelSize(14);
    return font;
}

} // namespace

std::pair<QString, QString> quotationDelimiters() {
    UErrorCode status = U_ZERO_ERROR;
    ULocaleData* data = ulocdata_open(QLocale().name().toStdString().c_str(), &status);
    if (U_FAILURE(status) || !data) {
        return {};
    }
    const auto delimiter = [&](ULocaleDataDelimiterType type) {
        UChar buffer[8] = {};
        // Each mark has its own status, because ICU calls do nothing when handed a failed one and
        // a missing opening mark would otherwise take the closing mark with it.
        UErrorCode error = U_ZERO_ERROR;
        // A mark longer than 8 units reports an overflow error and counts as missing. One of
        // exactly 8 is left unterminated, which is only a warning, so the string is built by
        // length.
        const int32_t length = ulocdata_getDelimiter(data, type, buffer, 8, &error);
        return U_FAILURE(error) || length <= 0
                   ? QString()
                   : QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), std::min(length, 8));
    };
    std::pair<QString, QString> result{delimiter(ULOCDATA_QUOTATION_START), delimiter(ULOCDATA_QUOTATION_END)};
    ulocdata_close(data);
    return result;
}

LabelPicker::LabelPicker(QWidgetAction* item, QWidget* parent) : QWidget(parent), m_item(item) {
    setObjectName("labelPicker");
    setFixedSize(pickerSize);
    setMouseTracking(true);
    // names, xs and m_labels share one index that is also cast to ColorLabel, so both tables must
    // follow the order of its raw values.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> names{{
        {"None", "No color label name"},
        {"Red", "Red color label name"},
        {"Orange", "Orange color label name"},
        {"Yellow", "Yellow color label name"},
        {"Green", "Green color label name"},
        {"Blue", "Blue color label name"},
        {"Purple", "Purple color label name"},
        {"Gray", "Gray color label name"},
    }};
    static constexpr std::array<int, 8> xs{14, 47, 72, 97, 122, 147, 172, 197};
    for (std::size_t i = 0; i < m_labels.size(); ++i) {
        const auto label = static_cast<qik::ColorLabel>(i);
        // The top edge is 58 - 10 - 21 = 27. From the second swatch on they start 25 apart and are
        // 21 wide, leaving 4 pixels between them that belong to no label.
        m_labels[i] = {QString::fromStdString(fnd::localizedString(names[i].first, names[i].second)),
                       QRect(xs[i], pickerSize.height() - 10 - swatchSide, swatchSide, swatchSide),
                       label == qik::ColorLabel::none ? QColor(Qt::white) : colorOfLabel(label)};
    }
    m_blinkTimer.setInterval(blinkIntervalMilliseconds);
    QObject::connect(&m_blinkTimer, &QTimer::timeout, this, [this] { flashSelectedLabel(); });
}

// Tests the whole square, so the corners outside the drawn circle count as well.
std::optional<int> LabelPicker::hitTest(QPoint point) const {
    for (std::size_t i = 0; i < m_labels.size(); ++i) {
        if (m_labels[i].rect.contains(point)) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

int LabelPicker::selectedLabelIndex() const { return m_item ? m_item->data().toInt() : 0; }

void LabelPicker::setSelectedLabelIndex(int index) {
    if (m_item) {
        m_item->setData(index);
    }
    update();
}

bool LabelPicker::isItemEnabled() const { return m_item && m_item->isEnabled(); }

void LabelPicker::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each opening of the menu starts clean, with the swatch under a resting pointer lit.
    m_trackedLabelIndex.reset();
    m_mouseOverLabelIndex =
        isItemEnabled() ? hitTest(mapFromGlobal(PointerTracker::instance().lastGlobalPosition())) : std::nullopt;
    update();
}

void LabelPicker::mouseMoveEvent(QMouseEvent* event) {
    if (isItemEnabled()) {
        m_mouseOverLabelIndex = hitTest(event->position().toPoint());
        update();
    }
}

void LabelPicker::leaveEvent(QEvent*) {
    if (isItemEnabled()) {
        m_mouseOverLabelIndex.reset();
        update();
    }
}

void LabelPicker::mousePressEvent(QMouseEvent* event) {
    // Both buttons act alike; the menu must not take the press as a click on the item.
    event->accept();
    if (isItemEnabled()) {
        m_trackedLabelIndex = hitTest(event->position().toPoint());
        update();
    }
}

void LabelPicker::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (!isItemEnabled()) {
        return;
    }
    const auto hit = hitTest(event->position().toPoint());
    // Pressing on 2 and releasing on 3 selects nothing; pressing in a gap leaves no tracked
    // swatch, so releasing on 3 selects 3.
    if (hit && (!m_trackedLabelIndex || *m_trackedLabelIndex == *hit)) {
        setSelectedLabelIndex(*hit);
        // A release during a running blink restarts it for the new choice. The data is already set
        // here, but the item is not triggered until the last frame.
        m_blinkCount = 0;
        m_blinkTimer.start();
    }
    m_trackedLabelIndex.reset();
    m_mouseOverLabelIndex.reset();
    update();
}

// The count runs from 0 to 5 at 35 ms a tick, so the item triggers about 175 ms after the release.
void LabelPicker::flashSelectedLabel() {
    if (!m_blinkCount) {
        m_blinkTimer.stop();
        return;
    }
    ++*m_blinkCount;
    update();
    if (*m_blinkCount < blinkFrames) {
        return;
    }
    m_blinkTimer.stop();
    if (m_item) {
        // Hides each menu in the parent chain, not just the one holding the picker, before the
        // item's handlers run.
        for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
            if (auto* menu = qobject_cast<QMenu*>(ancestor)) {
                menu->hide();
            }
        }
        // Cleared before the trigger, so handlers find the blink finished; no member of the picker
        // is touched afterwards.
        m_blinkCount.reset();
        // Sent as the menu's own items are: the item is the sender, its data the label.
        m_item->trigger();
        return;
    }
    m_blinkCount.reset();
}

LabelPickerAction::LabelPickerAction(const QString& text, QObject* parent) : QWidgetAction(parent) {
    setText(text);
    // Matches no swatch index, so a new item shows nothing selected.
    setData(-1);
}

QWidget* LabelPickerAction::createWidget(QWidget* parent) {
    return m_showsPicker ? new LabelPicker(this, parent) : nullptr;
}

void LabelPickerAction::renewPicker(QMenu& menu, bool showsPicker) {
    // Set before the item is put back, because inserting it calls createWidget, which reads the
    // flag. The flag belongs to the action, not to one menu, and is kept even if the action is not
    // in this one.
    m_showsPicker = showsPicker;
    const QList<QAction*> actions = menu.actions();
    const auto at = actions.indexOf(this);
    if (at < 0) {
        return;
    }
    // Taking the item out and back releases its old picker (deleted later) and makes a new one.
    QAction* next = at + 1 < actions.size() ? actions[at + 1] : nullptr;
    // In a menu of A, this, B the action goes back before B. As the last entry it has no
    // neighbour, and inserting before null appends it.
    menu.removeAction(this);
    menu.insertAction(next, this);
}

LabelPicker* LabelPickerAction::picker(const QMenu& menu) const {
    for (QWidget* widget : createdWidgets()) {
        if (widget->parentWidget() == &menu) {
            return dynamic_cast<LabelPicker*>(widget);
        }
    }
    return nullptr;
}

void LabelPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isItemEnabled();
    const QFont font = menuFont(*this);
    painter.setFont(font);
    const QString title =
        QString::fromStdString(fnd::localizedString("Label:", "Label for LabelPicker menu item view."));
    painter.setPen(enabled ? palette().color(QPalette::WindowText)
                           : palette().color(QPalette::Disabled, QPalette::WindowText));
    painter.drawText(QPoint(14, textBaseline), title);
    const int selected = selectedLabelIndex();
    // While a press is tracked its swatch keeps the name, even with the pointer elsewhere.
    const std::optional<int> nameIndex = m_trackedLabelIndex ? m_trackedLabelIndex : m_mouseOverLabelIndex;
    for (std::size_t index = 0; index < m_labels.size(); ++index) {
        const int i = static_cast<int>(index);
        const Label& label = m_labels[index];
        const QRectF rect(label.rect);
        if (enabled) {
            // An empty optional equals no index. During a press only the pressed swatch can look
            // hovered.
            const bool hovered = m_mouseOverLabelIndex == i && (!m_trackedLabelIndex || m_trackedLabelIndex == i);
            if (hovered || selected == i) {
                QColor fill;
                if (m_blinkCount) {
                    // Counts 0, 2 and 4 show the highlight; 1, 3 and 5 leave the ring unfilled.
                    fill = *m_blinkCount % 2 == 0 ? palette().color(QPalette::Highlight) : QColor(Qt::transparent);
                } else if (m_trackedLabelIndex == i && m_mouseOverLabelIndex == i) {
                    fill = QColor::fromRgbF(0, 0, 0, 0.266667F);
                } else {
                    fill = QColor::fromRgbF(1, 1, 1, m_mouseOverLabelIndex == i ? 0.75F : 0.9F);
                }
                painter.setBrush(fill);
                painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.266667F), 1));
                painter.drawEllipse(rect.adjusted(0.5, 0.5, -0.5, -0.5));
            }
            if (nameIndex == i) {
                const auto [open, close] = quotationDelimiters();
                if (!open.isEmpty() || !close.isEmpty()) {
                    painter.setPen(palette().color(QPalette::PlaceholderText));
                    painter.drawText(QPoint(QFontMetrics(font).horizontalAdvance(title) + 29, textBaseline),
                                     open + label.name + close);
                }
            }
        }
        const QColor base = enabled ? label.color : blendedTowardsGray(label.color, 0.75);
        QColor fill = base;
        fill.setAlphaF(0.8F);
        painter.setBrush(fill);
        // The disc of the first swatch is white, so its outline is grey to keep it visible on a
        // light menu.
        painter.setPen(QPen(index == 0 ? QColor(Qt::lightGray) : base, 1));
        // Drawn last and for disabled items too. Inset by 4 on each side, the disc is 13 of the
        // swatch's 21 pixels wide, so the ring's fill shows around it.
        painter.drawEllipse(rect.adjusted(4, 4, -4, -4));
    }
}

} // namespace corvalo
