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

    [[nodiscard]] QPushButton* confirmButton() const { return m_confirmButton; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancelButton; }
    [[nodiscard]] QCheckBox* antiAliasCheckbox() const { return m_antiAliasCheckbox; }

    void updateControlsFromTool() override;
    // A failure is shown; the shape is gone either way.
    void confirmSelection();
    void cancelSelection();

protected:
    QWidget* loadView() override;

private:
    [[nodiscard]] std::shared_ptr<LassoTool> lassoTool() const;

    QPushButton* m_confirmButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QCheckBox* m_antiAliasCheckbox = nullptr;
};

[[nodiscard]] std::unique_ptr<ToolViewController> makeLassoToolViewController(const std::shared_ptr<Tool>& tool);

} // namespace qik::ui
