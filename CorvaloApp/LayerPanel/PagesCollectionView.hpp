// The pages strip: a horizontal list of the document's pages in the Pages row of the layer
// outline. PagesStripModel adapts the page container: it keeps its own list of the pages
// and changes it when told that the container added, removed or moved a page, one begin/end
// pair each; it follows each page's thumbnail and whether its layer effects show.
// PagesCollectionView shows it, each page as its thumbnail over its title (PageThumbnailDelegate:
// the selection behind both, a badge while the page's effects are off, a white veil over a
// disabled item), keeps the dragged pages for drop targets of this application, and hands
// drags and drops to its controller; drops land between pages (the drop index is the item it
// lands before). A drag of anything but pages that rests on an unselected page's thumbnail
// selects that page (spring loading), so that layers can be carried onto it. Main thread.
#pragma once

#include "CorvaloApp/DragAndDrop/InternalDraggingSource.hpp"

#include <QAbstractListModel>
#include <QImage>
#include <QListView>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qik {
class Page;
class PageContainer;
} // namespace qik

namespace corvalo {

class PagesStripModel final : public QAbstractListModel {
public:
    // The page's thumbnail (QImage) and whether its layer effects show (bool).
    static constexpr int thumbnailRole = Qt::UserRole + 1;
    static constexpr int showsLayerEffectsRole = Qt::UserRole + 2;
    // The title a page without one shows (QString).
    static constexpr int placeholderTitleRole = Qt::UserRole + 3;

    using QAbstractListModel::QAbstractListModel;
    ~PagesStripModel() override;
    void setPageContainer(const std::shared_ptr<qik::PageContainer>& container);
    [[nodiscard]] std::shared_ptr<qik::Page> page(int row) const;
    void pageWasAdded(qik::Page& page);
    void pageWasRemoved(std::int64_t index);
    void pageWasMoved(std::int64_t fromIndex, std::int64_t toIndex);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Editing the title renames the page (one undoable step of the page's).
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    // Observes the title, thumbnail and layer-effects notifications of the pages listed.
    void observePages();
    void pageDidChange(const void* page, int role);

    std::weak_ptr<qik::PageContainer> m_container;
    std::vector<std::weak_ptr<qik::Page>> m_pages;
    // Thumbnails converted for drawing, one per page, made again when a page announces a new one.
    mutable std::vector<std::optional<QImage>> m_thumbnails;
};

class PagesCollectionView;

// Draws an item: the thumbnail in the top part, the title below, edited in place there.
class PageThumbnailDelegate final : public QStyledItemDelegate {
public:
    // Points around the thumbnail, and between its frame and the picture.
    static constexpr double padding = 4;
    static constexpr double inset = 3;
    // A picture is never thinner than this.
    static constexpr double minimumSide = 24;
    static constexpr int titleHeight = 20;
    static constexpr double badgeOverhang = 6;

    explicit PageThumbnailDelegate(PagesCollectionView& view);

    // The thumbnail part of an item's rectangle.
    [[nodiscard]] static QRectF thumbnailBounds(const QRectF& itemRect);
    // Where a picture of that size goes in the thumbnail part (empty size: the whole inner rectangle).
    [[nodiscard]] static QRectF imageRect(const QRectF& thumbnailBounds, const QSizeF& thumbnail);
    // The effects-off badge, at the thumbnail part's right edge.
    [[nodiscard]] static QRectF badgeRect(const QRectF& thumbnailBounds);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    PagesCollectionView& m_view;
};

class PagesCollectionView final : public QListView, public InternalDraggingSource {
public:
    using DragStarter = std::function<void()>;
    // Judges (`accept` false) or carries out a drop before the page at `index`; answers the
    // operation or whether it was done (anything but IgnoreAction).
    using DropHandler = std::function<Qt::DropAction(const QDropEvent& event, int index, bool accept)>;

    explicit PagesCollectionView(QWidget* parent = nullptr);
    [[nodiscard]] const std::vector<DraggedItem>& draggedItems() const override { return m_draggedItems; }
    void setDraggedItems(std::vector<DraggedItem> items) { m_draggedItems = std::move(items); }
    void setDragHooks(DragStarter starter, DropHandler drop);
    // Fills the menu of the item in `row` (its page's duplicate and delete commands).
    using PageMenuFiller = std::function<void(QMenu& menu, int row)>;
    void setPageMenuFiller(PageMenuFiller filler) { m_pageMenuFiller = std::move(filler); }
    // The item's menu, as a right-click opens it; none off the items or without a filler.
    [[nodiscard]] std::unique_ptr<QMenu> makePageMenu(int row);
    // The index a drop at the point lands before.
    [[nodiscard]] int dropIndex(const QPoint& position) const;

    // How long a drag rests on a page's thumbnail before it selects the page.
    static constexpr int springLoadingDelay = 500;
    // A drag from `source` (none for other programs' drags) is over the point: resting on an
    // unselected page's thumbnail with anything but pages selects it after the delay.
    void springLoadingHover(const QPoint& position, const InternalDraggingSource* source);
    void cancelSpringLoading();
    // The row the drag rests on (highlighted until it opens), or -1.
    [[nodiscard]] int springLoadingRow() const { return m_springLoadingRow; }

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;

private:
    void springLoadingActivated();

    QTimer m_springLoadingTimer;
    int m_springLoadingRow = -1;
    std::vector<DraggedItem> m_draggedItems;
    DragStarter m_dragStarter;
    DropHandler m_dropHandler;
    PageMenuFiller m_pageMenuFiller;
};

} // namespace corvalo
