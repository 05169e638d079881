// The colour loupe: the captured square at whole and fractional device pixel ratios, what it
// captures of our own windows, the colour it answers over a canvas (the canvas's own pixel in
// the page's space, device RGB on a mask, nothing outside the image) and over another of our
// panels (the captured colour), and a failed capture still drawing its disc and ring.
#include "QuorvinImageKit/UI/Tools/LoupeView.hpp"

#include "Platform/foundation/UserDefaults.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using qik::ui::LoupeView;

// An image at the origin of its page, intent image or mask.
class FixedImage final : public qic::ImageProvider {
public:
    explicit FixedImage(qic::Image image) : m_image(std::move(image)) {}
    [[nodiscard]] cg::Rect outputImageExtent() const override { return m_image.ciImage().extent(); }
    [[nodiscard]] qic::Image outputImage(const qic::RenderContext&) const override { return m_image; }

private:
    qic::Image m_image;
};

// A view that shows its page at 1:1 from its top-left corner.
class PageView final : public QWidget, public qik::ImageKitView {
public:
    std::shared_ptr<qik::Page> shownPage;
    std::shared_ptr<qic::ImageProvider> item;

    [[nodiscard]] cg::Rect bounds() const override { return {{0, 0}, {double(width()), double(height())}}; }
    [[nodiscard]] cg::Rect visibleRect() const override { return bounds(); }
    [[nodiscard]] double zoomFactor() const override { return 1; }
    [[nodiscard]] bool isInPanningMode() const override { return false; }
    void setInPanningMode(bool) override {}
    [[nodiscard]] std::shared_ptr<qik::Page> page() const override { return shownPage; }
    [[nodiscard]] std::shared_ptr<qic::ImageProvider> focusedItem() const override { return item; }
    [[nodiscard]] cg::Point convertPointFromWindow(const cg::Point& p) const override {
        const QPoint local = mapFrom(window(), QPoint(int(p.x), window()->height() - int(p.y)));
        return {double(local.x()), double(height() - local.y())};
    }
    [[nodiscard]] cg::Point convertPointToPage(const cg::Point& p) const override { return {p.x, height() - p.y}; }
    [[nodiscard]] cg::Point convertPointFromPage(const cg::Point& p) const override { return {p.x, height() - p.y}; }
    [[nodiscard]] cg::Rect convertRectToPage(const cg::Rect& r) const override { return r; }
    [[nodiscard]] cg::Rect convertRectFromPage(const cg::Rect& r) const override { return r; }

protected:
    // On screen the view shows blue, whatever the page holds: the loupe must not read this.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::blue); }
};

class Swatch final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 255, 0)); }
};

class LoupeViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        defaults = fnd::UserDefaults::makeForTesting();
        page->setColorSpace(cg::ColorSpace::displayP3());
        view = new PageView;
        view->shownPage = page;
        view->item = std::make_shared<FixedImage>(
            qic::Image::image(ci::Image::constant({1, 0, 0, 1}).cropped({{0, 0}, {50, 50}})));
        auto* swatch = new Swatch;
        view->setParent(&host);
        swatch->setParent(&host);
        view->setGeometry(0, 0, 100, 100);
        swatch->setGeometry(100, 0, 100, 100);
        host.setGeometry(40, 40, 200, 100);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        loupe = std::make_unique<LoupeView>(*defaults);
        loupe->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        loupe->resize(64, 64);
        loupe->move(400, 400);
        loupe->pointerLocation = [this]() -> std::optional<QPoint> { return pointer; };
        loupe->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(loupe.get()));
    }
    void TearDown() override {
        loupe.reset();
        ui::test::settle();
    }
    // A point of the host window, in global coordinates.
    [[nodiscard]] QPoint at(int x, int y) const { return host.mapToGlobal(QPoint(x, y)); }

    std::unique_ptr<fnd::UserDefaults> defaults;
    std::shared_ptr<qik::Page> page = qik::Page::make();
    QWidget host;
    PageView* view = nullptr;
    std::unique_ptr<LoupeView> loupe;
    std::optional<QPoint> pointer;
};

TEST(LoupeCaptureRect, EightDevicePixelsAroundThePointersPixel) {
    struct Case {
        double scale;
        double side;
        double left;
    };
    for (const auto [scale, side, left] :
         {Case{1, 17, 92}, Case{2, 9, 96}, Case{1.5, 12, 100 - 16.0 / 3}, Case{0, 17, 92}}) {
        const QRectF rect = LoupeView::captureRect(QPointF(100.4, 50.7), scale);
        EXPECT_DOUBLE_EQ(rect.width(), side) << scale;
        EXPECT_DOUBLE_EQ(rect.height(), side) << scale;
        const double effective = scale > 0 ? scale : 1;
        // Whole device pixels: origin and side.
        EXPECT_DOUBLE_EQ(std::round(rect.x() * effective), rect.x() * effective) << scale;
        EXPECT_DOUBLE_EQ(std::round(rect.width() * effective), rect.width() * effective) << scale;
        EXPECT_NEAR(rect.x(), left, 1.0 / effective) << scale;
    }
}

TEST_F(LoupeViewTest, OutsideSamplingFollowsTheDefaultOnlyWhereTheScreenCanBeRead) {
    EXPECT_FALSE(loupe->isSamplingOutsideAllowed());
    defaults->set(LoupeView::allowSamplingOutsidePrefKey, true);
    const LoupeView allowed(*defaults);
    EXPECT_EQ(allowed.isSamplingOutsideAllowed(), QGuiApplication::platformName() == "xcb");
}

TEST_F(LoupeViewTest, OverACanvasTheCanvasPixelInThePagesSpace) {
    pointer = at(10, 10);
    loupe->updateDisplayImage();
    ASSERT_TRUE(loupe->displayImage());
    const double scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    EXPECT_EQ(loupe->displayImage()->width(),
              static_cast<int>(std::lround(LoupeView::captureRect(*pointer, scale).width() * scale)));
    // The capture shows what is on screen: the view's blue.
    const QImage& shown = *loupe->displayImage();
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::blue));
    EXPECT_FLOAT_EQ(loupe->lastColorSample().color.blueComponent, 1);

    auto sample = loupe->sampleColorAtMouse();
    ASSERT_TRUE(sample);
    EXPECT_FLOAT_EQ(sample->color.redComponent, 1);
    EXPECT_FLOAT_EQ(sample->color.blueComponent, 0);
    EXPECT_TRUE(sample->colorSpace == cg::ColorSpace::displayP3());

    // A mask is read in device RGB.
    view->item = std::make_shared<FixedImage>(
        qic::Image::mask(ci::Image::constant({0.5, 0.5, 0.5, 1}).cropped({{0, 0}, {50, 50}})));
    sample = loupe->sampleColorAtMouse();
    ASSERT_TRUE(sample);
    EXPECT_TRUE(sample->colorSpace == cg::ColorSpace::deviceRGB());
    EXPECT_NEAR(sample->color.redComponent, 0.5, 1e-3);

    // Over the canvas but outside the image: nothing, not the screen's blue.
    pointer = at(80, 20);
    loupe->updateDisplayImage();
    EXPECT_FALSE(loupe->sampleColorAtMouse());
    // Without a page or focused item the screen's colour answers.
    view->item.reset();
    sample = loupe->sampleColorAtMouse();
    ASSERT_TRUE(sample);
    EXPECT_FLOAT_EQ(sample->color.blueComponent, 1);
}

TEST_F(LoupeViewTest, OverAnotherPanelTheCapturedColour) {
    pointer = at(150, 50);
    loupe->updateDisplayImage();
    const auto sample = loupe->sampleColorAtMouse();
    ASSERT_TRUE(sample);
    EXPECT_FLOAT_EQ(sample->color.redComponent, 0);
    EXPECT_FLOAT_EQ(sample->color.greenComponent, 1);
    EXPECT_FLOAT_EQ(sample->color.alphaComponent, 1);
    EXPECT_TRUE(sample->colorSpace == cg::ColorSpace::deviceRGB());
    // Outside all our windows the square is empty and clear.
    pointer = QPoint(1500, 1500);
    loupe->updateDisplayImage();
    ASSERT_TRUE(loupe->displayImage());
    EXPECT_EQ(loupe->displayImage()->pixelColor(8, 8).alpha(), 0);
    // The sample follows the capture: the clear centre.
    EXPECT_FLOAT_EQ(loupe->lastColorSample().color.alphaComponent, 0);
}

TEST_F(LoupeViewTest, WithoutAPointerTheLoupeStillDrawsItsDiscAndTheLastRing) {
    pointer = at(150, 50);
    loupe->updateDisplayImage();
    ASSERT_TRUE(loupe->displayImage());
    pointer.reset();
    loupe->updateDisplayImage();
    EXPECT_FALSE(loupe->displayImage());
    EXPECT_FALSE(loupe->sampleColorAtMouse());
    QImage image(loupe->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    loupe->render(&image);
    // Grey inside, the green ring (at three quarters) at the rim, clear outside the disc.
    EXPECT_EQ(image.pixelColor(32, 32), QColor(0x8e, 0x8e, 0x93));
    const QColor rim = image.pixelColor(32, 3);
    EXPECT_GT(rim.green(), 200);
    EXPECT_LT(rim.red(), 80);
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);
    // A new sample of the same colour asks no redraw; the stored pair is kept either way.
    const auto before = loupe->lastColorSample();
    loupe->setLastColorSample(before);
    EXPECT_TRUE(loupe->lastColorSample().color == before.color);
}

TEST_F(LoupeViewTest, TheEnlargedCaptureFramesItsCentrePixel) {
    pointer = at(99, 50); // the centre pixel is the view's last column, the swatch to its right
    loupe->updateDisplayImage();
    ASSERT_TRUE(loupe->displayImage());
    QImage image(loupe->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    loupe->render(&image);
    const double cell = 64.0 / loupe->displayImage()->width();
    const double centre = cell * std::floor(loupe->displayImage()->width() * 0.5);
    const int middle = static_cast<int>(centre + cell / 2);
    // Inside the centre cell the capture's blue, a cell to its right the swatch's green:
    // nearest neighbour, no blend between them.
    EXPECT_EQ(image.pixelColor(middle, middle), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(static_cast<int>(centre + cell * 1.6), middle), QColor(0, 255, 0));
    // The frame round the cell, white excluded over blue: yellow.
    int yellow = 0;
    for (int x = static_cast<int>(centre) - 1; x <= middle; ++x) {
        yellow += image.pixelColor(x, middle) == QColor(255, 255, 0) ? 1 : 0;
    }
    EXPECT_EQ(yellow, 1);
}

} // namespace
