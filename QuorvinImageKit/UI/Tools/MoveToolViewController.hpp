// MoveToolViewController: the move tool's options panel: auto-select (off, by layer, by
// group), the frame around the selected items, a stepping amount with four nudge buttons,
// and the window's six align and eight distribute commands, each enabled by the page's
// query for the selected items. The amount field takes digits only, so that amounts out
// of range reach the nudge and are refused there with the beep (the field goes back to 1).
// The amount is kept in the tool's defaults. Main thread.
#pragma once

#include "QuorvinImageKit/Tools/MoveTool.hpp"
#include "QuorvinImageKit/UI/Tools/ToolViewController.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <array>
#include <memory>
#include <string_view>

namespace qik::ui {

class MoveToolViewController : public ToolViewController {
public:
    struct Ui {
        QCheckBox* autoSelectCheckbox = nullptr;
        QComboBox* autoSelectPopupButton = nullptr; // item data: tag 0 layer, 1 group
        QCheckBox* showFrameCheckbox = nullptr;
        QLineEdit* moveAmountTextField = nullptr;
        QToolButton* moveLeftButton = nullptr;
        QToolButton* moveRightButton = nullptr;
        QToolButton* moveUpButton = nullptr;
        QToolButton* moveDownButton = nullptr;
        // In the order of alignActions and distributeActions.
        std::array<QPushButton*, 6> alignButtons{};
        std::array<QPushButton*, 8> distributeButtons{};
    };
    // The window's actions behind the buttons.
    static constexpr std::array<std::string_view, 6> alignActions{
        "alignLeftEdges:", "alignHorizontalCenter:", "alignRightEdges:",
        "alignTopEdges:",  "alignVerticalCenter:",   "alignBottomEdges:"};
    static constexpr std::array<std::string_view, 8> distributeActions{
        "distributeHorizontalGaps:", "distributeLeftEdges:",   "distributeHorizontalCenters:", "distributeRightEdges:",
        "distributeVerticalGaps:",   "distributeBottomEdges:", "distributeVerticalCenters:",   "distributeTopEdges:"};

    explicit MoveToolViewController(const std::shared_ptr<MoveTool>& tool);

    [[nodiscard]] const Ui& ui() const { return m_ui; }
    [[nodiscard]] std::shared_ptr<MoveTool> moveTool() const;

    void updateControlsFromTool() override;
    void loadToolContextMenu() override;

    void toggleShowFrame();
    void toggleAutoSelect();
    // From the pop-up (tag 0 layer, 1 group) or a menu item (tag 0 none, 1 layer, 2 group).
    void updateAutoSelectModeFromPopup();
    void updateAutoSelectMode(int menuTag);
    void moveItemsLeft() { nudge(-1, 0); }
    void moveItemsRight() { nudge(1, 0); }
    void moveItemsUp() { nudge(0, -1); }
    void moveItemsDown() { nudge(0, 1); }

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

private:
    void nudge(int x, int y);
    Ui m_ui;
};

} // namespace qik::ui
