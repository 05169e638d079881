// BrushToolViewController: the options panel of every brush tool: the brush preset button
// (the brush's tip, a sample stroke and its name; it opens the library's picker and the
// brush settings popup; a brush picked there keeps the tool's size and colour unless the
// preset sets them), the colour well with a colour chooser in a collapsible section under
// it, size, hardness, opacity and ink-flow sliders with number fields, and the rows of the
// options the tool declares (Tools/ToolSettings.hpp), as the plain settings pane lays them
// out; the canvas's
// context menu carries the brush library's menu, size, hardness and opacity again and a
// colour chooser. A brush chosen in that menu replaces the tool's brush whole, its size and
// colour included. Every edit goes through the
// tool's brush and comes back to every open panel of the tool through its change propagation.
//
// The size sliders run 1 … 100 over their first half and 100 … 2000 over the second; the
// fields take any size and floor it within 1 … Brush::maxSize. Hardness, opacity and ink
// flow are clamped into 0 … 1. The tool follows the panel's well and choosers (and they the
// tool) only while the panel is shown, and the context menu's chooser while the menu is open.
// Main thread.
#pragma once

#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageKit/PaintingTools/BrushTool.hpp"
#include "QuorvinImageKit/UI/Tools/ToolViewController.hpp"

#include <QLineEdit>
#include <QSlider>

#include <memory>
#include <vector>

namespace qtk::ui {
class DetailBreakoutView;
}

namespace qik::ui {

class BrushPresetButton;
class BrushResourcesMenu;
class ColorButton;
class ColorControl;
class SettingsPane;

class BrushToolViewController : public ToolViewController {
public:
    static constexpr double centerBrushSizeSliderValue = 100.0;
    static constexpr double maxBrushSizeSliderValue = 2000.0;

    struct Ui {
        BrushPresetButton* brushPresetButton = nullptr;
        ColorButton* colorButton = nullptr;
        qtk::ui::DetailBreakoutView* colorDetailBreakout = nullptr;
        ColorControl* colorControl = nullptr;
        QSlider* sizeSlider = nullptr;
        QLineEdit* sizeTextField = nullptr;
        QSlider* hardnessSlider = nullptr;
        QLineEdit* hardnessTextField = nullptr;
        QSlider* opacitySlider = nullptr;
        QLineEdit* opacityTextField = nullptr;
        QSlider* inkFlowSlider = nullptr;
        QLineEdit* inkFlowTextField = nullptr;
        BrushResourcesMenu* contextMenuBrushMenu = nullptr;
        QSlider* contextMenuSizeSlider = nullptr;
        QLineEdit* contextMenuSizeTextField = nullptr;
        QSlider* contextMenuHardnessSlider = nullptr;
        QLineEdit* contextMenuHardnessTextField = nullptr;
        QSlider* contextMenuOpacitySlider = nullptr;
        QLineEdit* contextMenuOpacityTextField = nullptr;
        QWidget* contextMenuColorControlPanel = nullptr;
        ColorControl* contextMenuColorControl = nullptr;
        // The rows of the tool's declared options, below the brush's; none for a tool without.
        const SettingsPane* optionsPane = nullptr;
    };

    explicit BrushToolViewController(const std::shared_ptr<BrushTool>& tool);
    ~BrushToolViewController() override;

    [[nodiscard]] const Ui& ui() const { return m_ui; }
    [[nodiscard]] std::shared_ptr<BrushTool> brushTool() const;

    void updateControlsFromTool() override;
    void loadToolContextMenu() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;
    // The Option key over the brush: the well samples the screen while the key is held.
    void startColorSampling() override;

    void menuWillOpen();
    void menuDidClose();
    // The brush menu's action: the library's brush of the menu's chosen identifier becomes
    // the tool's brush; an identifier that names no brush changes nothing.
    void selectBrush(const BrushResourcesMenu& sender);

protected:
    using BrushPropertyGetter = const BrushProperty& (Brush::*)() const;
    using BrushPropertySetter = void (Brush::*)(const BrushProperty&);

    QWidget* loadView() override;
    // A size slider (1 … 100 … 2000) and its field; a slider and field of a 0 … 1 property.
    // Each writes into the tool's brush and shows back what the brush took.
    void connectSizeControls(QSlider* slider, QLineEdit* field);
    void connectUnitControls(QSlider* slider, QLineEdit* field, BrushPropertyGetter get, BrushPropertySetter set);
    void writeSize(double size);
    void writeUnit(double value, BrushPropertyGetter get, BrushPropertySetter set);
    // For tools whose brush colour plays no part: the well, its chooser and the context
    // menu's chooser are not shown. Before the context menu is made.
    void hideBrushColorControls();

private:
    // The tool; a panel without one is a programming error.
    [[nodiscard]] BrushTool& requiredBrushTool() const;
    void observeColors(std::vector<fnd::ObserverToken>& into, const void* control, std::string_view notification,
                       const std::function<void(const fnd::Notification&)>& take);
    static void removeObservations(std::vector<fnd::ObserverToken>& tokens);

    Ui m_ui;
    std::unique_ptr<SettingsPane> m_optionsPane;
    QWidget* m_colorLabel = nullptr;
    bool m_showsBrushColor = true;
    std::vector<fnd::ObserverToken> m_panelObservations;
    std::vector<fnd::ObserverToken> m_menuObservations;
};

[[nodiscard]] std::unique_ptr<ToolViewController> makeBrushToolViewController(const std::shared_ptr<Tool>& tool);

} // namespace qik::ui
