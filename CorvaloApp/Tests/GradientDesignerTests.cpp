// The gradient designer: the refinement step on its own (which row earns a stop, and when none
// does), the strip a picture averages down to, pictures that cannot be read, and the window as
// a user reaches it: Window ▸ Gradient Designer from a zoomed document window, Choose Image…,
// a dropped picture and Auto Refine.
#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Application/ImageAppDelegate.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Document/ErrorHandling.hpp"
#include "CorvaloApp/SharedWindows/GradientDesignerWindowController.hpp"
#include "CorvaloApp/Tests/WindowTestSupport.hpp"
#include "CorvaloApp/Window/DocumentWindowOwner.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <vector>

namespace corvalo::test {
namespace {

namespace fs = std::filesystem;
namespace design = gradientDesign;
using Strip = qic::PixelBuffer<qic::PixelARGB8>;

// A 1 × 256 strip of the pixels, row 0 (the bottom) first.
Strip stripOf(const std::vector<qic::PixelARGB8>& rows) {
    // Bitmap memory starts with the top row, while the strip counts y from the bottom, so the rows
    // are stored in reverse: {a, b, c} is laid out as c, b, a and subscript(0, 0) gives a again.
    std::vector<qic::PixelARGB8> memory(rows.rbegin(), rows.rend());
    const ci::Image image = ci::Image::fromBitmap(std::as_bytes(std::span<const qic::PixelARGB8>(memory)),
                                                  sizeof(qic::PixelARGB8), 1, static_cast<std::int64_t>(rows.size()),
                                                  qic::PixelARGB8::ciFormat, qic::PixelARGB8::deviceColorSpace());
    return Strip(image, cg::Rect(0, 0, 1, static_cast<double>(rows.size())), "");
}

std::vector<qic::PixelARGB8> rowsOf(const Strip& strip) {
    std::vector<qic::PixelARGB8> rows;
    // Counting y upwards from 0 puts the bottom pixel first, which makes this the inverse of
    // stripOf: rows passed through both come back in the same order.
    for (std::int64_t y = 0; y < strip.size().height; ++y) {
        rows.push_back(*strip.subscript(0, y));
    }
    return rows;
}

// Alpha comes first here but last in fromComponents. Values must lie in 0 to 255, since the casts
// wrap (256 would become 0), and colours are given as stored, already multiplied by alpha.
qic::PixelARGB8 argb(int a, int r, int g, int b) {
    return qic::PixelARGB8::fromComponents(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                           static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(a));
}

// The comparison is exact in all four components, so it suits values that went through no rounding
// or whose rounded result is known.
bool sameLevels(const qic::PixelARGB8& a, const qic::PixelARGB8& b) {
    return a.alphaComponent == b.alphaComponent && a.redComponent == b.redComponent &&
           a.greenComponent == b.greenComponent && a.blueComponent == b.blueComponent;
}

// The gradient's rendering as rows, bottom first.
std::vector<qic::PixelARGB8> renderedRows(const qic::ColorGradient& gradient) {
    return rowsOf(design::renderedStrip(gradient));
}

// Both end stops are included and the gradient's own order is kept, so callers can check sorting
// as well as the places.
std::vector<double> colorStopLocations(const qic::ColorGradient& gradient) {
    std::vector<double> locations;
    for (const auto& stop : gradient.colorStops()) {
        locations.push_back(stop.location());
    }
    return locations;
}

TEST(GradientDesignerRefinement, TheRenderedStripRunsFromTheFirstStopAtTheBottomToTheLastAtTheTop) {
    // The default gradient runs from black to white. One level of slack at either end allows for
    // rounding, and the rows between may repeat a level but may not fall.
    const auto rows = renderedRows(qic::ColorGradient());
    ASSERT_EQ(rows.size(), 256u);
    EXPECT_LE(rows.front().redComponent, 1);
    EXPECT_GE(rows.back().redComponent, 254);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_GE(rows[i].redComponent, rows[i - 1].redComponent) << "row " << i;
        EXPECT_EQ(rows[i].alphaComponent, 255);
    }
    // A strip made of pixels reads back level for level.
    const auto strip = stripOf(rows);
    // Later tests build their targets by changing rendered rows and passing them through stripOf.
    // If this round trip lost a level, those targets would differ in rows that were not meant to
    // change.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(sameLevels(*strip.subscript(0, static_cast<std::int64_t>(i)), rows[i])) << "row " << i;
    }
}

// Targets that must leave the gradient as it is.
TEST(GradientDesignerRefinement, TargetsThatEarnNoStop) {
    const qic::ColorGradient gradient;
    const auto base = renderedRows(gradient);
    struct Case {
        const char* name;
        std::function<void(std::vector<qic::PixelARGB8>&)> change;
    };
    // The end rows are no candidates for a new stop, however large their error, since the gradient
    // already has its first and last stops there; the rows that can earn one are 1 to 254.
    const std::vector<Case> cases = {
        {"the gradient itself", [](auto&) {}},
        {"only the bottom row differs", [](auto& rows) { rows[0] = argb(255, 255, 0, 0); }},
        {"only the top row differs", [](auto& rows) { rows[255] = argb(0, 0, 0, 0); }},
        {"both end rows differ", [](auto& rows) { rows[0] = rows[255] = argb(255, 0, 255, 0); }},
        // One 8-bit level in one component of every row is rounding, not a colour.
        {"one level off everywhere",
         [](auto& rows) {
             for (auto& p : rows) {
                 // Level 255 steps down to 254 instead of up, because adding 1 would wrap to 0 and
                 // turn a difference of one level into one of 255.
                 p.blueComponent = static_cast<std::uint8_t>(p.blueComponent < 255 ? p.blueComponent + 1 : 254);
             }
         }},
    };
    for (const auto& c : cases) {
        // Each case changes its own copy of the rendered rows, so the changes do not add up from
        // case to case.
        auto rows = base;
        c.change(rows);
        EXPECT_FALSE(design::refined(gradient, stripOf(rows))) << c.name;
    }
}

TEST(GradientDesignerRefinement, TheStopGoesWhereTheTargetDiffersMost) {
    const qic::ColorGradient gradient;
    auto rows = renderedRows(gradient);
    // Both changed rows are inner rows and strongly coloured on a grey ramp, so each would earn a
    // stop alone; the test is about which of them comes first.
    rows[40] = argb(255, 255, 0, 0);
    rows[200] = argb(255, 0, 0, 255);
    const auto result = design::refined(gradient, stripOf(rows));
    ASSERT_TRUE(result);
    // Whichever of the two changed rows is further from the rendering wins.
    const double at40 = design::pixelError(renderedRows(gradient)[40], rows[40]);
    const double at200 = design::pixelError(renderedRows(gradient)[200], rows[200]);
    const std::int64_t expected = at40 > at200 ? 40 : 200;
    ASSERT_EQ(result->colorStops().size(), 3u);
    // Stops are held in order of location, so the new one sits at index 1, between the two
    // original ends.
    const auto& stop = result->colorStops()[1];
    // The location is the row divided by 256, not 255: row 40 gives 0.15625 and row 200 gives
    // 0.78125. Division by a power of two is exact in a double, so plain equality holds.
    EXPECT_EQ(stop.location(), static_cast<double>(expected) / 256.0);
    EXPECT_EQ(stop.midPoint(), 0.5);
    const qic::PixelARGB8 want = rows[static_cast<std::size_t>(expected)];
    // The stop's colour is the target row's, turned from levels into 0 to 1 by dividing by 255. It
    // is not a blend with what the gradient showed there.
    EXPECT_FLOAT_EQ(stop.color().redComponent, want.redComponent / 255.0f);
    EXPECT_FLOAT_EQ(stop.color().blueComponent, want.blueComponent / 255.0f);
    EXPECT_FLOAT_EQ(stop.color().alphaComponent, 1.0f);
    // The opacity stops are left alone.
    EXPECT_EQ(result->opacityStops(), gradient.opacityStops());
}

TEST(GradientDesignerRefinement, EqualErrorsGoToTheLowerRow) {
    // A flat grey gradient renders every row alike, so equal changes give equal errors.
    const qic::PixelRGBA32 grey(0.5f, 0.5f, 0.5f, 1.0f);
    // Both stops have the same grey, while the opacity stops are borrowed from the default
    // gradient. make() can give nothing, hence the assertion before it is used.
    const auto flat = qic::ColorGradient::make({qic::ColorStop(grey, 0), qic::ColorStop(grey, 1)},
                                               qic::ColorGradient().opacityStops());
    ASSERT_TRUE(flat);
    auto rows = renderedRows(*flat);
    // Equal errors need equal starting pixels as well as equal changes; this confirms the first
    // half before both rows get the same magenta.
    ASSERT_TRUE(sameLevels(rows[90], rows[130]));
    rows[130] = rows[90] = argb(255, 255, 0, 255);
    const auto result = design::refined(*flat, stripOf(rows));
    ASSERT_TRUE(result);
    // Rows 90 and 130 tie, and the stop lands at 90 / 256 = 0.3515625, so a later row has to be
    // strictly worse to replace an earlier one.
    EXPECT_EQ(colorStopLocations(*result), (std::vector<double>{0.0, 90.0 / 256.0, 1.0}));
}

TEST(GradientDesignerRefinement, AnAlphaDifferenceAloneCounts) {
    const qic::ColorGradient gradient;
    auto rows = renderedRows(gradient);
    // Premultiplied: the colour levels stay at or below the alpha.
    rows[60].alphaComponent = 180;
    ASSERT_LE(rows[60].redComponent, 180);
    const auto result = design::refined(gradient, stripOf(rows));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->colorStops().size(), 3u);
    EXPECT_EQ(result->colorStops()[1].location(), 60.0 / 256.0);
    // The row's opacity goes into the alpha of the colour stop: 180 / 255 is about 0.706.
    EXPECT_FLOAT_EQ(result->colorStops()[1].color().alphaComponent, 180.0f / 255.0f);
}

TEST(GradientDesignerRefinement, ATranslucentRowGivesItsStraightColour) {
    const qic::ColorGradient gradient;
    auto rows = renderedRows(gradient);
    // Red at about half opacity, as the premultiplied strip holds it.
    rows[70] = argb(128, 128, 0, 0);
    const auto result = design::refined(gradient, stripOf(rows));
    ASSERT_TRUE(result);
    const auto& stop = result->colorStops()[1];
    EXPECT_EQ(stop.location(), 70.0 / 256.0);
    EXPECT_FLOAT_EQ(stop.color().redComponent, 1.0f);
    EXPECT_FLOAT_EQ(stop.color().greenComponent, 0.0f);
    EXPECT_FLOAT_EQ(stop.color().alphaComponent, 128.0f / 255.0f);
}

TEST(GradientDesignerRefinement, RepeatedStepsNeverPutTwoStopsAtOneLocation) {
    // A target of random colours: every step finds some row to improve.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> level(0, 255);
    std::vector<qic::PixelARGB8> rows;
    for (int i = 0; i < 256; ++i) {
        rows.push_back(argb(255, level(random), level(random), level(random)));
    }
    const auto target = stripOf(rows);
    qic::ColorGradient gradient;
    int steps = 0;
    // The loop ends when refined() has no row left to improve. The limit of 300 lies above the 254
    // possible locations, so it is reached only if a location is used twice or the steps do not
    // end.
    while (const auto next = design::refined(gradient, target)) {
        gradient = *next;
        ASSERT_LT(++steps, 300) << "each step takes a location of its own, of which there are 254";
    }
    EXPECT_GT(steps, 10);
    const auto locations = colorStopLocations(gradient);
    // A set drops duplicates, so equal sizes mean that no two stops share a location. The check
    // after it shows that new stops were inserted in order and not appended.
    EXPECT_EQ(std::set<double>(locations.begin(), locations.end()).size(), locations.size());
    EXPECT_TRUE(std::is_sorted(locations.begin(), locations.end()));
    // Where the gradient already holds a stop, the next best row wins instead.
    qic::ColorGradient held;
    // A stop already stands at row 100, so the red put into that row cannot earn another one
    // there, and the choice falls on row 170, at 170 / 256 = 0.6640625.
    held.addColorStop(qic::ColorStop(qic::PixelRGBA32(0, 0, 1, 1), 100.0 / 256.0));
    auto differing = renderedRows(held);
    differing[100] = argb(255, 255, 0, 0);
    differing[170] = argb(255, 0, 255, 0);
    const auto result = design::refined(held, stripOf(differing));
    ASSERT_TRUE(result);
    EXPECT_EQ(colorStopLocations(*result), (std::vector<double>{0.0, 100.0 / 256.0, 170.0 / 256.0, 1.0}));
}

TEST(GradientDesignerRefinement, StripsOfAnotherSizeAreRefused) {
    const auto rows = renderedRows(qic::ColorGradient());
    // A strip of 100 rows has no row for each of the 256 places, so it is refused with an
    // exception. An empty result would wrongly say that the gradient already fits.
    const auto shortStrip = stripOf(std::vector<qic::PixelARGB8>(rows.begin(), rows.begin() + 100));
    EXPECT_THROW((void)design::refined(qic::ColorGradient(), shortStrip), qic::ImageCoreError);
}

// A picture of the given rows (bottom first), each row one colour across `width` columns.
Strip pictureOf(const std::vector<qic::PixelARGB8>& rows, std::int64_t width) {
    std::vector<qic::PixelARGB8> memory;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        // Each row is repeated across the whole width, top row first as in stripOf, so averaging
        // along a row gives its colour back and the tests see the vertical averaging alone.
        memory.insert(memory.end(), static_cast<std::size_t>(width), *it);
    }
    const ci::Image image = ci::Image::fromBitmap(
        std::as_bytes(std::span<const qic::PixelARGB8>(memory)), static_cast<std::size_t>(width) * 4, width,
        static_cast<std::int64_t>(rows.size()), qic::PixelARGB8::ciFormat, qic::PixelARGB8::deviceColorSpace());
    return Strip(image, cg::Rect(0, 0, static_cast<double>(width), static_cast<double>(rows.size())), "");
}

TEST(GradientDesignerStrip, APictureAveragesDownRowByRowFromTheBottom) {
    // 512 rows: each strip row is the mean of two picture rows.
    std::vector<qic::PixelARGB8> tall;
    for (int y = 0; y < 512; ++y) {
        // Rows 2i and 2i + 1 share the red i and the blue 255 - i, while their greens are 100 and
        // 200. Strip row i must therefore be exactly (i, 150, 255 - i), with no rounding involved.
        tall.push_back(argb(255, y / 2, y % 2 ? 200 : 100, 255 - y / 2));
    }
    const auto strip = rowsOf(design::averagedStrip(pictureOf(tall, 3)));
    ASSERT_EQ(strip.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        EXPECT_TRUE(sameLevels(strip[static_cast<std::size_t>(i)], argb(255, i, 150, 255 - i))) << "row " << i;
    }
    // 64 rows: each picture row covers four strip rows.
    std::vector<qic::PixelARGB8> low;
    for (int y = 0; y < 64; ++y) {
        low.push_back(argb(255, y * 4, 0, 0));
    }
    const auto stretched = rowsOf(design::averagedStrip(pictureOf(low, 5)));
    for (int i = 0; i < 256; ++i) {
        // Integer division finds the picture row: strip rows 4 to 7 all lie in picture row 1,
        // whose red is 4. Any blending between neighbouring rows would show as a level between the
        // multiples of 4.
        EXPECT_EQ(stretched[static_cast<std::size_t>(i)].redComponent, (i / 4) * 4) << "row " << i;
    }
    // 300 rows: a band that straddles two rows weighs them by their shares.
    std::vector<qic::PixelARGB8> odd(300, argb(255, 0, 0, 0));
    // Each strip row covers 300 / 256 = 1.171875 picture rows. Strip row 128 begins at 128 *
    // 1.171875 = 150, just where white starts, so row 127 must be pure black and row 128 pure
    // white.
    for (std::size_t y = 150; y < odd.size(); ++y) {
        odd[y] = argb(255, 255, 255, 255);
    }
    const auto halves = rowsOf(design::averagedStrip(pictureOf(odd, 2)));
    EXPECT_EQ(halves[127].redComponent, 0);
    EXPECT_EQ(halves[128].redComponent, 255);
    // Transparency is averaged as stored.
    const auto clear = rowsOf(design::averagedStrip(pictureOf(std::vector<qic::PixelARGB8>(10, argb(0, 0, 0, 0)), 4)));
    EXPECT_EQ(clear[5].alphaComponent, 0);
}

fs::path writePicture(const fs::path& file, const QImage& image) {
    // A failed save is recorded but the path is still returned, so the call can stand inside
    // another one. PNG keeps the pixels without loss, which lets the tests compare exact levels
    // afterwards.
    EXPECT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
    return file;
}

// Blue over red: the top half of the picture blue, the bottom half red.
QImage blueOverRed(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Image rows count from the top, so small y is the upper, blue half, while in the
            // strip the same blue ends up at the high rows. Height / 2 rounds down, which gives
            // the red half the extra row of an odd height.
            image.setPixel(x, y, y < height / 2 ? qRgb(0, 0, 255) : qRgb(255, 0, 0));
        }
    }
    return image;
}

// These tests use a designer of their own instead of the shared one, so its picture and gradient
// start fresh each time, and errors are collected as text instead of being shown.
class GradientDesignerFiles : public AppTest {
protected:
    GradientDesignerWindowController designer;
    std::vector<std::string> errors;
    void SetUp() override {
        AppTest::SetUp();
        designer.presentError = [this](std::exception_ptr error) { errors.push_back(describeError(error)); };
    }
};

TEST_F(GradientDesignerFiles, WithoutAPictureAutoRefineReportsTheInconsistencyAndChangesNothing) {
    std::vector<int> codes;
    // This replaces the handler from SetUp to keep the error codes. An exception_ptr tells its
    // type only when it is rethrown, and 0 stands for an exception that is no DocumentError.
    designer.presentError = [&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const DocumentError& documentError) {
            codes.push_back(documentError.code);
        } catch (...) {
            codes.push_back(0);
        }
    };
    qic::ColorGradient start;
    // The extra red stop makes the starting gradient differ from the default one, so a reset to
    // the default would be noticed as well as an added stop.
    start.addColorStop(qic::ColorStop(qic::PixelRGBA32(1, 0, 0, 1), 0.25));
    designer.setGradient(start);
    designer.autoRefine();
    EXPECT_EQ(codes, std::vector<int>{ErrorConstants::internalInconsistency});
    EXPECT_TRUE(designer.gradient() == start);
    EXPECT_FALSE(designer.originalGradientBuffer());
}

TEST_F(GradientDesignerFiles, APictureFillsTheStripTopRowsAtTheTop) {
    // With 300 rows the colours meet at row 150, which is also the edge between strip rows 127 and
    // 128, so the first and last strip rows are far from any mixing.
    ASSERT_TRUE(designer.takePictureFile(writePicture(folder() / "BlueOverRed.png", blueOverRed(7, 300))));
    ASSERT_TRUE(designer.originalGradientBuffer());
    const auto rows = rowsOf(*designer.originalGradientBuffer());
    EXPECT_TRUE(sameLevels(rows[0], argb(255, 255, 0, 0)));
    EXPECT_TRUE(sameLevels(rows[255], argb(255, 0, 0, 255)));
    EXPECT_TRUE(errors.empty());
}

TEST_F(GradientDesignerFiles, FilesThatCannotBeReadAreReportedAndChangeNothing) {
    // A readable picture is taken first, so that there is a strip to keep; the loop then compares
    // the designer's strip with this one after each failed file.
    ASSERT_TRUE(designer.takePictureFile(writePicture(folder() / "Start.png", blueOverRed(4, 64))));
    const Strip before = *designer.originalGradientBuffer();
    std::vector<fs::path> files;
    {
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before the designer opens the file.
        std::ofstream(folder() / "Noise.png", std::ios::binary) << "not a picture at all";
        files.push_back(folder() / "Noise.png");
        const QImage image = blueOverRed(64, 64);
        writePicture(folder() / "Whole.png", image);
        // Half of a real PNG starts with a valid signature but breaks off early, so it tests a
        // failure during reading, where the noise file already fails at the signature.
        std::vector<char> bytes(fs::file_size(folder() / "Whole.png") / 2);
        std::ifstream(folder() / "Whole.png", std::ios::binary)
            .read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::ofstream(folder() / "Truncated.png", std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        files.push_back(folder() / "Truncated.png");
        files.push_back(folder() / "Missing.png");
    }
    // Tiny files declaring huge pictures, kept from earlier faults.
    const fs::path hostile = "/work/shared/hostile/image_import";
    // The folder is optional: where it does not exist, the noise, the cut file and the missing one
    // are tested alone.
    if (fs::is_directory(hostile)) {
        for (const auto& entry : fs::directory_iterator(hostile)) {
            files.push_back(entry.path());
        }
    }
    for (const auto& file : files) {
        // Clearing the list for each file ties the count of one to that file: a failure that is
        // silent or reported twice shows under its name.
        errors.clear();
        // The time limit catches a reader that works through the size a file declares before
        // finding that the data is not there. The steady clock is not moved by changes of the
        // system time.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(designer.takePictureFile(file)) << file;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << file;
        EXPECT_EQ(errors.size(), 1u) << file;
        ASSERT_TRUE(designer.originalGradientBuffer());
        EXPECT_TRUE(*designer.originalGradientBuffer() == before) << file;
    }
}

// The window tests work on the shared designer, which outlives each of them, so SetUp saves its
// handlers and the application responder, and TearDown must put them back.
class GradientDesignerWindowTest : public LayeredWindowTest {
protected:
    void SetUp() override {
        LayeredWindowTest::SetUp();
        QApplication::setActiveWindow(window->window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
        window->canvasView().setAutoFittingZoom(false);
        window->canvasView().setZoomFactor(1.5);
        ui::test::settle();
        // The test's delegate becomes the application responder for the menu's actions. It is a
        // member of the fixture, so the former responder has to be restored before the fixture is
        // destroyed.
        m_previous = applicationResponder();
        setApplicationResponder(&m_delegate);
        auto& designer = GradientDesignerWindowController::shared();
        m_savedPresentError = designer.presentError;
        m_savedChooser = designer.choosePictureFile;
        // Text and code are pushed together, so errors[i] and errorCodes[i] belong to the same
        // failure as long as neither list is cleared alone; a code of 0 is an exception of another
        // type.
        designer.presentError = [this](std::exception_ptr error) {
            errors.push_back(describeError(error));
            try {
                std::rethrow_exception(error);
            } catch (const DocumentError& documentError) {
                errorCodes.push_back(documentError.code);
            } catch (...) {
                errorCodes.push_back(0);
            }
        };
        // The gradient is set back to the default because the shared designer may still hold the
        // one an earlier test refined. The strip is not reset here.
        designer.setGradient(qic::ColorGradient());
    }
    void TearDown() override {
        auto& designer = GradientDesignerWindowController::shared();
        // Asking first keeps the teardown from calling window() when the test never got as far as
        // opening it.
        if (designer.isWindowLoaded()) {
            designer.window().close();
        }
        // The handlers set by the tests capture the fixture or local variables. Left in place,
        // they would be called with dangling references by the next user of the shared designer.
        designer.presentError = m_savedPresentError;
        designer.choosePictureFile = m_savedChooser;
        setApplicationResponder(m_previous);
        LayeredWindowTest::TearDown();
    }

    // The item is found by its object name, the command's id, at any depth of the menu bar, so
    // neither its title nor its menu matters; the result is null when there is none.
    QAction* menuItem(const char* id) const { return window->window()->menuBar()->findChild<QAction*>(id); }

    std::vector<std::string> errors;
    std::vector<int> errorCodes;

private:
    ImageAppDelegate m_delegate{fnd::UserDefaults::standard()};
    ActionResponder* m_previous = nullptr;
    std::function<void(std::exception_ptr)> m_savedPresentError;
    std::function<std::optional<fs::path>()> m_savedChooser;
};

TEST_F(GradientDesignerWindowTest, TheWindowMenuOpensItAndAPictureRefinesTheGradient) {
    QAction* item = menuItem("showGradientDesigner");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), "Gradient Designer");
    item->trigger();
    ui::test::settle();
    auto& designer = GradientDesignerWindowController::shared();
    ASSERT_TRUE(designer.isWindowVisible());
    EXPECT_EQ(designer.window().objectName(), "com.quorvin-it.Corvalo.GradientDesignerWindow");
    ASSERT_TRUE(designer.ui().gradientEditor && designer.ui().gradientPreviewView);
    EXPECT_TRUE(designer.ui().gradientEditor->gradient() == qic::ColorGradient());

    // Before any picture there is nothing to refine towards.
    const bool hadStrip = designer.originalGradientBuffer().has_value();
    if (!hadStrip) {
        QTest::mouseClick(designer.ui().autoRefineButton, Qt::LeftButton);
        ASSERT_EQ(errorCodes.size(), 1u);
        EXPECT_EQ(errorCodes[0], ErrorConstants::internalInconsistency) << errors[0];
        EXPECT_TRUE(designer.gradient() == qic::ColorGradient());
    }

    // Choose Image… takes the file the chooser answers.
    const fs::path picture = writePicture(folder() / "Chosen.png", blueOverRed(40, 512));
    int asked = 0;
    // The function takes the place of the file dialog, which would wait for a user. The counter
    // shows that one click asks once.
    designer.choosePictureFile = [&]() -> std::optional<fs::path> {
        ++asked;
        return picture;
    };
    errors.clear();
    QTest::mouseClick(designer.ui().chooseImageButton, Qt::LeftButton);
    ui::test::settle();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(errors.empty());
    ASSERT_TRUE(designer.originalGradientBuffer());
    const auto strip = *designer.originalGradientBuffer();
    EXPECT_TRUE(sameLevels(*strip.subscript(0, 0), argb(255, 255, 0, 0)));
    EXPECT_TRUE(sameLevels(*strip.subscript(0, 255), argb(255, 0, 0, 255)));
    EXPECT_FALSE(designer.ui().originalImageView->pixmap().isNull());
    EXPECT_FALSE(designer.ui().originalGradientView->pixmap().isNull());

    // One step adds the stop the refinement picks, and the editor and the preview show it.
    const qic::ColorGradient before = designer.gradient();
    // The expected gradient is worked out before the click, from the same gradient and strip the
    // button will use. This checks that the window is wired to the refinement, whose own rules
    // have their tests above.
    const auto expected = design::refined(before, strip);
    ASSERT_TRUE(expected);
    QTest::mouseClick(designer.ui().autoRefineButton, Qt::LeftButton);
    ui::test::settle();
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(designer.gradient() == *expected);
    EXPECT_EQ(designer.gradient().colorStops().size(), 3u);
    EXPECT_TRUE(designer.ui().gradientEditor->gradient() == *expected);
    ASSERT_TRUE(designer.ui().gradientPreviewView->gradient());
    EXPECT_TRUE(*designer.ui().gradientPreviewView->gradient() == *expected);
    // A few more steps approach the two-colour target.
    for (int i = 0; i < 4; ++i) {
        QTest::mouseClick(designer.ui().autoRefineButton, Qt::LeftButton);
    }
    ui::test::settle();
    EXPECT_GE(designer.gradient().colorStops().size(), 5u);

    // A picture dropped on the window replaces the target; a file of another kind is refused.
    std::ofstream(folder() / "Notes.txt") << "text";
    // The refused drop must leave the window usable, as the green picture dropped next shows. That
    // picture is one flat colour, so any strip row would do for the check; 128 is in the middle.
    EXPECT_FALSE(dropFile(&designer.window(), folder() / "Notes.txt"));
    QImage green(8, 8, QImage::Format_RGB32);
    green.fill(qRgb(0, 255, 0));
    ASSERT_TRUE(dropFile(&designer.window(), writePicture(folder() / "Green.png", green)));
    EXPECT_TRUE(sameLevels(*designer.originalGradientBuffer()->subscript(0, 128), argb(255, 0, 255, 0)));

    // An edit in the editor becomes the designer's gradient.
    qic::ColorGradient edited = designer.gradient();
    // Reversing gives a gradient that differs from the current one without building a new one. It
    // is handed in through the editor's entry for user edits, so the change must travel from the
    // editor to the designer and on to the preview.
    edited.reverse();
    designer.ui().gradientEditor->takeGradientFromUser(edited);
    EXPECT_TRUE(designer.gradient() == edited);
    EXPECT_TRUE(*designer.ui().gradientPreviewView->gradient() == edited);
}

// A sky at dusk: deep blue at the top through violet and orange to yellow at the bottom, with a
// dark hill across the lowest rows.
QImage dusk(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // t runs from 0 in the top row to 1 in the bottom row; the height must be at least 2, or
        // the division would be by zero.
        const double t = static_cast<double>(y) / (height - 1);
        const auto mix = [&](int top, int middle, int bottom) {
            // Two straight ramps meet at the middle colour. For red (20, 200, 255), t = 0.25 gives
            // 20 + 180 * 0.5 = 110, and t = 0.75 gives 227.5, cut to 227.
            return static_cast<int>(t < 0.5 ? top + (middle - top) * t * 2
                                            : middle + (bottom - middle) * (t - 0.5) * 2);
        };
        for (int x = 0; x < width; ++x) {
            // The hill's edge is a sine wave 12 rows high and low around 20 rows above the bottom:
            // in a picture 200 high it moves between rows 168 and 192. Columns therefore differ,
            // and the lowest strip rows average hill and sky.
            const bool hill = y > height - 20 - 12 * std::sin(x * 0.05);
            image.setPixel(x, y,
                           hill ? qRgb(30, 40, 30) : qRgb(mix(20, 200, 255), mix(30, 60, 220), mix(110, 120, 60)));
        }
    }
    return image;
}

TEST_F(GradientDesignerWindowTest, ScreenshotAfterTenRefinements) {
    QAction* item = menuItem("showGradientDesigner");
    ASSERT_TRUE(item);
    item->trigger();
    ui::test::settle();
    auto& designer = GradientDesignerWindowController::shared();
    ASSERT_TRUE(designer.isWindowVisible());
    ASSERT_TRUE(dropFile(&designer.window(), writePicture(folder() / "Dusk.png", dusk(320, 200))));
    // Clicks are handled one after the other, each refining the gradient the last one left. All
    // ten must add a stop: the 2 stops of the default gradient and 10 new ones make the 12 checked
    // below.
    for (int i = 0; i < 10; ++i) {
        QTest::mouseClick(designer.ui().autoRefineButton, Qt::LeftButton);
    }
    ui::test::settle();
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(designer.gradient().colorStops().size(), 12u);
    // The shared window may have kept a size from earlier use; its size hint gives the screenshot
    // a size that follows from the contents alone.
    designer.window().resize(designer.window().sizeHint());
    ui::test::settle();
    EXPECT_TRUE(ui::test::screenshotLooksRight(designer.window(), "GradientDesigner"));
}

} // namespace
} // namespace corvalo::test
