// ToolGroupViewController: the sidebar panel of a tool group: a title with the selected
// tool's name, a row of tool cells (checkable tool buttons in an exclusive group) and the
// selected tool's options panel below them in a view switcher.
//
// Options panels are made the first time their tool is selected and cached by tool name for
// the life of the group panel: switching back shows the same panel with its controls as they
// were. The cache owns them; a panel switched out is hidden and kept, never deleted by a Qt
// parent. installToolPanels() (UI/ToolPanels.hpp) makes every tool group build its panel this
// way. Main thread.
#pragma once

#include "QuorvinImageKit/Tools/ToolGroup.hpp"
#include "QuorvinImageKit/UI/Tools/ToolViewController.hpp"

#include <QButtonGroup>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qtk::ui {
class ViewSwitcher;
}

namespace qik::ui {

class ToolGroupViewController : public QObject, public qik::ToolGroupPanel {
public:
    struct Ui {
        QLabel* titleLabel = nullptr;
        QButtonGroup* toolButtons = nullptr;
        std::vector<QToolButton*> toolCells;
        qtk::ui::ViewSwitcher* toolViewSwitcher = nullptr;
        // Extra controls of special groups, shown by the sidebar in its footer; none here.
        QWidget* footerView = nullptr;
    };

    explicit ToolGroupViewController(ToolGroup& group);
    ~ToolGroupViewController() override;

    [[nodiscard]] ToolGroup& toolGroup() const { return m_group; }
    // Built on first use; the sidebar may reparent it.
    [[nodiscard]] QWidget* view();
    [[nodiscard]] const Ui& ui() const { return m_ui; }

    [[nodiscard]] std::shared_ptr<Tool> selectedTool() const { return m_selectedTool.lock(); }
    // Switches the options panel (made and cached on the tool's first selection).
    void setSelectedTool(const std::shared_ptr<Tool>& tool) override;
    [[nodiscard]] ToolViewController* currentToolViewController() const { return m_current; }
    // The panels made so far.
    [[nodiscard]] std::size_t cachedViewControllerCount() const { return m_cache.size(); }
    [[nodiscard]] ToolViewController* cachedViewController(std::string_view toolName) const;

    // Title and cell selection from the group.
    virtual void updateFromToolGroup();
    // How often updateFromToolGroup ran (tests).
    [[nodiscard]] int updateCount() const { return m_updates; }

private:
    class View;
    void toolCellClicked(int index);
    void updateCellAppearance();

    ToolGroup& m_group;
    Ui m_ui;
    QPointer<QWidget> m_view;
    std::map<std::string, std::unique_ptr<ToolViewController>, std::less<>> m_cache;
    std::weak_ptr<Tool> m_selectedTool;
    ToolViewController* m_current = nullptr;
    int m_updates = 0;
};

} // namespace qik::ui
