// The small controls the layer effect panes share: rows of one label column, sliders that
// carry doubles (plain or on a three-point scale), number fields, tagged pop-up buttons with
// optional live preview, the blend-mode pop-up, and the contour editor. Main thread.
#pragma once

#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageKit/AdjustmentFilters/CurvesData.hpp"
#include "QuorvinImageKit/UI/Controls/CurvesControl.hpp"
#include "QuorvinImageKit/UI/Filters/FilterMenus.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace qik::ui {

// The width of the label column of every effect pane and page, so that they line up.
inline constexpr int effectLabelWidth = 120;
// The side of the square contour editors.
inline constexpr int contourEditorSize = 144;

[[nodiscard]] QString effectText(std::string_view key);

// A slider position 0 … 1 for a value on a scale that is linear from the minimum to the
// centre (first half) and from the centre to the maximum (second half).
struct ThreePointScale {
    double minimum;
    double center;
    double maximum;
    [[nodiscard]] double position(double value) const;
    [[nodiscard]] double value(double position) const;
};

// A horizontal slider over [minimum, maximum] in `steps` even steps; `moved` reports the
// user's changes (never the program's setDoubleValue).
class ValueSlider final : public QSlider {
public:
    ValueSlider(double minimum, double maximum, int steps, QWidget* parent = nullptr);
    [[nodiscard]] double doubleValue() const;
    void setDoubleValue(double value);
    std::function<void(double)> moved;

private:
    double m_minimum;
    double m_maximum;
    int m_steps;
    bool m_setting = false;
};

// A line edit of one number; `entered` reports a number the user typed (editing finished).
class NumberField final : public QLineEdit {
public:
    explicit NumberField(QWidget* parent = nullptr);
    void setDoubleValue(double value);
    // What the user's text gives; none for text that is no number.
    [[nodiscard]] std::optional<double> typedValue() const;
    std::function<void(double)> entered;

private:
    QString m_shownText;
};

// A pop-up of items with integer tags: QToolButton with a QMenu. `chosen` reports a choice;
// with `previewing` set, hovering an item previews it and closing the menu ends the preview.
class TaggedPopup final : public QToolButton {
public:
    explicit TaggedPopup(QWidget* parent = nullptr);
    QAction* addItem(const QString& title, int tag);
    [[nodiscard]] QAction* itemWithTag(int tag) const;
    // Shows the item's title; a missing tag leaves the button empty.
    void selectTag(int tag);
    [[nodiscard]] std::optional<int> selectedTag() const { return m_selected; }
    [[nodiscard]] QMenu* popupMenu() const { return m_menu; }
    std::function<void(int tag)> chosen;
    // Hover: the tag of the item under the pointer, none when it left the items.
    std::function<void(std::optional<int> tag)> previewing;
    std::function<void()> previewEnded;

private:
    QMenu* m_menu;
    std::optional<int> m_selected;
};

// Live blend-mode preview for a pop-up: wires its hover, close and choice to the preview, so
// that choosing is one undo step from the earlier mode and browsing none.
void attachBlendModePreview(BlendModePreview& preview, TaggedPopup& popup);

// The blend modes of effects and layers, tagged by raw value, in groups; pass through only
// with `includingPassThrough` (it is shown only for groups).
void addBlendModeItems(TaggedPopup& popup, bool includingPassThrough);

// The editor of an effect's contour: a curve editor of the contour kind, sized for a pane
// row. `write` gets each curve the user makes; `selectionChanged` runs when the selected
// point moves to another one (the pane refreshes).
[[nodiscard]] CurvesControl* makeContourControl(std::function<void(const CurvesData&)> write,
                                                std::function<void()> selectionChanged);
// Shows the effect's curve (a curve equal to the shown one reports nothing).
void showContour(CurvesControl& control, const CurvesData& contour, bool editable);

// Rows of a pane: each row a widget (so it can be hidden as a whole) of a fixed-width label
// and its controls.
class PaneRows {
public:
    explicit PaneRows(QWidget* pane);
    [[nodiscard]] QVBoxLayout* layout() const { return m_layout; }
    // The first label made, for the column width of a host page.
    [[nodiscard]] QLabel* firstLabel() const { return m_firstLabel; }
    QWidget* addRow(const QString& label, std::initializer_list<QWidget*> controls, QLabel** labelOut = nullptr);
    struct SliderRow {
        QWidget* row = nullptr;
        QLabel* label = nullptr;
        ValueSlider* slider = nullptr;
        NumberField* field = nullptr;
    };
    SliderRow addSliderRow(const QString& label, double minimum, double maximum, int steps);

private:
    QWidget* m_pane;
    QVBoxLayout* m_layout;
    QLabel* m_firstLabel = nullptr;
};

} // namespace qik::ui
