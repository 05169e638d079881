/*
 * Checks the helpers for sliders, animations, layout, drawing and file promises, mostly against
 * worked numbers. The animation tests share a window with one child and hold what they watch in
 * guarded pointers, because animations and overlays delete themselves when done: the pointer
 * turning null is the sign of the end. The file promise tests use two small delegates, one of
 * which counts its writes, to show when a file is really made.
 */
#include "QuorvinToolKit/UI/Extensions/Animations.hpp"
#include "QuorvinToolKit/UI/Extensions/Drawing.hpp"
#include "QuorvinToolKit/UI/Extensions/FilePromise.hpp"
#include "QuorvinToolKit/UI/Extensions/Layout.hpp"
#include "QuorvinToolKit/UI/Extensions/Slider.hpp"
#include "QuorvinToolKit/UI/Tests/StillStyle.hpp"

#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace std::chrono_literals;
using namespace qtk::ui;
using ::ui::test::waitUntil;

// With 0, 1 and 10, the lower half of the track covers 0 to 1 and the upper half 1 to 10. Position
// 0.25 is half of the lower half and gives 0.5; 0.75 is half of the upper one and gives 1 + 9 / 2
// = 5.5. Each pair is checked in both directions.
TEST(CenteredSlider, MapsTheTwoHalvesOfTheTrackAroundTheCentre) {
    struct Case {
        double position;
        double value;
    };
    for (const Case c : {Case{0, 0}, Case{0.25, 0.5}, Case{0.5, 1}, Case{0.75, 5.5}, Case{1, 10}}) {
        SCOPED_TRACE(c.position);
        EXPECT_DOUBLE_EQ(centeredValue(c.position, 0, 1, 10), c.value);
        EXPECT_DOUBLE_EQ(centeredPosition(c.value, 0, 1, 10), c.position);
    }
    // A slider of 0 … 1000 steps reads and sets through its own range.
    QSlider slider(Qt::Horizontal);
    slider.setRange(0, 1000);
    // 750 of 1000 steps is position 0.75, hence 5.5 as in the table above.
    slider.setValue(750);
    EXPECT_DOUBLE_EQ(doubleValue(slider, 0, 1, 10), 5.5);
    slider.setValue(250);
    EXPECT_DOUBLE_EQ(doubleValue(slider, 0, 1, 10), 0.5);
    setDoubleValue(slider, 1, 0, 1, 10);
    EXPECT_EQ(slider.value(), 500);
    setDoubleValue(slider, 5.5, 0, 1, 10);
    EXPECT_EQ(slider.value(), 750);
    setDoubleValue(slider, 20, 0, 1, 10);
    EXPECT_EQ(slider.value(), 1000) << "the slider keeps within its range";
}

// The order is strict: the first call has the centre equal to the minimum, which leaves a half
// without any extent, and the second has it above the maximum. Each statement runs in a child
// process, so the abort does not end the test program.
TEST(CenteredSliderDeathTest, RangesOutOfOrderAreProgrammingErrors) {
    EXPECT_DEATH((void)centeredValue(0.5, 1, 1, 10), "min < center < max");
    EXPECT_DEATH((void)centeredPosition(3, 0, 10, 5), "min < center < max");
}

class Animations : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(300, 200);
        view = new QWidget(&window);
        view->setGeometry(50, 50, 100, 40);
        view->setAutoFillBackground(true);
        window.show();
    }
    QWidget window;
    QWidget* view = nullptr;
};

// For a width of 100 the picture swings by 5 % each way, then by half of that, and settles at its
// true size.
TEST_F(Animations, ThrobPulsesAViewOfWidth100ThroughItsScalesIn330Milliseconds) {
    const std::vector<double> expected{1.05, 0.95, 1.025, 0.975, 1};
    const auto scales = throbScales(100);
    ASSERT_EQ(scales.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(scales[i], expected[i]);
    }
    // Started before the animation, so the time measured at the end cannot fall short of the
    // animation's own duration.
    QElapsedTimer clock;
    clock.start();
    // The guarded pointer turns null when the animation deletes itself; a plain pointer would
    // dangle after the wait below.
    QPointer<QVariantAnimation> animation = throb(*view);
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->duration(), 330);
    const auto frames = animation->keyValues();
    ASSERT_EQ(frames.size(), 5);
    // Five key values spread evenly over the run lie at 0, 0.25, 0.5, 0.75 and 1.
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(frames[i].first, i / 4.0);
        EXPECT_DOUBLE_EQ(frames[i].second.toDouble(), expected[static_cast<std::size_t>(i)]);
    }
    // The view's picture moves; the view itself keeps its geometry and is hidden meanwhile.
    EXPECT_NE(view->graphicsEffect(), nullptr);
    EXPECT_EQ(view->geometry(), QRect(50, 50, 100, 40));
    ASSERT_TRUE(waitUntil([&] { return !animation; }, 2s));
    EXPECT_GE(clock.elapsed(), 330);
    EXPECT_EQ(view->graphicsEffect(), nullptr);
    EXPECT_EQ(view->geometry(), QRect(50, 50, 100, 40));
    // The view is the window's only lasting child, so a count of 1 means nothing was left behind.
    EXPECT_EQ(window.findChildren<QWidget*>().size(), 1) << "the overlay is gone";
}

// The offsets are absolute and swing 5 to each side, then 2.5, and end at 0, so the view comes to
// rest where it began.
TEST_F(Animations, ShakeRunsItsOffsetsAndNothingMovesUnderReducedMotion) {
    QPointer<QVariantAnimation> shaking = shake(*view);
    ASSERT_TRUE(shaking);
    EXPECT_EQ(shaking->duration(), 250);
    EXPECT_DOUBLE_EQ(shaking->keyValueAt(0).toDouble(), -5);
    EXPECT_DOUBLE_EQ(shaking->keyValueAt(0.25).toDouble(), 5);
    EXPECT_DOUBLE_EQ(shaking->keyValueAt(0.5).toDouble(), -2.5);
    EXPECT_DOUBLE_EQ(shaking->keyValueAt(0.75).toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(shaking->keyValueAt(1).toDouble(), 0);
    ASSERT_TRUE(waitUntil([&] { return !shaking; }, 2s));

    qtk::ui::test::StillStyle still;
    // A style set on a widget does not pass to its children, so window and view each need it.
    window.setStyle(&still);
    view->setStyle(&still);
    // Under reduced motion there is no animation object at all, so callers must expect null.
    EXPECT_EQ(throb(*view), nullptr);
    EXPECT_EQ(shake(*view), nullptr);
    EXPECT_EQ(throbWindow(window), nullptr);
    EXPECT_EQ(view->graphicsEffect(), nullptr);
    EXPECT_EQ(window.findChildren<QWidget*>().size(), 1);
    // The window outlives this local style and must not keep a pointer to it.
    view->setStyle(nullptr);
    window.setStyle(nullptr);
}

TEST_F(Animations, WindowThrobShowsAnOverlayLargerByAMarginThatCloses) {
    // Taken before the overlay exists, to show at the end that no top-level widget remains.
    const auto before = QApplication::topLevelWidgets().size();
    QPointer<QVariantAnimation> animation = throbWindow(window);
    ASSERT_TRUE(animation);
    QWidget* overlay = nullptr;
    // The overlay is a window of its own and not a child, so it is found as the one other visible
    // top-level widget.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != &window && w->isVisible()) {
            overlay = w;
        }
    }
    ASSERT_NE(overlay, nullptr);
    // 16 pixels on each side turn the window's 300 by 200 into an overlay of 332 by 232, which
    // leaves room for the picture to grow beyond the window.
    EXPECT_EQ(overlay->geometry(), window.geometry().adjusted(-16, -16, 16, 16));
    QPointer<QWidget> watched(overlay);
    ASSERT_TRUE(waitUntil([&] { return !watched; }, 2s));
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);

    QWidget hidden;
    EXPECT_EQ(throbWindow(hidden), nullptr);
}

TEST(FullsizeSubviews, FollowTheirParentAndStackInTheAskedOrder) {
    QWidget parent;
    parent.resize(200, 100);
    auto* back = new QWidget;
    auto* front = new QWidget;
    auto* middle = new QWidget;
    addSubviewFullsize(parent, *back);
    addSubviewFullsize(parent, *front);
    // Added last, yet placed directly above the back one and so beneath the front one. Creation
    // order and stacking order differ here on purpose.
    addSubviewFullsize(parent, *middle, WindowOrderingMode::above, back);
    parent.show();
    parent.resize(320, 240);
    QApplication::processEvents();
    for (QWidget* child : {back, front, middle}) {
        EXPECT_EQ(child->geometry(), QRect(0, 0, 320, 240));
    }
    // Qt keeps child widgets in stacking order from bottom to top, so the indexes tell which one
    // covers which.
    const auto order = parent.children();
    EXPECT_LT(order.indexOf(back), order.indexOf(middle));
    EXPECT_LT(order.indexOf(middle), order.indexOf(front));

    // A parent that already lays out its children another way still gets a full-size child.
    QWidget other;
    // A widget can have only one layout, and this one takes that place before the full-size child
    // is added.
    new QHBoxLayout(&other);
    auto* cover = new QWidget;
    addSubviewFullsize(other, *cover, WindowOrderingMode::below, nullptr);
    other.resize(150, 50);
    other.show();
    QApplication::processEvents();
    EXPECT_EQ(cover->geometry(), QRect(0, 0, 150, 50));
}

TEST(AccentGradient, RunsFromTheAccentTowardsWhite) {
    const QGradientStops stops = controlAccentGradient();
    ASSERT_EQ(stops.size(), 2);
    const QColor accent = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_EQ(stops[0].first, 0.0);
    EXPECT_EQ(stops[0].second, accent);
    EXPECT_EQ(stops[1].first, 1.0);
    // The second stop moves each channel 33 % of the way to 1: a channel of 0.2 becomes 0.2 + 0.8
    // * 0.33 = 0.464. The tolerance allows for the rounding in QColor.
    EXPECT_NEAR(stops[1].second.redF(), accent.redF() + (1 - accent.redF()) * 0.33, 1e-3);
    EXPECT_NEAR(stops[1].second.blueF(), accent.blueF() + (1 - accent.blueF()) * 0.33, 1e-3);
}

TEST(ImageDrawing, ScalesDownToFitCentredAndNeverUp) {
    QImage wide(200, 100, QImage::Format_ARGB32_Premultiplied);
    wide.fill(Qt::red);
    QImage canvas(100, 100, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the canvas is read or filled again.
        QPainter painter(&canvas);
        drawImage(painter, wide, QRectF(0, 0, 100, 100), BackgroundStyle::normal);
    }
    // 200 × 100 into 100 × 100: 100 × 50 in the middle.
    EXPECT_EQ(canvas.pixelColor(50, 20).alpha(), 0);
    // The scaled picture is 50 high and starts at (100 - 50) / 2 = 25, so it covers rows 25 to 74.
    // Rows 30 and 70 lie inside, 20 and 80 outside.
    EXPECT_EQ(canvas.pixelColor(50, 30), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(50, 70), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(50, 80).alpha(), 0);

    QImage small(10, 10, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::blue);
    // Wipes the red picture, which would otherwise show around the small one.
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        drawImage(painter, small, QRectF(0, 0, 100, 100), BackgroundStyle::normal);
    }
    EXPECT_EQ(canvas.pixelColor(50, 50), QColor(Qt::blue));
    // At its own size of 10 the picture covers columns 45 to 54, so 44 and 56 must stay empty.
    EXPECT_EQ(canvas.pixelColor(44, 50).alpha(), 0);
    EXPECT_EQ(canvas.pixelColor(56, 50).alpha(), 0);
}

// Offers a name that climbs out of its folder and counts the writes, so that tests can see both
// how the name is handled and when the file is made.
struct PromiseOfText final : FilePromiseDelegate {
    int writes = 0;
    std::string promisedFileName() const override { return "../Layer 1.txt"; }
    void writePromise(const std::filesystem::path& file) override {
        ++writes;
        std::ofstream(file) << "pixels";
    }
    QStringList writableTypes() const override { return {"image/png", "text/plain;charset=utf-8"}; }
    QVariant pasteboardPropertyList(const QString& type) const override {
        return QByteArray("data of " + type.toUtf8());
    }
};

// Differs from the other delegate in naming its promised file types, which makes the writer offer
// one format more.
struct PromiseOfPicture final : FilePromiseDelegate {
    std::string promisedFileName() const override { return "Picture.png"; }
    void writePromise(const std::filesystem::path& file) override { std::ofstream(file) << "png"; }
    QStringList writableTypes() const override { return {"image/png"}; }
    QVariant pasteboardPropertyList(const QString&) const override { return QByteArray("png"); }
    QStringList promisedFileTypes() const override { return {"public.png", "public.image"}; }
};

TEST(FilePromise, NamesThePromisedTypesWhenTheDelegateDoes) {
    ExtendedFilePromisingPasteboardWriter writer(std::make_shared<PromiseOfPicture>());
    EXPECT_EQ(
        writer.formats(),
        (QStringList{"text/uri-list", ExtendedFilePromisingPasteboardWriter::promisedFileTypesType, "image/png"}));
    // Several types travel as one block of bytes, one type to a line.
    EXPECT_EQ(writer.data(ExtendedFilePromisingPasteboardWriter::promisedFileTypesType),
              QByteArray("public.png\npublic.image"));
    ExtendedFilePromisingPasteboardWriter plain(std::make_shared<PromiseOfText>());
    EXPECT_FALSE(plain.hasFormat(ExtendedFilePromisingPasteboardWriter::promisedFileTypesType));
}

TEST(FilePromise, WritesTheFileOnlyWhenTheTargetAsksAndCarriesTheOtherTypes) {
    auto delegate = std::make_shared<PromiseOfText>();
    ExtendedFilePromisingPasteboardWriter writer(delegate);
    EXPECT_EQ(writer.formats(), (QStringList{"text/uri-list", "image/png", "text/plain;charset=utf-8"}));
    EXPECT_EQ(writer.data("image/png"), QByteArray("data of image/png"));
    // The delegate would answer for any type, so the empty result shows that the writer passes on
    // only types listed as writable.
    EXPECT_TRUE(writer.data("application/x-other").isEmpty());
    EXPECT_EQ(delegate->writes, 0);

    // Asking for the URLs is what makes the file; listing formats and reading other data has left
    // the count at 0.
    const QList<QUrl> urls = writer.urls();
    ASSERT_EQ(urls.size(), 1);
    const std::filesystem::path file = urls[0].toLocalFile().toStdString();
    EXPECT_EQ(file.filename(), "Layer 1.txt") << "the name cannot leave the fresh folder";
    std::ifstream in(file);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "pixels");
    // The entry in a URI list ends with a line break, which is trimmed for the comparison. The
    // count of 1 that follows shows that this second request reuses the file.
    EXPECT_EQ(writer.data("text/uri-list").trimmed(), urls[0].toEncoded());
    EXPECT_EQ(delegate->writes, 1);
    std::filesystem::remove_all(file.parent_path());
}

} // namespace
