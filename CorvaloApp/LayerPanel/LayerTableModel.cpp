/*
 * Turns the layer tree and saved selection masks of a page into a two-column Qt tree by keeping a
 * parallel tree of items, whose addresses serve as the indexes' internal pointers. A full rebuild
 * fills the tree from the page, and the report methods then patch it one row, or one row plus its
 * spacer, at a time. Each patch works out a row number, opens Qt's begin call, edits the child
 * lists and the address map together, and closes with the end call. Where the child counts do not
 * fit or Qt refuses a move, the patch gives way to a reset. The map holds raw pointers into the
 * tree, so an entry has to go before its item is freed.
 */
#include "CorvaloApp/LayerPanel/LayerTableModel.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <QSize>

#include <algorithm>

namespace corvalo {

namespace {

using Kind = LayerTableItem::Kind;

std::shared_ptr<LayerTableItem> makeSection(std::string_view key, std::string_view comment) {
    auto item = std::make_shared<LayerTableItem>(Kind::section);
    item->title = QString::fromStdString(fnd::localizedString(key, comment));
    return item;
}

std::shared_ptr<LayerTableItem> makeSpacer(bool drawsSeparator) {
    auto item = std::make_shared<LayerTableItem>(Kind::spacer);
    item->isDrawingSeparator = drawsSeparator;
    return item;
}

// Sets the raw back pointer and the owning list entry together, since row() and indexOfItem() need
// both to agree. `at` may be at most the current child count. The child is not taken out of an
// earlier parent here; the move methods erase it there first.
void adopt(LayerTableItem& parent, std::shared_ptr<LayerTableItem> child, std::size_t at) {
    child->parent = &parent;
    parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(at), std::move(child));
}

// A missing title and an empty one are treated alike: both give the localized fallback.
QString layerTitle(const qik::ImageLayer& layer) {
    if (layer.title() && !layer.title()->empty()) {
        return QString::fromStdString(*layer.title());
    }
    return QString::fromStdString(fnd::localizedString("Layer", "Untitled layer row"));
}

// The selection mask row shows its fixed name even if the channel carries a title of its own; a
// saved mask falls back only when its title is missing or empty.
QString channelTitle(const qik::AlphaChannel& channel, bool isSelectionMask) {
    if (!isSelectionMask && channel.title() && !channel.title()->empty()) {
        return QString::fromStdString(*channel.title());
    }
    return QString::fromStdString(isSelectionMask ? fnd::localizedString("Selection Mask", "Selection mask row")
                                                  : fnd::localizedString("Saved Selection", "Untitled saved mask row"));
}

// Items are found by the address of the whole object, whichever base the caller holds.
const void* objectKey(const qik::ImageLayerOrAlphaChannel& object) { return dynamic_cast<const void*>(&object); }

} // namespace

// Searches the parent's list by address, so the cost grows with the number of siblings. An item
// without a parent answers 0. The answer -1 means that the item still points at a parent whose
// list no longer holds it, as fixed items do after a rebuild without a page; indexOfItem() turns
// that into an invalid index.
int LayerTableItem::row() const {
    if (!parent) {
        return 0;
    }
    const auto it = std::find_if(parent->children.begin(), parent->children.end(),
                                 [this](const auto& child) { return child.get() == this; });
    return it == parent->children.end() ? -1 : static_cast<int>(it - parent->children.begin());
}

// The sections, the spacers and the page, page container and selection mask rows are created once
// and reused by each rebuild, so references to them outlive a reset. They have no parent until the
// first rebuild with a page, which several methods test for.
LayerTableModel::LayerTableModel(QObject* parent)
    : QAbstractItemModel(parent), m_dummySection(makeSpacer(false)),
      m_pagesSection(makeSection("Pages", "Layers Table Pages section header")),
      m_layersSection(makeSection("Layers", "Layers Table Layers section header")),
      m_backgroundSection(makeSection("Background", "Layers Table Background section header")),
      m_selectionMasksSection(makeSection("Selection Masks", "Layers Table Selection Masks section header")),
      m_layerTableSpacer(makeSpacer(true)), m_lastLayerTableSpace(makeSpacer(false)),
      m_pageContainerItem(std::make_shared<LayerTableItem>(Kind::pageContainer)),
      m_pageItem(std::make_shared<LayerTableItem>(Kind::page)),
      m_selectionMaskItem(std::make_shared<LayerTableItem>(Kind::selectionMask)) {}

LayerTableModel::~LayerTableModel() = default;

// The new page is stored inside the reset bracket, so views do not meet the new page alongside the
// old rows. Both objects are held weakly, so the outline does not keep a closed document alive.
void LayerTableModel::setPage(const std::shared_ptr<qik::PageContainer>& container,
                              const std::shared_ptr<qik::Page>& page) {
    beginResetModel();
    m_pageContainer = container;
    m_page = page;
    rebuild();
    endResetModel();
}

void LayerTableModel::reset() {
    beginResetModel();
    rebuild();
    endResetModel();
}

// Must run between beginResetModel() and endResetModel(), because it drops layer and saved mask
// items that existing indexes point to. Clearing the lists does not destroy the fixed items, which
// the members also own.
void LayerTableModel::rebuild() {
    for (auto* section : {&m_root, m_pagesSection.get(), m_layersSection.get(), m_backgroundSection.get(),
                          m_selectionMasksSection.get()}) {
        section->children.clear();
    }
    // The map's pointers refer to items that were just released, so it is emptied before anything
    // can look them up.
    m_itemsByObject.clear();
    const auto page = m_page.lock();
    if (!page) {
        return;
    }
    // This order fixes the top-level rows 0 to 4. rowHeight() recognises the thin spacer by its
    // place at row 0, and resynchronize() expects exactly five rows.
    for (const auto& section :
         {m_dummySection, m_pagesSection, m_layersSection, m_backgroundSection, m_selectionMasksSection}) {
        adopt(m_root, section, m_root.children.size());
    }
    if (m_pageContainer.lock()) {
        adopt(*m_pagesSection, m_pageContainerItem, 0);
    }
    const auto& layers = page->rootLayer()->layers();
    // The page lists layers from the bottom up and the outline from the top down, so the list is
    // walked backwards: layers A, B, C become rows C, B, A.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        adopt(*m_layersSection, makeLayerItem(*it), m_layersSection->children.size());
    }
    adopt(*m_backgroundSection, m_pageItem, 0);
    adopt(*m_selectionMasksSection, m_selectionMaskItem, 0);
    // Sets the row arithmetic the saved mask methods rely on: the selection mask is row 0, the
    // separator row 1, saved mask i row i + 2, and the last spacer comes after them. Three saved
    // masks make 6 rows; with none there are 2, as the separator is left out.
    if (!page->savedSelectionMasks().empty()) {
        adopt(*m_selectionMasksSection, m_layerTableSpacer, 1);
        for (const auto& mask : page->savedSelectionMasks()) {
            auto item = std::make_shared<LayerTableItem>(Kind::savedSelectionMask);
            item->channel = mask;
            m_itemsByObject[objectKey(*mask)] = item.get();
            adopt(*m_selectionMasksSection, std::move(item), m_selectionMasksSection->children.size());
        }
    }
    adopt(*m_selectionMasksSection, m_lastLayerTableSpace, m_selectionMasksSection->children.size());
}

// Builds the item and, for a group, its whole subtree, entering each layer in the map on the way.
// The returned item has no parent yet; the caller adopts it. The raw pointer in the map stays good
// because handing the shared pointer on does not move the item.
std::shared_ptr<LayerTableItem> LayerTableModel::makeLayerItem(const std::shared_ptr<qik::ImageLayer>& layer) {
    auto item = std::make_shared<LayerTableItem>(Kind::layer);
    item->layer = layer;
    m_itemsByObject[objectKey(*layer)] = item.get();
    if (const auto group = std::dynamic_pointer_cast<qik::GroupLayer>(layer)) {
        const auto& layers = group->layers();
        for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
            adopt(*item, makeLayerItem(*it), item->children.size());
        }
    }
    return item;
}

// Removes the map entries of an item and all its descendants. It has to run while the items still
// exist, as removing a group's row frees its subtree and would leave the map with dangling
// pointers.
void LayerTableModel::forget(const LayerTableItem& item) {
    if (item.layer) {
        m_itemsByObject.erase(objectKey(*item.layer));
    }
    if (item.channel) {
        m_itemsByObject.erase(objectKey(*item.channel));
    }
    for (const auto& child : item.children) {
        forget(*child);
    }
}

LayerTableItem* LayerTableModel::item(const QModelIndex& index) const {
    return index.isValid() ? static_cast<LayerTableItem*>(index.internalPointer()) : nullptr;
}

// The root has no parent and gets the invalid index, which is how Qt denotes the root. The
// sections do have a parent, the root item, and so get real indexes.
QModelIndex LayerTableModel::indexOfItem(const LayerTableItem& item, int column) const {
    if (!item.parent) {
        return {};
    }
    const int row = item.row();
    return row < 0 ? QModelIndex() : createIndex(row, column, const_cast<LayerTableItem*>(&item));
}

// The selection mask is not kept in the map but compared with the page's current mask, so its row
// is still found after the page has replaced the mask object.
QModelIndex LayerTableModel::indexOfObject(const qik::ImageLayerOrAlphaChannel& object) const {
    const auto page = m_page.lock();
    if (page && m_selectionMaskItem->parent && page->selectionMask().get() == &object) {
        return indexOfItem(*m_selectionMaskItem);
    }
    const auto it = m_itemsByObject.find(objectKey(object));
    return it == m_itemsByObject.end() ? QModelIndex() : indexOfItem(*it->second);
}

std::shared_ptr<qik::ImageLayerOrAlphaChannel> LayerTableModel::object(const QModelIndex& index) const {
    const auto* row = item(index);
    if (!row) {
        return nullptr;
    }
    switch (row->kind) {
    case Kind::layer:
        return row->layer;
    case Kind::savedSelectionMask:
        return row->channel;
    // Read from the page at each call rather than stored in the item, so a replaced mask is picked
    // up without touching the tree.
    case Kind::selectionMask: {
        const auto page = m_page.lock();
        return page ? page->selectionMask() : nullptr;
    }
    default:
        return nullptr;
    }
}

int LayerTableModel::rowHeight(const LayerTableItem& item) {
    switch (item.kind) {
    case Kind::spacer:
        // The 1-point spacer is the one directly under the root at row 0. The spacers in the
        // Selection Masks section have a grandparent, the root, and get the ordinary spacer
        // height.
        return item.parent && !item.parent->parent && item.row() == 0 ? dummySpacerHeight : spacerHeight;
    case Kind::section:
        return sectionHeight;
    case Kind::pageContainer:
        return pagesStripHeight;
    case Kind::page:
        return backgroundHeight;
    case Kind::layer:
    case Kind::selectionMask:
    case Kind::savedSelectionMask:
        return itemHeight;
    }
    return itemHeight;
}

// False when no page is set or the page is gone, so insert and move reports arriving then are
// dropped.
bool LayerTableModel::shows(const qik::ImageLayer& layer) const {
    const auto page = m_page.lock();
    return page && layer.page() == page;
}

bool LayerTableModel::shows(const qik::AlphaChannel& mask) const {
    const auto page = m_page.lock();
    return page && mask.page() == page;
}

// The root group has no item of its own, since a rebuild makes items just for its contents; the
// Layers section stands in for it. Other groups are looked up in the map, with null for a group
// that has no row.
LayerTableItem* LayerTableModel::parentItemOfGroup(const qik::GroupLayer& group) const {
    const auto page = m_page.lock();
    if (!page) {
        return nullptr;
    }
    if (page->rootLayer().get() == &group) {
        return m_layersSection->parent ? m_layersSection.get() : nullptr;
    }
    const auto it = m_itemsByObject.find(objectKey(group));
    return it == m_itemsByObject.end() ? nullptr : it->second;
}

// Runs after the page has changed, so the owner's list already includes the layer. A layer that is
// already in the map is skipped; this happens when its group was inserted first and brought its
// contents along.
void LayerTableModel::layerWasInserted(qik::ImageLayer& layer) {
    const auto owner = layer.owner();
    if (!owner || !shows(layer) || m_itemsByObject.contains(objectKey(layer))) {
        return;
    }
    auto* parentItem = parentItemOfGroup(*owner);
    const auto modelIndex = owner->index(layer);
    if (!parentItem || !modelIndex) {
        return;
    }
    const auto count = static_cast<std::size_t>(owner->layerCount());
    // The mirror must be exactly one row behind the group. If two layers were added before the
    // first report, it is two behind; the reset then picks up both, and the second report finds
    // its layer in the map and returns.
    if (parentItem->children.size() + 1 != count) {
        reset();
        return;
    }
    // Flips the bottom-up model index into a top-down row: with 4 layers after the insertion,
    // model index 3 is row 0 and model index 1 is row 2.
    const auto row = count - 1 - *modelIndex;
    const auto shared = owner->layer(static_cast<std::int64_t>(*modelIndex));
    beginInsertRows(indexOfItem(*parentItem), static_cast<int>(row), static_cast<int>(row));
    // A group arrives with its whole subtree within this one inserted row, so its contents need no
    // begin and end pairs of their own.
    adopt(*parentItem, makeLayerItem(shared), row);
    endInsertRows();
}

// Works from the mirror alone and does not ask the page for positions. A layer without a row, such
// as one of another page, is ignored.
void LayerTableModel::layerWillBeRemoved(qik::ImageLayer& layer) {
    const auto it = m_itemsByObject.find(objectKey(layer));
    if (it == m_itemsByObject.end()) {
        return;
    }
    LayerTableItem* row = it->second;
    LayerTableItem* parentItem = row->parent;
    const int at = row->row();
    beginRemoveRows(indexOfItem(*parentItem), at, at);
    // Comes before the erase below, which may release the last reference to the item and with it
    // the layer pointers needed as keys.
    forget(*row);
    parentItem->children.erase(parentItem->children.begin() + at);
    endRemoveRows();
}

// Runs while the layer is still in its old list, so the mirror and the page agree on the positions
// read here.
void LayerTableModel::layerWillMove(qik::ImageLayer& layer, qik::GroupLayer& destination, std::int64_t index) {
    const auto owner = layer.owner();
    if (!owner || !shows(layer)) {
        return;
    }
    const auto it = m_itemsByObject.find(objectKey(layer));
    auto* to = parentItemOfGroup(destination);
    const auto modelIndex = owner->index(layer);
    if (it == m_itemsByObject.end() || !to || !modelIndex) {
        return;
    }
    LayerTableItem* row = it->second;
    LayerTableItem* from = row->parent;
    const int current = row->row();
    const auto d = destination.layerCount();
    // The outline lists top first: model index k of a list of d is outline position d - k,
    // counted, as Qt counts a move's destination, before the row leaves its list.
    const int target = static_cast<int>(d - std::clamp<std::int64_t>(index, 0, d));
    // Both targets leave the layer where it is: the gap just above it and the gap just below it.
    // Qt refuses such a move, and without this test the refusal would cause a needless reset.
    if (from == to && (target == current || target == current + 1)) {
        return;
    }
    // Qt also refuses to move a row into its own subtree. A refused move has no end call, so the
    // model is rebuilt instead.
    if (!beginMoveRows(indexOfItem(*from), current, current, indexOfItem(*to), target)) {
        reset();
        return;
    }
    // This copy of the shared pointer keeps the item alive between the erase and the adoption. Its
    // address does not change, so the map entries of the layer and its contents remain valid.
    auto moving = from->children[static_cast<std::size_t>(current)];
    from->children.erase(from->children.begin() + current);
    // Erasing the row shifts the later siblings up by one. Moving row 1 of 4 to the bottom gives
    // Qt target 4, but the insertion is at 3; a move upwards or into another group needs no
    // correction.
    const int insertAt = from == to && current < target ? target - 1 : target;
    adopt(*to, std::move(moving), static_cast<std::size_t>(insertAt));
    endMoveRows();
}

// As with layers, the report comes after the insertion, so the page's count n already includes the
// new mask.
void LayerTableModel::savedSelectionMaskWasInserted(qik::AlphaChannel& mask) {
    const auto page = m_page.lock();
    if (!shows(mask) || !m_selectionMasksSection->parent || m_itemsByObject.contains(objectKey(mask))) {
        return;
    }
    const auto index = page->indexOfSavedSelectionMask(mask);
    if (!index) {
        return;
    }
    const auto n = page->savedSelectionMasksCount();
    auto& section = *m_selectionMasksSection;
    // The row count expected before this insertion. For the first mask it is 2, the selection mask
    // and the last spacer. Otherwise it is the n - 1 older masks plus 3 fixed rows: with n = 3, 5
    // rows.
    if (section.children.size() != static_cast<std::size_t>(n == 1 ? 2 : n + 2)) {
        reset();
        return;
    }
    auto item = std::make_shared<LayerTableItem>(Kind::savedSelectionMask);
    item->channel = page->savedSelectionMasks()[static_cast<std::size_t>(*index)];
    m_itemsByObject[objectKey(mask)] = item.get();
    const auto sectionIndex = indexOfItem(section);
    // Skips the selection mask and the separator, so the mask at index 0 lands on row 2.
    const int row = static_cast<int>(*index) + 2;
    if (n == 1) {
        // The first saved mask comes with the separating spacer above it.
        beginInsertRows(sectionIndex, 1, 2);
        adopt(section, m_layerTableSpacer, 1);
        adopt(section, std::move(item), 2);
    } else {
        beginInsertRows(sectionIndex, row, row);
        adopt(section, std::move(item), static_cast<std::size_t>(row));
    }
    endInsertRows();
}

void LayerTableModel::savedSelectionMaskWillBeRemoved(qik::AlphaChannel& mask) {
    const auto it = m_itemsByObject.find(objectKey(mask));
    if (it == m_itemsByObject.end()) {
        return;
    }
    auto& section = *m_selectionMasksSection;
    // Read before the map entry is erased, as the iterator is no longer usable after that.
    const int row = it->second->row();
    const auto sectionIndex = indexOfItem(section);
    m_itemsByObject.erase(it);
    // Four rows mean selection mask, separator, one saved mask and last spacer. Rows 1 and 2 go
    // together; the separator item itself survives in its member and is reused when a mask is
    // saved again.
    if (section.children.size() == 4) {
        // The last saved mask takes the separating spacer with it.
        beginRemoveRows(sectionIndex, 1, 2);
        section.children.erase(section.children.begin() + 1, section.children.begin() + 3);
    } else {
        beginRemoveRows(sectionIndex, row, row);
        section.children.erase(section.children.begin() + row);
    }
    endRemoveRows();
}

// Unlike layerWillMove(), the index here already counts the list without the mask in its old
// place, so it maps straight to the final row.
void LayerTableModel::savedSelectionMaskWillMove(qik::AlphaChannel& mask, std::int64_t index) {
    const auto it = m_itemsByObject.find(objectKey(mask));
    if (it == m_itemsByObject.end()) {
        return;
    }
    auto& section = *m_selectionMasksSection;
    const int current = it->second->row();
    // The row of the last saved mask, just above the last spacer: with 3 masks there are 6 rows
    // and this is 4. The clamp below keeps the mask between the separator and that spacer.
    const int last = static_cast<int>(section.children.size()) - 2;
    const int final = std::clamp(static_cast<int>(index) + 2, 2, last);
    if (final == current) {
        return;
    }
    const auto sectionIndex = indexOfItem(section);
    // Qt counts the destination before the row is taken out, so a downward move names the gap
    // after the final row. Moving row 2 to row 4 passes 5, while the insertion after the erase
    // uses 4 itself.
    if (!beginMoveRows(sectionIndex, current, current, sectionIndex, final > current ? final + 1 : final)) {
        reset();
        return;
    }
    auto moving = section.children[static_cast<std::size_t>(current)];
    section.children.erase(section.children.begin() + current);
    adopt(section, std::move(moving), static_cast<std::size_t>(final));
    endMoveRows();
}

// Announces both columns of the row. The tree is unchanged, since the item does not store the
// mask.
void LayerTableModel::selectionMaskDidChange() {
    if (m_selectionMaskItem->parent) {
        const auto first = indexOfItem(*m_selectionMaskItem, 0);
        Q_EMIT dataChanged(first, first.siblingAtColumn(outlineColumn));
    }
}

// An object without a row gives an invalid index, and then no signal is sent.
void LayerTableModel::objectDidChange(const qik::ImageLayerOrAlphaChannel& object) {
    const auto first = indexOfObject(object);
    if (first.isValid()) {
        Q_EMIT dataChanged(first, first.siblingAtColumn(outlineColumn));
    }
}

// Compares by identity and order, child i against the group's layer counted from the end, and
// recurses into groups. Titles and visibility are not compared, so a difference in those does not
// count as a mismatch.
bool LayerTableModel::mirrors(const LayerTableItem& parent, const qik::GroupLayer& group) const {
    const auto& layers = group.layers();
    if (parent.children.size() != layers.size()) {
        return false;
    }
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const auto& child = *parent.children[i];
        const auto& layer = layers[layers.size() - 1 - i];
        if (child.layer != layer) {
            return false;
        }
        const auto* childGroup = dynamic_cast<const qik::GroupLayer*>(layer.get());
        // A layer that is not a group must have no child rows; a group must match all the way
        // down.
        if (childGroup ? !mirrors(child, *childGroup) : !child.children.empty()) {
            return false;
        }
    }
    return true;
}

bool LayerTableModel::resynchronize() {
    const auto page = m_page.lock();
    // With a page the five top-level rows must be there, without one none. This alone catches a
    // page that has gone away while its rows remain.
    bool matches = page ? m_root.children.size() == 5 : m_root.children.empty();
    if (page && matches) {
        matches = mirrors(*m_layersSection, *page->rootLayer()) &&
                  m_pagesSection->children.size() == (m_pageContainer.lock() ? 1u : 0u);
        const auto& masks = page->savedSelectionMasks();
        const auto& rows = m_selectionMasksSection->children;
        // Saved masks add the selection mask, the separator and the last spacer to their number: 2
        // masks need 5 rows. The loop below runs only once this count fits, which keeps its row
        // access within bounds.
        matches = matches && rows.size() == (masks.empty() ? 2 : masks.size() + 3);
        for (std::size_t i = 0; matches && i < masks.size(); ++i) {
            matches = rows[i + 2]->channel == masks[i];
        }
    }
    if (!matches) {
        reset();
    }
    return !matches;
}

// Both columns of a row carry the same item pointer, so item() gives the same item for either. A
// position outside the tree gives an invalid index.
QModelIndex LayerTableModel::index(int row, int column, const QModelIndex& parent) const {
    const LayerTableItem* parentItem = parent.isValid() ? item(parent) : &m_root;
    if (!parentItem || row < 0 || column < 0 || column >= 2 ||
        static_cast<std::size_t>(row) >= parentItem->children.size()) {
        return {};
    }
    return createIndex(row, column, parentItem->children[static_cast<std::size_t>(row)].get());
}

// Top-level rows answer with the invalid index, because the root item is never exposed as an
// index. Other parents are given in column 0, the column that has children.
QModelIndex LayerTableModel::parent(const QModelIndex& child) const {
    const auto* row = item(child);
    if (!row || !row->parent || row->parent == &m_root) {
        return {};
    }
    return indexOfItem(*row->parent);
}

// Child rows hang from column 0 alone, in line with the usual Qt convention, so an index in the
// outline column reports none.
int LayerTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0) {
        return 0;
    }
    const LayerTableItem* parentItem = parent.isValid() ? item(parent) : &m_root;
    return parentItem ? static_cast<int>(parentItem->children.size()) : 0;
}

int LayerTableModel::columnCount(const QModelIndex&) const { return 2; }

bool LayerTableModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return !m_root.children.empty();
    }
    if (parent.column() != 0) {
        return false;
    }
    const auto* row = item(parent);
    // Sections and groups are expandable even while empty.
    return row && (row->kind == Kind::section ||
                   (row->kind == Kind::layer && dynamic_cast<const qik::GroupLayer*>(row->layer.get())));
}

// Kind and size hint are answered for both columns, the check state just for layers in the
// checkbox column, and display and tool tip share one text.
QVariant LayerTableModel::data(const QModelIndex& index, int role) const {
    const auto* row = item(index);
    if (!row) {
        return {};
    }
    if (role == itemKindRole) {
        return static_cast<int>(row->kind);
    }
    if (role == Qt::SizeHintRole) {
        // The width of -1 leaves the width open; just the height is prescribed by the kind of row.
        return QSize(-1, rowHeight(*row));
    }
    if (role == Qt::CheckStateRole && index.column() == checkboxColumn && row->kind == Kind::layer) {
        return row->layer->isTurnedOn() ? Qt::Checked : Qt::Unchecked;
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    // A section gives its title in both columns; the other rows have no text in the checkbox
    // column.
    if (index.column() == checkboxColumn && row->kind != Kind::section) {
        return {};
    }
    switch (row->kind) {
    case Kind::section:
        return row->title;
    case Kind::layer:
        return layerTitle(*row->layer);
    case Kind::page:
        return QString::fromStdString(fnd::localizedString("Background", "Background row"));
    case Kind::selectionMask:
        if (const auto page = m_page.lock()) {
            return channelTitle(*page->selectionMask(), true);
        }
        return {};
    case Kind::savedSelectionMask:
        return channelTitle(*row->channel, false);
    case Kind::spacer:
    case Kind::pageContainer:
        return {};
    }
    return {};
}

// Drops are accepted on groups, on the selection mask and on the Layers and Selection Masks
// sections. These flags admit a drop target; the drop handler still decides on the particular
// drop.
Qt::ItemFlags LayerTableModel::flags(const QModelIndex& index) const {
    const auto* row = item(index);
    if (!row) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    switch (row->kind) {
    case Kind::layer:
        flags |= Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
        // A group takes back the flag set just above, since Qt views use it to skip looking for
        // children and the group's layers would then not be shown.
        if (dynamic_cast<const qik::GroupLayer*>(row->layer.get())) {
            flags = (flags & ~Qt::ItemNeverHasChildren) | Qt::ItemIsDropEnabled;
        }
        if (index.column() == checkboxColumn) {
            flags |= Qt::ItemIsUserCheckable;
        }
        break;
    case Kind::selectionMask:
        flags |= Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemNeverHasChildren;
        break;
    case Kind::savedSelectionMask:
        flags |= Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
        break;
    case Kind::section:
        if (row == m_layersSection.get() || row == m_selectionMasksSection.get()) {
            flags |= Qt::ItemIsDropEnabled;
        }
        break;
    case Kind::spacer:
    case Kind::page:
    case Kind::pageContainer:
        flags |= Qt::ItemNeverHasChildren;
        break;
    }
    return flags;
}

bool LayerTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const auto* row = item(index);
    if (!row || row->kind != Kind::layer || index.column() != checkboxColumn || role != Qt::CheckStateRole) {
        return false;
    }
    // Checked turns the layer on, and any other value turns it off.
    row->layer->setTurnedOn(value.toInt() == Qt::Checked);
    // Covers the outline column too, so that both cells of the row are refreshed.
    Q_EMIT dataChanged(index, index.siblingAtColumn(outlineColumn));
    return true;
}

QStringList LayerTableModel::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

Qt::DropActions LayerTableModel::supportedDropActions() const { return Qt::CopyAction | Qt::MoveAction; }

Qt::DropActions LayerTableModel::supportedDragActions() const { return Qt::CopyAction | Qt::MoveAction; }

// Asks the handler for a verdict with accept false, while dropMimeData() passes true to carry the
// drop out. The parent is moved to column 0 so that the handler gets the same index whichever
// column the pointer is over. Without a handler drops are refused.
bool LayerTableModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                      const QModelIndex& parent) const {
    return m_dropHandler && m_dropHandler(data, parent.siblingAtColumn(0), row, false);
}

bool LayerTableModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent) {
    return m_dropHandler && m_dropHandler(data, parent.siblingAtColumn(0), row, true);
}

} // namespace corvalo
