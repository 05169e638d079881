// RessourcePickerTableController: the picker's right table: one section per visible group
// (the favourites first when not empty, then the built-in and custom groups), each a
// header row (a RessourceGroupHeaderCell) followed by its resources, filtered by the search
// terms and, outside the favourites, by the hidden set; a collapsed group is its header
// alone. Selecting a resource row calls `selectRessourceCallback` with its identifier.
// Resource rows show the name, the gradient and a star: filled for a favourite, outlined
// and only under the pointer otherwise; clicking it toggles the favourite. Favourites and
// custom resources reorder by dragging; the context menu favours, hides, renames and
// deletes the selected resource. Every change goes to the library. Main thread.
#pragma once

#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageKit/ResourceLibraries/AnyRessouresManager.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourceTableModel.hpp"

#include <QObject>
#include <QRect>

#include <functional>
#include <optional>

class QListView;
class QMenu;
class QPainter;

namespace qik::ui {

class RessourcePickerTableController final : public QObject, public RessourceTableDragAndDrop {
public:
    explicit RessourcePickerTableController(QListView& tableView, QObject* parent = nullptr);
    ~RessourcePickerTableController() override;

    [[nodiscard]] RessourceTableModel& model() const { return *m_model; }
    // The table it drives and its menu, for tests.
    struct Ui {
        QListView* tableView = nullptr;
        QMenu* contextMenu = nullptr;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }

    void setRessourcesManager(AnyRessouresManager* ressourcesManager);
    [[nodiscard]] AnyRessouresManager* ressourcesManager() const { return m_ressourcesManager; }
    std::function<void(const std::string& identifier)> selectRessourceCallback;
    std::vector<std::string> searchTerms;
    bool isShowingHidden = false;
    std::function<void()> toggleIsShowingHidden;
    std::function<QWidget*()> sheetHost;
    // Draws a resource row's own preview at the left of the row and answers where its name
    // may start; none leaves the row its standard look. For libraries whose rows show more
    // than a name (brushes).
    std::function<std::optional<int>(QPainter& painter, const QRect& row, const RessourceItem& item, bool selected)>
        drawRowPreview;
    // Told after each scroll of the table by the user or a reload.
    std::function<void()> didScroll;

    void reload();
    // The section of the topmost visible row.
    [[nodiscard]] std::optional<TableItem> topVisibleSection() const;
    // Scrolls until the section's header row is at the top.
    void scrollToSection(const TableItem& section);
    // The section a drop above `row` goes into.
    [[nodiscard]] std::optional<TableItem> dropTargetSection(int row) const;
    void validateMenuItems();
    void reportSelectedRessource();

    void toggleSelectedRessourceIsFavorite();
    void renameSelectedRessource();
    void toggleSelectedRessourceIsHidden();
    void deleteSelectedRessource();

    // How a resource row's star looks: shown, and filled.
    struct Star {
        bool visible = false;
        bool filled = false;
    };
    [[nodiscard]] Star starOf(int row, bool underPointer) const;
    // Where a resource row's star lies within the row's rectangle.
    [[nodiscard]] static QRect starRect(const QRect& rowRect);

    [[nodiscard]] bool canDragRow(int row) const override;
    [[nodiscard]] bool validateDrop(const QMimeData& data, int row, bool onRow) const override;
    bool acceptDrop(const QMimeData& data, int row, bool onRow) override;

private:
    [[nodiscard]] bool isSectionVisible(const RessourceGroup& group) const;
    void appendSection(std::vector<RessourceTableRow>& rows, const RessourceGroup& group, bool favorites) const;
    [[nodiscard]] std::optional<TableItem> selectedItem() const;
    void installHeaderCells();

    QListView& m_tableView;
    AnyRessouresManager* m_ressourcesManager = nullptr;
    RessourceTableModel* m_model;
    Ui m_ui;
    fnd::ObserverToken m_token;
    bool m_reloading = false;
};

} // namespace qik::ui
