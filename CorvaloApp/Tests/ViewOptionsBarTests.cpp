// The view options bar: the zoom controls both ways, the pointer and page read-outs, the
// display switches, the "Snap" preference while shown, and the colour-space indicator's
// icon and dragged profile.
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Settings/AppDefaults.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "CorvaloApp/WindowPanels/ColorSpaceIndicator.hpp"
#include "CorvaloApp/WindowPanels/ViewOptionsBarController.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/UI/Colors/ColorInspector.hpp"

#include "Platform/foundation/UserDefaults.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDrag>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <fstream>

namespace corvalo::test {
namespace {

// Checks the view options bar against a real canvas, and the colour-space indicator on its own.
// Bar and canvas are joined both ways: the bar is built on the canvas and the canvas reports to
// the bar as its auxiliary info host, so a control changes the canvas and a canvas change comes
// back to the controls. Preferences come from a separate defaults object, and the locale is fixed
// because texts are compared literally. The indicator gets mouse events built by hand and a
// replaced drag runner, so a drag ends at once and leaves a file to inspect.
class ViewOptionsBarTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        scrollArea.resize(300, 240);
        view = new CanvasView(scrollArea);
        view->setBorderType(BorderType::none);
        scrollArea.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scrollArea));
        defaults = fnd::UserDefaults::makeForTesting();
        bar = std::make_shared<ViewOptionsBarController>(view, defaults.get());
        // Comes last because joining the host makes the canvas send its current state, which the
        // bar must already exist to receive.
        view->setAuxiliaryInfoHost(bar);
    }
    void TearDown() override {
        // Releases the fixture's hold on the bar while the canvas and the defaults it was given
        // still exist.
        bar.reset();
        // The default locale belongs to the whole process, and one test here switches it to
        // German, so it must not leak into later tests.
        QLocale::setDefault(QLocale::system());
        AppTest::TearDown();
    }
    void startAtZoom(double zoom) {
        // Fitting goes off first, since a canvas that fits itself could replace the factor set
        // next.
        view->setAutoFittingZoom(false);
        view->setZoomFactor(zoom);
        // A fatal assertion in a helper ends only the helper: the test is marked failed, but its
        // body runs on.
        ASSERT_DOUBLE_EQ(view->zoomFactor(), zoom);
    }

    QScrollArea scrollArea;
    CanvasView* view = nullptr;
    std::unique_ptr<fnd::UserDefaults> defaults;
    std::shared_ptr<ViewOptionsBarController> bar;
};

TEST_F(ViewOptionsBarTest, TheSliderIsTheZoomOnALogarithmicScale) {
    // The slider is log(zoom) / log(64): 64 gives 1, 1/64 gives -1, and 8 gives 0.5 because 8 is
    // the square root of 64.
    const struct {
        double zoom;
        double slider;
    } cases[] = {{1.0, 0.0}, {64.0, 1.0}, {1.0 / 64.0, -1.0}, {8.0, 0.5}};
    for (const auto& c : cases) {
        bar->showZoomFactor(c.zoom);
        EXPECT_NEAR(bar->zoomSliderValue(), c.slider, 1e-4) << c.zoom;
        EXPECT_EQ(bar->ui().zoomTextField->text(), zoomPercentText(c.zoom));
    }
    // Showing a zoom moves no zoom.
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.0);

    startAtZoom(1.0);
    bar->showZoomFactor(1.0);
    bar->setZoomSliderValue(0.5);
    // The inverse of the scale above: 64 to the power 0.5 is 8.
    EXPECT_NEAR(view->zoomFactor(), 8.0, 1e-9);
    // The canvas's report came back to the slider without a second zoom.
    EXPECT_NEAR(bar->zoomSliderValue(), 0.5, 1e-4);
    EXPECT_EQ(bar->ui().zoomTextField->text(), "800 %");

    // setText() does not emit editingFinished, so the test calls the update itself. A number
    // without a percent sign is still a percentage: 250 becomes 2.5.
    bar->ui().zoomTextField->setText("250");
    bar->updateZoomFactorFromField();
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 2.5);
    // Text that is no zoom shows the zoom in force again.
    bar->ui().zoomTextField->setText("abc");
    bar->updateZoomFactorFromField();
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 2.5);
    EXPECT_EQ(bar->ui().zoomTextField->text(), "250 %");
}

TEST_F(ViewOptionsBarTest, TheZoomFieldShowsAndReadsAPercentage) {
    // 1.953125 is 195.3125 percent and is shown as 195, while 1/64 is 1.5625 percent and keeps one
    // decimal, 1.6.
    const struct {
        double zoom;
        const char* shown;
    } shown[] = {{1.0, "100 %"}, {1.953125, "195 %"}, {0.5, "50 %"}, {64.0, "6,400 %"}, {1.0 / 64.0, "1.6 %"}};
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // A default-constructed QLocale copies the default in force, which is put back after the
    // loops.
    const QLocale before;
    QLocale::setDefault(english);
    for (const auto& c : shown) {
        EXPECT_EQ(zoomPercentText(c.zoom), c.shown) << c.zoom;
    }
    // The sign, surrounding blanks and group separators are optional when reading. Zero, negative
    // numbers, words and empty text give no zoom at all, not a clamped one.
    const struct {
        const char* typed;
        std::optional<double> zoom;
    } typed[] = {{"195 %", 1.95},     {"195%", 1.95},         {" 50 ", 0.5},         {"6,400 %", 64.0},
                 {"0", std::nullopt}, {"-5 %", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : typed) {
        const auto zoom = zoomFactorOfPercentText(c.typed);
        // Fatal, because the check below dereferences both optionals and is only valid once they
        // agree on having a value.
        ASSERT_EQ(zoom.has_value(), c.zoom.has_value()) << c.typed;
        if (zoom) {
            EXPECT_DOUBLE_EQ(*zoom, *c.zoom) << c.typed;
        }
    }
    QLocale::setDefault(before);

    startAtZoom(1.953125);
    bar->showZoomFactor(view->zoomFactor());
    EXPECT_EQ(bar->ui().zoomTextField->text(), zoomPercentText(1.953125));
    // The whole percentage fits the field.
    for (const double zoom : {1.0, 64.0, 1.0 / 64.0}) {
        bar->showZoomFactor(zoom);
        // Measured in the field's own font, with 4 pixels to spare; 64.0 gives the longest text,
        // "6,400 %".
        EXPECT_LE(bar->ui().zoomTextField->fontMetrics().horizontalAdvance(bar->ui().zoomTextField->text()),
                  bar->ui().zoomTextField->contentsRect().width() - 4)
            << zoom;
    }
}

TEST_F(ViewOptionsBarTest, ZoomButtonsStepByAQuarterAndTheFitButtonAlternates) {
    startAtZoom(1.0);
    bar->zoomButton(ViewOptionsBarController::zoomInTag)->click();
    bar->zoomButton(ViewOptionsBarController::zoomInTag)->click();
    // Steps multiply, so two of them give 1.25 * 1.25 = 1.5625, not 1.5.
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.5625);
    startAtZoom(1.0);
    bar->zoomButton(ViewOptionsBarController::zoomOutTag)->click();
    // Zooming out divides by the same 1.25, giving 0.8 and not 0.75, so one step out undoes one
    // step in.
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 0.8);
    EXPECT_FALSE(view->isAutoFittingZoom());

    // Far larger than the 300 by 240 scroll area: 300 / 1200 = 0.25 across, so fitting has to end
    // below 1.
    const auto page = makePage(1200, 900);
    view->setPage(page);
    startAtZoom(1.0);
    bar->zoomButton(ViewOptionsBarController::zoomToFitTag)->click();
    ASSERT_TRUE(waitUntil([&] { return view->isAutoFittingZoom(); }));
    const double fitted = view->zoomFactor();
    EXPECT_LT(fitted, 1.0);
    // The bar follows a zoom the canvas chose itself; a factor of 0.25, for example, would put the
    // slider at -1/3.
    EXPECT_NEAR(bar->zoomSliderValue(), std::log(fitted) / std::log(64.0), 1e-4);
    // While fitting is on, the same button returns to actual size and turns fitting off; the third
    // click fits again and must reach the same factor.
    bar->zoomButton(ViewOptionsBarController::zoomToFitTag)->click();
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.0);
    EXPECT_FALSE(view->isAutoFittingZoom());
    bar->zoomButton(ViewOptionsBarController::zoomToFitTag)->click();
    ASSERT_TRUE(waitUntil([&] { return view->isAutoFittingZoom(); }));
    EXPECT_DOUBLE_EQ(view->zoomFactor(), fitted);
}

TEST_F(ViewOptionsBarTest, PointerAndColourReadOuts) {
    // Negative coordinates are shown with their sign, not clamped or blanked; only a missing
    // position empties the fields.
    bar->showMousePosition(ImageViewAuxiliaryInfoHost::PagePosition{12, -3});
    EXPECT_EQ(bar->ui().xInspector->text(), "12");
    EXPECT_EQ(bar->ui().yInspector->text(), "-3");
    bar->showMousePosition(std::nullopt);
    EXPECT_EQ(bar->ui().xInspector->text(), "");
    EXPECT_EQ(bar->ui().yInspector->text(), "");

    // Premultiplied half-transparent red reads as red, in the read-out's notation (percent
    // RGB until another is chosen).
    bar->showColor(qic::PixelRGBA32(0.5F, 0, 0, 0.5F));
    const QString pc = QLocale().percent();
    // Red is divided by alpha, 0.5 / 0.5 = 1, hence 100; the stored component by itself would read
    // 50.
    EXPECT_EQ(bar->ui().colorInspector->fieldText(0), "100" + pc);
    EXPECT_EQ(bar->ui().colorInspector->fieldText(1), "0" + pc);
    EXPECT_EQ(bar->ui().colorInspector->fieldText(2), "0" + pc);
    // The colour shown earlier is written anew in the other notation, full red now being 255,
    // without another showColor().
    bar->ui().colorInspector->changeDisplayMode(3);
    EXPECT_EQ(bar->ui().colorInspector->fieldText(0), "255");
    bar->showColor(std::nullopt);
    EXPECT_EQ(bar->ui().colorInspector->fieldText(0), "");
    EXPECT_FALSE(bar->ui().colorInspector->color());
}

TEST_F(ViewOptionsBarTest, PageFactsFollowTheLocale) {
    bar->setPageSize(std::pair{4000.9, 3000.2});
    // Fractions of a pixel are cut off, not rounded: 4000.9 becomes 4,000.
    EXPECT_EQ(bar->ui().pageSizeLabel->text(), QString::fromUtf8("4,000 × 3,000 px"));
    // At most two decimals, with trailing zeros dropped: 300.125 rounds to 300.13, 72.5 stays as
    // it is and 0.004 comes down to 0.
    const struct {
        double dpi;
        const char* text;
    } resolutions[] = {
        {300.125, "300.13 dpi"}, {72, "72 dpi"}, {72.5, "72.5 dpi"}, {1200, "1,200 dpi"}, {0.004, "0 dpi"}};
    for (const auto& r : resolutions) {
        bar->setResolution(r.dpi);
        EXPECT_EQ(bar->ui().pageResolutionLabel->text(), r.text) << r.dpi;
    }
    // Not a number means a page whose resolution cannot be stated, so it gets a dash with the
    // unit; a missing value further down gives empty text.
    bar->setResolution(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(bar->ui().pageResolutionLabel->text(), QString::fromUtf8("– dpi"));
    bar->setBitDepth(16);
    EXPECT_EQ(bar->ui().bitDepthLabel->text(), "16 Bits");

    // The texts are formatted when a value is set, using the default locale of that moment, so the
    // same values are set again after the switch.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    bar->setPageSize(std::pair{4000.9, 3000.2});
    EXPECT_EQ(bar->ui().pageSizeLabel->text(), QString::fromUtf8("4.000 × 3.000 px"));
    bar->setResolution(300.125);
    EXPECT_EQ(bar->ui().pageResolutionLabel->text(), "300,13 dpi");

    // No page: all three empty.
    bar->setPageSize(std::nullopt);
    bar->setResolution(std::nullopt);
    bar->setBitDepth(std::nullopt);
    EXPECT_EQ(bar->ui().pageSizeLabel->text(), "");
    EXPECT_EQ(bar->ui().pageResolutionLabel->text(), "");
    EXPECT_EQ(bar->ui().bitDepthLabel->text(), "");
}

TEST_F(ViewOptionsBarTest, PixelGridAndSelectionDisplayGoBothWays) {
    ASSERT_FALSE(view->isShowingPixelGrid());
    bar->ui().showPixelGridControl->click();
    EXPECT_TRUE(view->isShowingPixelGrid());
    EXPECT_TRUE(bar->ui().showPixelGridControl->isChecked());
    // The other direction: the change starts at the canvas and reaches the button through the host
    // link.
    view->setShowsPixelGrid(false);
    EXPECT_FALSE(bar->ui().showPixelGridControl->isChecked());

    // Setting the host sent the canvas's state.
    EXPECT_EQ(bar->ui().selectionDisplayTypeControl->checkedId(), 0);
    // The button ids match the display types: 0 is marching ants, 1 the colour overlay, 2 hidden.
    bar->ui().selectionDisplayTypeControl->button(1)->click();
    EXPECT_EQ(view->selectionDisplayType(), SelectionDisplayType::colorOverlay);
    bar->ui().selectionDisplayTypeControl->button(2)->click();
    EXPECT_EQ(view->selectionDisplayType(), SelectionDisplayType::hidden);
    view->setSelectionDisplayType(SelectionDisplayType::marchingAnts);
    EXPECT_EQ(bar->ui().selectionDisplayTypeControl->checkedId(), 0);
    // Only the three segments mean anything.
    bar->setSelectionDisplayType(3);
    EXPECT_EQ(view->selectionDisplayType(), SelectionDisplayType::marchingAnts);
}

TEST_F(ViewOptionsBarTest, SnapIsObservedOnlyWhileShown) {
    // Written while the bar has never been shown, so the button must not follow yet.
    defaults->set(defaults::snap, fnd::plist::Value(true));
    EXPECT_FALSE(bar->ui().snapButton->isChecked());
    EXPECT_FALSE(bar->observesUserPreferences());

    bar->view()->show();
    EXPECT_TRUE(bar->observesUserPreferences());
    // Showing the bar also reads the current value; the change came before observation began, so
    // no notification could have delivered it.
    EXPECT_TRUE(bar->ui().snapButton->isChecked());
    defaults->set(defaults::snap, fnd::plist::Value(false));
    EXPECT_FALSE(bar->ui().snapButton->isChecked());

    bar->view()->hide();
    EXPECT_FALSE(bar->observesUserPreferences());
    // Missed while hidden, then picked up by the next showing below.
    defaults->set(defaults::snap, fnd::plist::Value(true));
    EXPECT_FALSE(bar->ui().snapButton->isChecked());
    bar->view()->show();
    EXPECT_TRUE(bar->ui().snapButton->isChecked());
}

TEST_F(ViewOptionsBarTest, TheCanvasGoneLeavesTheControlsInert) {
    // Only the bar's link is cut. The canvas itself lives on, which lets the checks below prove
    // that no control still reaches it.
    bar->setImageView(nullptr);
    EXPECT_EQ(bar->imageView(), nullptr);
    bar->zoomButton(ViewOptionsBarController::zoomInTag)->click();
    bar->setZoomSliderValue(1.0);
    bar->ui().showPixelGridControl->click();
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.0);
    EXPECT_FALSE(view->isShowingPixelGrid());
    // A click toggles a checkable button by itself, so the bar has to set it back when there is no
    // canvas to show the grid.
    EXPECT_FALSE(bar->ui().showPixelGridControl->isChecked());
}

class ColorSpaceIndicatorTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        indicator.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&indicator));
        // Replaces the running of the drag: QDrag::exec() would block in its own loop until a drop
        // that never comes.
        indicator.setDragRunner([this](QDrag& drag) {
            ++drags;
            // What a file-manager target does: ask for the URL list.
            const QList<QUrl> urls = drag.mimeData()->urls();
            dropped = urls.isEmpty() ? QString() : urls.front().toLocalFile();
        });
    }
    // QApplication::sendEvent() delivers at once, so the effects can be checked right after the
    // call without waiting.
    void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, indicator.mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&indicator, &event);
    }
    void drag(QPoint by) {
        const QPoint start(8, 8);
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        // In a move event no button is the cause, but the held one is listed in the buttons state;
        // the release below is the reverse.
        send(QEvent::MouseMove, start + by, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start + by, Qt::LeftButton, Qt::NoButton);
    }

    ColorSpaceIndicator indicator;
    int drags = 0;
    QString dropped;
};

TEST_F(ColorSpaceIndicatorTest, TheIconFadesWithoutColourManagement) {
    // No colour space at all and device RGB both count as unmanaged, so both show the half-faded
    // icon.
    EXPECT_DOUBLE_EQ(indicator.iconOpacity(), 0.5);
    indicator.setColorSpace(cg::ColorSpace::deviceRGB());
    EXPECT_DOUBLE_EQ(indicator.iconOpacity(), 0.5);
    indicator.setColorSpace(cg::ColorSpace::sRGB());
    EXPECT_DOUBLE_EQ(indicator.iconOpacity(), 1.0);
    // The faded icon is drawn lighter than the full one.
    const auto alphaSum = [&] {
        QImage image(indicator.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        indicator.render(&image, {}, {}, QWidget::DrawChildren);
        long sum = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                sum += qAlpha(image.pixel(x, y));
            }
        }
        return sum;
    };
    const long full = alphaSum();
    indicator.setColorSpace(cg::ColorSpace::deviceRGB());
    const long faded = alphaSum();
    EXPECT_GT(full, 0);
    // The 0.05 leaves room for each pixel's alpha being rounded to 8 bits.
    EXPECT_NEAR(static_cast<double>(faded) / static_cast<double>(full), 0.5, 0.05);
}

TEST_F(ColorSpaceIndicatorTest, AMoveOfMoreThanThreePointsDragsTheProfileOut) {
    indicator.setColorSpace(cg::ColorSpace::sRGB());
    // Each axis is judged by itself: (3, -3) is about 4.2 away in a straight line and still starts
    // nothing, while 4 along one axis is enough.
    drag({3, -3});
    EXPECT_EQ(drags, 0);
    drag({4, 0});
    ASSERT_EQ(drags, 1);
    ASSERT_FALSE(dropped.isEmpty());
    const std::filesystem::path file = dropped.toStdString();
    EXPECT_EQ(QString::fromStdString(file.filename().string()),
              QString::fromStdString(*cg::ColorSpace::sRGB().name()) + ".icc");
    // Read after the drag has ended, so the file has to outlive the runner: a target may copy it
    // only later.
    EXPECT_EQ(readFile(file), *cg::ColorSpace::sRGB().iccData());
    // Upwards this time, so the sign of the move does not matter. The profile goes out again
    // although the file from the first drag was still there a moment ago.
    drag({0, -4});
    EXPECT_EQ(drags, 2);

    // Without a profile there is nothing to drag.
    for (const auto& space : {std::optional<cg::ColorSpace>(), std::optional(cg::ColorSpace::deviceRGB())}) {
        indicator.setColorSpace(space);
        drag({10, 10});
        EXPECT_EQ(drags, 2);
    }
}

TEST_F(ColorSpaceIndicatorTest, TheProfileFileNeverOverwritesAndNeedsAProfile) {
    EXPECT_EQ(ColorSpaceIndicator::profileFileName(std::nullopt), "Color Profile.icc");
    // A name is given even where there is no profile to write; the refusal comes from
    // writeProfile().
    EXPECT_EQ(ColorSpaceIndicator::profileFileName(cg::ColorSpace::deviceRGB()), "No Color Management.icc");

    const auto path = folder() / "Profile.icc";
    writeFile(path, {1, 2, 3});
    EXPECT_THROW(ColorSpaceIndicator::writeProfile(cg::ColorSpace::sRGB(), QString::fromStdString(path.string())),
                 std::runtime_error);
    // The three bytes are unchanged, so the existing file was neither truncated nor replaced
    // before the exception.
    EXPECT_EQ(readFile(path), (std::vector<std::uint8_t>{1, 2, 3}));

    const auto fresh = folder() / "Fresh.icc";
    EXPECT_THROW(ColorSpaceIndicator::writeProfile(cg::ColorSpace::deviceRGB(), QString::fromStdString(fresh.string())),
                 ColorSpaceIndicator::RuntimeError);
    EXPECT_THROW(ColorSpaceIndicator::writeProfile(std::nullopt, QString::fromStdString(fresh.string())),
                 ColorSpaceIndicator::RuntimeError);
    // The refusal has to come before the file is created. A leftover empty file would also make
    // the next write, to this same path, fail under the rule against overwriting.
    EXPECT_FALSE(std::filesystem::exists(fresh));
    ColorSpaceIndicator::writeProfile(cg::ColorSpace::displayP3(), QString::fromStdString(fresh.string()));
    EXPECT_EQ(readFile(fresh), *cg::ColorSpace::displayP3().iccData());
}

} // namespace
} // namespace corvalo::test
