/*
 * Checks the preview window's contents from image to screen: how the zoom is chosen, where the
 * image view is placed, what is painted, and what happens when a document cannot be read. Some
 * tests hand a QImage straight to showImage; others write a small property list with a JPEG under
 * the Preview key and go through the file loading calls. Layout and callbacks run on the event
 * loop, so tests settle or wait before they look at results that depend on it.
 */
#include "Glimmora/UI/PreviewViewController.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageDestination.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <gtest/gtest.h>

#include <QScrollBar>

#include <fstream>

namespace {

using glimmora::PreviewViewController;

QImage filled(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

// Makes the visible area exactly `size` (the frame around it added).
void showWithVisibleArea(PreviewViewController& controller, QSize size) {
    // The frame takes its width on both sides, so a visible width of 400 with a frame of 1 needs a
    // widget 402 wide.
    const int frame = 2 * controller.frameWidth();
    controller.resize(size + QSize(frame, frame));
    controller.show();
    ui::test::settle();
}

// Shows the empty controller first, so the fit can happen as soon as showImage supplies a picture.
// The expected zoom is the smaller ratio of visible size to image size, which keeps the whole
// picture in view.
TEST(PreviewViewController, ZoomsOnceToFitAndCentresWhatIsSmaller) {
    struct Case {
        QSize image;
        QSize visible;
        double magnification;
    };
    // The second case gives 800 / 4000 = 0.2 across and 600 / 1000 = 0.6 down; 0.2 wins and the
    // view becomes 800 x 200.
    const Case cases[] = {
        {{100, 50}, {400, 400}, 4.0}, // the smaller of 4 and 8
        {{4000, 1000}, {800, 600}, 0.2},
        {{300, 300}, {300, 300}, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image.width());
        PreviewViewController controller;
        showWithVisibleArea(controller, c.visible);
        controller.showImage(filled(c.image.width(), c.image.height(), Qt::red));
        ui::test::settle();
        EXPECT_TRUE(controller.didZoomToFit());
        EXPECT_NEAR(controller.magnification(), c.magnification, 1e-9);
        const QRect shown = controller.ui().imageView->geometry();
        EXPECT_EQ(shown.size(), QSize(int(std::lround(c.image.width() * c.magnification)),
                                      int(std::lround(c.image.height() * c.magnification))));
        EXPECT_EQ(shown.center(), controller.viewport()->rect().center());
    }
}

// Covers the other order, image first and size later: the fit has to wait for the first show and
// must not be repeated by a resize.
TEST(PreviewViewController, BeforeTheViewHasASizeNothingIsZoomedAndResizingLaterKeepsTheZoom) {
    PreviewViewController controller;
    controller.showImage(filled(100, 50, Qt::blue));
    EXPECT_FALSE(controller.didZoomToFit()) << "not shown yet";
    showWithVisibleArea(controller, {400, 400});
    EXPECT_TRUE(controller.didZoomToFit());
    EXPECT_DOUBLE_EQ(controller.magnification(), 4.0);
    // A fresh fit here would give 200 / 100 = 2, so a zoom that is still 4 shows that the resize
    // did not fit again.
    showWithVisibleArea(controller, {200, 300});
    EXPECT_DOUBLE_EQ(controller.magnification(), 4.0) << "the user's zoom is left alone";
    // A new preview is fitted again.
    controller.showImage(filled(50, 50, Qt::blue));
    // The fit for the new image is the smaller of 200 / 50 = 4 and 300 / 50 = 6, which is 4 as
    // well.
    EXPECT_DOUBLE_EQ(controller.magnification(), 4.0);
    EXPECT_TRUE(controller.didZoomToFit());
}

TEST(PreviewViewController, LargerInOneDirectionIsCentredOnlyInTheOther) {
    PreviewViewController controller;
    showWithVisibleArea(controller, {400, 400});
    controller.showImage(filled(100, 20, Qt::green));
    controller.setMagnification(8); // 800 x 160
    ui::test::settle();
    const QRect shown = controller.ui().imageView->geometry();
    const QRect visible = controller.viewport()->rect();
    EXPECT_EQ(shown.size(), QSize(800, 160));
    EXPECT_EQ(shown.left(), 0) << "scrolled to its start, not centred";
    EXPECT_GT(controller.horizontalScrollBar()->maximum(), 0);
    EXPECT_NEAR(shown.center().y(), visible.center().y(), 1);
}

TEST(PreviewViewController, MagnifiedPixelsStaySharp) {
    PreviewViewController controller;
    QImage image(2, 1, QImage::Format_RGBA8888);
    image.setPixelColor(0, 0, Qt::black);
    image.setPixelColor(1, 0, Qt::white);
    showWithVisibleArea(controller, {160, 160});
    controller.showImage(image);
    ui::test::settle();
    // Fitting 2 x 1 into 160 x 160 asks for 80, which the upper limit cuts to 64, so the view is
    // 128 x 64.
    ASSERT_DOUBLE_EQ(controller.magnification(), std::min(80.0, PreviewViewController::maximumMagnification));
    const QImage drawn = controller.ui().imageView->grab().toImage();
    // The middle is taken from the grabbed picture, whose pixel count follows the screen's device
    // pixel ratio. The columns on either side of it must be pure black and pure white; smooth
    // scaling would mix them to grey.
    const int half = drawn.width() / 2;
    EXPECT_EQ(drawn.pixelColor(half - 1, drawn.height() / 2), QColor(Qt::black));
    EXPECT_EQ(drawn.pixelColor(half, drawn.height() / 2), QColor(Qt::white));
}

// Writes the value as a binary property list under the temporary root. The stream is a temporary,
// so the file is flushed and closed before the path is returned; a second call with the same name
// replaces the file.
std::filesystem::path documentFile(const std::string& name, const fnd::plist::Value& form) {
    const auto file = ui::test::temporaryRoot() / name;
    const auto bytes = fnd::plist::binaryData(form);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
}

// Encodes a plain grey picture, three bytes of 200 per pixel with no row padding. The image is
// added before finalize and the data is read after it. EXPECT is used because ASSERT returns
// without a value and cannot stand in a function that returns one.
std::vector<std::uint8_t> jpegOf(int width, int height) {
    imageio::Image image;
    image.width = std::uint32_t(width);
    image.height = std::uint32_t(height);
    image.componentsPerPixel = 3;
    image.bytesPerRow = std::size_t(width) * 3;
    image.pixels = imageio::Bytes(std::vector<std::uint8_t>(image.bytesPerRow * std::size_t(height), 200));
    auto destination = imageio::ImageDestination::create(imageio::kTypeJPEG, 1);
    destination->addImage(image);
    EXPECT_TRUE(destination->finalize());
    return destination->data();
}

TEST(PreviewViewController, PreparingAPreviewCallsBackOnceAndAFailureLeavesTheViewAsItWas) {
    using fnd::plist::Dictionary;
    using fnd::plist::Value;
    const auto good =
        documentFile("good.corvalo", Value(Dictionary{{"Preview", Value(fnd::plist::Data(jpegOf(120, 60)))}}));
    const auto bad =
        documentFile("bad.corvalo", Value(Dictionary{{"Preview", Value(fnd::plist::Data(jpegOf(1, 1)).slice(0, 20))}}));
    PreviewViewController controller;
    showWithVisibleArea(controller, {240, 240});
    int calls = 0;
    // Starts out holding an error, so the later check for none passes only if the callback stored
    // an empty result.
    std::optional<glimmora::ErrorDescription> result{glimmora::ErrorDescription{}};
    controller.preparePreviewOfFile(good, [&](std::optional<glimmora::ErrorDescription> error) {
        ++calls;
        result = std::move(error);
    });
    EXPECT_EQ(calls, 0) << "prepared on the event loop, not inside the call";
    ASSERT_TRUE(ui::test::waitUntil([&] { return calls > 0; }));
    ui::test::settle();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(controller.ui().imageView->image().size(), QSize(120, 60));
    EXPECT_DOUBLE_EQ(controller.magnification(), 2.0);

    controller.preparePreviewOfFile(bad, [&](std::optional<glimmora::ErrorDescription> error) {
        ++calls;
        result = std::move(error);
    });
    ASSERT_TRUE(ui::test::waitUntil([&] { return calls > 1; }));
    ui::test::settle();
    EXPECT_EQ(calls, 2);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->domain, "CorvaloQuickLookPreviewProviderErrorDomain");
    EXPECT_EQ(result->code, -1);
    EXPECT_EQ(controller.ui().imageView->image().size(), QSize(120, 60));
    EXPECT_DOUBLE_EQ(controller.magnification(), 2.0);
}

TEST(PreviewViewController, PreviewWindowOpensForADocumentAndNotForADamagedOne) {
    using fnd::plist::Dictionary;
    using fnd::plist::Value;
    const auto good =
        documentFile("window.corvalo", Value(Dictionary{{"Preview", Value(fnd::plist::Data(jpegOf(320, 200)))}}));
    auto [window, error, thrown] = glimmora::openPreviewWindow(good);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(error.has_value());
    EXPECT_FALSE(thrown);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "window.corvalo");
    ui::test::settle();
    EXPECT_TRUE(window->didZoomToFit());
    // The window is deleted when closed, so the pointer must not be used after this.
    window->close();

    const auto noPreview = documentFile("none.corvalo", Value(Dictionary{{"Type", Value("Image Document")}}));
    auto [none, missing, missingThrown] = glimmora::openPreviewWindow(noPreview);
    EXPECT_EQ(none, nullptr);
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->code, 4865);
    EXPECT_TRUE(missingThrown);
}

} // namespace

namespace {

// A picture with edges and gradients, for people to look at.
std::vector<std::uint8_t> pictureJPEG(int width, int height) {
    imageio::Image image;
    image.width = std::uint32_t(width);
    image.height = std::uint32_t(height);
    image.componentsPerPixel = 3;
    image.bytesPerRow = std::size_t(width) * 3;
    std::vector<std::uint8_t> pixels(image.bytesPerRow * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.data() + std::size_t(y) * image.bytesPerRow + std::size_t(x) * 3;
            // The disc has a radius of a third of the height: at 800 high the limit is 640000 / 9
            // = 71111, a radius of about 266.
            const bool disc =
                (x - width / 2) * (x - width / 2) + (y - height / 2) * (y - height / 2) < height * height / 9;
            p[0] = disc ? 240 : std::uint8_t(x * 255 / width);
            p[1] = disc ? 200 : std::uint8_t(y * 255 / height);
            p[2] = disc ? 40 : 160;
        }
    }
    image.pixels = imageio::Bytes(std::move(pixels));
    auto destination = imageio::ImageDestination::create(imageio::kTypeJPEG, 1);
    destination->addImage(image);
    EXPECT_TRUE(destination->finalize());
    return destination->data();
}

TEST(PreviewWindowScreenshot, ShowsTheWholePreviewCentred) {
    using fnd::plist::Dictionary;
    using fnd::plist::Value;
    const auto file = documentFile("Harbour.corvalo",
                                   Value(Dictionary{{"Preview", Value(fnd::plist::Data(pictureJPEG(1200, 800)))}}));
    const auto opened = glimmora::openPreviewWindow(file);
    auto* window = opened.window;
    ASSERT_NE(window, nullptr);
    ui::test::settle();
    EXPECT_TRUE(ui::test::screenshotLooksRight(*window, "PreviewWindow"));
    window->close();
}

} // namespace
