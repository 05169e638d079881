// The pages strip: rows that follow the container, the item actions, the thumbnail's
// geometry, badge and veil as drawn, and spring loading under a drag.
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "CorvaloApp/WindowPanels/PagesStrip.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <QItemSelectionModel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace corvalo::test {
namespace {

// The layer panel's side: the container's pages, and the selection it is told of.
class FakeLayerPanel final : public PagesStripDataSource, public PageCommands {
public:
    std::shared_ptr<qik::PageContainer> container;
    std::vector<int> selections;
    std::vector<std::shared_ptr<qik::Page>> duplicated, deleted;

    int numberOfPages() const override { return static_cast<int>(container->pages().size()); }
    std::shared_ptr<qik::Page> pageAt(int index) const override { return container->pages().at(index); }
    void didSelectPage(int index) override { selections.push_back(index); }
    void duplicate(const std::shared_ptr<qik::Page>& page) override { duplicated.push_back(page); }
    void confirmAndDelete(const std::shared_ptr<qik::Page>& page) override { deleted.push_back(page); }
};

// A layer panel drag, or a strip's drag of pages.
class Source final : public QObject, public InternalDraggingSource {
public:
    std::vector<Item> items;
    std::vector<Item> draggedItems() const override { return items; }
};

class PagesStripTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        panel.container = makeContainer(3);
        strip = std::make_unique<PagesStrip>(panel);
        strip->setPageCommands(&panel);
        strip->resize(500, 140);
        strip->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(strip.get()));
    }
    void TearDown() override {
        strip.reset();
        AppTest::TearDown();
    }
    [[nodiscard]] QString placeholder(int row) const {
        return strip->pagesModel().index(row).data(PagesStripModel::placeholderRole).toString();
    }
    [[nodiscard]] QPoint thumbnailCentre(int row) const {
        return PageItemDelegate::thumbnailArea(strip->visualRect(strip->pagesModel().index(row))).center().toPoint();
    }
    static QImage render(const std::shared_ptr<qik::Page>& page, bool enabled) {
        QImage image(100, 100, QImage::Format_ARGB32);
        image.fill(Qt::gray);
        QPainter painter(&image);
        PageItemDelegate::paintThumbnail(painter, QRectF(0, 0, 100, 100), page, false, false, enabled, true,
                                         QPalette());
        return image;
    }

    FakeLayerPanel panel;
    std::unique_ptr<PagesStrip> strip;
};

TEST_F(PagesStripTest, DeleteNeedsAnotherPageDuplicateIsAlwaysThere) {
    EXPECT_TRUE(strip->canDelete(0));
    EXPECT_TRUE(strip->canDuplicate(0));
    strip->deletePage(1);
    strip->duplicatePage(2);
    EXPECT_EQ(panel.deleted, (std::vector{panel.container->pages()[1]}));
    EXPECT_EQ(panel.duplicated, (std::vector{panel.container->pages()[2]}));

    panel.container = makeContainer(1);
    strip->pagesModel().reloadData();
    EXPECT_FALSE(strip->canDelete(0)) << "the last page";
    EXPECT_TRUE(strip->canDuplicate(0));
    strip->deletePage(0);
    EXPECT_EQ(panel.deleted.size(), 1U) << "not asked for";
    // A page of no container cannot go either.
    EXPECT_FALSE(canDeletePage(makePage(10, 10)));
}

TEST_F(PagesStripTest, RowsFollowTheContainerAndPlaceholdersRenumber) {
    auto& model = strip->pagesModel();
    ASSERT_EQ(model.rowCount(), 3);
    const auto pages = panel.container->pages();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(placeholder(i).toStdString(), pages[i]->placeholderTitle());
    }
    const QString firstPlaceholder = placeholder(0);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    const fnd::UndoRegistrationOff quiet(panel.container->undoManager());
    panel.container->removePage(pages[0]);
    model.deleteItems(0, 1);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_GT(changed.count(), 0);
    EXPECT_EQ(model.page(0), pages[1]);
    EXPECT_EQ(placeholder(0), firstPlaceholder) << "the page now first shows the first index";

    auto added = makePage(10, 10);
    panel.container->addPage(added, 0);
    model.insertItems(0, 1);
    EXPECT_EQ(model.page(0), added);
    EXPECT_EQ(placeholder(0), firstPlaceholder);
    EXPECT_NE(placeholder(1), firstPlaceholder);

    panel.container->movePage(added, 3); // a drop position, counted before the move
    model.moveItem(0, 2);
    EXPECT_EQ(model.page(2), added);
    EXPECT_EQ(placeholder(0), firstPlaceholder);
    EXPECT_EQ(placeholder(2).toStdString(), added->placeholderTitle());

    // A title edited in place goes to the page.
    EXPECT_TRUE(model.setData(model.index(1), "Cover", Qt::EditRole));
    EXPECT_EQ(model.page(1)->title(), "Cover");
    EXPECT_EQ(model.index(1).data().toString(), "Cover");
}

TEST_F(PagesStripTest, ThumbnailsFitCentredAndNeverThinnerThan24Points) {
    const QRectF bounds(0, 0, 100, 100);
    const QRectF inner = bounds.adjusted(7, 7, -7, -7);
    const struct {
        QSizeF thumbnail;
        QSizeF expected;
    } cases[] = {
        {{1000, 10}, {86, 24}}, {{10, 1000}, {24, 86}}, {{200, 100}, {86, 43}}, {{100, 200}, {43, 86}}, {{}, {86, 86}}};
    for (const auto& c : cases) {
        const QRectF r = thumbnailImageRect(bounds, c.thumbnail);
        EXPECT_NEAR(r.width(), c.expected.width(), 1) << c.thumbnail.width() << "×" << c.thumbnail.height();
        EXPECT_NEAR(r.height(), c.expected.height(), 1) << c.thumbnail.width() << "×" << c.thumbnail.height();
        EXPECT_NEAR(r.center().x(), inner.center().x(), 0.5);
        EXPECT_NEAR(r.center().y(), inner.center().y(), 0.5);
        EXPECT_EQ(r.left(), std::round(r.left())) << "on whole pixels";
    }
}

TEST_F(PagesStripTest, TheEffectsBadgeAndTheDisabledVeilAsDrawn) {
    const auto page = panel.container->pages()[0];
    const QImage on = render(page, true);
    {
        const fnd::UndoRegistrationOff quiet(page->undoManager());
        page->setShowingLayerEffects(false);
    }
    const QImage off = render(page, true);
    const QRect badge = effectsDisabledBadgeRect(QRectF(0, 0, 100, 100), 12).toAlignedRect();
    EXPECT_GT(badge.left(), 50) << "at the maximum x side";
    int changedInBadge = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            if (on.pixel(x, y) != off.pixel(x, y)) {
                EXPECT_TRUE(badge.contains(x, y)) << x << "," << y;
                ++changedInBadge;
            }
        }
    }
    EXPECT_GT(changedInBadge, 20);

    // The veil: a quarter of white over what is drawn.
    const QImage disabled = render(page, false);
    const QPoint inside =
        thumbnailImageRect(QRectF(0, 0, 100, 100), QSizeF(page->thumbnail().width(), page->thumbnail().height()))
            .center()
            .toPoint();
    const QColor before = on.pixelColor(inside);
    const QColor after = disabled.pixelColor(inside);
    EXPECT_NEAR(after.red(), before.red() * 0.75 + 255 * 0.25, 2);
}

TEST_F(PagesStripTest, LayersHoveringOverAnotherPageOpenIt) {
    strip->selectionModel()->select(strip->pagesModel().index(0), QItemSelectionModel::ClearAndSelect);
    ASSERT_EQ(panel.selections, (std::vector<int>{0}));
    Source layers;
    layers.items = {std::shared_ptr<qik::ImageLayer>(qik::ContentLayer::make())};
    Source pages;
    pages.items = {panel.container->pages()[2]};

    strip->hoverDrag(thumbnailCentre(0), &layers);
    EXPECT_FALSE(strip->springLoadingRow()) << "the selected page";
    strip->hoverDrag(thumbnailCentre(1), &pages);
    EXPECT_FALSE(strip->springLoadingRow()) << "pages do not spring-load";

    strip->hoverDrag(thumbnailCentre(1), &layers);
    ASSERT_EQ(strip->springLoadingRow(), 1);
    EXPECT_TRUE(strip->isSpringLoadingHighlighted(1));
    ASSERT_TRUE(waitUntil([&] { return panel.selections.size() == 2; })) << "the timer opens it";
    EXPECT_EQ(panel.selections.back(), 1);
    EXPECT_FALSE(strip->springLoadingRow());

    // Leaving the thumbnail for empty space stops it.
    strip->hoverDrag(thumbnailCentre(2), &layers);
    strip->hoverDrag(QPoint(490, 130), &layers);
    EXPECT_FALSE(strip->springLoadingRow());
    QTest::qWait(PagesStrip::springLoadingDelay + 100);
    EXPECT_EQ(panel.selections.size(), 2U);
}

TEST_F(PagesStripTest, TheDragImageShowsTheThumbnailOverTheTitle) {
    const QPixmap pixmap = strip->dragPixmap(0);
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(pixmap.height(), PageItemDelegate::thumbnailSide + PageItemDelegate::titleHeight + 4);
    const QImage image = pixmap.toImage();
    EXPECT_EQ(image.pixelColor(pixmap.width() / 2, PageItemDelegate::thumbnailSide / 2).alpha(), 255);
    EXPECT_TRUE(strip->dragPixmap(7).isNull());
}

} // namespace
} // namespace corvalo::test
