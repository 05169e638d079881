// The layer panel's pages strip drawn and hovered: where a page's thumbnail goes (never
// thinner than 24 points, centred), the selection in the window's active or inactive colour,
// the effects-off badge, the veil over a disabled item, the model following each page's
// thumbnail and effects, and spring loading (a drag of anything but pages resting on an
// unselected page's thumbnail selects that page), and titles edited in place.
#include "CorvaloApp/DragAndDrop/InternalDraggingSource.hpp"
#include "CorvaloApp/LayerPanel/PagesCollectionView.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <QApplication>
#include <QDragMoveEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

namespace corvalo::test {
namespace {

class DraggedThings final : public InternalDraggingSource {
public:
    std::vector<DraggedItem> items;
    [[nodiscard]] const std::vector<DraggedItem>& draggedItems() const override { return items; }
};

class PagesStripTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        for (int i = 0; i < 3; ++i) {
            auto page = qik::Page::make();
            page->setSize({40, 30});
            container->addPage(page);
        }
        model.setPageContainer(container);
        strip.setModel(&model);
        strip.resize(300, 89);
        strip.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
        strip.selectionModel()->setCurrentIndex(model.index(0, 0), QItemSelectionModel::ClearAndSelect);
    }

    // One item painted by the strip's delegate from the given data, with the given state.
    QImage paintItem(const QImage& thumbnail, bool showsEffects, QStyle::State state) {
        QStandardItemModel data;
        auto* item = new QStandardItem(QStringLiteral("Page"));
        item->setData(thumbnail, PagesStripModel::thumbnailRole);
        item->setData(showsEffects, PagesStripModel::showsLayerEffectsRole);
        data.appendRow(item);
        QStyleOptionViewItem option;
        option.initFrom(&strip);
        option.rect = QRect(0, 0, 84, 76);
        option.state = state;
        option.palette = palette;
        QImage image(84, 76, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        strip.itemDelegate()->paint(&painter, option, data.index(0, 0));
        return image;
    }

    std::shared_ptr<qik::PageContainer> container = qik::PageContainer::make();
    PagesStripModel model;
    PagesCollectionView strip;
    QPalette palette = [] {
        QPalette p;
        p.setColor(QPalette::Active, QPalette::Highlight, QColor(0, 90, 200));
        p.setColor(QPalette::Inactive, QPalette::Highlight, QColor(150, 150, 150));
        return p;
    }();
};

TEST_F(PagesStripTest, ThumbnailsFitTheirBoxButNeverThinnerThan24PointsAndCentred) {
    const QRectF bounds = PageThumbnailDelegate::thumbnailBounds(QRectF(0, 0, 84, 76));
    const QRectF inner = bounds.adjusted(7, 7, -7, -7);
    EXPECT_EQ(bounds, QRectF(6, 0, 72, 56));
    struct Case {
        QSizeF thumbnail;
        QSizeF expected;
    };
    for (const auto& [thumbnail, expected] :
         {Case{{1000, 100}, {inner.width(), 24}}, Case{{100, 1000}, {24, inner.height()}},
          Case{{70, 21}, {inner.width(), 24}}, Case{{29, 21}, {inner.width(), 42}}, Case{{0, 0}, inner.size()}}) {
        const QRectF rect = PageThumbnailDelegate::imageRect(bounds, thumbnail);
        EXPECT_EQ(rect.size(), expected) << thumbnail.width() << " × " << thumbnail.height();
        EXPECT_NEAR(rect.center().x(), bounds.center().x(), 0.5);
        EXPECT_NEAR(rect.center().y(), bounds.center().y(), 0.5);
    }
}

TEST_F(PagesStripTest, TheDelegateDrawsSelectionBadgeAndVeil) {
    QImage red(40, 30, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    const QRectF bounds = PageThumbnailDelegate::thumbnailBounds(QRectF(0, 0, 84, 76));
    const QRect image = PageThumbnailDelegate::imageRect(bounds, red.size()).toRect();
    const QPoint inside = image.center();
    const QPoint aroundImage = image.topLeft() - QPoint(2, 2);

    const QImage plain = paintItem(red, true, QStyle::State_Enabled);
    EXPECT_EQ(plain.pixelColor(inside), QColor(Qt::red));
    EXPECT_EQ(plain.pixelColor(aroundImage).alpha(), 0);
    // The selection takes the colour of the window's state: active, then inactive.
    strip.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return strip.isActiveWindow(); }));
    EXPECT_EQ(paintItem(red, true, QStyle::State_Enabled | QStyle::State_Selected).pixelColor(aroundImage),
              QColor(0, 90, 200));
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return !strip.isActiveWindow(); }));
    EXPECT_EQ(paintItem(red, true, QStyle::State_Enabled | QStyle::State_Selected).pixelColor(aroundImage),
              QColor(150, 150, 150));
    // Disabled: a white veil at a quarter over the picture.
    const QImage disabled = paintItem(red, true, QStyle::State_None);
    const QColor veiled = disabled.pixelColor(inside);
    EXPECT_EQ(veiled.red(), 255);
    EXPECT_NEAR(veiled.green(), 64, 1);
    EXPECT_NEAR(veiled.blue(), 64, 1);
    // Effects off: the badge at the right edge of the thumbnail, black ring, white disc.
    const QRectF badge = PageThumbnailDelegate::badgeRect(bounds);
    EXPECT_NEAR(badge.right(), bounds.right() + 6, 1e-9);
    EXPECT_LE(badge.right(), 84);
    const QImage badged = paintItem(red, false, QStyle::State_Enabled);
    const QPoint ring(static_cast<int>(badge.center().x()), static_cast<int>(badge.bottom()) - 1);
    const QPoint disc(static_cast<int>(badge.center().x()), static_cast<int>(badge.center().y()) + 8);
    EXPECT_LT(badged.pixelColor(ring).lightness(), 80);
    EXPECT_EQ(badged.pixelColor(disc), QColor(Qt::white));
    EXPECT_NE(plain.pixelColor(disc), QColor(Qt::white));
}

TEST_F(PagesStripTest, TheModelFollowsEachPagesEffectsAndThumbnail) {
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    const auto page = model.page(1);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(model.index(1, 0).data(PagesStripModel::showsLayerEffectsRole).toBool());
    page->setShowingLayerEffects(false);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.front().at(0).toModelIndex().row(), 1);
    EXPECT_FALSE(model.index(1, 0).data(PagesStripModel::showsLayerEffectsRole).toBool());
    // After a move the notifications still name the right row.
    container->movePage(page, 0);
    model.pageWasMoved(1, 0);
    changes.clear();
    page->setShowingLayerEffects(true);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.front().at(0).toModelIndex().row(), 0);
    // A page removed from the strip is no longer followed.
    container->removePage(page);
    model.pageWasRemoved(0);
    changes.clear();
    page->setShowingLayerEffects(false);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(PagesStripTest, TitlesAreEditedInPlace) {
    const auto page = model.page(1);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QStyleOptionViewItem option;
    option.rect = strip.visualRect(model.index(1, 0));
    std::unique_ptr<QWidget> editor(strip.itemDelegate()->createEditor(strip.viewport(), option, model.index(1, 0)));
    auto* field = qobject_cast<QLineEdit*>(editor.get());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText().toStdString(), page->placeholderTitle());
    strip.itemDelegate()->updateEditorGeometry(field, option, model.index(1, 0));
    EXPECT_EQ(field->geometry().bottom(), option.rect.bottom());
    strip.itemDelegate()->setEditorData(field, model.index(1, 0));
    EXPECT_TRUE(field->text().isEmpty());
    field->setText("Cover");
    strip.itemDelegate()->setModelData(field, &model, model.index(1, 0));
    EXPECT_EQ(page->title(), "Cover");
    EXPECT_EQ(model.index(1, 0).data().toString(), "Cover");
    ASSERT_GE(changes.count(), 1);
    EXPECT_EQ(changes.back().at(0).toModelIndex().row(), 1);
}

TEST_F(PagesStripTest, ADragRestingOnAnUnselectedThumbnailSelectsItsPage) {
    const auto thumbnailCentre = [&](int row) {
        return PageThumbnailDelegate::thumbnailBounds(QRectF(strip.visualRect(model.index(row, 0)))).center().toPoint();
    };
    QSignalSpy selections(strip.selectionModel(), &QItemSelectionModel::selectionChanged);
    // Over the selected page, over a title, or with pages dragged: nothing.
    strip.springLoadingHover(thumbnailCentre(0), nullptr);
    EXPECT_EQ(strip.springLoadingRow(), -1);
    const QRect title = strip.visualRect(model.index(1, 0));
    strip.springLoadingHover(QPoint(title.center().x(), title.bottom() - 4), nullptr);
    EXPECT_EQ(strip.springLoadingRow(), -1);
    DraggedThings pages;
    pages.items.emplace_back(model.page(2));
    strip.springLoadingHover(thumbnailCentre(1), &pages);
    EXPECT_EQ(strip.springLoadingRow(), -1);

    // Layers hovering over page 2's thumbnail open it after the delay.
    DraggedThings layers;
    layers.items.emplace_back(std::static_pointer_cast<qik::ImageLayer>(qik::ContentLayer::make()));
    strip.springLoadingHover(thumbnailCentre(1), &layers);
    EXPECT_EQ(strip.springLoadingRow(), 1);
    EXPECT_EQ(selections.count(), 0);
    ASSERT_TRUE(waitUntil([&] { return strip.selectionModel()->isRowSelected(1); }));
    EXPECT_FALSE(strip.selectionModel()->isRowSelected(0));
    EXPECT_EQ(strip.springLoadingRow(), -1);

    // Moving off before the delay, or leaving, cancels it.
    strip.springLoadingHover(thumbnailCentre(2), &layers);
    EXPECT_EQ(strip.springLoadingRow(), 2);
    strip.cancelSpringLoading();
    QTest::qWait(PagesCollectionView::springLoadingDelay + 100);
    EXPECT_TRUE(strip.selectionModel()->isRowSelected(1));

    // A drag from another program (files) has no internal source: it does the same.
    strip.springLoadingHover(thumbnailCentre(0), nullptr);
    EXPECT_EQ(strip.springLoadingRow(), 0);
    ASSERT_TRUE(waitUntil([&] { return strip.selectionModel()->isRowSelected(0); }));
}

} // namespace
} // namespace corvalo::test
