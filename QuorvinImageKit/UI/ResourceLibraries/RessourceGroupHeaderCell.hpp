// RessourceGroupHeaderCell: one group of a library as a row: its localized name, its full
// count of resources (hidden and filtered ones included), a mark while the group is hidden
// and a disclosure arrow that collapses or expands it in the library. The groups table
// shows it on its group rows, the item table on its section headers. While it is shown it
// follows the library's change notification. Main thread.
#pragma once

#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageKit/ResourceLibraries/AnyRessouresManager.hpp"

#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;

namespace qik::ui {

class RessourceGroupHeaderCell final : public QWidget {
public:
    explicit RessourceGroupHeaderCell(QWidget* parent = nullptr);
    ~RessourceGroupHeaderCell() override;

    [[nodiscard]] QLabel* textField() const { return m_textField; }
    [[nodiscard]] QLabel* hiddenIndicator() const { return m_hiddenIndicator; }
    [[nodiscard]] QLabel* groupCountLabel() const { return m_groupCountLabel; }
    [[nodiscard]] QToolButton* groupDisclosureButton() const { return m_groupDisclosureButton; }

    [[nodiscard]] AnyRessouresManager* ressourcesManager() const { return m_ressourcesManager; }
    void setRessourcesManager(AnyRessouresManager* ressourcesManager) { m_ressourcesManager = ressourcesManager; }
    [[nodiscard]] const std::optional<RessourceGroup>& ressourceGroup() const { return m_ressourceGroup; }
    void setRessourceGroup(std::optional<RessourceGroup> group);

    void updateContents();
    void ressourceManagerDidChange();
    void toggleGroupIsCollapsed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void stopObserving();

    QLabel* m_textField;
    QLabel* m_hiddenIndicator;
    QLabel* m_groupCountLabel;
    QToolButton* m_groupDisclosureButton;
    AnyRessouresManager* m_ressourcesManager = nullptr;
    std::optional<RessourceGroup> m_ressourceGroup;
    fnd::ObserverToken m_token;
};

} // namespace qik::ui
