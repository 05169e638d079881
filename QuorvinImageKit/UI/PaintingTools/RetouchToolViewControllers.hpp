// The options panels of the toning and retouch brushes, on the brush tools' panel:
// - DodgeBurnToolViewController: the tonal range as three segments tagged with its raw
//   values, and its name under them.
// - SpongeToolViewController: whether to saturate or desaturate, and through which filter.
// - SmudgeToolViewController: the strength, as a slider over strengthMin … strengthMax and
//   a field the tool clamps.
// Their brushes are white coverage masks, so the brush colour is not offered. A panel of a
// tool of another class ends the program. Main thread.
#pragma once

#include "QuorvinImageKit/UI/PaintingTools/BrushToolViewController.hpp"

#include <QComboBox>
#include <QLabel>

namespace qik::ui {

class SegmentedControl;

class DodgeBurnToolViewController final : public BrushToolViewController {
public:
    explicit DodgeBurnToolViewController(const std::shared_ptr<BrushTool>& tool);
    struct DodgeBurnUi {
        SegmentedControl* tonalRangeSegmentedControl = nullptr;
        QLabel* tonalRangeLabel = nullptr;
    };
    [[nodiscard]] const DodgeBurnUi& dodgeBurnUi() const { return m_toneUi; }
    void updateControlsFromTool() override;
    // The range of the selected segment.
    void updateTonalRange();

protected:
    QWidget* loadView() override;

private:
    DodgeBurnUi m_toneUi;
};

class SpongeToolViewController final : public BrushToolViewController {
public:
    explicit SpongeToolViewController(const std::shared_ptr<BrushTool>& tool);
    // Items carry the raw values as data.
    struct SpongeUi {
        QComboBox* typePopUpButton = nullptr;
        QComboBox* methodPopUpButton = nullptr;
    };
    [[nodiscard]] const SpongeUi& spongeUi() const { return m_spongeUi; }
    void updateControlsFromTool() override;

protected:
    QWidget* loadView() override;

private:
    SpongeUi m_spongeUi;
};

class SmudgeToolViewController final : public BrushToolViewController {
public:
    explicit SmudgeToolViewController(const std::shared_ptr<BrushTool>& tool);
    struct SmudgeUi {
        QSlider* strengthSlider = nullptr;
        QLineEdit* strengthTextField = nullptr;
    };
    [[nodiscard]] const SmudgeUi& smudgeUi() const { return m_smudgeUi; }
    void updateControlsFromTool() override;

protected:
    QWidget* loadView() override;

private:
    void takeStrength(double strength);

    SmudgeUi m_smudgeUi;
};

[[nodiscard]] std::unique_ptr<ToolViewController> makeDodgeBurnToolViewController(const std::shared_ptr<Tool>& tool);
[[nodiscard]] std::unique_ptr<ToolViewController> makeSpongeToolViewController(const std::shared_ptr<Tool>& tool);
[[nodiscard]] std::unique_ptr<ToolViewController> makeSmudgeToolViewController(const std::shared_ptr<Tool>& tool);
// The brush panel without the colour a filter brush does not use (blur, sharpen).
[[nodiscard]] std::unique_ptr<ToolViewController> makeFilterBrushToolViewController(const std::shared_ptr<Tool>& tool);

} // namespace qik::ui
