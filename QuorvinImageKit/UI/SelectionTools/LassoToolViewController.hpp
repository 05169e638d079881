// LassoToolViewController: the lasso tools' options panel: the selection options, the
// anti-alias setting, and a confirm and a cancel button for the unfinished shape. Confirm
// needs three corners, cancel one. Main thread.
#pragma once

#include "QuorvinImageKit/SelectionTools/Lasso/LassoTools.hpp"
#include "QuorvinImageKit/UI/SelectionTools/SelectionToolViewController.hpp"

#include <QCheckBox>
#include <QPushButton>

#include <memory>

namespace qik::ui {

class LassoToolViewController final : public SelectionToolViewController {
public:
    explicit LassoToolViewController(const std::shared_ptr<LassoTool>& tool);

    struct LassoUi {
        QPushButton* confirmButton = nullptr;
        QPushButton* cancelButton = nullptr;
    };
    [[nodiscard]] const LassoUi& lassoUi() const { return m_lassoUi; }

    void updateControlsFromTool() override;
    // A failure is shown; the shape is gone either way.
    void confirmSelection();
    void cancelSelection();

protected:
    QWidget* loadView() override;

private:
    [[nodiscard]] std::shared_ptr<LassoTool> lassoTool() const;

    LassoUi m_lassoUi;
};

[[nodiscard]] std::unique_ptr<ToolViewController> makeLassoToolViewController(const std::shared_ptr<Tool>& tool);

} // namespace qik::ui
