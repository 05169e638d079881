// SelectionToolViewController: the options panel of every selection tool. Above the tool's
// declared options (opacity and feather, and whatever its kind adds: SelectionToolSettings.hpp)
// it shows and sets the selected page's selection mode (a segmented control tagged 0 … 3 and a
// line naming the mode); below them it runs the four select-feature commands. It never asks
// which selection tool it serves. The mode lives in the window's tools context, keyed by the
// page; the panel follows every change of it, one task later. The context menu sets the mode
// by its items' tags. Main thread.
#pragma once

#include "QuorvinImageKit/SelectionTools/SelectionTool.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"
#include "QuorvinImageKit/UI/Controls/ToolOptionsViewController.hpp"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <memory>

namespace qik::ui {

class SelectionToolViewController : public ToolOptionsViewController {
public:
    struct Ui {
        SegmentedControl* modeButton = nullptr;
        QLabel* modeDescriptionLabel = nullptr;
        QWidget* selectPersonsPanel = nullptr;
        QWidget* selectMainSubjectPanel = nullptr;
        QPushButton* selectPersonsButton = nullptr;
        QPushButton* selectMainSubjectButton = nullptr;
        QPushButton* selectForegroundButton = nullptr;
        QPushButton* selectBackgroundButton = nullptr;
    };

    explicit SelectionToolViewController(const std::shared_ptr<SelectionTool>& tool);
    ~SelectionToolViewController() override;

    [[nodiscard]] const Ui& ui() const { return m_ui; }
    [[nodiscard]] std::shared_ptr<SelectionTool> selectionTool() const;

    void updateControlsFromTool() override;
    void loadToolContextMenu() override;

    // The mode from a tag 0 … 3 (the segmented control's or a menu item's); nothing without a
    // controller or selected page.
    void updateMode(int tag);
    // A context-menu item: enabled, and checked when its tag is the page's mode, only for
    // the mode items while there is a page.
    bool validateMenuItem(QAction* item) const;

    void selectPersons() { runCommand(&SelectionTool::selectPersons); }
    void selectMainSubject() { runCommand(&SelectionTool::selectMainSubject); }
    void selectForeground() { runCommand(&SelectionTool::selectForeground); }
    void selectBackground() { runCommand(&SelectionTool::selectBackground); }

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

private:
    void runCommand(void (SelectionTool::*command)());
    void selectModeDidChange();

    Ui m_ui;
    fnd::ObserverToken m_modeObservation;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

[[nodiscard]] std::unique_ptr<ToolViewController> makeSelectionToolViewController(const std::shared_ptr<Tool>& tool);

// Runs the tools' select-feature commands under the progress dialog over their window.
void installSelectFeatureRunner();

} // namespace qik::ui
