// The cells of the layer outline's rows, as real widgets in a shown panel: thumbnails, the
// layer cell, the colour-label cell and its visibility checkbox, and the row's hover and
// clipping band.
#include "CorvaloApp/LayerPanel/ColorTableCellView.hpp"
#include "CorvaloApp/LayerPanel/LayerCheckbox.hpp"
#include "CorvaloApp/LayerPanel/LayerTableImageLayerCellView.hpp"
#include "CorvaloApp/LayerPanel/LayerTableImageLayerRowView.hpp"
#include "CorvaloApp/LayerPanel/LayerTableOutlineView.hpp"
#include "CorvaloApp/LayerPanel/LayerTableSelectionModel.hpp"
#include "CorvaloApp/LayerPanel/LayerTableThumbnailView.hpp"
#include "CorvaloApp/Tests/LayerPanelTestSupport.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Thumbnails/ThumbnailProvider.hpp"

#include <gmock/gmock.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>

#include <filesystem>
#include <thread>

namespace corvalo::test {
namespace {

using ::testing::ElementsAre;

// A thumbnail of one grey level.
class GreyThumbnail final : public qik::ThumbnailProvider {
public:
    GreyThumbnail(std::size_t width, std::size_t height, std::uint8_t level)
        : m_width(width), m_height(height), level(level) {}
    // Fills each byte with the level and then overwrites the alpha bytes, so the result is an
    // opaque grey whose colour channels are equal. The level is read on each call, so a test can
    // change it and see the new grey only after the view has asked again.
    cg::Image thumbnail() override {
        std::vector<std::byte> bytes(m_width * m_height * 4, static_cast<std::byte>(level));
        // Four bytes make one pixel, and the fourth, at 3, 7, 11 and so on, becomes 255. Without
        // this a level of 0 would give a fully clear image instead of a black one.
        for (std::size_t i = 3; i < bytes.size(); i += 4) {
            bytes[i] = std::byte{255};
        }
        // The pixel vector ends with this call, so the image needs bytes of its own. Rows are
        // packed without padding: width times 4 bytes each.
        return *cg::Image::make(m_width, m_height, 8, 32, m_width * 4, cg::ColorSpace::sRGB(), 1,
                                cg::ImageData::copying(bytes), false, cg::RenderingIntent::defaultIntent);
    }
    // The provider's own address is the sender that a view has to match. The tests post with the
    // address of the same object, so this must stay the plain this pointer.
    [[nodiscard]] const void* notificationObject() const override { return this; }

private:
    std::size_t m_width;
    std::size_t m_height;

public:
    // Public so that a test can repaint the source between two notices. Writing it tells nobody; a
    // view keeps its old picture until a notice makes it reload.
    std::uint8_t level;
};

// ---- Thumbnails

TEST(LayerTableThumbnailViewTest, SizesItselfToTheThumbnailsAspect) {
    // The sizes expected for one source image: the scaled picture, the whole widget and the card
    // drawn in it. In the rows below the widget is 6 wider than its card and stays 54 high,
    // however flat the card is.
    struct Case {
        QSize image;
        QSizeF shown;
        QSize view;
        QSizeF card;
    };
    // 40 x 80 is scaled by 48 / 80 = 0.6 to 24 x 48. 200 x 20 is scaled by 64 / 200 = 0.32 to 64 x
    // 6.4, and its card is held at a height of 24 so that a thin strip still has a usable card.
    // The empty size stands for no image and expects the square card.
    const Case cases[] = {
        {{100, 100}, {64, 64}, {54, 54}, {48, 48}},
        {{40, 80}, {24, 48}, {30, 54}, {24, 48}},
        {{200, 20}, {64, 6.4}, {70, 54}, {64, 24}},
        {{}, {}, {54, 54}, {48, 48}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.image.width() << " x " << c.image.height());
        LayerTableThumbnailView view;
        QImage image;
        // For the empty case the image stays null, which is what the view gets when there is
        // nothing to show.
        if (!c.image.isEmpty()) {
            image = QImage(c.image, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
        }
        view.setImage(image);
        // The scaled size is fractional, 6.4 for instance, and is compared with a tolerance; the
        // widget's size is in whole pixels and has to match exactly.
        EXPECT_NEAR(view.imageSize().width(), c.shown.width(), 1e-9);
        EXPECT_NEAR(view.imageSize().height(), c.shown.height(), 1e-9);
        EXPECT_EQ(view.size(), c.view);
        EXPECT_EQ(view.cardRect().size(), c.card);
        // The widget's rectangle is converted to QRectF before its centre is taken. For a width of
        // 54 the integer rectangle would give 26, while the true centre is 27.
        EXPECT_EQ(view.cardRect().center(), QRectF(view.rect()).center());
    }
}

TEST(LayerTableThumbnailViewTest, FollowsItsProviderOnTheMainThreadOnly) {
    GreyThumbnail wide(200, 100, 0);
    // The provider lives on the stack, so the shared pointer gets a deleter that does nothing. It
    // is declared before both views that observe it and therefore outlives them.
    auto provider = std::shared_ptr<qik::ThumbnailProvider>(&wide, [](auto*) {});
    auto view = std::make_unique<LayerTableThumbnailView>();
    view->setThumbnailProvider(provider);
    // 200 x 100 fits the width of 64, and with the margin of 6 the widget becomes 70 wide. This
    // first load happens within the setter, with no events drained.
    EXPECT_EQ(view->size(), QSize(70, 54));
    EXPECT_EQ(view->image().pixelColor(0, 0), QColor(0, 0, 0));

    // A notice from another thread is taken to the main thread before the view reloads.
    wide.level = 255;
    // Joining before the next check means the post has returned completely. If the picture is
    // still black then, the reload did not run on the posting thread and must be waiting in the
    // main thread's queue.
    std::thread([&] {
        fnd::NotificationCenter::defaultCenter().post(qik::thumbnailDidChangeNotification, &wide);
    }).join();
    EXPECT_EQ(view->image().pixelColor(0, 0), QColor(0, 0, 0));
    drainPanelEvents();
    EXPECT_EQ(view->image().pixelColor(0, 0), QColor(255, 255, 255));

    // A view gone before its queued reload ran is skipped.
    fnd::NotificationCenter::defaultCenter().post(qik::thumbnailDidChangeNotification, &wide);
    // The view is destroyed between the post and the draining, so the reload finds its target
    // gone. The test passes by not crashing; there is nothing left to compare.
    view.reset();
    drainPanelEvents();

    // Another provider replaces the observation.
    LayerTableThumbnailView second;
    GreyThumbnail other(10, 10, 0);
    second.setThumbnailProvider(provider);
    second.setThumbnailProvider(std::shared_ptr<qik::ThumbnailProvider>(&other, [](auto*) {}));
    wide.level = 0;
    fnd::NotificationCenter::defaultCenter().post(qik::thumbnailDidChangeNotification, &wide);
    drainPanelEvents();
    // The size tells the two providers apart: the 10 x 10 one gives a square view of 54 x 54, and
    // a reload from the wide one would have made it 70 x 54.
    EXPECT_EQ(second.size(), QSize(54, 54));
}

TEST(LayerTableThumbnailViewTest, AClickRunsTheActionOrGoesOnToTheRow) {
    QWidget row;
    int rowPresses = 0;
    // Counts the presses that reach the row. It returns false for each event, so the row still
    // handles them as if no filter were there.
    struct PressCounter : QObject {
        int* presses;
        explicit PressCounter(int* p) : presses(p) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::MouseButtonPress) {
                ++*presses;
            }
            return false;
        }
    } counter(&rowPresses);
    row.installEventFilter(&counter);
    // The row is the parent and deletes the view. Being the parent also matters for the check: Qt
    // passes a mouse press on to the parent widget when the child ignores it.
    auto* view = new LayerTableThumbnailView(true, &row);
    row.show();
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(10, 10));
    // With no action set the press must travel up to the row, where it can select the layer.
    EXPECT_EQ(rowPresses, 1);
    int actions = 0;
    view->setAction([&](LayerTableThumbnailView& sender) {
        EXPECT_EQ(&sender, view);
        ++actions;
    });
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(actions, 1);
    // The count is still 1 from the first click, so a view with an action keeps the press to
    // itself.
    EXPECT_EQ(rowPresses, 1);
}

TEST(LayerTableThumbnailViewTest, DisclosureButtonShowsOnHoverOnlyWhenTheViewHasOne) {
    QWidget row;
    auto* with = new LayerTableThumbnailView(true, &row);
    auto* without = new LayerTableThumbnailView(false, &row);
    // Moved aside so that the two views do not overlap; the first one starts at x 0 and is
    // narrower than 100.
    without->move(100, 0);
    row.resize(200, 60);
    row.show();
    // isVisible() is false for a child as long as its window is not shown, so the hover checks
    // mean nothing before this point.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    EXPECT_EQ(without->disclosureButton(), nullptr);
    hoverWidget(*with, true);
    EXPECT_TRUE(with->disclosureButton()->isVisible());
    hoverWidget(*with, false);
    EXPECT_FALSE(with->disclosureButton()->isVisible());
}

// Draws one thumbnail in a palette of fixed colours, so that a single pixel tells which part was
// painted: grey 128 for bare background, blue for the accent, black for the picture.
class ThumbnailDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        QPalette colors = view.palette();
        colors.setColor(QPalette::Window, QColor(128, 128, 128));
        colors.setColor(QPalette::Highlight, QColor(0, 0, 255));
        view.setPalette(colors);
        view.setAutoFillBackground(true);
        QImage black(40, 40, QImage::Format_ARGB32_Premultiplied);
        black.fill(Qt::black);
        view.setImage(black);
    }
    // Renders the view into an image without showing it, so each call sees the present state. The
    // point is used directly as a pixel position, which fits a device pixel ratio of 1.
    QColor pixel(QPointF at) { return view.grab().toImage().pixelColor(at.toPoint()); }
    // Just outside the card, where a ring is drawn.
    QPointF ringPoint() const { return {view.cardRect().left() - 2, view.cardRect().center().y()}; }
    QPointF centre() const { return view.cardRect().center(); }

    LayerTableThumbnailView view;
};

TEST_F(ThumbnailDrawingTest, RingsTheToolTargetAndTheOpenMenuInTheirColours) {
    EXPECT_EQ(pixel(ringPoint()), QColor(128, 128, 128));
    // The states build on each other from here, and their order is part of the test. Tool target
    // alone: white. With the menu open: blue, also when emphasized. Emphasized with the menu but
    // no longer a tool target: white. Menu closed: no ring.
    view.setToolTarget(true);
    EXPECT_EQ(pixel(ringPoint()), QColor(255, 255, 255));
    QMenu menu;
    view.setContextMenu(&menu);
    // The signals are emitted by hand, so the view's reaction is tested without a popup that would
    // take over the input.
    Q_EMIT menu.aboutToShow();
    EXPECT_TRUE(view.isShowingContextMenu());
    // The menu's accent ring replaces the tool-target ring.
    EXPECT_EQ(pixel(ringPoint()), QColor(0, 0, 255));
    view.setEmphasized(true);
    EXPECT_EQ(pixel(ringPoint()), QColor(0, 0, 255));
    view.setToolTarget(false);
    EXPECT_EQ(pixel(ringPoint()), QColor(255, 255, 255));
    Q_EMIT menu.aboutToHide();
    // The view is still emphasized here, so emphasis by itself draws no ring.
    EXPECT_EQ(pixel(ringPoint()), QColor(128, 128, 128));
}

TEST_F(ThumbnailDrawingTest, VeilsWhenDisabledAndMarksATurnedOffMask) {
    EXPECT_EQ(pixel(centre() + QPointF(6, 0)), QColor(0, 0, 0));
    view.setEnabled(false);
    const QColor veiled = pixel(centre() + QPointF(6, 0));
    // Black under a half-strength veil of the background's 128 comes out at 64. The tolerance of 2
    // allows for rounding in the blending.
    EXPECT_NEAR(veiled.red(), 64, 2);
    // Equal red and blue show that the veil is neutral and not tinted by the blue highlight
    // colour.
    EXPECT_EQ(veiled.red(), veiled.blue());
    // Enabling again first takes away the veil of the check above, so the mark is measured on the
    // plain thumbnail.
    view.setEnabled(true);
    view.setDisabled(true);
    const QColor mark = pixel(centre());
    // Bounds instead of an exact colour: the mark has to be clearly red, however its edges blend
    // with the black beneath.
    EXPECT_GT(mark.red(), 150);
    EXPECT_LT(mark.green(), 100);
}

// ---- Layer cells in a shown panel

class LayerRowCellsTest : public LayerPanelTest {
protected:
    // The locale is fixed before the panel is built, because the cells' percentage texts are
    // compared as literals such as 50%. The document has one page's worth of seven layers, titled
    // L1 to L7 from the bottom up.
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        makeDocument(1, 7);
        showPanel(700);
    }
    // The default locale belongs to the whole process, so it is put back for the tests that
    // follow, after the base class has torn down its part.
    void TearDown() override {
        LayerPanelTest::TearDown();
        QLocale::setDefault(QLocale::system());
    }
    // An outline keeps its widgets per index, so the row's index is moved to the checkbox column
    // first. dynamic_cast of null gives null, so a missing widget and one of another type fail at
    // the same expectation.
    [[nodiscard]] ColorTableCellView& labelCell(const qik::ImageLayer& layer) const {
        auto* widget = outline().indexWidget(row(layer).siblingAtColumn(LayerTableModel::checkboxColumn));
        auto* found = dynamic_cast<ColorTableCellView*>(widget);
        EXPECT_NE(found, nullptr);
        return *found;
    }
    // visualRect() covers one column only; this widens it to the full viewport. The result is in
    // viewport coordinates and is out of date once the outline scrolls, so take it again after
    // scrolling.
    [[nodiscard]] QRect rowRect(const qik::ImageLayer& layer) const {
        const QRect cellRect = outline().visualRect(row(layer).siblingAtColumn(LayerTableModel::outlineColumn));
        return {0, cellRect.top(), outline().viewport()->width(), cellRect.height()};
    }
    [[nodiscard]] fnd::UndoManager& undo() const { return *page()->undoManager(); }
    // Sends the move straight to the viewport, even where a cell widget covers the point. The
    // modifiers travel in the event, so the state of the real keyboard plays no part.
    void moveOverViewport(QPoint point, Qt::KeyboardModifiers modifiers = {}) const {
        QWidget* viewport = outline().viewport();
        QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton, Qt::NoButton, modifiers);
        QApplication::sendEvent(viewport, &move);
    }
};

TEST_F(LayerRowCellsTest, EveryLayerRowHasItsCellsShowingItsLayer) {
    auto group = titledGroup("G");
    page()->rootLayer()->addLayer(group);
    // The new group is among these layers, so a row added after the panel was shown is checked
    // along with the first seven.
    for (const auto& each : page()->rootLayer()->layers()) {
        EXPECT_EQ(cell(*each).objectValue(), each);
        EXPECT_EQ(labelCell(*each).objectValue(), each);
    }
    // A group has no picture of its own, so its cell has no image view at all; code that uses the
    // pointer has to expect null.
    EXPECT_EQ(cell(*group).ui().imageView, nullptr);
    EXPECT_EQ(cell(*layer("L1")).ui().textField->text(), "L1");
    // The placeholder names the kind of layer and is there even though this group has a title.
    EXPECT_EQ(cell(*group).ui().textField->placeholderText(), "Group");
    // Row heights stay the delegate's.
    EXPECT_EQ(outline().visualRect(row(*layer("L1"))).height(), LayerTableModel::itemHeight);
}

TEST_F(LayerRowCellsTest, DescribesOpacityAndBlendMode) {
    auto group = titledGroup("G");
    page()->rootLayer()->addLayer(group);
    struct Case {
        std::string title;
        double opacity;
        std::optional<qic::BlendMode> mode;
        std::optional<QString> description;
    };
    const QString multiply = QString::fromStdString(qic::localizedName(qic::BlendMode::multiply));
    const QString normal = QString::fromStdString(qic::localizedName(qic::BlendMode::normal));
    // The rows run in order and their changes stay. G comes twice: untouched it has no
    // description, and once normal is set it shows that name, unlike L1 and L2, whose unchanged
    // mode is left out. The untouched case therefore has to come first.
    const Case cases[] = {
        {"L1", 1.0, std::nullopt, std::nullopt},
        {"L2", 0.5, std::nullopt, "50%"},
        {"L3", 0.5, qic::BlendMode::multiply, "50% " + multiply},
        {"L4", 1.0, qic::BlendMode::multiply, multiply},
        {"G", 1.0, std::nullopt, std::nullopt},
        {"G", 1.0, qic::BlendMode::normal, normal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title + " " + std::to_string(c.opacity));
        const auto target = layer(c.title);
        target->setOpacity(c.opacity);
        // The mode is set only when the case names one, so that leaving it alone and setting
        // normal are two different cases.
        if (c.mode) {
            target->setBlendMode(*c.mode);
        }
        // The cell takes over changes of its layer through queued events; read before this, it
        // could still show the old description.
        drainPanelEvents();
        const auto& ui = cell(*target).ui();
        EXPECT_EQ(ui.blendModeDescription->isVisible(), c.description.has_value());
        EXPECT_EQ(ui.blendModeButton->isVisible(), c.description.has_value());
        if (c.description) {
            EXPECT_EQ(ui.blendModeDescription->text(), *c.description);
        }
    }
    // Under the pointer the blending and locking buttons show anyway.
    cell(*layer("L1")).setMouseIsOver(true);
    // L1 is at full opacity with its mode untouched, so its button is hidden by the loop's rule
    // and can only be showing because of the pointer.
    EXPECT_TRUE(cell(*layer("L1")).ui().blendModeButton->isVisible());
    EXPECT_TRUE(cell(*layer("L1")).ui().lockingOptionsButton->isVisible());
    cell(*layer("L1")).setMouseIsOver(false);
    EXPECT_FALSE(cell(*layer("L1")).ui().lockingOptionsButton->isVisible());
}

TEST(LayerRowDescriptionTest, PercentagesFollowTheLocale) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // German puts a no-break space between number and sign. An ordinary space looks the same but
    // would let the text wrap there, and fails this comparison.
    EXPECT_EQ(localizedPercentage(0.5), QString::fromUtf8("50\u00a0%"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(localizedPercentage(0.25), "25%");
    QLocale::setDefault(QLocale::system());
}

TEST_F(LayerRowCellsTest, TheEffectsButtonShowsForEffectsOrALowerFill) {
    const auto target = layer("L2");
    EXPECT_FALSE(cell(*target).ui().effectsButton->isVisible());
    // The layer has no effects here; the lowered fill alone has to bring the button up.
    target->setFillOpacity(0.5);
    drainPanelEvents();
    EXPECT_TRUE(cell(*target).ui().effectsButton->isVisible());
    EXPECT_EQ(cell(*target).ui().effectsButton->property("imageName").toString(), "LayerEffectsButton");
}

TEST_F(LayerRowCellsTest, FollowsTitleLocksClippingAndMask) {
    const auto target = layer("L3");
    // The reference is kept through all the changes below, so the cell has to be updated in place
    // and not replaced.
    auto& shown = cell(*target);
    // A layer without a title leaves the text empty and lets the placeholder speak, so that the
    // kind's name does not look like a title someone typed.
    target->setTitle(std::nullopt);
    target->setClipped(true);
    drainPanelEvents();
    EXPECT_EQ(shown.ui().textField->text(), "");
    EXPECT_EQ(shown.ui().textField->placeholderText(), "Layer");
    EXPECT_FALSE(shown.clippingIndicatorIsHidden());
    EXPECT_TRUE(shown.maskThumbnailIsHidden());
    target->setLocks(qik::EditingLocks::positionLocked);
    target->addLayerMask(qik::ImageLayer::NewLayerMaskType::revealingAll);
    // Turning the mask off must not hide its thumbnail: it stays visible and is marked, so that it
    // can be found and turned on again.
    target->setMaskTurnedOn(false);
    drainPanelEvents();
    EXPECT_EQ(shown.ui().lockingOptionsButton->property("imageName").toString(), "lock");
    EXPECT_TRUE(shown.ui().lockingOptionsButton->isVisible());
    EXPECT_FALSE(shown.maskThumbnailIsHidden());
    EXPECT_TRUE(shown.ui().maskThumbnailView->isDisabled());
    // Compares object identity: the thumbnail has to observe the layer's own mask, not a copy that
    // would miss later painting.
    EXPECT_EQ(shown.ui().maskThumbnailView->thumbnailProvider(),
              std::shared_ptr<qik::ThumbnailProvider>(target->layerMask()));
}

TEST_F(LayerRowCellsTest, MarksTheCanvasToolsPaintIntoOnTheMostSelectedLayer) {
    const auto target = layer("L4");
    auto& shown = cell(*target);
    // The host has to be changed before the notice is posted, because the notice names only its
    // sender and the cell must ask the host who is selected.
    host.mostSelected = target;
    fnd::NotificationCenter::defaultCenter().post(
        qik::ImageKitDocumentController::mostSelectedItemDidChangeNotification,
        host.documentControllerNotificationObject());
    // Nothing is drained in between, so the cell has to react while the notice is being posted.
    EXPECT_TRUE(shown.isMostSelected());
    EXPECT_TRUE(shown.ui().imageView->isToolTarget());
    EXPECT_FALSE(shown.ui().maskThumbnailView->isToolTarget());
    // The settings are read, changed in one key and written back whole, which keeps the layer's
    // other settings.
    auto settings = viewSettings(host, *target);
    settings[std::string(qik::ImageLayer::targetCanvasSelectorKey)] =
        std::string(qik::ImageLayer::targetCanvasSelectorMask);
    host.setItemViewSettings(target->identifier(), settings);
    fnd::NotificationCenter::defaultCenter().post(qik::ImageKitDocumentController::targetCanvasDidChangeNotification,
                                                  host.documentControllerNotificationObject());
    drainPanelEvents();
    EXPECT_FALSE(shown.ui().imageView->isToolTarget());
    EXPECT_TRUE(shown.ui().maskThumbnailView->isToolTarget());
    host.mostSelected = layer("L1");
    fnd::NotificationCenter::defaultCenter().post(
        qik::ImageKitDocumentController::mostSelectedItemDidChangeNotification,
        host.documentControllerNotificationObject());
    // L4's stored settings still name the mask. The ring goes because the layer is no longer the
    // most selected one, so both conditions are needed for it.
    EXPECT_FALSE(shown.ui().maskThumbnailView->isToolTarget());
}

TEST_F(LayerRowCellsTest, RebindingStopsTheOldObservationsAndNothingAnimates) {
    const auto first = layer("L1");
    const auto second = layer("L2");
    second->addLayerMask(qik::ImageLayer::NewLayerMaskType::revealingAll);
    second->setClipped(true);
    second->setOpacity(0.25);
    drainPanelEvents();
    auto& shown = cell(*first);
    // Confirms that the cell would animate a change at this point. Without it the check for no
    // animations after rebinding would prove nothing.
    ASSERT_TRUE(shown.isAnimating());
    shown.setObjectValue(second);
    // Running animations are children of the cell, so an empty list means the new layer's state
    // was put in place at once. The checks that follow rely on this and read without draining.
    EXPECT_TRUE(shown.findChildren<QVariantAnimation*>().isEmpty());
    EXPECT_FALSE(shown.maskThumbnailIsHidden());
    EXPECT_TRUE(shown.ui().maskThumbnailView->isVisible());
    EXPECT_EQ(shown.ui().blendModeDescription->text(), "25%");
    first->setTitle("renamed");
    first->setOpacity(0.75);
    // Gives any observation left over from the first layer the chance to arrive. Without draining,
    // the unchanged texts below would not show that it has ended.
    drainPanelEvents();
    EXPECT_EQ(shown.ui().textField->text(), "L2");
    EXPECT_EQ(shown.ui().blendModeDescription->text(), "25%");
    // Later changes of a shown row do animate.
    second->setClipped(false);
    drainPanelEvents();
    EXPECT_FALSE(shown.findChildren<QVariantAnimation*>().isEmpty());
}

TEST_F(LayerRowCellsTest, TheLabelCellPaintsTheLabelAndTheCheckboxFollowsVisibility) {
    const auto target = layer("L2");
    auto& label = labelCell(*target);
    // Each call grabs the cell anew, which makes it paint itself, so a colour is read right after
    // the change without waiting for a paint event.
    const auto paintedAt = [&] { return label.grab().toImage().pixelColor(2, 2); };
    // Taken before any label is set, so that removing the label can be compared with the real
    // background, whatever colour the style gives it.
    const QColor undrawn = paintedAt();
    target->setColorLabel(qik::ColorLabel::red);
    EXPECT_EQ(paintedAt(), colorOfLabel(qik::ColorLabel::red));
    target->setColorLabel(qik::ColorLabel::green);
    EXPECT_EQ(paintedAt(), colorOfLabel(qik::ColorLabel::green));
    target->setColorLabel(qik::ColorLabel::none);
    EXPECT_EQ(paintedAt(), undrawn);
    EXPECT_TRUE(label.checkbox().isChecked());
    target->setTurnedOn(false);
    EXPECT_FALSE(label.checkbox().isChecked());
}

// The checkbox keeps its whole size inside its cell, the cell fills the checkbox column and
// the layer cell stays beside it.
TEST_F(LayerRowCellsTest, TheVisibilityCheckboxHasItsWholeSizeInItsCell) {
    // Used only in the trace, so that a failure names the style; the checkbox's preferred size
    // depends on it.
    const QString styleName = QApplication::style()->name();
    const auto checkAllRows = [&] {
        for (const auto& each : page()->rootLayer()->layers()) {
            SCOPED_TRACE(each->title().value_or(""));
            const QModelIndex index = row(*each).siblingAtColumn(LayerTableModel::checkboxColumn);
            const ColorTableCellView& label = labelCell(*each);
            const QWidget& box = label.checkbox();
            // Both rectangles are in viewport coordinates, as the cell is a child of the viewport,
            // so they can be compared directly.
            EXPECT_EQ(label.geometry(), outline().visualRect(index));
            EXPECT_EQ(box.size(), box.sizeHint());
            EXPECT_TRUE(label.rect().contains(box.geometry()))
                << box.geometry().x() << "," << box.geometry().y() << " " << box.width() << " x " << box.height()
                << " in " << label.width() << " x " << label.height();
            // QRect::right() is the last pixel inside the rectangle. A cell 28 wide at x 0 ends at
            // 27 and passes beside a layer cell that begins at 28.
            EXPECT_LE(label.geometry().right(), cell(*each).geometry().left());
        }
    };
    {
        SCOPED_TRACE(styleName.toStdString());
        checkAllRows();
    }
}

TEST_F(LayerRowCellsTest, TheDragImageShowsTheThumbnailAndTitleOverAHalfClearRow) {
    const auto target = layer("L3");
    auto& shown = cell(*target);
    const QImage image = panel().dragPixmap(row(*target)).toImage();
    ASSERT_FALSE(image.isNull());
    const double scale = image.devicePixelRatio();
    EXPECT_EQ(image.size(), shown.size() * scale);
    // Points are given in the cell's coordinates and turned into image pixels: at a ratio of 2 the
    // point (10, 5) is read at (20, 10).
    const auto at = [&](QPoint point) { return image.pixelColor((QPointF(point) * scale).toPoint()); };
    // The card is known in the image view's coordinates; adding the view's position brings it into
    // those of the cell, which is what the drag image shows.
    const QRectF card = shown.ui().imageView->cardRect().translated(shown.ui().imageView->pos());
    EXPECT_EQ(at(card.center().toPoint()), QColor(Qt::white));
    // A point near the top right corner, away from thumbnail and title. Half of 255 is about 128.
    EXPECT_NEAR(at(QPoint(shown.width() - 2, 2)).alpha(), 128, 2);
    // A section header is not a layer and cannot be dragged, so it gives a null pixmap.
    EXPECT_TRUE(panel().dragPixmap(model().indexOfItem(model().layersSection())).isNull());
}

// ---- The visibility checkbox

class LayerCheckboxTest : public LayerRowCellsTest {
protected:
    // The index counts the root's layers from the bottom, the same order as in visibility(), so
    // checkbox(5) belongs to the sixth value of an expected list.
    [[nodiscard]] LayerCheckbox& checkbox(std::size_t index) const {
        return labelCell(*page()->rootLayer()->layers()[index]).checkbox();
    }
    [[nodiscard]] LayerCheckbox& checkbox(const qik::ImageLayer& layer) const { return labelCell(layer).checkbox(); }
    // Visibility of the root's layers, bottom first.
    [[nodiscard]] std::vector<bool> visibility() const {
        std::vector<bool> out;
        for (const auto& each : page()->rootLayer()->layers()) {
            out.push_back(each->isTurnedOn());
        }
        return out;
    }
    // Returns with the button still down. The box goes on tracking between calls, and the helpers
    // below play the moves and the release of the same gesture.
    void press(LayerCheckbox& box, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mousePress(&box, Qt::LeftButton, modifiers, box.rect().center());
    }
    // Moves the pressed box's pointer over the checkbox column of the layer's row.
    void dragTo(LayerCheckbox& pressed, const qik::ImageLayer& over) {
        // Half the checkbox column across and 20 pixels below the row's top, which is inside the
        // row.
        const QPoint inViewport =
            rowRect(over).topLeft() + QPoint(panel().ui().layerInspectorTable->checkboxColumnWidth() / 2, 20);
        dragToViewportPoint(pressed, inViewport);
    }
    // The move goes to the pressed box even when the point lies over another row, as Qt does while
    // a button is held. The position is mapped through global coordinates and may be negative or
    // beyond the box.
    void dragToViewportPoint(LayerCheckbox& pressed, QPoint inViewport) {
        const QPoint global = outline().viewport()->mapToGlobal(inViewport);
        QTest::mouseMove(&pressed, pressed.mapFromGlobal(global));
    }
    void release(LayerCheckbox& box, QPoint at, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseRelease(&box, Qt::LeftButton, modifiers, at);
    }
    // The release too goes to the box that was pressed, with a position that may lie far outside
    // it.
    void releaseOverViewport(LayerCheckbox& box, QPoint inViewport) {
        release(box, box.mapFromGlobal(outline().viewport()->mapToGlobal(inViewport)));
    }
    void releaseOver(LayerCheckbox& box, const qik::ImageLayer& over) {
        releaseOverViewport(box, rowRect(over).topLeft() +
                                     QPoint(panel().ui().layerInspectorTable->checkboxColumnWidth() / 2, 20));
    }
    // Ends the run loop cycle first, which closes the open undo group, and then names the step on
    // top. An empty string means there is nothing to undo.
    [[nodiscard]] std::string closeStep() const {
        undo().runLoopCycle();
        return undo().canUndo() ? undo().undoActionName() : std::string();
    }
};

TEST_F(LayerCheckboxTest, AClickTogglesWithOneUndoStepAndAReleaseOutsideDoesNothing) {
    auto& box = checkbox(3);
    press(box);
    EXPECT_TRUE(box.isDown());
    release(box, box.rect().center());
    EXPECT_FALSE(box.isTracking());
    EXPECT_FALSE(page()->rootLayer()->layers()[3]->isTurnedOn());
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(closeStep(), "Hide Layer");
    undo().undo();
    EXPECT_TRUE(page()->rootLayer()->layers()[3]->isTurnedOn());

    // Clears what the first click left behind, so that canUndo() below speaks for the second
    // gesture alone.
    undo().removeAllActions();
    press(box);
    // 200 pixels to the right is well outside the box, where letting go cancels the click.
    release(box, box.rect().center() + QPoint(200, 0));
    EXPECT_THAT(visibility(), ElementsAre(true, true, true, true, true, true, true));
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(LayerCheckboxTest, DraggingAcrossSiblingsSetsTheRangeLive) {
    const auto& layers = page()->rootLayer()->layers();
    // One layer is hidden beforehand, to show that a drag leaves alone what lies outside its
    // range. The step is closed and cleared so that it does not count later.
    layers[0]->setTurnedOn(false);
    undo().runLoopCycle();
    undo().removeAllActions();
    auto& box = checkbox(5);
    press(box);
    // The pressed layer 5 was visible, so the drag hides. From 5 to 2 the range covers the indexes
    // 2 to 5; 0 keeps its earlier state.
    dragTo(box, *layers[2]);
    EXPECT_TRUE(box.isDragSwitching());
    EXPECT_THAT(visibility(), ElementsAre(false, true, false, false, false, false, true));
    // The range shrinks to 4 and 5. Layers 2 and 3 get back the state they had at the press, so
    // each move works from that state and not from the last one shown.
    dragTo(box, *layers[4]);
    EXPECT_THAT(visibility(), ElementsAre(false, true, true, true, false, false, true));
    // Back on the pressed row: every sibling as at the press, and a plain button again.
    dragTo(box, *layers[5]);
    EXPECT_FALSE(box.isDragSwitching());
    EXPECT_THAT(visibility(), ElementsAre(false, true, true, true, true, true, true));
    // The layers have changed on screen several times, yet no undo step may exist before the
    // release.
    EXPECT_FALSE(undo().canUndo());
    dragTo(box, *layers[1]);
    releaseOver(box, *layers[1]);
    // Layer 0 was hidden before the gesture and is outside the range 1 to 5, so it must still be
    // hidden after the undo as well.
    EXPECT_THAT(visibility(), ElementsAre(false, false, false, false, false, false, true));
    EXPECT_EQ(closeStep(), "Hide Layer");
    // One Undo restores the whole range.
    undo().undo();
    EXPECT_THAT(visibility(), ElementsAre(false, true, true, true, true, true, true));
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(LayerCheckboxTest, BackOnThePressedRowAReleaseTogglesOnlyThePressedLayer) {
    const auto& layers = page()->rootLayer()->layers();
    auto& box = checkbox(5);
    press(box);
    dragTo(box, *layers[3]);
    dragTo(box, *layers[5]);
    // The release is inside the box after the drag has come back, so it counts as a click: only
    // layer 5 changes and layers 3 and 4 stay visible.
    release(box, box.rect().center());
    EXPECT_THAT(visibility(), ElementsAre(true, true, true, true, true, false, true));
}

TEST_F(LayerCheckboxTest, ARowInsideASiblingGroupTakesTheWholeGroup) {
    auto group = titledGroup("G");
    auto inner = titledLayer("inner");
    group->addLayer(inner);
    page()->rootLayer()->addLayer(group, 1);
    // The nested row has a place in the outline only when its group is open; the drag needs that
    // row's rectangle.
    outline().expand(row(*group));
    undo().runLoopCycle();
    undo().removeAllActions();
    // Root now: L1, G(inner), L2 … L7; press L4 (index 4) and point at the nested row.
    auto& box = checkbox(4);
    press(box);
    // Index 2 is L2, so the range starts as L2 to L4. Moving on to the nested row then adds G at
    // index 1.
    dragTo(box, *page()->rootLayer()->layers()[2]);
    dragTo(box, *inner);
    EXPECT_THAT(visibility(), ElementsAre(true, false, false, false, false, true, true, true));
    // The drag switches siblings of the pressed layer, and here that is the group. The nested
    // layer's own flag is untouched, so it shows again as soon as the group does.
    EXPECT_TRUE(inner->isTurnedOn());
    // The parent group's row and a section header keep the range applied last.
    dragToViewportPoint(box, outline().visualRect(model().indexOfItem(model().backgroundSection())).center());
    EXPECT_THAT(visibility(), ElementsAre(true, false, false, false, false, true, true, true));
    releaseOverViewport(box, outline().visualRect(model().indexOfItem(model().backgroundSection())).center());
    // The release there still records the shown change as one step.
    EXPECT_THAT(visibility(), ElementsAre(true, false, false, false, false, true, true, true));
    EXPECT_EQ(closeStep(), "Hide Layer");
    // The list has eight values, the seven layers and the group, and one undo brings all of them
    // back.
    undo().undo();
    EXPECT_THAT(visibility(), ElementsAre(true, true, true, true, true, true, true, true));
}

TEST_F(LayerCheckboxTest, EscapeDuringADragRestoresEverythingAndBeforeItOnlyBeeps) {
    const auto& layers = page()->rootLayer()->layers();
    auto& box = checkbox(5);
    press(box);
    // Neither key may end the tracking while no drag has begun; the same press then carries on
    // into a drag.
    QTest::keyClick(&box, Qt::Key_Escape);
    QTest::keyClick(&box, Qt::Key_A);
    EXPECT_TRUE(box.isTracking());
    dragTo(box, *layers[2]);
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_FALSE(box.isTracking());
    EXPECT_FALSE(box.isDown());
    EXPECT_THAT(visibility(), ElementsAre(true, true, true, true, true, true, true));
    // Closes the cycle before asking, so that a step still open would be seen. A cancelled drag
    // must leave none.
    undo().runLoopCycle();
    EXPECT_FALSE(undo().canUndo());
    // The release that follows changes nothing.
    release(box, box.rect().center());
    EXPECT_THAT(visibility(), ElementsAre(true, true, true, true, true, true, true));
}

TEST_F(LayerCheckboxTest, OptionClickIsolatesAndOptionWithMoreToggles) {
    struct Case {
        Qt::KeyboardModifiers modifiers;
        bool isolates;
    };
    // Alt or Meta alone isolates; together with Shift or Control the click is an ordinary toggle
    // again.
    const Case cases[] = {
        {Qt::AltModifier, true},
        {Qt::MetaModifier, true},
        {Qt::AltModifier | Qt::ShiftModifier, false},
        {Qt::AltModifier | Qt::ControlModifier, false},
    };
    const auto target = page()->rootLayer()->layers()[2];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.modifiers.toInt());
        host.isolated.clear();
        // Read anew for each case because the toggles add up: the third case hides the layer and
        // the fourth shows it again.
        const bool before = target->isTurnedOn();
        auto& box = checkbox(*target);
        press(box, c.modifiers);
        release(box, box.rect().center(), c.modifiers);
        // The host here only records the request, so in the isolating cases the layer's own
        // visibility must stay as it was.
        EXPECT_EQ(host.isolated.size(), c.isolates ? 1U : 0U);
        EXPECT_EQ(target->isTurnedOn(), c.isolates ? before : !before);
    }
}

TEST_F(LayerCheckboxTest, ALayerOutsideAGroupIsAnInternalInconsistency) {
    auto& box = checkbox(2);
    const auto layer = page()->rootLayer()->layers()[2];
    auto stray = titledLayer("stray");
    // Puts a layer without a parent group into the shown cell. The box needs the siblings for a
    // drag, so the press has to be refused with an error instead of starting to track.
    labelCell(*layer).setObjectValue(stray);
    press(box);
    EXPECT_FALSE(box.isTracking());
    // Expects exactly one error, so the press must not report it twice.
    EXPECT_THAT(host.presentedErrors, ElementsAre("internal inconsistency"));
    EXPECT_TRUE(stray->isTurnedOn());
    // The press is let go: left down, every later pointer move of the program would be a drag.
    release(box, box.rect().center());
}

// ---- The row's hover and clipping band

TEST_F(LayerRowCellsTest, TheRowTellsItsCellWhenThePointerIsOverIt) {
    const auto target = layer("L5");
    const QRect rect = rowRect(*target);
    // A point 4 pixels from the right edge: the hover belongs to the whole row, not just to the
    // part with its controls.
    moveOverViewport(QPoint(rect.right() - 4, rect.center().y()));
    EXPECT_TRUE(cell(*target).mouseIsOver());
    EXPECT_FALSE(cell(*layer("L4")).mouseIsOver());
    moveOverViewport(rowRect(*layer("L4")).center());
    EXPECT_FALSE(cell(*target).mouseIsOver());
    EXPECT_TRUE(cell(*layer("L4")).mouseIsOver());
    // When the pointer leaves the viewport no other row takes over, so the hover has to be cleared
    // by the leave event itself.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(outline().viewport(), &leave);
    EXPECT_FALSE(cell(*layer("L4")).mouseIsOver());
    // A row that comes to lie under the resting pointer after scrolling shows its hover.
    panel().view().resize(360, 200);
    // Lets the smaller size take effect first; without it there might be no room to scroll.
    QApplication::processEvents();
    outline().scrollTo(row(*target), QAbstractItemView::PositionAtTop);
    const QPoint resting = rowRect(*target).center();
    moveOverViewport(resting);
    ASSERT_TRUE(cell(*target).mouseIsOver());
    // No mouse event follows this line. The rows move under a resting pointer, so the outline has
    // to work out the hovered row again because of the scrolling.
    outline().scrollTo(row(*layer("L4")), QAbstractItemView::PositionAtTop);
    const auto* under = model().item(outline().indexAt(resting));
    ASSERT_NE(under, nullptr);
    ASSERT_NE(under->layer, nullptr);
    const auto* now = under->layer.get();
    // Makes sure another row really came under the point; had nothing moved, the checks below
    // would contradict each other.
    ASSERT_NE(now, target.get());
    EXPECT_TRUE(cell(*now).mouseIsOver());
    EXPECT_FALSE(cell(*target).mouseIsOver());
}

TEST_F(LayerRowCellsTest, OptionOverTheBottomBandShowsTheClippingCursor) {
    auto* viewport = outline().viewport();
    // Bitmap cursors all share one shape value, so the pixmaps' cache keys are compared too.
    // Copies of a pixmap keep its key, which tells this cursor from any other bitmap cursor.
    const auto isClippingCursor = [&] {
        return viewport->cursor().shape() == Qt::BitmapCursor &&
               viewport->cursor().pixmap().cacheKey() == clippingCursor().pixmap().cacheKey();
    };
    const QRect top = rowRect(*layer("L7"));
    // 3 pixels above the row's lower edge, inside the band where a layer is clipped to the one
    // below.
    const QPoint band(top.right() - 4, top.bottom() - 3);
    moveOverViewport(band);
    EXPECT_FALSE(isClippingCursor());
    // Pressing and releasing Alt at rest switches it.
    QTest::keyPress(&outline(), Qt::Key_Alt, Qt::AltModifier);
    // A key event has no position, so the outline has to judge by where the pointer was last seen.
    EXPECT_TRUE(isClippingCursor());
    QTest::keyRelease(&outline(), Qt::Key_Alt, Qt::NoModifier);
    EXPECT_FALSE(isClippingCursor());
    // Meta counts as Option; higher in the row, or over the group's bottom layer: the arrow.
    moveOverViewport(band, Qt::MetaModifier);
    EXPECT_TRUE(isClippingCursor());
    moveOverViewport(QPoint(top.right() - 4, top.top() + 10), Qt::AltModifier);
    EXPECT_FALSE(isClippingCursor());
    const QRect bottom = rowRect(*layer("L1"));
    // The same place in the lowest row: L1 has no layer beneath it to be clipped to, so the band
    // does nothing there.
    moveOverViewport(QPoint(bottom.right() - 4, bottom.bottom() - 3), Qt::AltModifier);
    EXPECT_FALSE(isClippingCursor());
}

TEST_F(LayerRowCellsTest, AnOptionClickInTheBandClipsWithoutSelecting) {
    const auto target = layer("L5");
    const auto selectedBefore = selectedTitles();
    const QRect rect = rowRect(*target);
    // Over the row's cell widget, where its controls are.
    const QPoint band(rect.center().x(), rect.bottom() - 2);
    // The click is sent to the innermost widget at the point, as a real one would be. A click sent
    // to the viewport would pass even if the cell's controls swallowed it.
    QWidget* under = outline().viewport()->childAt(band);
    ASSERT_NE(under, nullptr);
    QTest::mouseClick(under, Qt::LeftButton, Qt::AltModifier, under->mapFrom(outline().viewport(), band));
    EXPECT_TRUE(target->isClipped());
    EXPECT_EQ(selectedTitles(), selectedBefore);
    // The click has to leave a step of its own, named after the clipping.
    EXPECT_EQ(lastUndoName(), "Clip To Content Below");
    // A click higher in the row selects it.
    const QPoint higher(rect.right() - 40, rect.top() + 10);
    // No modifier and a point above the band: an ordinary click selects the row and must not undo
    // the clipping.
    QTest::mouseClick(outline().viewport(), Qt::LeftButton, {}, higher);
    EXPECT_THAT(selectedTitles(), ElementsAre("L5"));
    EXPECT_TRUE(target->isClipped());
}

} // namespace
} // namespace corvalo::test

namespace corvalo::test {
namespace {

// Rows of every kind for people to look at (never compared); run under a virtual X server
// by the LayerRows.screenshot test, and offscreen with the others.
class LayerRowsScreenshot : public LayerPanelTest {};

TEST_F(LayerRowsScreenshot, RowsOfEveryKind) {
    makeDocument(1, 3);
    {
        // The guard lasts until the closing brace, so the document's preparation stays inside the
        // block.
        fnd::UndoRegistrationOff off(page()->undoManager());
        auto group = titledGroup("Group");
        group->addLayer(titledLayer("Inside"));
        page()->rootLayer()->addLayer(group);
        auto clipped = titledLayer("Clipped");
        page()->rootLayer()->addLayer(clipped);
        clipped->setClipped(true);
        clipped->setOpacity(0.5);
        clipped->setBlendMode(qic::BlendMode::multiply);
        layer("L2")->addLayerMask(qik::ImageLayer::NewLayerMaskType::revealingAll);
        layer("L2")->setColorLabel(qik::ColorLabel::blue);
        layer("L1")->setTurnedOn(false);
        layer("L3")->setLocks(qik::EditingLocks::positionLocked);
        page()->addSavedSelectionMask(titledMask("Horizon"), 0);
    }
    panel().view().resize(360, 1100);
    panel().view().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel().view()));
    // Opens the group so that the layer inside it has a row in the picture too.
    panel().ui().layerInspectorTable->expandAll();
    // The changes made before showing end their animations first.
    QTest::qWait(400);
    // Comes after the wait, so that what the ended animations leave to lay out or paint is done
    // before the picture is taken.
    ui::test::settle();
    EXPECT_TRUE(ui::test::screenshotLooksRight(panel().view(), "LayerRows"));
}

} // namespace
} // namespace corvalo::test
