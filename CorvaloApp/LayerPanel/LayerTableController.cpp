/*
 * Runs the layer outline: it ties model, view, selection and pages strip together and passes
 * results to the host. setPage rebuilds the rows, then restores the open groups and the selection
 * remembered for that page; the insert, remove and move reports keep the rows in step afterwards.
 * Selection changes flow back through outlineSelectionDidChange, which remembers them only while
 * m_isRecordingSelectionChanges is set, so code that rebuilds rows clears that flag first. Drops
 * are validated and then accepted through hooks that share m_currentDrag and m_lastDropOperation.
 */
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"

#include "CorvaloApp/LayerPanel/LayerTableOutlineView.hpp"
#include "CorvaloApp/LayerPanel/LayerTableRowDelegate.hpp"
#include "CorvaloApp/LayerPanel/LayerTableSelectionModel.hpp"
#include "CorvaloApp/LayerPanel/PagesCollectionView.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <QDropEvent>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corvalo {

namespace {

// Hides the row's "Delete" action once the pointer is no longer over its row: it left the
// table, or a drag began or ended there.
class LayerTableDeleteButtonHider final : public QObject {
public:
    // The viewport is the parent and so deletes this object. The button is held by reference and
    // must exist for as long as the viewport sends events.
    LayerTableDeleteButtonHider(QWidget& viewport, QWidget& button) : QObject(&viewport), m_button(button) {
        viewport.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Leave:
        case QEvent::DragEnter:
        case QEvent::DragLeave:
        case QEvent::Drop:
            m_button.hide();
            break;
        default:
            break;
        }
        // The event is only watched, never consumed: the base class returns false, so the viewport
        // still handles its own leave and drag events.
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& m_button;
};

} // namespace

} // namespace corvalo

namespace corvalo {

// Members are initialised in the order the class declares them, not the order written here. The
// model and the table must come before the selection model, whose initialiser uses both, and
// m_view before everything created as its child.
LayerTableController::LayerTableController(LayerPanelHost& host, QWidget* parent)
    : m_host(host), m_view(new QWidget(parent)),
      m_model(new LayerTableModel(m_view)), m_ui{.layerInspectorTable = new LayerTableOutlineView(m_view)},
      m_selectionModel(new LayerTableSelectionModel(*m_model, m_ui.layerInspectorTable)),
      m_pagesStripModel(new PagesStripModel(m_view)), m_deleteButton(nullptr) {
    m_ui.contextMenu = new QMenu(m_ui.layerInspectorTable);
    m_viewGuard = m_view;
    m_view->setObjectName("LayerTable");
    auto* layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_ui.layerInspectorTable);
    m_ui.layerInspectorTable->setModel(m_model);
    // setModel has just given the view a selection model of its own, and setSelectionModel does
    // not delete the one it replaces, so it is fetched first and deleted after the swap.
    auto* defaultSelection = m_ui.layerInspectorTable->selectionModel();
    m_ui.layerInspectorTable->setSelectionModel(m_selectionModel);
    delete defaultSelection;
    m_ui.layerInspectorTable->setItemDelegate(new LayerTableRowDelegate(m_ui.layerInspectorTable));
    // Without mouse tracking the view emits entered only while a button is pressed, and the hover
    // "Delete" action would not appear.
    m_ui.layerInspectorTable->setMouseTracking(true);

    // The pages strip lives in the Pages row; the view deletes a row's widget with the row,
    // so every rebuild gets a new strip over the same list of pages.
    QObject::connect(m_model, &QAbstractItemModel::modelReset, m_view, [this] {
        m_ui.layerInspectorTable->updateRowSpans();
        // The old strip goes with its row, so the pointer is cleared before the early return; a
        // model without a Pages row then leaves null here, which pageDidChange checks for.
        m_ui.pagesCollectionView = nullptr;
        if (m_model->pagesSection().children.empty()) {
            return;
        }
        auto* strip = new PagesCollectionView();
        strip->setModel(m_pagesStripModel);
        strip->setDragHooks([this] { startPagesDrag(); },
                            [this](const QDropEvent& event, int index, bool accept) {
                                const Drag drag = dragOf(event);
                                // The same hook serves both passes: while the drag hovers, the
                                // validated operation is translated to a Qt action; at the drop,
                                // the answer is CopyAction if the page drop was accepted and
                                // IgnoreAction if not.
                                if (!accept) {
                                    const auto operation = validatePageDrop(drag);
                                    return operation == DropOperation::none   ? Qt::IgnoreAction
                                           : operation == DropOperation::copy ? Qt::CopyAction
                                                                              : Qt::MoveAction;
                                }
                                return acceptPageDrop(drag, index) ? Qt::CopyAction : Qt::IgnoreAction;
                            });
        strip->setPageMenuFiller([this](QMenu& menu, int row) { fillPageMenu(menu, row); });
        QObject::connect(strip->selectionModel(), &QItemSelectionModel::selectionChanged, strip,
                         [this, strip](const QItemSelection& selected) {
                             // A change that only deselects has no indexes and is ignored. The
                             // second test silences a strip that has already been replaced but can
                             // still emit while it is on its way out.
                             if (!selected.indexes().isEmpty() && strip == m_ui.pagesCollectionView) {
                                 pagesStripDidSelect(selected.indexes().first().row());
                             }
                         });
        m_ui.pagesCollectionView = strip;
        m_ui.layerInspectorTable->setIndexWidget(m_model->indexOfItem(*m_model->pagesSection().children.front()),
                                                 strip);
    });
    // Connected after the strip's handler on purpose: slots run in connection order, so the spans
    // and the strip are in place before the row cells are installed. With no rows the range is 0
    // to −1, that is, empty.
    QObject::connect(m_model, &QAbstractItemModel::modelReset, m_view,
                     [this] { installRowCells({}, 0, m_model->rowCount() - 1); });
    QObject::connect(m_model, &QAbstractItemModel::rowsInserted, m_view,
                     [this](const QModelIndex& parent, int first, int last) { installRowCells(parent, first, last); });
    // The host and the remembered selection are updated before the rows' emphasis is redrawn.
    QObject::connect(m_selectionModel, &QItemSelectionModel::selectionChanged, m_view, [this] {
        outlineSelectionDidChange();
        updateRowEmphasis();
    });
    // Also fires for expand() calls made in code, so restoreExpansion comes through itemDidExpand
    // as well.
    QObject::connect(m_ui.layerInspectorTable, &QTreeView::expanded, m_view,
                     [this](const QModelIndex& index) { itemDidExpand(index); });
    QObject::connect(m_ui.layerInspectorTable, &QTreeView::collapsed, m_view, [this](const QModelIndex& index) {
        // Sections stay open unless their header's button closed them.
        const auto* item = m_model->item(index);
        if (item && item->kind == LayerTableItem::Kind::section) {
            // A section not in the set is opened again at once, which undoes a collapse by
            // keyboard or double-click. The header's button therefore has to add the title to the
            // set before it collapses the row.
            if (!m_collapsedSections.contains(item->title.toStdString())) {
                m_ui.layerInspectorTable->expand(index);
            }
            return;
        }
        itemDidCollapse(index);
    });

    // The model asks twice: with accept false while hovering, when the operation is kept for the
    // drop action hook below, and with accept true at the drop, when the drop is validated again
    // before it is carried out. Both passes read m_currentDrag, so the outline's hook must have
    // filled it from the event first.
    m_model->setDropHandler([this](const QMimeData*, const QModelIndex& parent, int childIndex, bool accept) {
        if (!accept) {
            m_lastDropOperation = validateDrop(m_currentDrag, parent, childIndex);
            return m_lastDropOperation != DropOperation::none;
        }
        return validateDrop(m_currentDrag, parent, childIndex) != DropOperation::none &&
               acceptDrop(m_currentDrag, parent, childIndex);
    });
    m_ui.layerInspectorTable->setDragHooks([this] { startOutlineDrag(); },
                                           [this](const QDropEvent& event) { m_currentDrag = dragOf(event); },
                                           [this] {
                                               switch (m_lastDropOperation) {
                                               case DropOperation::copy:
                                                   return Qt::CopyAction;
                                               case DropOperation::move:
                                                   return Qt::MoveAction;
                                               case DropOperation::none:
                                                   break;
                                               }
                                               return Qt::IgnoreAction;
                                           });

    // The trailing "Delete" action of the row under the pointer.
    m_deleteButton = new QToolButton(m_ui.layerInspectorTable->viewport());
    m_deleteButton->setObjectName("deleteRowAction");
    m_deleteButton->setText(QString::fromStdString(fnd::localizedString("Delete", "Delete table row action title")));
    m_deleteButton->setIcon(QIcon::fromTheme("user-trash"));
    m_deleteButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_deleteButton->hide();
    QObject::connect(m_deleteButton, &QToolButton::clicked, m_view, [this] {
        const QModelIndex row = m_deleteButtonRow;
        m_deleteButton->hide();
        performDeleteRowAction(row);
    });
    QObject::connect(m_ui.layerInspectorTable, &QAbstractItemView::entered, m_view,
                     [this](const QModelIndex& index) { updateDeleteButton(index); });
    new LayerTableDeleteButtonHider(*m_ui.layerInspectorTable->viewport(), *m_deleteButton);
    // Rows that move or go leave the action beside another row.
    QObject::connect(m_model, &QAbstractItemModel::rowsMoved, m_deleteButton, &QWidget::hide);
    // These two signals share one signature and can sit in a single list; rowsMoved has other
    // parameters and needs its own connection.
    for (const auto change : {&QAbstractItemModel::rowsRemoved, &QAbstractItemModel::rowsInserted}) {
        QObject::connect(m_model, change, m_deleteButton, &QWidget::hide);
    }
    QObject::connect(m_model, &QAbstractItemModel::modelReset, m_deleteButton, &QWidget::hide);
    QObject::connect(m_model, &QAbstractItemModel::layoutChanged, m_deleteButton, &QWidget::hide);

    buildContextMenu();
    QObject::connect(m_ui.layerInspectorTable, &QWidget::customContextMenuRequested, m_view,
                     [this](const QPoint& position) {
                         // The position is in viewport coordinates, as indexAt and mapToGlobal
                         // expect here. The clicked row is stored before popup, because opening
                         // the menu emits aboutToShow, and validation reads the row from there.
                         setClickedRow(m_ui.layerInspectorTable->indexAt(position).siblingAtColumn(0));
                         m_ui.contextMenu->popup(m_ui.layerInspectorTable->viewport()->mapToGlobal(position));
                     });
}

LayerTableController::~LayerTableController() {
    m_model->setDropHandler(nullptr);
    // The panel's widgets go with it, unless its window went first and took them.
    delete m_viewGuard.data();
}

QWidget& LayerTableController::view() const { return *m_view; }

// ---- The shown page

void LayerTableController::setPageContainer(const std::shared_ptr<qik::PageContainer>& container) {
    m_pageContainer = container;
    m_pagesStripModel->setPageContainer(container);
}

// The old page is locked before m_page is overwritten, so that pageDidChange can compare the two.
// Setting the same page again changes nothing.
void LayerTableController::setPage(const std::shared_ptr<qik::Page>& page) {
    const auto previous = m_page.lock();
    m_page = page;
    pageDidChange(previous);
}

void LayerTableController::pageDidChange(const std::shared_ptr<qik::Page>& previous) {
    const auto page = m_page.lock();
    if (page == previous) {
        return;
    }
    // m_page already names the new page, so a selection change during the rebuild would be
    // recorded under its identifier and overwrite the remembered rows read below. Each way out
    // from here has to set the flag again.
    m_isRecordingSelectionChanges = false;
    m_model->setPage(m_pageContainer.lock(), page);
    const auto container = m_pageContainer.lock();
    if (const auto index = container && page ? container->indexOfPage(*page) : std::nullopt;
        index && m_ui.pagesCollectionView) {
        m_ui.pagesCollectionView->selectionModel()->setCurrentIndex(
            m_pagesStripModel->index(static_cast<int>(*index), 0), QItemSelectionModel::ClearAndSelect);
    }
    if (!page) {
        m_isRecordingSelectionChanges = true;
        return;
    }
    restoreExpansionState(*page->rootLayer());
    // Only a page with no recorded selection falls back to its top layer. A page left with nothing
    // selected has an empty list and comes back with nothing selected, as does one whose
    // remembered items are all gone.
    if (const auto it = m_selectedItemsIdentifiers.find(page->identifier()); it != m_selectedItemsIdentifiers.end()) {
        QModelIndexList rows;
        for (const auto& identifier : it->second) {
            auto* item = page->item(identifier);
            const auto* object = dynamic_cast<qik::ImageLayerOrAlphaChannel*>(item);
            const QModelIndex row = object ? m_model->indexOfObject(*object) : QModelIndex();
            if (row.isValid()) {
                rows.append(row);
            }
        }
        selectRows(rows);
    } else if (const auto top = page->topLayer()) {
        selectRows({m_model->indexOfObject(*top)});
    }
    m_isRecordingSelectionChanges = true;
}

// Forgets the selections of pages that are no longer in the container, so the map cannot grow with
// every deleted page. Without a container nothing can be judged gone, and the map stays as it is.
void LayerTableController::pruneSelectedItemsIdentifiers() {
    const auto container = m_pageContainer.lock();
    if (!container) {
        return;
    }
    std::erase_if(m_selectedItemsIdentifiers, [&](const auto& entry) {
        return std::none_of(container->begin(), container->end(),
                            [&](const auto& page) { return page->identifier() == entry.first; });
    });
}

// Saved settings are used whole or not at all: the layer's defaults stand in only when the host
// has none, and are not merged into a saved set. Nothing is stored here.
LayerPanelHost::ViewSettings LayerTableController::viewSettings(const qik::ImageLayer& layer) const {
    if (auto settings = m_host.itemViewSettings(layer.identifier())) {
        return *settings;
    }
    LayerPanelHost::ViewSettings settings;
    for (const auto& [key, value] : layer.defaultViewSettings()) {
        settings[key] = value;
    }
    return settings;
}

// Visits only the direct child groups; restoreExpansion comes back here for the groups it opens.
// The groups inside a closed one are thus left alone until it is opened.
void LayerTableController::restoreExpansionState(const qik::GroupLayer& group) {
    for (const auto& layer : group.layers()) {
        if (const auto child = std::dynamic_pointer_cast<qik::GroupLayer>(layer)) {
            restoreExpansion(*child);
        }
    }
}

// A group seen for the first time gets its default settings stored with the host. Then the stored
// flag decides, and the document's own flag only if the key is missing or holds no bool: stored
// false with isExpanded() true stays closed.
void LayerTableController::restoreExpansion(const qik::GroupLayer& group) {
    auto settings = m_host.itemViewSettings(group.identifier());
    if (!settings) {
        settings = viewSettings(group);
        m_host.setItemViewSettings(group.identifier(), *settings);
        m_host.pruneItemStates();
    }
    const auto it = settings->find(groupLayerIsExpandedKey);
    const bool* stored = it == settings->end() ? nullptr : std::get_if<bool>(&it->second);
    if (stored ? *stored : group.isExpanded()) {
        // The parent is expanded before its children are visited, so that the open rows appear
        // from the outside in.
        m_ui.layerInspectorTable->expand(m_model->indexOfObject(group));
        restoreExpansionState(group);
    }
}

// Keeps the document's flag and the host's view setting in step. Rows that are not groups, such as
// sections, are ignored.
void LayerTableController::itemDidExpand(const QModelIndex& index) {
    const auto group = std::dynamic_pointer_cast<qik::GroupLayer>(m_model->object(index));
    if (!group) {
        return;
    }
    group->setExpanded(true);
    auto settings = viewSettings(*group);
    settings[std::string(groupLayerIsExpandedKey)] = true;
    m_host.setItemViewSettings(group->identifier(), settings);
    // On the first opening only, the groups inside are restored too, since restoreExpansionState
    // skips them while their parent is closed. The key is stored before that descent, so later
    // openings leave the nested rows as the user had them.
    if (!settings.contains(didSetupExpansionStateKey)) {
        settings[std::string(didSetupExpansionStateKey)] = true;
        m_host.setItemViewSettings(group->identifier(), settings);
        restoreExpansionState(*group);
    }
}

void LayerTableController::itemDidCollapse(const QModelIndex& index) {
    const auto group = std::dynamic_pointer_cast<qik::GroupLayer>(m_model->object(index));
    const auto page = m_page.lock();
    if (!group || !page) {
        return;
    }
    bool throughAncestor = false;
    // Climbs from the group's owner to the root, which has no row and ends the walk. If group B
    // lies in group A and A is closed, B's collapse counts as coming through A: B's document flag
    // stays, while its view setting below is still written as closed.
    for (auto owner = group->owner(); owner && owner != page->rootLayer(); owner = owner->owner()) {
        if (!m_ui.layerInspectorTable->isExpanded(m_model->indexOfObject(*owner))) {
            throughAncestor = true;
            break;
        }
    }
    // Only a group the user collapsed itself changes the document's flag.
    if (!throughAncestor) {
        group->setExpanded(false);
    }
    auto settings = viewSettings(*group);
    settings[std::string(groupLayerIsExpandedKey)] = false;
    m_host.setItemViewSettings(group->identifier(), settings);
}

// ---- Selection

QModelIndexList LayerTableController::rowsOf(const Items& items) const {
    QModelIndexList rows;
    for (const auto& item : items) {
        const QModelIndex row = item ? m_model->indexOfObject(*item) : QModelIndex();
        if (row.isValid()) {
            rows.append(row);
        }
    }
    return rows;
}

void LayerTableController::selectRows(const QModelIndexList& rows) { m_selectionModel->selectDirectly(rows); }

// In outline order, top row first; targetItems gives the reverse. Rows without an object, such as
// section headers, are left out.
LayerTableController::Items LayerTableController::selectedItems() const {
    QModelIndexList rows = m_selectionModel->selectedRows();
    std::sort(rows.begin(), rows.end(), precedesInOutline);
    Items items;
    for (const QModelIndex& row : rows) {
        if (auto object = m_model->object(row)) {
            items.push_back(std::move(object));
        }
    }
    return items;
}

// Extending adds the current rows after the new ones, without duplicates. Without extending, a
// list with no known items leads to an empty selection.
void LayerTableController::selectItems(const Items& items, bool byExtendingSelection) {
    QModelIndexList rows = rowsOf(items);
    if (byExtendingSelection) {
        for (const QModelIndex& row : m_selectionModel->selectedRows()) {
            if (!rows.contains(row)) {
                rows.append(row);
            }
        }
    }
    selectRows(rows);
}

// Keeps the host's most selected item inside the selection, records the selection if allowed, and
// tells the host last, so that it already finds the new most selected item when it reacts.
void LayerTableController::outlineSelectionDidChange() {
    const auto page = m_page.lock();
    if (!page) {
        return;
    }
    QModelIndexList rows = m_selectionModel->selectedRows();
    std::sort(rows.begin(), rows.end(), precedesInOutline);
    if (rows.isEmpty()) {
        m_host.setMostSelectedItem(nullptr);
    } else if (rows.size() == 1) {
        m_host.setMostSelectedItem(m_model->object(rows.front()));
    } else {
        // With several rows, the current most selected item stays if it is among them. With rows 2
        // and 5 selected and row 5 the most selected, row 5 remains; had it been row 7, row 2, the
        // topmost, would take over.
        const auto most = m_host.mostSelectedItem();
        const QModelIndex mostRow = most ? m_model->indexOfObject(*most) : QModelIndex();
        if (!mostRow.isValid() || !rows.contains(mostRow)) {
            m_host.setMostSelectedItem(m_model->object(rows.front()));
        }
    }
    if (m_isRecordingSelectionChanges) {
        // Identifiers are kept instead of indexes, because indexes do not survive the model reset
        // that comes with the next page.
        std::vector<std::string> identifiers;
        for (const QModelIndex& row : rows) {
            if (const auto object = m_model->object(row)) {
                identifiers.push_back(object->identifier());
            }
        }
        m_selectedItemsIdentifiers[page->identifier()] = std::move(identifiers);
        pruneSelectedItemsIdentifiers();
    }
    m_host.layerPanelSelectionDidChange();
}

void LayerTableController::selectTopLayerIfNothingSelected() {
    const auto page = m_page.lock();
    if (!page || m_selectionModel->hasSelection()) {
        return;
    }
    if (const auto top = page->topLayer()) {
        selectRows({m_model->indexOfObject(*top)});
    }
}

// ---- Reports

void LayerTableController::layerWasInserted(qik::ImageLayer& layer) {
    m_model->layerWasInserted(layer);
    // A new group row opens as its settings or its document flag say.
    if (const auto* group = dynamic_cast<const qik::GroupLayer*>(&layer);
        group && m_model->indexOfObject(layer).isValid()) {
        // Only a group that has a row is restored; one inserted where the model shows none has
        // nothing to expand.
        restoreExpansion(*group);
    }
}

void LayerTableController::layerWillBeRemoved(qik::ImageLayer& layer) { m_model->layerWillBeRemoved(layer); }

// The fallback waits for this report and not layerWillBeRemoved, when the departing layer could
// still be the page's top layer and be selected itself.
void LayerTableController::layerWasRemoved(qik::ImageLayer&) { selectTopLayerIfNothingSelected(); }

void LayerTableController::layerWillMove(qik::ImageLayer& layer, qik::GroupLayer& destination, std::int64_t index) {
    m_model->layerWillMove(layer, destination, index);
}

void LayerTableController::savedSelectionMaskWasInserted(qik::AlphaChannel& mask) {
    m_model->savedSelectionMaskWasInserted(mask);
    m_ui.layerInspectorTable->updateRowSpans();
}

void LayerTableController::savedSelectionMaskWillBeRemoved(qik::AlphaChannel& mask) {
    m_model->savedSelectionMaskWillBeRemoved(mask);
}

void LayerTableController::savedSelectionMaskWillMove(qik::AlphaChannel& mask, std::int64_t index) {
    m_model->savedSelectionMaskWillMove(mask, index);
}

// The model goes first, so that the cell is bound again to the row as it stands after the change.
void LayerTableController::selectionMaskDidChange() {
    m_model->selectionMaskDidChange();
    rebindSelectionMaskCell();
}

void LayerTableController::pageContainerDidAddPage(qik::Page& page) { m_pagesStripModel->pageWasAdded(page); }

void LayerTableController::pageContainerDidRemovePage(std::int64_t index) { m_pagesStripModel->pageWasRemoved(index); }

void LayerTableController::pageContainerDidMovePage(std::int64_t fromIndex, std::int64_t toIndex) {
    m_pagesStripModel->pageWasMoved(fromIndex, toIndex);
}

// The selection is saved as items, since a rebuild leaves the old indexes pointing at nothing. If
// the model reports no difference, expansion and selection stay untouched. When none of the saved
// items has a row any more, the top layer is selected.
void LayerTableController::resynchronize() {
    const Items selected = selectedItems();
    const bool wasRecording = m_isRecordingSelectionChanges;
    m_isRecordingSelectionChanges = false;
    if (m_model->resynchronize()) {
        if (const auto page = m_page.lock()) {
            restoreExpansionState(*page->rootLayer());
        }
        selectRows(rowsOf(selected));
        selectTopLayerIfNothingSelected();
    }
    // Put back to its earlier value and not simply set, because this can run inside code that has
    // already switched recording off.
    m_isRecordingSelectionChanges = wasRecording;
}

// ---- Row actions

bool LayerTableController::hasDeleteRowAction(const QModelIndex& row) const {
    const auto* item = m_model->item(row);
    if (!item) {
        return false;
    }
    if (item->kind == LayerTableItem::Kind::layer) {
        const auto page = item->layer->page();
        return page && page->canDeleteLayers({item->layer});
    }
    return item->kind == LayerTableItem::Kind::savedSelectionMask;
}

void LayerTableController::performDeleteRowAction(const QModelIndex& row) {
    // Asked again because the document may have changed since the button was shown. It also
    // guarantees below that the item exists and that a layer has a page.
    if (!hasDeleteRowAction(row)) {
        return;
    }
    const auto* item = m_model->item(row);
    if (item->kind == LayerTableItem::Kind::layer) {
        // The layer and page are held by their own pointers from here on: removing the layer takes
        // its row out of the model, after which the item must not be read.
        const auto layer = item->layer;
        const auto page = layer->page();
        std::exception_ptr error;
        {
            // The group's scope ends before the error is presented, so the undo group is already
            // closed while the user looks at the message.
            fnd::UndoGroup group(page->undoManager());
            try {
                const auto owner = layer->owner();
                if (!owner) {
                    error = m_host.internalInconsistencyError();
                } else {
                    owner->removeLayer(*layer);
                }
            } catch (...) {
                error = std::current_exception();
            }
            if (auto* undo = page->undoManager()) {
                const auto& title = layer->title();
                undo->setActionName(
                    title && !title->empty()
                        ? titledActionName("Delete Layer \"%@\"", "Delete Layer with title undo", *title)
                        : fnd::localizedString("Delete Layer", "Delete Layer undo"));
            }
        }
        if (error) {
            presentError(error);
        }
        return;
    }
    // Copied out of the item for the same reason as the layer above; the title is still read after
    // the removal.
    const auto mask = item->channel;
    const auto page = mask->page();
    if (!page) {
        return;
    }
    fnd::UndoGroup group(page->undoManager());
    page->removeSavedSelectionMask(mask);
    if (auto* undo = page->undoManager()) {
        const auto& title = mask->title();
        const std::string name =
            title && !title->empty()
                ? titledActionName("Delete Selection Mask \"%@\"", "Delete Selection Mask with title undo", *title)
                : fnd::localizedString("Delete Selection Mask", "Delete Selection Mask undo");
        undo->setActionName(name);
    }
}

// Shows the action at the right edge of the hovered row, centred on its height. In a viewport 300
// wide, a button of 80 by 24 on a row centred at y 50 goes to x 216 (300 − 80 − 4) and y 38 (50 −
// 12).
void LayerTableController::updateDeleteButton(const QModelIndex& hovered) {
    const QModelIndex row = hovered.siblingAtColumn(0);
    if (!hasDeleteRowAction(row)) {
        m_deleteButton->hide();
        return;
    }
    // Remembered for the click, which can come only from the button and carries no row of its own.
    m_deleteButtonRow = row;
    const QRect rect = m_ui.layerInspectorTable->visualRect(row.siblingAtColumn(LayerTableModel::outlineColumn));
    m_deleteButton->adjustSize();
    const QSize size = m_deleteButton->sizeHint();
    m_deleteButton->move(m_ui.layerInspectorTable->viewport()->width() - size.width() - 4,
                         rect.center().y() - size.height() / 2);
    m_deleteButton->show();
    // Rows can hold widgets of their own in the same viewport, and the button has to lie above
    // them.
    m_deleteButton->raise();
}

void LayerTableController::presentError(std::exception_ptr error) { m_host.presentError(std::move(error)); }

void LayerTableController::presentInternalInconsistency() { presentError(m_host.internalInconsistencyError()); }

// The mime data is borrowed from the event, so the result is good only while that drag lasts. A
// drag counts as an exact copy only if it started inside the program, proposes a copy and has the
// Control modifier held; a copy from another program never does.
LayerTableController::Drag LayerTableController::dragOf(const QDropEvent& event) const {
    Drag drag;
    drag.source = internalDraggingSource(event.source());
    drag.data = event.mimeData();
    drag.isExactlyCopy =
        drag.source && event.proposedAction() == Qt::CopyAction && (event.modifiers() & Qt::ControlModifier);
    return drag;
}

} // namespace corvalo
