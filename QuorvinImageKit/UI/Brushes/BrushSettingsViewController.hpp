// BrushSettingsViewController: the panel that edits every setting of one brush: size,
// hardness, opacity, ink flow and roundness (each with its pressure factor and direction and
// its jitter, shown under a disclosure button), spacing, scatter, tip angle, the hue,
// saturation and brightness dynamics and pixel alignment, with the brush's name, tip and a
// sample stroke. It saves the brush as a new preset of the library or writes it over the
// custom preset it came from.
//
// The name carries "⊙ " while the brush differs from its library preset (its size and colour
// only when it takes them from the preset); the update button shows only for a modified
// custom preset. A rename of the preset in the library renames the edited brush (and is
// told), so that it shows under the new name, unmarked. A disclosure button's title is bold
// while its setting has dynamics. The size slider runs 1 … 100 over its first half and
// 100 … 2000 over the second, the spacing slider 0.01 … 1 … 10. Every edit goes through the
// brush's clamping setters; a brush that ends up equal to the one shown changes nothing and
// tells nobody. Main thread.
#pragma once

#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageKit/Brushes/Brush.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;

namespace qik::ui {

class BrushStrokePreviewView;
class BrushTipPreviewView;
class NewBrushPresetDialogController;

// The library's brush of an identifier; none when the library has no such brush or cannot
// load it.
[[nodiscard]] std::shared_ptr<const Brush> brushLibraryPreset(std::string_view identifier);

class BrushSettingsViewController final : public QWidget {
public:
    using BrushDidChangeCallback = std::function<void(const Brush&)>;
    static constexpr double centerBrushSizeSliderValue = 100.0;
    static constexpr double maxBrushSizeSliderValue = 2000.0;
    static constexpr double centerBrushSpacingSliderValue = 1.0;
    static constexpr std::string_view modifiedMark = "\u2299 ";

    BrushSettingsViewController(Brush brush, BrushDidChangeCallback brushDidChangeCallback, QWidget* parent = nullptr);
    ~BrushSettingsViewController() override;

    [[nodiscard]] const Brush& brush() const { return m_brush; }
    // A different brush refreshes the controls and is told to the callback.
    void setBrush(Brush brush);

    // The controls by their names ("sizeSlider", "sizePressureDirectionButton",
    // "scatterBothAxesCheckbox", "alignToPixelsButton", …); none for an unknown name.
    [[nodiscard]] QWidget* control(std::string_view name) const;
    struct Ui {
        QLabel* brushNameTextField = nullptr;
        QPushButton* newPresetButton = nullptr;
        QPushButton* updatePresetButton = nullptr;
        BrushTipPreviewView* brushTipPreview = nullptr;
        BrushStrokePreviewView* brushStrokePreview = nullptr;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }
    // The new-preset sheet while it is up.
    [[nodiscard]] NewBrushPresetDialogController* newBrushPresetDialog() const;

    // Whether the brush differs from the library's preset of its identifier.
    [[nodiscard]] bool isModified() const;
    // The brush under the name the library's preset of its identifier has now; none when the
    // names agree or the library holds no such brush.
    [[nodiscard]] static std::optional<Brush> renamedAsItsPreset(const Brush& brush);

    // Saves the brush as a new preset through the new-preset sheet (name, group, and
    // whether picking it sets size and colour): on OK it joins the chosen group under a new
    // identifier and becomes the edited brush; a failure is presented.
    void runNewBrushPresetDialog();
    // Writes the brush over its custom preset; a failure is presented.
    void updateCustomBrushPreset();

private:
    void build();
    void refresh();
    void libraryDidChange();
    // One control's change of the brush, through the brush's clamping setters.
    void editBrush(const std::function<void(Brush&)>& edit);

    Brush m_brush;
    BrushDidChangeCallback m_brushDidChangeCallback;
    std::map<std::string, QWidget*, std::less<>> m_controls;
    std::vector<std::function<void()>> m_refreshers;
    Ui m_ui;
    QPointer<NewBrushPresetDialogController> m_newPresetDialog;
    fnd::ObserverToken m_token;
};

} // namespace qik::ui
