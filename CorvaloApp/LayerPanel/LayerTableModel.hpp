// LayerTableModel: the item model of the layer outline. It adapts one page of a document
// and owns none of it: it keeps its own tree of LayerTableItems (whose pointers are the
// model indexes' internal pointers) mirroring the page, and changes that tree only when
// told of a change of the page: insertions after they happened, removals and moves before
// they happen. Each report becomes one begin/end pair, so views keep their selection and
// expansion across edits; a report that does not fit the mirror resets the model instead.
//
// Rows under the root while a page is shown: the 1-point spacer, then the sections Pages
// (the page container's row), Layers (the root group's layers, top first, groups with
// their own layers top first), Background (the page) and Selection Masks (the selection
// mask, a spacer drawing a separator while there are saved masks, the saved masks in the
// page's order, a last spacer). Two columns: "checkbox" (0) and "outline" (1).
//
// Drops are judged and carried out by the drop handler (the panel's controller), which
// gets the proposed parent item and child index as the outline reports them. Main thread.
#pragma once

#include "CorvaloApp/LayerPanel/LayerTableItem.hpp"

#include <QAbstractItemModel>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

namespace qik {
class AlphaChannel;
class GroupLayer;
class ImageLayer;
class ImageLayerOrAlphaChannel;
class Page;
class PageContainer;
} // namespace qik

namespace corvalo {

class LayerTableModel final : public QAbstractItemModel {
public:
    enum Column { checkboxColumn = 0, outlineColumn = 1 };
    // The row's LayerTableItem::Kind as an int.
    static constexpr int itemKindRole = Qt::UserRole + 1;
    // Row heights in points, by kind of row.
    static constexpr int dummySpacerHeight = 1;
    static constexpr int sectionHeight = 49;
    static constexpr int pagesStripHeight = 89;
    static constexpr int backgroundHeight = 48;
    static constexpr int spacerHeight = 8;
    static constexpr int itemHeight = 58;

    // Judges (`accept` false) or carries out (`accept` true) a drop on `parent` at `childIndex`
    // (-1: on the item itself); answers whether it is allowed or was done.
    using DropHandler =
        std::function<bool(const QMimeData* data, const QModelIndex& parent, int childIndex, bool accept)>;

    explicit LayerTableModel(QObject* parent = nullptr);
    ~LayerTableModel() override;

    // Shows the page (none: an empty outline) and the container of the pages row.
    void setPage(const std::shared_ptr<qik::PageContainer>& container, const std::shared_ptr<qik::Page>& page);
    [[nodiscard]] std::shared_ptr<qik::Page> page() const { return m_page.lock(); }
    void setDropHandler(DropHandler handler) { m_dropHandler = std::move(handler); }

    // The fixed items.
    [[nodiscard]] LayerTableItem& dummySection() const { return *m_dummySection; }
    [[nodiscard]] LayerTableItem& pagesSection() const { return *m_pagesSection; }
    [[nodiscard]] LayerTableItem& layersSection() const { return *m_layersSection; }
    [[nodiscard]] LayerTableItem& backgroundSection() const { return *m_backgroundSection; }
    [[nodiscard]] LayerTableItem& selectionMasksSection() const { return *m_selectionMasksSection; }
    [[nodiscard]] LayerTableItem& layerTableSpacer() const { return *m_layerTableSpacer; }
    [[nodiscard]] LayerTableItem& lastLayerTableSpace() const { return *m_lastLayerTableSpace; }

    // The item of an index; none for the root.
    [[nodiscard]] LayerTableItem* item(const QModelIndex& index) const;
    // The index of an item in `column`; invalid for an item not in the shown tree.
    [[nodiscard]] QModelIndex indexOfItem(const LayerTableItem& item, int column = 0) const;
    // The row of a layer, the selection mask or a saved mask of the shown page.
    [[nodiscard]] QModelIndex indexOfObject(const qik::ImageLayerOrAlphaChannel& object) const;
    // The layer or alpha channel of a row; none for the other rows.
    [[nodiscard]] std::shared_ptr<qik::ImageLayerOrAlphaChannel> object(const QModelIndex& index) const;
    [[nodiscard]] static int rowHeight(const LayerTableItem& item);

    // Reports of the page. Reports about another page are ignored.
    void layerWasInserted(qik::ImageLayer& layer);
    void layerWillBeRemoved(qik::ImageLayer& layer);
    // `index` is counted in the destination's list before the layer leaves its own.
    void layerWillMove(qik::ImageLayer& layer, qik::GroupLayer& destination, std::int64_t index);
    void savedSelectionMaskWasInserted(qik::AlphaChannel& mask);
    void savedSelectionMaskWillBeRemoved(qik::AlphaChannel& mask);
    // `index` is the mask's index once moved.
    void savedSelectionMaskWillMove(qik::AlphaChannel& mask, std::int64_t index);
    void selectionMaskDidChange();
    // A row's content changed (title, visibility, …).
    void objectDidChange(const qik::ImageLayerOrAlphaChannel& object);
    // Compares the mirror with the page and resets the model where they differ (after
    // changes that were not reported one by one); answers whether it had to.
    bool resynchronize();

    // QAbstractItemModel
    [[nodiscard]] QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    [[nodiscard]] QModelIndex parent(const QModelIndex& child) const override;
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] bool hasChildren(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The checkbox column turns the layer on or off through its setter.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    [[nodiscard]] QStringList mimeTypes() const override;
    [[nodiscard]] Qt::DropActions supportedDropActions() const override;
    [[nodiscard]] Qt::DropActions supportedDragActions() const override;
    [[nodiscard]] bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                       const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    void rebuild();
    [[nodiscard]] std::shared_ptr<LayerTableItem> makeLayerItem(const std::shared_ptr<qik::ImageLayer>& layer);
    void forget(const LayerTableItem& item);
    [[nodiscard]] LayerTableItem* parentItemOfGroup(const qik::GroupLayer& group) const;
    [[nodiscard]] bool mirrors(const LayerTableItem& parent, const qik::GroupLayer& group) const;
    [[nodiscard]] bool shows(const qik::ImageLayer& layer) const;
    [[nodiscard]] bool shows(const qik::AlphaChannel& mask) const;
    void reset();

    std::weak_ptr<qik::PageContainer> m_pageContainer;
    std::weak_ptr<qik::Page> m_page;
    LayerTableItem m_root{LayerTableItem::Kind::section};
    std::shared_ptr<LayerTableItem> m_dummySection;
    std::shared_ptr<LayerTableItem> m_pagesSection;
    std::shared_ptr<LayerTableItem> m_layersSection;
    std::shared_ptr<LayerTableItem> m_backgroundSection;
    std::shared_ptr<LayerTableItem> m_selectionMasksSection;
    std::shared_ptr<LayerTableItem> m_layerTableSpacer;
    std::shared_ptr<LayerTableItem> m_lastLayerTableSpace;
    std::shared_ptr<LayerTableItem> m_pageContainerItem;
    std::shared_ptr<LayerTableItem> m_pageItem;
    std::shared_ptr<LayerTableItem> m_selectionMaskItem;
    // Layer and saved-mask items by the object they show.
    std::unordered_map<const void*, LayerTableItem*> m_itemsByObject;
    DropHandler m_dropHandler;
};

} // namespace corvalo
