// SettingsPane: the plain pane of a table of declared settings, for a filter, an adjustment or
// a tool's options alike. It lays out one row per declaration, in the table's order, labelled
// with its title: a slider and a number field for a number or a whole number, a check box for
// a switch (a pop-up where it names its two states as items), a pop-up of the titled items for
// a choice, x and y fields for a point, a colour
// well for a colour. It reads and writes only through the owner's `EditableSettings` (asked
// for afresh each time: the owner may go or change), so the owner clamps, records the undo and
// reports; a cleared or unreadable field writes nothing and shows the value in force again. A
// drag of a slider is one undo step on the manager `dragUndo` names.
//
// `update()` shows the owner's values, the slider ends in force and hides the rows of settings
// not shown now; the host calls it when the owner reports a change. A kind adds what a table
// cannot hold (a curve, a gradient, per-channel records) as one section of its own below the
// rows (`addSection`), and never asks which owner it shows. The view is the caller's to place
// (it takes the parent given); the pane must not outlive it. Main thread.
#pragma once

#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageKit/Settings/EditableSettings.hpp"
#include "QuorvinImageKit/UI/Controls/SliderDragUndo.hpp"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QSlider;
class QWidget;

namespace qik::ui {

class ColorButton;

class SettingsPane final : public QObject {
public:
    using Source = std::function<std::shared_ptr<EditableSettings>()>;

    // The controls of one declared setting; those its type has none of stay null.
    struct Row {
        std::string key;
        const SettingDeclaration* declaration = nullptr;
        QLabel* label = nullptr;
        // The field beside the label: the slider's and number field's row, the point's fields' row.
        QWidget* fieldRow = nullptr;
        QSlider* slider = nullptr;
        QLineEdit* field = nullptr;
        QCheckBox* checkBox = nullptr;
        QComboBox* popUp = nullptr;
        QLineEdit* x = nullptr;
        QLineEdit* y = nullptr;
        ColorButton* well = nullptr;
    };
    struct Ui {
        QWidget* view = nullptr;
        QFormLayout* form = nullptr;
        std::vector<Row> rows;
    };
    // Slider steps between a number's ends.
    static constexpr int sliderSteps = 1000;

    // Builds the rows of the declarations source() holds now into a new view under parent.
    SettingsPane(Source source, std::function<SliderDragUndoTarget()> dragUndo, QWidget* parent = nullptr);
    ~SettingsPane() override;
    SettingsPane(const SettingsPane&) = delete;
    SettingsPane& operator=(const SettingsPane&) = delete;

    // None once the view is gone.
    [[nodiscard]] QWidget* view() const { return m_view; }
    [[nodiscard]] const Ui& ui() const { return m_ui; }
    // The row of that key; none for a key the table does not hold.
    [[nodiscard]] const Row* row(std::string_view key) const;
    // A kind's own section below the rows, across the pane's width.
    void addSection(QWidget* section);
    // Shows the owner's values; nothing once the owner is gone.
    void update();

private:
    void addRow(const SettingDeclaration& setting);
    void addNumberRow(Row& row);
    void addPopUpRow(Row& row);
    void addPointRow(Row& row);
    void sliderMoved(std::size_t index, int position);
    void fieldEdited(std::size_t index);
    void pointEdited(std::size_t index, bool isX);
    void showRow(const EditableSettings& settings, const Row& row);
    // Asks for a refresh on the next turn of the main queue (a field the owner clamped).
    void scheduleUpdate();

    Source m_source;
    std::function<SliderDragUndoTarget()> m_dragUndo;
    Ui m_ui;
    // The view may go before the pane (its host deleted it): the pane then shows nothing.
    QPointer<QWidget> m_view;
    bool m_isUpdating = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::vector<fnd::ObserverToken> m_wellObservations;
};

} // namespace qik::ui
