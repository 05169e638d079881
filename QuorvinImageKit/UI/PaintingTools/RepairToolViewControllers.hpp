// The options panels of the repair tools, each the brush panel, whose rows of the tools'
// declared options give the sample source:
// - SpotRemovalToolViewController: nothing more.
// - CloneStampToolViewController: the blend mode of the copied pixels and the define-origin /
//   clone mode (its first segment: define the origin; enabled once the tool has an origin).
// installSpotRemovalRunner() runs spot removal repairs under the progress dialog. Main thread.
#pragma once

#include "QuorvinImageKit/PaintingTools/CloneStampTool.hpp"
#include "QuorvinImageKit/PaintingTools/SpotRemovalTool.hpp"
#include "QuorvinImageKit/UI/PaintingTools/BrushToolViewController.hpp"

#include <QButtonGroup>
#include <QComboBox>
#include <QPushButton>

namespace qik::ui {

class SpotRemovalToolViewController final : public BrushToolViewController {
public:
    explicit SpotRemovalToolViewController(const std::shared_ptr<SpotRemovalTool>& tool);

protected:
    QWidget* loadView() override;
};

class CloneStampToolViewController final : public BrushToolViewController {
public:
    explicit CloneStampToolViewController(const std::shared_ptr<CloneStampTool>& tool);

    struct CloneStampUi {
        QButtonGroup* defineSourceOriginButton = nullptr;
        QComboBox* blendModePopupButton = nullptr;
    };
    [[nodiscard]] const CloneStampUi& cloneStampUi() const { return m_cloneUi; }
    // Two checkable buttons, one checked at a time; id 0 defines the origin.
    void updateControlsFromTool() override;
    void toggleToolMode();

protected:
    QWidget* loadView() override;

private:
    [[nodiscard]] std::shared_ptr<CloneStampTool> cloneStampTool() const;
    CloneStampUi m_cloneUi;
    QPushButton* m_defineButton = nullptr;
    QPushButton* m_cloneButton = nullptr;
};

[[nodiscard]] std::unique_ptr<ToolViewController> makeSpotRemovalToolViewController(const std::shared_ptr<Tool>& tool);
[[nodiscard]] std::unique_ptr<ToolViewController> makeCloneStampToolViewController(const std::shared_ptr<Tool>& tool);

void installSpotRemovalRunner();

} // namespace qik::ui
