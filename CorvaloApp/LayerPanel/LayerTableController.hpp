// LayerTableController: the layer panel of a document window. It shows one page of the
// document in its outline (LayerTableOutlineView over LayerTableModel) with the pages strip
// in the Pages row, remembers the selection of each page by item identifiers, keeps each
// group's expansion in the window's view settings, follows the page's structural changes as
// the window reports them, carries out drags and drops of rows, pages and files, and runs
// the outline's context menu.
//
// The window controller (LayerPanelHost) makes the panel, hands it the page container and
// the selected page, and forwards the page's and container's reports; the panel subscribes
// to nothing itself. The page and the container are held weakly. Main thread.
#pragma once

#include "CorvaloApp/Commands/CommandNames.hpp"
#include "CorvaloApp/DragAndDrop/InternalDraggingSource.hpp"
#include "CorvaloApp/LayerPanel/LayerPanelHost.hpp"
#include "CorvaloApp/LayerPanel/LayerTableModel.hpp"
#include "CorvaloApp/LayerPanel/PagesCollectionView.hpp"

#include <QModelIndex>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QDropEvent;
class QMenu;
class QMimeData;
class QToolButton;
class QWidget;

namespace qik {
class AlphaChannel;
class GroupLayer;
class ImageLayer;
class ImageLayerOrAlphaChannel;
class Page;
class PageContainer;
} // namespace qik

namespace corvalo {

class LayerTableOutlineView;
struct WindowState;
class LayerTableSelectionModel;
class PagesStripModel;

class LayerTableController {
public:
    // What a drop would do: refuse it, copy or move.
    enum class DropOperation { none = 0, copy = 1, move = 16 };
    // A drag over the panel: its source when it is one of ours, its data, and whether the
    // user asked for exactly a copy (Ctrl held).
    struct Drag {
        const InternalDraggingSource* source = nullptr;
        const QMimeData* data = nullptr;
        bool isExactlyCopy = false;
    };
    using Items = std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>;

    LayerTableController(LayerPanelHost& host, QWidget* parent);
    ~LayerTableController();
    LayerTableController(const LayerTableController&) = delete;
    LayerTableController& operator=(const LayerTableController&) = delete;

    [[nodiscard]] QWidget& view() const;
    // The panel's views, for the window and for tests.
    struct Ui {
        LayerTableOutlineView* layerInspectorTable = nullptr;
        // The strip in the Pages row; none while the outline shows no page.
        QPointer<PagesCollectionView> pagesCollectionView;
        QMenu* contextMenu = nullptr;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }
    [[nodiscard]] LayerTableModel& model() const { return *m_model; }
    [[nodiscard]] LayerTableSelectionModel& selectionModel() const { return *m_selectionModel; }
    [[nodiscard]] PagesStripModel& pagesStripModel() const { return *m_pagesStripModel; }

    // ---- The shown page (LayerTableController.cpp)
    [[nodiscard]] std::shared_ptr<qik::PageContainer> pageContainer() const { return m_pageContainer.lock(); }
    void setPageContainer(const std::shared_ptr<qik::PageContainer>& container);
    [[nodiscard]] std::shared_ptr<qik::Page> page() const { return m_page.lock(); }
    // Rebuilds the outline for the new page and restores its selection and expansion.
    void setPage(const std::shared_ptr<qik::Page>& page);
    void pruneSelectedItemsIdentifiers();
    // Expands the nested groups of the group whose window setting or document flag says so.
    void restoreExpansionState(const qik::GroupLayer& group);
    [[nodiscard]] const std::map<std::string, std::vector<std::string>>& selectedItemsIdentifiers() const {
        return m_selectedItemsIdentifiers;
    }
    [[nodiscard]] bool isRecordingSelectionChanges() const { return m_isRecordingSelectionChanges; }

    // ---- Selection
    // The selected layers and channels, in row order.
    [[nodiscard]] Items selectedItems() const;
    // Selects the rows of the items as they are (not judged as a click would be).
    void selectItems(const Items& items, bool byExtendingSelection);

    // ---- The page's reports, forwarded by the window
    void layerWasInserted(qik::ImageLayer& layer);
    void layerWillBeRemoved(qik::ImageLayer& layer);
    void layerWasRemoved(qik::ImageLayer& layer);
    void layerWillMove(qik::ImageLayer& layer, qik::GroupLayer& destination, std::int64_t index);
    void savedSelectionMaskWasInserted(qik::AlphaChannel& mask);
    void savedSelectionMaskWillBeRemoved(qik::AlphaChannel& mask);
    void savedSelectionMaskWillMove(qik::AlphaChannel& mask, std::int64_t index);
    void selectionMaskDidChange();
    void pageContainerDidAddPage(qik::Page& page);
    void pageContainerDidRemovePage(std::int64_t index);
    void pageContainerDidMovePage(std::int64_t fromIndex, std::int64_t toIndex);
    // After changes that came without reports: brings the outline back in line with the page.
    void resynchronize();

    // ---- The trailing "Delete" action of a row
    [[nodiscard]] bool hasDeleteRowAction(const QModelIndex& row) const;
    void performDeleteRowAction(const QModelIndex& row);

    // ---- Drag and drop of the outline (LayerTableDragAndDrop.cpp)
    [[nodiscard]] DropOperation validateDrop(const Drag& drag, const QModelIndex& item, int childIndex) const;
    bool acceptDrop(const Drag& drag, const QModelIndex& item, int childIndex);
    [[nodiscard]] bool canReadLayers(const QMimeData& data) const;
    [[nodiscard]] bool canReadSelectionMasks(const QMimeData& data) const;
    // Moves the layers (top first) into the group at the model index; throws the first error.
    void moveLayers(const std::vector<std::shared_ptr<qik::ImageLayer>>& layers,
                    const std::shared_ptr<qik::GroupLayer>& group, std::int64_t index);
    // Inserts the masks at index, index + 1, … as one step; throws the first error.
    void insertSavedSelectionMasks(const std::vector<std::shared_ptr<qik::AlphaChannel>>& masks, std::int64_t index);
    // The drag data of the items: a TIFF file per item for other programs.
    [[nodiscard]] std::unique_ptr<QMimeData> dragData(const std::vector<DraggedItem>& items) const;
    // The drag image of the row's cell (LayerTableRowCells.cpp); none for rows without one.
    [[nodiscard]] QPixmap dragPixmap(const QModelIndex& row) const;

    // ---- The pages strip (LayerTablePagesStrip.cpp)
    void pagesStripDidSelect(int index);
    [[nodiscard]] DropOperation validatePageDrop(const Drag& drag) const;
    bool acceptPageDrop(const Drag& drag, std::int64_t index);
    [[nodiscard]] bool canReadPages(const QMimeData& data) const;
    // Inserts the pages at the index in their order as one step; throws the first error.
    void insertPages(const std::vector<std::shared_ptr<qik::Page>>& pages, std::int64_t index);

    // ---- The context menu (LayerTableContextMenu.cpp)
    // The row the menu was opened on (invalid: opened from the keyboard).
    void setClickedRow(const QModelIndex& row) { m_clickedRow = row; }
    [[nodiscard]] Items targetItems(bool topLevel) const;
    // Titles and shows the submenus' own items for the targets.
    void menuWillOpen();
    // Whether the item is enabled; may also hide, retitle, check or tag it. Every item
    // answers and runs by the row its entry of the menu's layout names, on the targets; an
    // item of no entry is disabled and runs nothing.
    bool validateMenuItem(QAction& item);
    void performMenuAction(std::string_view action, const QAction* sender);
    [[nodiscard]] QAction* menuItem(std::string_view action) const;
    // What the menu's command rows read: the clicked rows as the targets, the first (the
    // lowest on screen) as the most selected.
    [[nodiscard]] WindowState contextMenuState() const;

private:
    void pageDidChange(const std::shared_ptr<qik::Page>& previous);
    void outlineSelectionDidChange();
    // Expands the group's row when its settings or its flag say so, and its nested groups.
    void restoreExpansion(const qik::GroupLayer& group);
    void itemDidExpand(const QModelIndex& index);
    void itemDidCollapse(const QModelIndex& index);
    [[nodiscard]] LayerPanelHost::ViewSettings viewSettings(const qik::ImageLayer& layer) const;
    [[nodiscard]] QModelIndexList rowsOf(const Items& items) const;
    void selectRows(const QModelIndexList& rows);
    void selectTopLayerIfNothingSelected();
    void startOutlineDrag();
    void startPagesDrag();

public:
    // The pages strip item's menu: its page's duplicate and delete commands, run by the window.
    void fillPageMenu(QMenu& menu, int row);

private:
    void presentError(std::exception_ptr error);
    void presentInternalInconsistency();
    [[nodiscard]] Drag dragOf(const QDropEvent& event) const;
    [[nodiscard]] bool insertLayers(const Drag& drag, const std::shared_ptr<qik::GroupLayer>& group, int childIndex);
    [[nodiscard]] bool insertSelectionMasks(const Drag& drag, std::int64_t index);
    void buildContextMenu();
    // ---- Row cells (LayerTableRowCells.cpp)
    // Gives the layer rows from `first` to `last` under `parent`, and their descendants, their
    // cells.
    void installRowCells(const QModelIndex& parent, int first, int last);
    void updateRowEmphasis();
    // The header's show/hide button: the section stays as the user left it.
    void setSectionExpanded(const QModelIndex& section, bool expand);
    // The page's selection mask was replaced: its row shows the new one.
    void rebindSelectionMaskCell();
    void updateDeleteButton(const QModelIndex& hovered);

    LayerPanelHost& m_host;
    QWidget* m_view;
    QPointer<QWidget> m_viewGuard;
    LayerTableModel* m_model;
    Ui m_ui;
    LayerTableSelectionModel* m_selectionModel;
    PagesStripModel* m_pagesStripModel;
    QToolButton* m_deleteButton;
    QPersistentModelIndex m_deleteButtonRow;
    QPersistentModelIndex m_clickedRow;
    std::weak_ptr<qik::PageContainer> m_pageContainer;
    std::weak_ptr<qik::Page> m_page;
    std::map<std::string, std::vector<std::string>> m_selectedItemsIdentifiers;
    bool m_isRecordingSelectionChanges = true;
    Drag m_currentDrag;
    DropOperation m_lastDropOperation = DropOperation::none;
    // Titles of the sections collapsed through their headers.
    std::set<std::string> m_collapsedSections;
};

} // namespace corvalo
