// The pages strip: one item per page of the document, in document order, each the page's
// thumbnail over its title, which edits in place. The layer panel is its data source
// (the pages, the selection) and owns page drags into it; the window keeps the rows in step
// with the container (insertItems, deleteItems, moveItem). Hovering a drag of layers over an
// unselected page's thumbnail selects that page (spring loading); pages dragged out of the
// strip are listed for drop targets as an InternalDraggingSource. Main thread.
#pragma once

#include "CorvaloApp/Canvas/CanvasDropTarget.hpp"

#include "Platform/foundation/NotificationCenter.hpp"

#include <QAbstractListModel>
#include <QListView>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <QTimer>

#include <memory>
#include <vector>

namespace qik {
class Page;
}

namespace corvalo {

// What the strip asks of the layer panel.
class PagesStripDataSource {
public:
    virtual ~PagesStripDataSource() = default;
    [[nodiscard]] virtual int numberOfPages() const = 0;
    [[nodiscard]] virtual std::shared_ptr<qik::Page> pageAt(int index) const = 0;
    // The user selected the page (a click, or a drag hovering over its thumbnail).
    virtual void didSelectPage(int index) = 0;
};

// The page commands behind an item's Duplicate and Delete.
class PageCommands {
public:
    virtual ~PageCommands() = default;
    virtual void duplicate(const std::shared_ptr<qik::Page>& page) = 0;
    virtual void confirmAndDelete(const std::shared_ptr<qik::Page>& page) = 0;
};

// Where the thumbnail of a given size is drawn in an item's thumbnail area: fitted inside
// the area inset by 4 and then 3 points, never thinner than 24 points, centred, on whole
// pixels. Without a thumbnail, the inner area.
[[nodiscard]] QRectF thumbnailImageRect(const QRectF& bounds, const QSizeF& thumbnail);
// The effects-off badge of side s + 10 at the area's right side, 2 points from the top.
[[nodiscard]] QRectF effectsDisabledBadgeRect(const QRectF& bounds, double imageSide);
// Whether the page may be deleted: it belongs to a container that allows it (not the last).
[[nodiscard]] bool canDeletePage(const std::shared_ptr<qik::Page>& page);

class PagesStripModel final : public QAbstractListModel {
public:
    enum Role { pageRole = Qt::UserRole + 1, placeholderRole };

    explicit PagesStripModel(PagesStripDataSource& dataSource, QObject* parent = nullptr);
    ~PagesStripModel() override;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    [[nodiscard]] std::shared_ptr<qik::Page> page(int row) const;

    // The window's calls as the container changes, rows as the data source now counts them.
    void insertItems(int first, int count);
    void deleteItems(int first, int count);
    // `to`: the row the item ends at.
    void moveItem(int from, int to);
    void reloadData();
    // Every row shows again (titles, placeholders that hold the index, badges).
    void refreshAll();

private:
    PagesStripDataSource& m_dataSource;
    int m_rows = 0;
};

class PageItemDelegate final : public QStyledItemDelegate {
public:
    // The thumbnail area's size; the title lies below it.
    static constexpr int thumbnailSide = 96;
    static constexpr int titleHeight = 22;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // The parts of an item at a rectangle.
    [[nodiscard]] static QRectF thumbnailArea(const QRect& item);
    [[nodiscard]] static QRect titleArea(const QRect& item);
    // The selection colour: the palette's highlight, inactive while the window is not active.
    [[nodiscard]] static QColor selectionColor(const QPalette& palette, bool windowIsActive);
    // Draws a page's thumbnail area as the strip shows it.
    static void paintThumbnail(QPainter& painter, const QRectF& area, const std::shared_ptr<qik::Page>& page,
                               bool selected, bool emphasizedHighlight, bool enabled, bool windowIsActive,
                               const QPalette& palette);
};

class PagesStrip final : public QListView, public InternalDraggingSource {
public:
    // How long a drag hovers over a thumbnail before its page opens.
    static constexpr int springLoadingDelay = 500;

    explicit PagesStrip(PagesStripDataSource& dataSource, QWidget* parent = nullptr);

    [[nodiscard]] PagesStripModel& pagesModel() const { return *m_model; }
    void setPageCommands(PageCommands* commands) { m_commands = commands; }

    // InternalDraggingSource: the pages of a drag from the strip, while it lasts.
    [[nodiscard]] std::vector<Item> draggedItems() const override { return m_draggedItems; }
    void setDraggedItems(std::vector<Item> items) { m_draggedItems = std::move(items); }

    // The item actions: duplicate always, delete only while the page may be deleted.
    [[nodiscard]] bool canDuplicate(int row) const;
    [[nodiscard]] bool canDelete(int row) const;
    void duplicatePage(int row);
    void deletePage(int row);

    // The page whose thumbnail a drag hovers over and would open, if any.
    [[nodiscard]] std::optional<int> springLoadingRow() const;
    [[nodiscard]] bool isSpringLoadingHighlighted(int row) const;
    // A drag from the source is over the point (viewport coordinates): over an unselected
    // page's thumbnail, and not carrying pages, it starts the timer that opens that page.
    void hoverDrag(const QPoint& at, const QObject* source);
    // Opens the hovered page at once, as the timer does.
    void activateSpringLoading();
    // The drag image of an item: its thumbnail area over its title.
    [[nodiscard]] QPixmap dragPixmap(int row) const;

protected:
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    void stopSpringLoading();

    PagesStripDataSource& m_dataSource;
    PagesStripModel* m_model;
    PageCommands* m_commands = nullptr;
    std::vector<Item> m_draggedItems;
    QTimer m_springTimer;
    QPersistentModelIndex m_springIndex;
};

} // namespace corvalo
