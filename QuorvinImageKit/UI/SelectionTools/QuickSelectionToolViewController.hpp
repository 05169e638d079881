// QuickSelectionToolViewController: the quick selection tool's options panel: the selection
// options, then the brush size (a slider running 1 … 100 over its first half and 100 … 2000
// over the second, and a field taking any size, floored within 1 … Brush::maxSize), the
// stylus-pressure amount of the size (0 … 1) and its direction. The canvas's context menu
// carries the size slider and field again. Every edit goes through the tool's brush and
// comes back to every open panel of the tool. Main thread.
#pragma once

#include "QuorvinImageKit/SelectionTools/QuickSelectionTool.hpp"
#include "QuorvinImageKit/UI/SelectionTools/SelectionToolViewController.hpp"

#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <functional>
#include <memory>

namespace qik::ui {

class QuickSelectionToolViewController final : public SelectionToolViewController {
public:
    static constexpr double centerBrushSizeSliderValue = 100.0;
    static constexpr double maxBrushSizeSliderValue = 2000.0;

    struct BrushUi {
        QSlider* sizeSlider = nullptr;
        QLineEdit* sizeTextField = nullptr;
        QToolButton* sizePencilSettingsDisclosureButton = nullptr;
        QWidget* sizePencilSettingsPanel = nullptr;
        QSlider* sizePressureSlider = nullptr;
        QLineEdit* sizePressureTextField = nullptr;
        QPushButton* sizePressureDirectionButton = nullptr;
        QSlider* contextMenuSizeSlider = nullptr;
        QLineEdit* contextMenuSizeTextField = nullptr;
    };

    explicit QuickSelectionToolViewController(const std::shared_ptr<QuickSelectionTool>& tool);

    [[nodiscard]] const BrushUi& brushUi() const { return m_brushUi; }
    [[nodiscard]] std::shared_ptr<QuickSelectionTool> quickSelectionTool() const;

    void updateControlsFromTool() override;
    void loadToolContextMenu() override;

protected:
    QWidget* loadView() override;

private:
    // A size slider and its field, of the panel or the context menu.
    void connectSizeControls(QSlider* slider, QLineEdit* field);
    // Edits the size setting of the tool's brush, brought within what a brush holds.
    void editSize(const std::function<void(BrushProperty&)>& edit);

    BrushUi m_brushUi;
};

[[nodiscard]] std::unique_ptr<ToolViewController>
makeQuickSelectionToolViewController(const std::shared_ptr<Tool>& tool);

} // namespace qik::ui
