#include "CorvaloApp/LayerPanel/LayerTableController.hpp"

#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QTreeView>

namespace corvalo {

std::shared_ptr<qik::ImageLayerOrAlphaChannel> LayerTableItem::editableItem() const {
    if (kind == Kind::layer) {
        return layer;
    }
    if (kind == Kind::alphaChannel) {
        return alphaChannel;
    }
    return nullptr;
}

namespace {

QString layerTitle(const qik::ImageLayer& layer) {
    return layer.title() ? QString::fromStdString(*layer.title()) : QObject::tr("Layer");
}

void appendLayers(std::vector<LayerTableItem>& items, const qik::GroupLayer& group, int depth) {
    const auto& layers = group.layers();
    // Top layer first, as the panel lists them.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        items.push_back({LayerTableItem::Kind::layer, layerTitle(**it), nullptr, *it, nullptr, depth});
        if (const auto* child = dynamic_cast<const qik::GroupLayer*>(it->get())) {
            appendLayers(items, *child, depth + 1);
        }
    }
}

} // namespace

LayerTableController::LayerTableController(QWidget* parent)
    : m_table(new QTreeView(parent)), m_model(new QStandardItemModel(m_table)) {
    m_table->setObjectName("layerInspectorTable");
    m_table->setModel(m_model);
    m_table->setHeaderHidden(true);
    m_table->setRootIsDecorated(false);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

LayerTableController::~LayerTableController() = default;

QWidget& LayerTableController::view() const { return *m_table; }

void LayerTableController::reload(const std::shared_ptr<qik::PageContainer>&, const std::shared_ptr<qik::Page>& page) {
    m_items.clear();
    if (page) {
        m_items.push_back({LayerTableItem::Kind::page, QString::fromStdString(page->titleOrPlaceholderTitle()), page,
                           nullptr, nullptr, 0});
        appendLayers(m_items, *page->rootLayer(), 1);
        if (!page->savedSelectionMasks().empty()) {
            m_items.push_back({LayerTableItem::Kind::spacer, {}, nullptr, nullptr, nullptr, 0});
            m_items.push_back(
                {LayerTableItem::Kind::sectionHeader, QObject::tr("Saved Selections"), nullptr, nullptr, nullptr, 0});
            for (const auto& mask : page->savedSelectionMasks()) {
                m_items.push_back({LayerTableItem::Kind::alphaChannel,
                                   mask->title() ? QString::fromStdString(*mask->title()) : QObject::tr("Selection"),
                                   nullptr, nullptr, mask, 1});
            }
        }
    }
    m_model->clear();
    for (const LayerTableItem& item : m_items) {
        auto* row = new QStandardItem(QString(item.depth * 2, ' ') + item.title);
        const bool selectable =
            item.kind == LayerTableItem::Kind::layer || item.kind == LayerTableItem::Kind::alphaChannel;
        row->setSelectable(selectable);
        m_model->appendRow(row);
    }
}

std::vector<LayerTableItem> LayerTableController::layerTableItems(const std::set<int>& rows) const {
    std::vector<LayerTableItem> out;
    for (const int row : rows) {
        if (row >= 0 && row < static_cast<int>(m_items.size())) {
            out.push_back(m_items[static_cast<std::size_t>(row)]);
        }
    }
    return out;
}

std::set<int> LayerTableController::selectedRowIndexes() const {
    std::set<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows()) {
        rows.insert(index.row());
    }
    return rows;
}

void LayerTableController::selectRowIndexes(const std::set<int>& rows, bool byExtendingSelection) {
    QItemSelection selection;
    for (const int row : rows) {
        const QModelIndex index = m_model->index(row, 0);
        if (index.isValid()) {
            selection.select(index, index);
        }
    }
    m_table->selectionModel()->select(
        selection, (byExtendingSelection ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
                       QItemSelectionModel::Rows);
}

std::optional<int> LayerTableController::rowForItem(const qik::ImageLayerOrAlphaChannel& item) const {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const auto editable = m_items[i].editableItem();
        if (editable && editable.get() == &item) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

} // namespace corvalo
