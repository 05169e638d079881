// The options panels of the sampling brushes (background eraser, colour replacement brush),
// on the brush tools' panel: the tools' declared options (the sampling mode, the tolerance and
// its pressure share, anti-aliasing) as the brush panel lays them out, then a section of the
// custom background colour (well and chooser, shown in the custom-colour mode only) and, in
// the canvas's context menu, the tolerance as a slider and a field. The colour
// replacement panel also offers its four blend modes; the eraser's context menu also lists
// the sampling modes, the current one checked when the menu opens.
//
// A sampling tag outside 0 … 2 ends the program.
// Main thread.
#pragma once

#include "QuorvinImageKit/PaintingTools/SamplingBrushTools.hpp"
#include "QuorvinImageKit/UI/PaintingTools/BrushToolViewController.hpp"

#include <QComboBox>

namespace qik::ui {

class SamplingToolViewController : public BrushToolViewController {
public:
    struct SamplingUi {
        QWidget* customBackgroundColorPanel = nullptr;
        ColorButton* customBackgroundColorButton = nullptr;
        ColorControl* customBackgroundColorControl = nullptr;
        QSlider* contextMenuToleranceSlider = nullptr;
        QLineEdit* contextMenuToleranceTextField = nullptr;
        // The colour replacement panel's blend modes; data = the mode's raw value.
        QComboBox* blendModePopupButton = nullptr;
        // The eraser's context menu items, tagged (data) with the modes' raw values.
        std::vector<QAction*> contextMenuSamplingItems;
    };

    ~SamplingToolViewController() override;
    [[nodiscard]] const SamplingUi& samplingUi() const { return m_samplingUi; }
    [[nodiscard]] std::shared_ptr<SamplingBrushTool> samplingTool() const;

    void updateControlsFromTool() override;
    void loadToolContextMenu() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;

    // Tag 0, 1 or 2 becomes the tool's sampling mode; any other ends the program.
    void updateBackgroundColorSampling(int tag);
    // The tolerance from the context menu's slider or field (the tool clamps it).
    void updateTolerance(double tolerance);

protected:
    SamplingToolViewController(const std::shared_ptr<SamplingBrushTool>& tool, bool isEraserPanel);
    QWidget* loadView() override;

private:
    void observeCustomColor();
    void removeCustomColorObservations();

    bool m_isEraserPanel;
    SamplingUi m_samplingUi;
    std::vector<fnd::ObserverToken> m_customColorObservations;
};

class BackgroundEraserToolViewController final : public SamplingToolViewController {
public:
    explicit BackgroundEraserToolViewController(const std::shared_ptr<BackgroundEraserTool>& tool)
        : SamplingToolViewController(tool, true) {}
};

class ColorReplacementBrushToolViewController final : public SamplingToolViewController {
public:
    explicit ColorReplacementBrushToolViewController(const std::shared_ptr<ColorReplacementBrushTool>& tool)
        : SamplingToolViewController(tool, false) {}
};

[[nodiscard]] std::unique_ptr<ToolViewController>
makeBackgroundEraserToolViewController(const std::shared_ptr<Tool>& tool);
[[nodiscard]] std::unique_ptr<ToolViewController>
makeColorReplacementBrushToolViewController(const std::shared_ptr<Tool>& tool);

} // namespace qik::ui
