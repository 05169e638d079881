// LabelPicker: the view of the colour-label item of the layer panel's context menu: the
// word "Label:" over a row of eight round swatches, one per colour label (none first).
// Hovering a swatch names it; pressing and releasing on the same swatch (or releasing on
// one after pressing between them) selects it, blinks it for five frames, closes the menu
// and triggers the item, whose data then holds the label's raw value. The item's data is the
// selection shown (-1: mixed, none shown); a disabled item is drawn muted and is inert.
// Main thread.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWidgetAction>

#include <array>
#include <optional>

class QMenu;

namespace corvalo {

class LabelPicker final : public QWidget {
public:
    struct Label {
        QString name;
        QRect rect; // in the picker's coordinates, top-left origin
        QColor color;
    };
    static constexpr QSize pickerSize{249, 58};
    static constexpr int blinkIntervalMilliseconds = 35;
    static constexpr int blinkFrames = 5;

    // `item` is the menu item the picker shows in (none: the picker is inert).
    explicit LabelPicker(QWidgetAction* item, QWidget* parent = nullptr);

    [[nodiscard]] const std::array<Label, 8>& labels() const { return m_labels; }
    // The index of the first label whose swatch holds the point.
    [[nodiscard]] std::optional<int> hitTest(QPoint point) const;
    // The item's tag; 0 without an item.
    [[nodiscard]] int selectedLabelIndex() const;
    void setSelectedLabelIndex(int index);
    [[nodiscard]] std::optional<int> mouseOverLabelIndex() const { return m_mouseOverLabelIndex; }
    [[nodiscard]] std::optional<int> trackedLabelIndex() const { return m_trackedLabelIndex; }
    [[nodiscard]] std::optional<int> blinkCount() const { return m_blinkCount; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    [[nodiscard]] bool isItemEnabled() const;
    void flashSelectedLabel();

    QPointer<QWidgetAction> m_item;
    std::array<Label, 8> m_labels;
    std::optional<int> m_mouseOverLabelIndex;
    std::optional<int> m_trackedLabelIndex;
    std::optional<int> m_blinkCount;
    QTimer m_blinkTimer;
};

// The menu item that shows a LabelPicker. Its data is the label shown as selected (-1: none);
// triggered by the picker, it holds the chosen label. Each menu it sits in gets a picker of
// its own, made anew by renewPicker; without one the item shows as a plain entry.
class LabelPickerAction final : public QWidgetAction {
public:
    explicit LabelPickerAction(const QString& text, QObject* parent = nullptr);

    [[nodiscard]] bool showsPicker() const { return m_showsPicker; }
    // Gives the item in `menu` a newly made picker (or none), so that each opening starts
    // from a clean picker.
    void renewPicker(QMenu& menu, bool showsPicker);
    // The picker the item shows in `menu`, if any.
    [[nodiscard]] LabelPicker* picker(const QMenu& menu) const;

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    bool m_showsPicker = true;
};

// The current locale's opening and closing quotation marks; empty when it has none.
[[nodiscard]] std::pair<QString, QString> quotationDelimiters();

} // namespace corvalo
