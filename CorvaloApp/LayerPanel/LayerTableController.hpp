// LayerTableController: the layer panel of a document window, as far as the window and the
// document need it so far: the rows of the selected page (the page, its layers from the top,
// nested by depth, a spacer, the saved selection masks under their header) in an outline
// view, `layerInspectorTable`, whose selected rows name the layers and channels that edits
// and saves act on. The rows are rebuilt by reload(); the panel's cells, drag and drop and
// observation come with the layer panel itself. Main thread.
#pragma once

#include "CorvaloApp/LayerPanel/LayerTableItem.hpp"

#include <memory>
#include <optional>
#include <set>
#include <vector>

class QStandardItemModel;
class QTreeView;
class QWidget;

namespace qik {
class Page;
class PageContainer;
} // namespace qik

namespace corvalo {

class LayerTableController {
public:
    explicit LayerTableController(QWidget* parent);
    ~LayerTableController();

    void reload(const std::shared_ptr<qik::PageContainer>& container, const std::shared_ptr<qik::Page>& page);

    [[nodiscard]] QTreeView& layerInspectorTable() const { return *m_table; }
    [[nodiscard]] QWidget& view() const;
    [[nodiscard]] const std::vector<LayerTableItem>& items() const { return m_items; }
    // The items at the rows; rows out of range are skipped.
    [[nodiscard]] std::vector<LayerTableItem> layerTableItems(const std::set<int>& rows) const;
    [[nodiscard]] std::set<int> selectedRowIndexes() const;
    void selectRowIndexes(const std::set<int>& rows, bool byExtendingSelection);
    [[nodiscard]] std::optional<int> rowForItem(const qik::ImageLayerOrAlphaChannel& item) const;

private:
    QTreeView* m_table;
    QStandardItemModel* m_model;
    std::vector<LayerTableItem> m_items;
};

} // namespace corvalo
