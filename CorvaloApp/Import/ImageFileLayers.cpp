/*
 * Folds a file into a single layer and inserts such layers into a page, with the panel's selection
 * following. makeGroupLayer reads the file into a container of its own, copies each page's root
 * and replaces a group with one child by that child, first per page and then for the whole result.
 * Insertion adds the layers inside one undo group and then drives the panel through LayerOutline
 * in a fixed order: collapse, ask for rows, select. In a window, a fresh WindowOutline per call
 * turns those rows back into items.
 */
#include "CorvaloApp/Import/ImageFileLayers.hpp"

#include "CorvaloApp/Document/DocumentReading.hpp"
#include "CorvaloApp/Document/ErrorHandling.hpp"
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Import/DocumentOpening.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

namespace corvalo {

namespace {

// What a file of unknown kind is read as: the image file layer sorts out the rest.
constexpr const char* genericImageType = "public.image";

[[noreturn]] void throwInternalInconsistency() { throw makeDocumentError(ErrorConstants::internalInconsistency); }

// The window's layer panel. Its controller selects items, not rows, so the rows handed
// out here number the items asked for, in asking order; the panel's own rows follow the
// page's reports of the insertions.
class WindowOutline final : public LayerOutline {
public:
    explicit WindowOutline(ImageDocumentWindowController& window) : m_window(window) {}
    // The panel shows a group's children while the group is expanded.
    void collapseItem(qik::GroupLayer& group) override { group.setExpanded(false); }
    // The controller selects shared pointers, but the caller passes a const reference, so the
    // item's own shared pointer is fetched through its concrete class. An item of neither class
    // gets no row.
    [[nodiscard]] std::optional<int> rowForItem(const qik::ImageLayerOrAlphaChannel& item) const override {
        std::shared_ptr<qik::ImageLayerOrAlphaChannel> shared;
        if (const auto* layer = dynamic_cast<const qik::ImageLayer*>(&item)) {
            shared = std::const_pointer_cast<qik::ImageLayer>(layer->shared_from_this());
        } else if (const auto* channel = dynamic_cast<const qik::AlphaChannel*>(&item)) {
            shared = std::const_pointer_cast<qik::AlphaChannel>(channel->shared_from_this());
        }
        if (!shared) {
            return std::nullopt;
        }
        // The position in the list is the row: the first item asked for gets 0, the second 1.
        m_asked.push_back(std::move(shared));
        return static_cast<int>(m_asked.size()) - 1;
    }
    void selectRowIndexes(const std::set<int>& rows, bool byExtendingSelection) override {
        LayerTableController::Items items;
        for (const int row : rows) {
            // Rows that were not handed out by rowForItem are skipped.
            if (row >= 0 && row < static_cast<int>(m_asked.size())) {
                items.push_back(m_asked[static_cast<std::size_t>(row)]);
            }
        }
        m_window.layerTableController().selectItems(items, byExtendingSelection);
    }

private:
    ImageDocumentWindowController& m_window;
    // Grows with each successful rowForItem call and is not cleared, so one outline should serve
    // one insertion. It is mutable because the interface makes rowForItem const.
    mutable LayerTableController::Items m_asked;
};

} // namespace

std::shared_ptr<qik::ImageLayer> makeGroupLayer(const std::filesystem::path& url) {
    std::string type = qik::documentTypeOfFile(url);
    if (type.empty()) {
        type = genericImageType;
    }
    const std::shared_ptr<qik::PageContainer> container = readDocumentFile(url, type);

    // Each page's root as a detached copy, titled after its page.
    const auto collected = qik::GroupLayer::make();
    for (const auto& page : *container) {
        const std::shared_ptr<qik::ImageLayer> root = page->rootLayer()->copy();
        root->setTitle(page->title().empty() ? page->placeholderTitle() : page->title());
        // Adding at the current count appends, so the first page ends up lowest.
        collected->addLayer(root, collected->layerCount());
    }

    const auto result = qik::GroupLayer::make();
    // Loops over a copy of the list, so that removing children from the group cannot disturb the
    // iteration.
    for (const auto& child : std::vector(collected->layers())) {
        const auto root = std::dynamic_pointer_cast<qik::GroupLayer>(child);
        if (!root) {
            throwInternalInconsistency();
        }
        // Each layer leaves its old parent before it is added to the new one.
        collected->removeLayer(*root);
        // A root with one layer gives that layer under the page's title. A root with three layers,
        // or with none, goes in as a group, so an empty page is not lost.
        if (root->layerCount() == 1) {
            const std::shared_ptr<qik::ImageLayer> only = root->layer(0);
            root->removeLayer(0);
            only->setTitle(root->title());
            result->addLayer(only, result->layerCount());
        } else {
            result->addLayer(root, result->layerCount());
        }
    }

    std::shared_ptr<qik::ImageLayer> layer = result;
    // The same fold for the whole file: one page gives its entry alone, three pages give a group
    // of three, and a file without pages gives an empty group.
    if (result->layerCount() == 1) {
        layer = result->layer(0);
        result->removeLayer(0);
    }
    // For a single page this replaces the page title that was set above.
    layer->setTitle(url.filename().string());
    return layer;
}

void insertGroupLayers(qik::Page* selectedPage, const std::vector<std::shared_ptr<qik::ImageLayer>>& layers,
                       qik::GroupLayer& group, std::int64_t index, LayerOutline& outline) {
    // Checked before the undo group opens, so a refused call leaves no undo step. An index equal
    // to the child count is valid and means on top.
    if (!selectedPage || layers.empty() || index < 0 || index > group.layerCount()) {
        throwInternalInconsistency();
    }
    const fnd::UndoGroup undoGroup(selectedPage->undoManager());
    for (std::size_t i = 0; i < layers.size(); ++i) {
        // Each layer goes one place above the one before: three layers at index 2 take 2, 3 and 4.
        group.addLayer(layers[i], index + static_cast<std::int64_t>(i));
    }
    std::set<int> rows;
    // All groups are collapsed before any row is asked for, because collapsing a group in an
    // outline can shift the rows after it.
    for (const auto& layer : layers) {
        if (auto* inserted = dynamic_cast<qik::GroupLayer*>(layer.get())) {
            outline.collapseItem(*inserted);
        }
    }
    for (const auto& layer : layers) {
        if (const auto row = outline.rowForItem(*layer)) {
            rows.insert(*row);
        }
    }
    // Passing false replaces the earlier selection instead of adding to it.
    outline.selectRowIndexes(rows, false);
}

void insertGroupLayers(ImageDocumentWindowController& window,
                       const std::vector<std::shared_ptr<qik::ImageLayer>>& layers, qik::GroupLayer& group,
                       std::int64_t index) {
    // Holds the page for the whole call. A null page is passed on and refused by the check in the
    // other overload.
    const std::shared_ptr<qik::Page> page = window.selectedPage();
    WindowOutline outline(window);
    insertGroupLayers(page.get(), layers, group, index, outline);
}

} // namespace corvalo
