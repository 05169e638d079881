/*
 * Shows pages from a data source in a single left-to-right row and lets the user rename, drag,
 * duplicate and delete them. The model caches only a row count and fetches a page by row when one
 * is needed; page notifications merely make the rows show again. The delegate reads titles through
 * the model and asks the strip which row a drag hovers over, so hoverDrag and stopSpringLoading
 * repaint the viewport when that row changes. Selection changes, whether by click, code or hover
 * timer, reach the data source through selectionChanged. Row changes must be announced after the
 * data source has changed, because the view may ask for the new rows at once.
 */
#include "CorvaloApp/WindowPanels/PagesStrip.hpp"

#include "QuorvinImageKit/Canvases/Canvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include "Platform/cg/BitmapContext.hpp"
#include "Platform/cg/Image.hpp"
#include "Platform/foundation/Bundle.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace corvalo {

namespace {

constexpr double padding = 4;
constexpr double innerInset = 3;
constexpr double minimumThumbnailSide = 24;
// The badge image's side: a crossed-out effects sign drawn in code.
constexpr double badgeImageSide = 12;

// Renders the image straight into the QImage's own memory, with the stride QImage reports. An
// empty image, a failed allocation or a context that cannot be made gives a null QImage, which
// paintThumbnail treats as having no thumbnail.
QImage qtImage(const cg::Image& image) {
    QImage result(static_cast<int>(image.width()), static_cast<int>(image.height()),
                  QImage::Format_RGBA8888_Premultiplied);
    if (result.isNull()) {
        return {};
    }
    // A new QImage has uninitialised pixels, so they are cleared before anything is drawn over
    // them.
    result.fill(Qt::transparent);
    auto context = cg::BitmapContext::make(std::span<std::byte>(reinterpret_cast<std::byte*>(result.bits()),
                                                                static_cast<std::size_t>(result.sizeInBytes())),
                                           image.width(), image.height(), 8,
                                           static_cast<std::size_t>(result.bytesPerLine()), cg::ColorSpace::sRGB(), 1);
    if (!context) {
        return {};
    }
    context->draw(image, {0, 0, static_cast<double>(image.width()), static_cast<double>(image.height())});
    return result;
}

// The black disc under a white one inset by 1 leaves a ring 1 point wide. The struck-out sign is
// centred in the rectangle: a badge of side 22 leaves 5 points around the sign of side 12.
void paintBadge(QPainter& painter, const QRectF& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(rect);
    painter.setBrush(Qt::white);
    painter.drawEllipse(rect.adjusted(1, 1, -1, -1));
    const QRectF image(rect.center() - QPointF(badgeImageSide / 2, badgeImageSide / 2),
                       QSizeF(badgeImageSide, badgeImageSide));
    painter.setPen(QPen(Qt::black, 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawText(image, Qt::AlignCenter, QStringLiteral("fx"));
    painter.drawLine(image.bottomLeft(), image.topRight());
    painter.restore();
}

QString pageTitle(const qik::Page& page) { return QString::fromStdString(page.title()); }

} // namespace

// For a 96 x 96 area at the origin the inner area is 82 x 82. A 200 x 100 thumbnail becomes 82 x
// 41, and its top at 27.5 and bottom at 68.5 round to 28 and 69. Smaller thumbnails are enlarged
// to fit in the same way.
QRectF thumbnailImageRect(const QRectF& bounds, const QSizeF& thumbnail) {
    const QRectF outer = bounds.adjusted(padding, padding, -padding, -padding);
    const QRectF inner = outer.adjusted(innerInset, innerInset, -innerInset, -innerInset);
    const double w = thumbnail.width();
    const double h = thumbnail.height();
    // Written as a negation so that NaN is caught as well. A default QSizeF is -1 x -1 and also
    // ends here, which is how paintThumbnail asks for the empty frame.
    if (!(w > 0 && h > 0)) {
        return inner;
    }
    QSizeF size;
    // Tests whether the height that belongs to the full inner width still fits; if not, the height
    // is the limit. The minimum applies to the short side alone and gives up the proportions: 1000
    // x 100 would be 82 x 8.2 and becomes 82 x 24.
    if (h * inner.width() / w <= inner.height()) {
        size = {inner.width(), std::max(h * inner.width() / w, minimumThumbnailSide)};
    } else {
        size = {std::max(w * inner.height() / h, minimumThumbnailSide), inner.height()};
    }
    QRectF rect(QPointF(), size);
    rect.moveCenter(outer.center());
    // On whole pixels, as a scan-line centred rectangle.
    return QRectF(QPointF(std::round(rect.left()), std::round(rect.top())),
                  QPointF(std::round(rect.right()), std::round(rect.bottom())));
}

QRectF effectsDisabledBadgeRect(const QRectF& bounds, double imageSide) {
    const double side = imageSide + 10;
    return {bounds.right() - padding - imageSide, bounds.top() + 2, side, side};
}

// A null page, a page without a container and a container of another type all answer false.
bool canDeletePage(const std::shared_ptr<qik::Page>& page) {
    const auto container = page ? std::dynamic_pointer_cast<qik::PageContainer>(page->pageContainer()) : nullptr;
    return container && container->canDeletePages({page});
}

// Model

PagesStripModel::PagesStripModel(PagesStripDataSource& dataSource, QObject* parent)
    : QAbstractListModel(parent), m_dataSource(dataSource), m_rows(dataSource.numberOfPages()) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    // Titles show as they change; placeholders hold the index, so any change of the
    // order shows every row again.
    for (const std::string_view name :
         {qik::Page::titleDidChangeNotification, qik::PageContainer::didAddPageNotification,
          qik::PageContainer::didRemovePageNotification, qik::PageContainer::didMovePageNotification,
          qik::thumbnailDidChangeNotification}) {
        // These observers never touch m_rows. The count changes only in insertItems, deleteItems
        // and reloadData, between the begin and end calls that Qt requires around it.
        center.addObserver(
            name, nullptr, [this](const fnd::Notification&) { refreshAll(); }, this);
    }
    // Applied after the report returns, on the main queue.
    center.addObserver(
        qik::Page::isShowingLayerEffectsNotification, nullptr,
        [this](const fnd::Notification&) {
            // With the model as context object, Qt drops the queued call if the model is destroyed
            // before it runs.
            QMetaObject::invokeMethod(
                this, [this] { refreshAll(); }, Qt::QueuedConnection);
        },
        this);
}

// The observers capture this, so they must be gone before the model is.
PagesStripModel::~PagesStripModel() { fnd::NotificationCenter::defaultCenter().removeObserver(this); }

// A flat list: no item has children, so a valid parent has zero rows.
int PagesStripModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

// The range check also covers an invalid index, whose row is -1, so data and setData need no check
// of their own.
std::shared_ptr<qik::Page> PagesStripModel::page(int row) const {
    return row >= 0 && row < m_rows ? m_dataSource.pageAt(row) : nullptr;
}

// The display text stays empty for an untitled page instead of falling back to the placeholder.
// The delegate depends on this to tell the two apart and to colour the placeholder differently;
// only the tooltip does the fallback itself.
QVariant PagesStripModel::data(const QModelIndex& index, int role) const {
    const auto p = page(index.row());
    if (!p) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return pageTitle(*p);
    case placeholderRole:
        return QString::fromStdString(p->placeholderTitle());
    case Qt::ToolTipRole:
        return p->title().empty() ? QString::fromStdString(p->placeholderTitle()) : pageTitle(*p);
    default:
        return {};
    }
}

// An unchanged title counts as success but is not set, so closing the editor without typing leaves
// no rename behind. The rows show the new title through the page's title notification; dataChanged
// is not emitted here.
bool PagesStripModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const auto p = page(index.row());
    if (role != Qt::EditRole || !p) {
        return false;
    }
    const std::string title = value.toString().toStdString();
    if (title != p->title()) {
        // Registers the rename with the page's undo and reports it.
        p->setTitle(title);
    }
    return true;
}

// Only the root accepts drops, so Qt does not treat a single item as a drop target.
Qt::ItemFlags PagesStripModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::ItemIsDropEnabled;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
}

// Here first may equal m_rows, which appends: with 3 rows, first 3 and count 2 announce rows 3 to
// 4. A range that does not fit is ignored and leaves the count as it was.
void PagesStripModel::insertItems(int first, int count) {
    if (count <= 0 || first < 0 || first > m_rows) {
        return;
    }
    beginInsertRows({}, first, first + count - 1);
    m_rows += count;
    endInsertRows();
    refreshAll();
}

void PagesStripModel::deleteItems(int first, int count) {
    if (count <= 0 || first < 0 || first + count > m_rows) {
        return;
    }
    beginRemoveRows({}, first, first + count - 1);
    m_rows -= count;
    endRemoveRows();
    refreshAll();
}

// The count stays the same and the data source must already hold the new order. Qt names the row
// before which the item lands, counted with the item still in its old place: moving 1 to 3 passes
// 4, moving 3 to 1 passes 1. Equal rows return early, as Qt refuses a move onto itself.
void PagesStripModel::moveItem(int from, int to) {
    if (from < 0 || from >= m_rows || to < 0 || to >= m_rows || from == to) {
        return;
    }
    // Qt counts the destination before the move.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    endMoveRows();
    refreshAll();
}

// A reset makes the view drop its selection and invalidates persistent indexes, the hovered one
// among them, so the finer calls are preferable for single changes.
void PagesStripModel::reloadData() {
    beginResetModel();
    m_rows = m_dataSource.numberOfPages();
    endResetModel();
}

// Without rows the last index would be row -1, so nothing is emitted.
void PagesStripModel::refreshAll() {
    if (m_rows > 0) {
        emit dataChanged(index(0), index(m_rows - 1));
    }
}

// Delegate

QRectF PageItemDelegate::thumbnailArea(const QRect& item) {
    // An item 104 wide, as sizeHint gives, leaves 4 points on either side of the area.
    return QRectF(item.left() + (item.width() - thumbnailSide) / 2.0, item.top(), thumbnailSide, thumbnailSide);
}

QRect PageItemDelegate::titleArea(const QRect& item) {
    return {item.left() + 4, item.top() + thumbnailSide, item.width() - 8, titleHeight};
}

QColor PageItemDelegate::selectionColor(const QPalette& palette, bool windowIsActive) {
    return palette.color(windowIsActive ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
}

// The painting order matters. The highlight is filled 3 points beyond the thumbnail and then
// covered by white, so only a rim of it remains, and the white also backs transparent pages. The
// veil for a disabled strip comes after the image, and the badge last, so that it stays at full
// strength.
void PageItemDelegate::paintThumbnail(QPainter& painter, const QRectF& area, const std::shared_ptr<qik::Page>& page,
                                      bool selected, bool emphasizedHighlight, bool enabled, bool windowIsActive,
                                      const QPalette& palette) {
    painter.save();
    QImage image;
    if (page) {
        image = qtImage(page->thumbnail());
    }
    const QRectF rect = thumbnailImageRect(area, image.isNull() ? QSizeF() : QSizeF(image.size()));
    const QRectF grown = rect.adjusted(-3, -3, 3, 3);
    if (selected) {
        painter.fillRect(grown, selectionColor(palette, windowIsActive));
    }
    // Uses the active colour whatever the window's state, since a drag can hover over a window
    // that is not active.
    if (emphasizedHighlight) {
        painter.fillRect(grown, selectionColor(palette, true));
    }
    painter.fillRect(rect, Qt::white);
    painter.setPen(QPen(palette.color(QPalette::Mid), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(-0.5, -0.5, 0.5, 0.5));
    if (!image.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(rect, image);
        painter.restore();
    }
    if (!enabled) {
        painter.setOpacity(0.25);
        painter.fillRect(rect, Qt::white);
        painter.setOpacity(1);
    }
    if (page && !page->isShowingLayerEffects()) {
        paintBadge(painter, effectsDisabledBadgeRect(area, badgeImageSide));
    }
    painter.restore();
}

// With a model of another type the page is null, and an empty white frame is painted. Without a
// widget in the option the window is taken as active and no row as hovered over.
void PageItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = dynamic_cast<const PagesStripModel*>(index.model());
    const auto page = model ? model->page(index.row()) : nullptr;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const bool enabled = (option.state & QStyle::State_Enabled) != 0;
    const bool active = option.widget ? option.widget->isActiveWindow() : true;
    const auto* strip = dynamic_cast<const PagesStrip*>(option.widget);
    const bool emphasized = strip && strip->isSpringLoadingHighlighted(index.row());
    paintThumbnail(*painter, thumbnailArea(option.rect), page, selected, emphasized, enabled, active, option.palette);

    const QRect title = titleArea(option.rect);
    painter->save();
    if (selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(selectionColor(option.palette, active));
        painter->drawRoundedRect(title, 4, 4);
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool placeholder = text.isEmpty();
    QColor color = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    if (placeholder && !selected) {
        color = option.palette.color(QPalette::PlaceholderText);
    }
    painter->setPen(color);
    // The placeholder is elided like a title, in the middle, so that both the start and the end of
    // a long name stay readable.
    const QString shown = placeholder ? index.data(PagesStripModel::placeholderRole).toString() : text;
    painter->drawText(title, Qt::AlignCenter, option.fontMetrics.elidedText(shown, Qt::ElideMiddle, title.width() - 4));
    painter->restore();
}

// The same size for every item; the constructor's setUniformItemSizes(true) relies on this.
QSize PageItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {thumbnailSide + 8, thumbnailSide + titleHeight + 4};
}

// The base delegate fills the editor from EditRole and writes it back through setData. An untitled
// page therefore opens an empty field, with the placeholder showing in it.
QWidget* PageItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setAlignment(Qt::AlignCenter);
    editor->setPlaceholderText(index.data(PagesStripModel::placeholderRole).toString());
    return editor;
}

void PageItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex&) const {
    editor->setGeometry(titleArea(option.rect));
}

// Strip

PagesStrip::PagesStrip(PagesStripDataSource& dataSource, QWidget* parent)
    : QListView(parent), m_dataSource(dataSource), m_model(new PagesStripModel(dataSource, this)) {
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // setMovement(Static) switches dragging and dropping off, so both have to be switched on after
    // it.
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    // A view does not take ownership of its delegate; the parent given here deletes it.
    setItemDelegate(new PageItemDelegate(this));
    setModel(m_model);
    m_springTimer.setSingleShot(true);
    m_springTimer.setInterval(springLoadingDelay);
    QObject::connect(&m_springTimer, &QTimer::timeout, this, [this] { activateSpringLoading(); });
}

// An emptied selection is not reported, so the data source keeps its last page. Selections made by
// code arrive here too, not just the user's.
void PagesStrip::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QListView::selectionChanged(selected, deselected);
    const auto rows = selectionModel()->selectedRows();
    if (!rows.isEmpty()) {
        m_dataSource.didSelectPage(rows.front().row());
    }
}

bool PagesStrip::canDuplicate(int row) const { return m_model->page(row) != nullptr; }

bool PagesStrip::canDelete(int row) const { return canDeletePage(m_model->page(row)); }

void PagesStrip::duplicatePage(int row) {
    if (const auto page = m_model->page(row); page && m_commands) {
        m_commands->duplicate(page);
    }
}

// Checks canDelete again instead of relying on the disabled menu item, as this method is public.
// Without page commands set, nothing happens.
void PagesStrip::deletePage(int row) {
    if (const auto page = m_model->page(row); page && m_commands && canDelete(row)) {
        m_commands->confirmAndDelete(page);
    }
}

void PagesStrip::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid()) {
        return;
    }
    const int row = index.row();
    QMenu menu(this);
    QAction* duplicate =
        menu.addAction(QString::fromStdString(fnd::localizedString("Duplicate Page", "Pages strip menu item")));
    duplicate->setEnabled(canDuplicate(row));
    QAction* remove =
        menu.addAction(QString::fromStdString(fnd::localizedString("Delete Page", "Pages strip menu item")));
    remove->setEnabled(canDelete(row));
    // Blocks until the menu closes and returns null when it is dismissed, which matches neither
    // action.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == duplicate) {
        duplicatePage(row);
    } else if (chosen == remove) {
        deletePage(row);
    }
}

bool PagesStrip::event(QEvent* event) {
    // The selection colours follow the window's active state.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
        viewport()->update();
    }
    return QListView::event(event);
}

// Spring loading

std::optional<int> PagesStrip::springLoadingRow() const {
    // The persistent index follows its row when pages move and turns invalid when the row is
    // removed, so a stale row is never returned.
    if (!m_springIndex.isValid()) {
        return std::nullopt;
    }
    return m_springIndex.row();
}

bool PagesStrip::isSpringLoadingHighlighted(int row) const {
    return m_springIndex.isValid() && m_springIndex.row() == row;
}

// Called for every drag move. The timer starts only when the hovered thumbnail changes, so small
// movements over one thumbnail do not postpone the opening. A drag from another application has a
// null source and is treated as not carrying pages.
void PagesStrip::hoverDrag(const QPoint& at, const QObject* source) {
    const QModelIndex index = indexAt(at);
    bool enabled = index.isValid() && !selectionModel()->isSelected(index) &&
                   PageItemDelegate::thumbnailArea(visualRect(index)).contains(at);
    // Pages dragged out of a strip do not open other pages.
    if (const auto* internal = dynamic_cast<const InternalDraggingSource*>(source)) {
        // The first item alone decides whether the drag counts as one of pages.
        const auto items = internal->draggedItems();
        if (!items.empty() && std::holds_alternative<std::shared_ptr<qik::Page>>(items.front())) {
            enabled = false;
        }
    }
    if (!enabled) {
        stopSpringLoading();
        return;
    }
    if (QPersistentModelIndex(index) != m_springIndex) {
        m_springIndex = index;
        m_springTimer.start();
        viewport()->update();
    }
}

// Safe to call repeatedly: the viewport repaints only if a row was highlighted.
void PagesStrip::stopSpringLoading() {
    m_springTimer.stop();
    if (m_springIndex.isValid()) {
        m_springIndex = QPersistentModelIndex();
        viewport()->update();
    }
}

void PagesStrip::activateSpringLoading() {
    if (!m_springIndex.isValid()) {
        return;
    }
    // Copied first, because stopSpringLoading clears m_springIndex. Once the page is selected,
    // hoverDrag no longer arms for it, so it does not open again under a resting drag.
    const QModelIndex index = m_springIndex;
    stopSpringLoading();
    // Selecting reports the page to the data source.
    selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    // Moves the keyboard position along with the page; NoUpdate leaves the selection just made
    // alone.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

// The base class may ignore the event, so accept has to follow it. Qt sends move events only after
// an accepted enter, and without them hovering could not be tracked.
void PagesStrip::dragEnterEvent(QDragEnterEvent* event) {
    QListView::dragEnterEvent(event);
    // A drag of layers is taken for hovering, even where nothing may be dropped.
    event->accept();
    hoverDrag(event->position().toPoint(), event->source());
}

void PagesStrip::dragMoveEvent(QDragMoveEvent* event) {
    QListView::dragMoveEvent(event);
    event->accept();
    hoverDrag(event->position().toPoint(), event->source());
}

void PagesStrip::dragLeaveEvent(QDragLeaveEvent* event) {
    stopSpringLoading();
    QListView::dragLeaveEvent(event);
}

// A drop before the delay has passed cancels the opening. The base class is not called, so the
// view never inserts or moves rows by itself.
void PagesStrip::dropEvent(QDropEvent* event) {
    stopSpringLoading();
    // Pages dropped into the strip are the layer panel's; anything else is not taken here.
    event->ignore();
}

// Drawn as unselected, enabled and in an active window, so the drag image carries no highlight or
// veil whatever the item looks like in the strip.
QPixmap PagesStrip::dragPixmap(int row) const {
    const QModelIndex index = m_model->index(row);
    if (!index.isValid()) {
        return {};
    }
    const QSize size = itemDelegate()->sizeHint(QStyleOptionViewItem(), index);
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const QRect rect(QPoint(), size);
    PageItemDelegate::paintThumbnail(painter, PageItemDelegate::thumbnailArea(rect), m_model->page(row), false, false,
                                     true, true, palette());
    painter.setPen(palette().color(QPalette::Text));
    const QString title = index.data(Qt::DisplayRole).toString();
    painter.drawText(PageItemDelegate::titleArea(rect), Qt::AlignCenter,
                     title.isEmpty() ? index.data(PagesStripModel::placeholderRole).toString() : title);
    return pixmap;
}

// Replaces the base implementation, which would remove the selected rows after a move; here the
// rows change only through the model's own calls.
void PagesStrip::startDrag(Qt::DropActions supportedActions) {
    const auto rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return;
    }
    std::vector<Item> items;
    for (const QModelIndex& index : rows) {
        if (auto page = m_model->page(index.row())) {
            items.emplace_back(std::move(page));
        }
    }
    // The strip is the drag's source object, which lets hoverDrag find the InternalDraggingSource
    // behind it. Qt deletes the QDrag once the drag is over.
    auto* drag = new QDrag(this);
    drag->setMimeData(m_model->mimeData(rows));
    const QPixmap pixmap = dragPixmap(rows.front().row());
    drag->setPixmap(pixmap);
    drag->setHotSpot(QPoint(pixmap.width() / 2, pixmap.height() / 2));
    // Must be set before exec, which returns only when the drag has ended: drop targets read
    // draggedItems while it runs. The list is emptied right after, so no pages are held beyond the
    // drag.
    m_draggedItems = std::move(items);
    drag->exec(supportedActions, Qt::CopyAction);
    m_draggedItems.clear();
}

} // namespace corvalo
