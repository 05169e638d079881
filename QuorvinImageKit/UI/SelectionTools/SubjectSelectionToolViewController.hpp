// SubjectSelectionToolViewController: the subject selection tool's options panel: the
// selection options, a line naming the segmentation back end in use, and a group choosing
// whether a drag draws a rectangle or a lasso (tags 0 and 1) with a label naming the choice.
// That group is hidden when the panel loads. Main thread.
#pragma once

#include "QuorvinImageKit/SelectionTools/SubjectSelectionTool.hpp"
#include "QuorvinImageKit/UI/SelectionTools/SelectionToolViewController.hpp"

#include <QLabel>
#include <QWidget>

#include <memory>

namespace qik::ui {

class SubjectSelectionToolViewController final : public SelectionToolViewController {
public:
    explicit SubjectSelectionToolViewController(const std::shared_ptr<SubjectSelectionTool>& tool);

    struct SubjectUi {
        QWidget* selectionModePanel = nullptr;
        SegmentedControl* selectionModeButton = nullptr;
        QLabel* selectionModeDescriptionLabel = nullptr;
        QLabel* backEndLabel = nullptr;
    };
    [[nodiscard]] const SubjectUi& subjectUi() const { return m_subjectUi; }

    void updateControlsFromTool() override;
    // The selected segment's tag sets the tool's shape mode.
    void updateSelectionMode();

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

private:
    [[nodiscard]] std::shared_ptr<SubjectSelectionTool> subjectTool() const;

    SubjectUi m_subjectUi;
};

[[nodiscard]] std::unique_ptr<ToolViewController>
makeSubjectSelectionToolViewController(const std::shared_ptr<Tool>& tool);

} // namespace qik::ui
