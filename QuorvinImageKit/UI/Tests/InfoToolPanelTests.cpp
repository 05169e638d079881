// The info tool's options panel against the tool tests' host: the document rows in each
// unit, the canvas section (megapixels of camera pictures, masks, canvases without pixels or
// of another kind), the import issues and their clearing, the metadata rows, the XMP
// dialog with its find button, and the capture-location map: the pin and its error circle,
// an address found by a geocoder (late answers dropped), centring, the maps application,
// clearing the location as one undoable step, the map types and options, and the callout.
#include "QuorvinImageKit/UI/Tools/InfoToolViewController.hpp"

#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ForwardingDocument.hpp"
#include "QuorvinImageKit/UI/Tools/CaptureLocation.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <filesystem>

namespace {

using qik::ImageSizeUnit;
using qik::InfoTool;
using qik::ui::InfoToolViewController;
using qik::ui::XMPWindow;
using qiktest::ForwardingDocument;
using qiktest::SingleToolGroup;
using qiktest::TestController;

// Runs the panel on one page with one content layer and reads back the labels, pictures and map
// state it shows. The fixture wires document, page, layer, controller, tool and panel together; a
// test then typically changes the metadata, the page or the target canvas and refreshes the panel.
// Fakes supply import issues with fixed texts and a geocoder whose answers the test releases
// itself. Some effects arrive on a later turn, so tests drain the main queue or settle the event
// loop before checking them.
class Issue final : public qik::ImportIssue {
public:
    Issue(std::string id, std::string text) : m_id(std::move(id)), m_text(std::move(text)) {}
    [[nodiscard]] std::string id() const override { return m_id; }
    [[nodiscard]] std::string localizedDescription() const override { return m_text; }

private:
    std::string m_id;
    std::string m_text;
};

// Answers when the test says so.
class FakeGeocoder final : public qik::ui::Geocoder {
public:
    // Requests in the order they were made, each with its completion. Answering one does not
    // remove it, so forward[1] is the second request for the whole test.
    std::vector<std::pair<qik::ui::PostalAddress, Completion>> forward;
    std::vector<std::pair<qik::ui::LocationCoordinate2D, Completion>> reverse;
    // Only records the request. The caller has returned before any answer exists, which lets a
    // test refresh or destroy the panel in between.
    void geocodePostalAddress(const qik::ui::PostalAddress& address, Completion completion) override {
        forward.emplace_back(address, std::move(completion));
    }
    void reverseGeocodeLocation(const qik::ui::LocationCoordinate2D& location, Completion completion) override {
        reverse.emplace_back(location, std::move(completion));
    }
};

// 48° 51.5′ N, 2° 17.67′ E.
constexpr double kLatitude = 48 + 51.5 / 60;
// Minutes are sixtieths of a degree: 17.67 / 60 = 0.2945, which gives 2.2945. The latitude is
// 48.858333 in the same way. kGPS spells the same position in degrees and minutes, so the two must
// change together.
constexpr double kLongitude = 2 + 17.67 / 60;
// Ends in a space so that tests can append more attributes directly.
const std::string kGPS = "exif:GPSLatitude=\"48,51.5N\" exif:GPSLongitude=\"2,17.67E\" ";

// Wraps the attributes and child elements in a complete XMP packet and parses it. The attributes
// go unescaped into the start tag of rdf:Description, so they need one of the prefixes declared
// there, and a value must not contain a double quote. Structured properties go into children.
qic::ImageMetadata metadataFrom(const std::string& attributes, const std::string& children = "") {
    const std::string packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                               "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                               "rdf:about=\"\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" "
                               "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
                               "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" "
                               "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" "
                               "xmlns:aux=\"http://ns.adobe.com/exif/1.0/aux/\" " +
                               attributes + ">" + children + "</rdf:Description></rdf:RDF></x:xmpmeta>";
    const std::vector<std::uint8_t> bytes(packet.begin(), packet.end());
    auto metadata = qic::ImageMetadata::fromXMPData(bytes);
    if (!metadata) {
        // Marks the running test as failed without stopping it; the test goes on with empty
        // metadata.
        ADD_FAILURE() << "unreadable packet " << packet;
        return {};
    }
    return *metadata;
}

// Builds a fresh document, layer, tool and panel for each test. The default locale, the beep
// handler and the geocoder are shared by the whole process, so TearDown has to restore or clear
// them, or they would leak into the next test.
class InfoToolPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the change so that TearDown can put it back. The fixed locale keeps number
        // texts such as "7.62" independent of the machine.
        m_locale = icu::Locale::getDefault();
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
        // The handler captures this fixture, so it must be removed before the fixture is
        // destroyed.
        qik::setSystemBeepHandler([this] { ++beeps; });
        // With the resolution of 100 this makes a page of 300 / 100 = 3 by 200 / 100 = 2 inches,
        // the base of the size texts expected below.
        page->setSize({300, 200});
        page->setResolution(100);
        container->setDocument(document);
        container->addPage(page);
        layer = qik::ContentLayer::make();
        page->rootLayer()->addLayer(layer);
        // The controller gets its page, item and canvas before the tool is made from it, and the
        // panel comes last, so its first refresh finds everything in place.
        controller->page = page;
        controller->item = layer;
        controller->canvases[layer.get()] = layer->contentCanvas();
        controller->view.shownPage = page;
        tool = qik::Tool::make<InfoTool>(controller);
        group.appendTool(tool);
        // The document receives plain pointers to the group and the controller, so both are
        // members of the fixture and not locals of SetUp.
        document->group = &group;
        document->controller = controller.get();
        panel = std::make_unique<InfoToolViewController>(tool);
        auto* column = new QVBoxLayout(&window);
        column->addWidget(panel->view());
        window.resize(300, 520);
        // Called by hand; the first test reads the document rows right after SetUp, with no
        // refresh of its own.
        panel->viewWillAppear();
    }
    // The order matters: the panel goes first, then settling runs what it left pending while the
    // beep handler is still in place, and only then is the handler removed. A test may already
    // have reset the panel, which makes the reset here do nothing.
    void TearDown() override {
        qik::ui::setGeocoder({});
        panel.reset();
        ui::test::settle();
        qik::setSystemBeepHandler({});
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(m_locale, status);
    }

    const InfoToolViewController::Ui& ui() const { return panel->ui(); }
    // The cast is unchecked and relies on a content layer's canvas being paintable. It takes the
    // layer's own canvas, even after a test has given the tool another target.
    qik::PaintableCanvas& canvas() { return static_cast<qik::PaintableCanvas&>(*layer->contentCanvas()); }
    // Fills a rectangle in page coordinates with opaque red, which gives the canvas a pixel size
    // to report. The rectangle may be larger than the page.
    void paint(const cg::Rect& rect) {
        canvas().setPixels(ci::Image::constant({1, 0, 0, 1}).cropped(rect), rect, qik::CoordinateSpace::page, 8);
    }
    // Picks an entry the way a user would. Qt emits activated only for user choices, so setting
    // the index from code is not enough and the signal is sent by hand. A missing tag fails the
    // test but leaves only this helper, not the calling test.
    static void choose(QComboBox& box, int tag) {
        const int index = box.findData(tag);
        ASSERT_GE(index, 0) << tag;
        box.setCurrentIndex(index);
        Q_EMIT box.activated(index);
    }
    // Whether the widget would show with the window shown.
    static bool shown(const QWidget* widget) { return !widget->isHidden(); }

    std::shared_ptr<ForwardingDocument> document = std::make_shared<ForwardingDocument>();
    std::shared_ptr<qik::PageContainer> container = qik::PageContainer::make();
    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qik::ContentLayer> layer;
    std::shared_ptr<TestController> controller = std::make_shared<TestController>();
    // Initialized from controller, so it must stay declared after it.
    SingleToolGroup group{controller};
    std::shared_ptr<InfoTool> tool;
    QWidget window;
    std::unique_ptr<InfoToolViewController> panel;
    // Counts from SetUp on and is not reset within a test, so the expected values are running
    // totals.
    int beeps = 0;

private:
    icu::Locale m_locale;
};

TEST_F(InfoToolPanelTest, DocumentRowsInEachUnit) {
    EXPECT_EQ(panel->sizeUnit(), ImageSizeUnit::inches);
    EXPECT_EQ(ui().sizeLabel->text(), "3 × 2 in.");
    EXPECT_EQ(ui().pixelSizeLabel->text(), "300 × 200 Pixels");
    EXPECT_EQ(ui().resolutionLabel->text(), "100 Pixels/Inch");
    EXPECT_EQ(ui().bitDepthLabel->text(), "8 Bits");
    EXPECT_TRUE(ui().fileTypeLabelPanel->isHidden());
    struct Case {
        ImageSizeUnit unit;
        const char* size;
    };
    // All sizes derive from 3 × 2 inches: times 2.54 is 7.62 × 5.08, times 72 is 216 × 144, times
    // 25.4 is 76.2 × 50.8. Millimetres must stay last, because the check after the loop expects
    // that text to remain.
    for (const auto& [unit, size] :
         {Case{ImageSizeUnit::centimeters, "7.62 × 5.08 cm"}, Case{ImageSizeUnit::points, "216 × 144 Points"},
          Case{ImageSizeUnit::millimeters, "76.2 × 50.8 mm"}}) {
        choose(*ui().sizeUnitButton, static_cast<int>(unit));
        EXPECT_EQ(panel->sizeUnit(), unit);
        EXPECT_EQ(ui().sizeLabel->text(), size);
    }
    // With no selected page the rows keep their text and the issues row hides.
    controller->page = nullptr;
    // The missing page reaches the panel in two ways, by the notification with its queued work and
    // by the direct update below. The size text has to survive both.
    controller->post(qik::ImageKitDocumentController::selectedPageDidChangeNotification);
    ui::test::settle();
    qiktest::drainMainQueue();
    panel->updateControlsFromTool();
    EXPECT_EQ(ui().sizeLabel->text(), "76.2 × 50.8 mm");
    EXPECT_TRUE(ui().issuesPanel->isHidden());
}

TEST_F(InfoToolPanelTest, TheCanvasSizeCountsMegapixelsOnlyForCameraPictures) {
    panel->updateCanvasProperties();
    EXPECT_TRUE(shown(ui().canvasPropertiesPanel));
    EXPECT_EQ(ui().canvasSizeLabel->text(), "–"); // no pixels yet
    // Much larger than the 300 × 200 page, so the label must come from the painted pixels and not
    // from the page size.
    paint({0, 0, 1200, 1000});
    struct Case {
        std::optional<qic::ImageMetadata> metadata;
        const char* text;
    };
    // 1200 × 1000 is 1,200,000 pixels, hence 1.2MP. Having metadata is not enough: a rating alone
    // leaves the plain size, and the camera maker brings the megapixels.
    for (const auto& c :
         {Case{std::nullopt, "1200 × 1000 Pixels"}, Case{metadataFrom("xmp:Rating=\"2\""), "1200 × 1000 Pixels"},
          Case{metadataFrom("tiff:Make=\"Maker\""), "1200 × 1000 Pixels – 1.2MP"}}) {
        canvas().setMetadata(c.metadata);
        panel->updateCanvasProperties();
        EXPECT_EQ(ui().canvasSizeLabel->text(), QString::fromUtf8(c.text));
    }
    EXPECT_TRUE(ui().maskBackgroundPanel->isHidden());
}

TEST_F(InfoToolPanelTest, AMaskShowsItsBackgroundAndAFillCanvasHidesTheSection) {
    const auto mask = qik::PaintableMaskCanvas::make();
    mask->setBackgroundColor(qic::PixelGray32{0.25f});
    // Points the tool straight at the mask, which belongs to no layer. The panel follows the
    // tool's target here, not the layer set up by the fixture.
    tool->setTargetCanvas(mask);
    panel->updateCanvasProperties();
    EXPECT_TRUE(shown(ui().canvasPropertiesPanel));
    EXPECT_TRUE(shown(ui().maskBackgroundPanel));
    // The grey passes from a float pixel to a QColor, so it is compared with a tolerance.
    EXPECT_NEAR(panel->maskBackgroundColor().redF(), 0.25, 0.01);

    tool->setTargetCanvas(qik::FillCanvas::make());
    // The full update, not just the canvas part, since the metadata section is checked as well.
    panel->updateControlsFromTool();
    EXPECT_TRUE(ui().canvasPropertiesPanel->isHidden());
    EXPECT_TRUE(ui().metadataPanel->isHidden());
}

TEST_F(InfoToolPanelTest, ImportIssuesShowOneLineEachUntilCleared) {
    EXPECT_TRUE(ui().issuesPanel->isHidden());
    // Each key repeats the id of its issue. The label joins the texts with a single line break, a
    // before b.
    page->setImportIssues({{"a", std::make_shared<Issue>("a", "Text was rasterized.")},
                           {"b", std::make_shared<Issue>("b", "A blend mode was replaced.")}});
    panel->updateControlsFromTool();
    EXPECT_TRUE(shown(ui().issuesPanel));
    EXPECT_EQ(ui().issuesLabel->text(), "Text was rasterized.\nA blend mode was replaced.");
    ui().clearIssuesButton->click();
    // The page clears on a later turn; its notification reaches the tool, which refreshes us.
    EXPECT_TRUE(shown(ui().issuesPanel));
    qiktest::drainMainQueue();
    EXPECT_TRUE(page->importIssues().empty());
    EXPECT_TRUE(ui().issuesPanel->isHidden());
}

TEST_F(InfoToolPanelTest, MetadataRows) {
    // The canvas has no metadata yet, which hides the whole section and not just its rows.
    panel->updateMetadata();
    EXPECT_TRUE(ui().metadataPanel->isHidden());
    struct Case {
        const char* attributes;
        bool ratingShown;
        const char* rating;
    };
    // A rating of 3 fills three of five stars and -1 shows a cross. Ratings of 0 and 7 hide only
    // the star row while the section around it stays, so their text is not compared.
    for (const auto& c : {Case{"xmp:Rating=\"3\"", true, "★★★☆☆"}, Case{"xmp:Rating=\"-1\"", true, "❌"},
                          Case{"xmp:Rating=\"0\"", false, ""}, Case{"xmp:Rating=\"7\"", false, ""}}) {
        canvas().setMetadata(metadataFrom(c.attributes));
        panel->updateMetadata();
        EXPECT_TRUE(shown(ui().metadataPanel));
        EXPECT_EQ(shown(ui().metadataStarRatingPanel), c.ratingShown) << c.attributes;
        if (c.ratingShown) {
            EXPECT_EQ(ui().metadataStarRatingLabel->text(), QString::fromUtf8(c.rating));
        }
    }
    // The last packet of the loop held only a rating, so there is no title to show.
    EXPECT_TRUE(ui().titleLabel->isHidden());
    // Replaces the metadata as a whole: the rating is gone and only the headline, which feeds the
    // title row, is left.
    canvas().setMetadata(metadataFrom("photoshop:Headline=\"Harbour at dawn\""));
    panel->updateMetadata();
    EXPECT_TRUE(shown(ui().titleLabel));
    EXPECT_EQ(ui().titleLabel->text(), "Harbour at dawn");
}

TEST_F(InfoToolPanelTest, CameraRowsAndPictures) {
    // Flash is a structure in XMP, so it is passed as a child element rather than an attribute.
    // Only Fired varies; the mode stays 3, which stands for automatic.
    const auto flash = [](const char* fired) {
        return std::string("<exif:Flash rdf:parseType=\"Resource\"><exif:Fired>") + fired +
               "</exif:Fired><exif:Mode>3</exif:Mode></exif:Flash>";
    };
    struct Case {
        const char* attributes;
        std::string children;
        const char* lens;
        const char* whiteBalance;
        const char* metering;
        const char* mode;
        bool flashShown;
        bool compensationShown;
    };
    // Both cases carry the same flash compensation, but only the second flash fired, so only there
    // do the flash icon and the compensation row show. The focal length 17/4 is 4.25 mm and gives
    // the tiny lens; without one the ordinary lens appears. White balance 1 is manual, so light
    // source 21, D65, counts in the second case. Metering mode 5 and exposure program 2 have a
    // picture and a letter, while 4 and 7 leave both empty.
    for (const Case& c : {
             // A phone: a short lens, automatic white balance beats the recorded light.
             Case{"tiff:Model=\"Phone\" exif:FocalLength=\"17/4\" exif:WhiteBalance=\"0\" exif:LightSource=\"1\" "
                  "exif:MeteringMode=\"5\" exif:ExposureProgram=\"2\" aux:FlashCompensation=\"1\"",
                  flash("False"), "MetadataTinyLensSymbol", "MetadataLightSourceAuto", "MetadataMeteringModeMatrix",
                  "P", false, false},
             Case{"tiff:Model=\"Camera\" exif:WhiteBalance=\"1\" exif:LightSource=\"21\" exif:MeteringMode=\"4\" "
                  "exif:ExposureProgram=\"7\" aux:FlashCompensation=\"1\"",
                  flash("True"), "MetadataLensSymbol", "MetadataLightSourceD65", "", "", true, true},
         }) {
        canvas().setMetadata(metadataFrom(c.attributes, c.children));
        panel->updateMetadata();
        EXPECT_TRUE(shown(ui().cameraInfoPanel)) << c.attributes;
        // pictureName tells which picture a widget holds, so names are compared instead of pixels.
        EXPECT_EQ(InfoToolViewController::pictureName(*ui().lensIconView), c.lens);
        EXPECT_EQ(InfoToolViewController::pictureName(*ui().whiteBalanceIcon), c.whiteBalance);
        EXPECT_EQ(InfoToolViewController::pictureName(*ui().meteringModeIcon), c.metering);
        EXPECT_EQ(ui().cameraModeLabel->text(), c.mode);
        EXPECT_EQ(shown(ui().flashIcon), c.flashShown);
        EXPECT_EQ(shown(ui().flashCompensationPanel), c.compensationShown);
    }
    // Still the state of the second case: a flash that fired in automatic mode.
    EXPECT_EQ(InfoToolViewController::pictureName(*ui().flashIcon), "MetadataFlashAuto");
    // Neither packet has an exposure time, and a missing value shows as a dash.
    EXPECT_EQ(ui().shutterSpeedLabel->text(), "–");
    // Without camera information the section hides.
    canvas().setMetadata(metadataFrom("xmp:Rating=\"2\""));
    panel->updateMetadata();
    EXPECT_TRUE(ui().cameraInfoPanel->isHidden());
    EXPECT_EQ(InfoToolViewController::pictureName(*ui().lensIconView), "MetadataLensSymbol");
}

TEST_F(InfoToolPanelTest, TheXMPDialogOpensOnceAndItsFindButtonFollowsTheBar) {
    panel->showXMPMetadata();
    EXPECT_EQ(beeps, 1); // no metadata
    EXPECT_EQ(panel->xmpWindowController(), nullptr);

    canvas().setMetadata(metadataFrom("xmp:Rating=\"4\""));
    window.show();
    panel->showXMPMetadata();
    // Valid only while the dialog is open. Once it has closed, the checks ask the panel again
    // instead of using this pointer.
    XMPWindow* xmp = panel->xmpWindowController();
    ASSERT_NE(xmp, nullptr);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(xmp->ui().xmpScrollView->ui().textView->toPlainText().contains("Rating"));
    EXPECT_FALSE(xmp->ui().toggleFindBarButton->isChecked());
    // The tag names what the next click will do, so it is the opposite of the bar's state: show
    // while hidden, hide while visible.
    EXPECT_EQ(xmp->toggleFindBarButtonTag(), XMPWindow::showFindInterfaceTag);

    panel->showXMPMetadata();
    EXPECT_EQ(beeps, 2); // already open
    // The second request keeps the existing dialog and only beeps.
    EXPECT_EQ(panel->xmpWindowController(), xmp);

    // The click has to travel all the way: the button shows the bar in the scroll view, and the
    // button's check mark and tag then match the new state.
    xmp->ui().toggleFindBarButton->click();
    EXPECT_TRUE(xmp->ui().xmpScrollView->isFindBarVisible());
    EXPECT_TRUE(xmp->ui().toggleFindBarButton->isChecked());
    EXPECT_EQ(xmp->toggleFindBarButtonTag(), XMPWindow::hideFindInterfaceTag);
    // Setting the same visibility still announces it; the button stays in step.
    int posts = 0;
    auto& center = fnd::NotificationCenter::defaultCenter();
    // Listens to this scroll view only. The block captures posts by reference, so the observer is
    // removed before the test ends.
    const auto token = center.addObserver(qik::ui::XMPScrollView::isFindBarVisibleNotification, xmp->ui().xmpScrollView,
                                          [&](const fnd::Notification&) { ++posts; });
    // The bar is visible already. One post is still expected, and the button must not flip to the
    // show tag.
    xmp->ui().xmpScrollView->setFindBarVisible(true);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(xmp->toggleFindBarButtonTag(), XMPWindow::hideFindInterfaceTag);
    xmp->ui().xmpScrollView->ui().findField->setText("Rating");
    // The search takes its text from the find field and selects the match, so the selected text
    // proves what was found.
    EXPECT_TRUE(xmp->ui().xmpScrollView->findNext());
    EXPECT_EQ(xmp->ui().xmpScrollView->ui().textView->textCursor().selectedText(), "Rating");
    xmp->ui().toggleFindBarButton->click();
    EXPECT_EQ(xmp->toggleFindBarButtonTag(), XMPWindow::showFindInterfaceTag);
    center.removeObserver(token);

    // Closing drops the dialog; the next request makes a new one.
    xmp->closeDialog();
    // Lets the closing finish before the panel is asked for its dialog.
    ui::test::settle();
    EXPECT_EQ(panel->xmpWindowController(), nullptr);
    panel->showXMPMetadata();
    EXPECT_NE(panel->xmpWindowController(), nullptr);
    EXPECT_EQ(beeps, 2);
    // Closes the second dialog too, so that none is left open when the test ends.
    panel->xmpWindowController()->closeDialog();
    ui::test::settle();
    window.hide();
}

TEST_F(InfoToolPanelTest, Screenshot) {
    paint({0, 0, 300, 200});
    // Fills as many sections as possible for a single picture: the map with an error circle of 120
    // metres, camera, rating, title and credit.
    canvas().setMetadata(metadataFrom(kGPS + "exif:GPSHPositioningError=\"120/1\" tiff:Make=\"Maker\" xmp:Rating=\"4\" "
                                             "photoshop:Headline=\"Harbour at dawn\" photoshop:Credit=\"A. Person\""));
    page->setImportIssues({{"a", std::make_shared<Issue>("a", "Text was rasterized.")}});
    // Taller than the 520 of SetUp, to make room for the extra sections.
    window.resize(300, 820);
    window.show();
    panel->updateControlsFromTool();
    // Keeps the centre chosen by the refresh but zooms in. A hundredth of a degree of latitude is
    // about 1.1 km, so a circle 240 metres across is clearly visible.
    ui().mapView->setRegion({ui().mapView->region().center, {0.01, 0.01}});
    panel->toggleMapScale();
    ui::test::settle();
    EXPECT_TRUE(ui::test::screenshotLooksRight(window, "InfoToolPanel"));
    window.hide();
}

TEST_F(InfoToolPanelTest, TheMapShowsTheGPSPinAndItsErrorCircle) {
    std::vector<QUrl> opened;
    // Replaces the opening of links, so no maps application starts; returning true reports
    // success. The block writes to a local of this test, so nothing may open a link through the
    // panel once the test body has ended.
    panel->openURL = [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    };
    canvas().setMetadata(metadataFrom(kGPS));
    panel->updateMetadata();
    EXPECT_TRUE(shown(ui().mapPanel));
    // Has to be an assertion, because front() on an empty list is undefined.
    ASSERT_EQ(ui().mapView->annotations().size(), 1U);
    const auto pin = ui().mapView->annotations().front();
    EXPECT_EQ(pin, panel->captureLocationAnnotation());
    EXPECT_NEAR(pin->coordinate.latitude, kLatitude, 1e-9);
    EXPECT_NEAR(pin->coordinate.longitude, kLongitude, 1e-9);
    EXPECT_EQ(pin->title, "Capture Location");
    EXPECT_NEAR(ui().mapView->region().center.latitude, kLatitude, 1e-9);
    // Without a positioning error there is a pin but no circle.
    EXPECT_TRUE(ui().mapView->overlays().empty());

    canvas().setMetadata(metadataFrom(kGPS + "exif:GPSHPositioningError=\"30/1\""));
    panel->updateMetadata();
    ASSERT_EQ(ui().mapView->annotations().size(), 1U); // the old pin went with the refresh
    ASSERT_EQ(ui().mapView->overlays().size(), 1U);
    // The error is stored as a fraction in metres, so 30/1 becomes a radius of 30.
    EXPECT_DOUBLE_EQ(ui().mapView->overlays().front().radius, 30);

    panel->openCaptureLocationInMaps();
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_EQ(opened.front().scheme(), "geo");
    // The position is written as latitude, then longitude, with six decimals: 2.2945 becomes
    // 2.294500. Only the start is compared, so more may follow it.
    EXPECT_TRUE(opened.front().path().startsWith("48.858333,2.294500")) << opened.front().toString().toStdString();

    // Neither GPS nor an address: no map, and its commands only beep.
    canvas().setMetadata(metadataFrom("xmp:Rating=\"2\""));
    panel->updateMetadata();
    EXPECT_TRUE(ui().mapPanel->isHidden());
    EXPECT_EQ(panel->captureLocationAnnotation(), nullptr);
    EXPECT_TRUE(ui().mapView->annotations().empty());
    EXPECT_TRUE(ui().mapView->overlays().empty());
    panel->centerOnCaptureLocation();
    panel->openCaptureLocationInMaps();
    // One beep for each of the two commands, and no further link was opened.
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(opened.size(), 1U);
}

TEST_F(InfoToolPanelTest, CentringCapsTheSpansAtFiveHundredthsOfADegree) {
    canvas().setMetadata(metadataFrom(kGPS));
    panel->updateMetadata();
    qik::ui::CaptureLocationMapView& map = *ui().mapView;
    struct Case {
        double span;
        double centred;
    };
    // The cap only ever shrinks a span: 2 degrees comes down to 0.05, while 0.01 stays as it is
    // and 0.05, exactly at the limit, is left alone.
    for (const auto [span, centred] : {Case{2, 0.05}, Case{0.01, 0.01}, Case{0.05, 0.05}}) {
        // Each case starts far from the pin at 0, 0, so the centre checks fail unless centring
        // really moves the map.
        map.setRegion({{0, 0}, {span, span}});
        panel->centerOnCaptureLocation();
        EXPECT_DOUBLE_EQ(map.region().span.latitudeDelta, centred) << span;
        EXPECT_DOUBLE_EQ(map.region().span.longitudeDelta, centred) << span;
        EXPECT_NEAR(map.region().center.latitude, kLatitude, 1e-9);
        EXPECT_NEAR(map.region().center.longitude, kLongitude, 1e-9);
    }
    // The wheel zooms: one notch in halves the spans.
    map.setRegion({map.region().center, {0.04, 0.04}});
    // Qt reports one notch of a usual mouse wheel as 120, so the span goes from 0.04 to 0.02.
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&map, &wheel);
    EXPECT_DOUBLE_EQ(map.region().span.latitudeDelta, 0.02);
    EXPECT_EQ(beeps, 0);
}

TEST_F(InfoToolPanelTest, ClearingTheLocationIsOneUndoableStepThatHidesTheMap) {
    auto* undo = page->undoManager();
    ASSERT_NE(undo, nullptr);
    canvas().setMetadata(
        metadataFrom(kGPS + "exif:GPSHPositioningError=\"30/1\" photoshop:City=\"Paris\" xmp:Rating=\"4\""));
    // Setting the metadata above can be undone as well. Ending the turn and emptying the stack
    // leaves only what clearing adds.
    undo->runLoopCycle();
    undo->removeAllActions();
    panel->updateMetadata();
    ASSERT_TRUE(shown(ui().mapPanel));

    panel->clearLocationData();
    // The test does not refresh the panel itself; the change has to reach it through the queue.
    qiktest::drainMainQueue();
    const auto cleared = canvas().metadata();
    ASSERT_TRUE(cleared);
    // Location data has three parts here: the position, its error and the address, given by the
    // city. All must go together, since an address left behind could bring the map back.
    EXPECT_FALSE(cleared->gpsLocation());
    EXPECT_FALSE(cleared->gpsPositioningError());
    EXPECT_FALSE(cleared->locationCreated());
    EXPECT_EQ(cleared->starRating(), 4); // the rest stays
    EXPECT_TRUE(ui().mapPanel->isHidden());
    EXPECT_TRUE(ui().mapView->annotations().empty());
    EXPECT_TRUE(ui().mapView->overlays().empty());
    undo->runLoopCycle();
    EXPECT_EQ(undo->undoActionName(), "Change Metadata");
    undo->undo();
    // A single undo has emptied the stack, so the three parts were removed in one step.
    EXPECT_FALSE(undo->canUndo());
    qiktest::drainMainQueue();
    // The undo also reaches the panel through the queue and brings back both pin and circle.
    EXPECT_TRUE(shown(ui().mapPanel));
    ASSERT_EQ(ui().mapView->annotations().size(), 1U);
    EXPECT_EQ(ui().mapView->overlays().size(), 1U);

    // A canvas without metadata has nothing to clear.
    tool->setTargetCanvas(qik::PaintableMaskCanvas::make());
    // Unlike centring or opening the maps application without a location, this makes no beep.
    panel->clearLocationData();
    EXPECT_EQ(beeps, 0);
}

TEST_F(InfoToolPanelTest, AnAddressOnlyLocationWaitsForTheGeocoderAndLateAnswersAreDropped) {
    const std::string address = "photoshop:City=\"Lyon\" photoshop:State=\"Rhône\" photoshop:Country=\"France\"";
    // No geocoder here: the map stays hidden, the pin keeps the address.
    canvas().setMetadata(metadataFrom(address));
    panel->updateMetadata();
    EXPECT_TRUE(ui().mapPanel->isHidden());
    ASSERT_NE(panel->captureLocationAnnotation(), nullptr);
    ASSERT_TRUE(panel->captureLocationAnnotation()->postalAddress);
    // The state follows the city on the same line, and the missing street and postal code leave no
    // empty lines or stray spaces.
    EXPECT_EQ(qik::ui::mailingAddress(*panel->captureLocationAnnotation()->postalAddress), "Lyon Rhône\nFrance");

    const auto coder = std::make_shared<FakeGeocoder>();
    qik::ui::setGeocoder(coder);
    panel->updateMetadata();
    // The refresh before the geocoder was set asked nothing, so this is the first request.
    ASSERT_EQ(coder->forward.size(), 1U);
    EXPECT_EQ(coder->forward[0].first.city, "Lyon");
    // The state of the metadata travels in the subadministrative area, not in a field of its own
    // name.
    EXPECT_EQ(coder->forward[0].first.subAdministrativeArea, "Rhône");
    EXPECT_TRUE(ui().mapPanel->isHidden());
    // A second refresh asks again; the first answer then belongs to a pin that is gone.
    panel->updateMetadata();
    ASSERT_EQ(coder->forward.size(), 2U);
    const qik::ui::Placemark lyon{qik::ui::LocationCoordinate2D{45.76, 4.84}, std::nullopt, "Lyon"};
    // The answer is good in itself, but its pin has been replaced, so neither the map nor its
    // annotations may change.
    coder->forward[0].second({lyon});
    EXPECT_TRUE(ui().mapPanel->isHidden());
    EXPECT_TRUE(ui().mapView->annotations().empty());
    // An empty answer, or a place without a position, changes nothing.
    coder->forward[1].second({});
    EXPECT_TRUE(ui().mapPanel->isHidden());
    // Each refresh makes a new pin and sends one new request, so the index used for the answer
    // rises by one every time.
    panel->updateMetadata();
    coder->forward[2].second({qik::ui::Placemark{std::nullopt, std::nullopt, "Somewhere"}});
    EXPECT_TRUE(ui().mapPanel->isHidden());
    panel->updateMetadata();
    // This request belongs to the current pin and its place has a position, so the pin goes onto
    // the map and the map shows.
    coder->forward[3].second({lyon});
    EXPECT_TRUE(shown(ui().mapPanel));
    ASSERT_EQ(ui().mapView->annotations().size(), 1U);
    EXPECT_DOUBLE_EQ(ui().mapView->annotations().front()->coordinate.latitude, 45.76);
    // The map also moves to the found place, not only the pin.
    EXPECT_DOUBLE_EQ(ui().mapView->region().center.longitude, 4.84);
    // An answer arriving after the panel went away is dropped.
    panel->updateMetadata();
    // Taken out of the geocoder so that it can run after the panel is gone. The completion must
    // notice that by itself and touch nothing of the panel.
    auto late = std::move(coder->forward[4].second);
    panel.reset();
    late({lyon});
}

TEST_F(InfoToolPanelTest, MapTypesAndTheOptionsPopover) {
    using qik::ui::MapOptionsViewController;
    using qik::ui::MapType;
    canvas().setMetadata(metadataFrom(kGPS));
    window.show();
    panel->updateMetadata();
    qik::ui::CaptureLocationMapView& map = *ui().mapView;
    struct Case {
        std::optional<int> tag;
        MapType type;
    };
    for (const auto& [tag, type] : {Case{1, MapType::hybrid}, Case{2, MapType::satellite}, Case{0, MapType::standard},
                                    Case{7, MapType::standard}, Case{std::nullopt, MapType::standard}}) {
        // Starts every case from satellite, so a standard or hybrid result must come from the
        // second call. The unknown tag 7 and a missing tag both fall back to standard.
        panel->selectMapType(2);
        panel->selectMapType(tag);
        EXPECT_EQ(map.mapType(), type) << tag.value_or(-1);
    }
    EXPECT_FALSE(map.showsScale());
    panel->toggleMapScale();
    EXPECT_TRUE(map.showsScale());
    // Switched back off, so the popover opens with the scale hidden.
    panel->toggleMapScale();

    ui().mapOptionsButton->click();
    MapOptionsViewController* options = panel->mapOptionsPopover();
    ASSERT_NE(options, nullptr);
    // Compares the popover with the map after each step. Hybrid and satellite both count as the
    // satellite choice; the choice not taken has a transparent highlight and a normal label, the
    // one taken a medium label. The scale box is compared with the map itself, so it needs no
    // parameter.
    const auto expect = [&](MapType type, bool labels, bool labelsEnabled) {
        EXPECT_EQ(map.mapType(), type);
        const bool standard = type == MapType::standard;
        EXPECT_EQ(MapOptionsViewController::isTransparent(*options->defaultMapHighlight), !standard);
        EXPECT_EQ(MapOptionsViewController::isTransparent(*options->satelliteMapHighlight), standard);
        EXPECT_EQ(options->defaultMapLabel->font().weight(), standard ? QFont::Medium : QFont::Normal);
        EXPECT_EQ(options->satelliteMapLabel->font().weight(), standard ? QFont::Normal : QFont::Medium);
        EXPECT_EQ(options->showLabelsCheckbox->isChecked(), labels);
        EXPECT_EQ(options->showLabelsCheckbox->isEnabled(), labelsEnabled);
        EXPECT_EQ(options->showScaleCheckbox->isChecked(), map.showsScale());
    };
    // On the standard map the labels box is ticked but disabled: labels can be turned off only on
    // satellite pictures.
    expect(MapType::standard, true, false);
    // Satellite from the standard map comes with labels; labels off gives the plain one.
    options->satelliteMapButton->click();
    expect(MapType::hybrid, true, true);
    options->showLabelsCheckbox->click();
    expect(MapType::satellite, false, true);
    // Choosing satellite again keeps the labels off. Only the change from the standard map turns
    // them on.
    options->updateMapType(MapOptionsViewController::satelliteMapTag);
    expect(MapType::satellite, false, true);
    options->showScaleCheckbox->click();
    EXPECT_TRUE(map.showsScale());
    expect(MapType::satellite, false, true);
    // Returning to standard ticks and locks the labels box again, although labels were off just
    // before.
    options->defaultMapButton->click();
    expect(MapType::standard, true, false);
    options->updateMapType(MapOptionsViewController::standardMapTag);
    // A new refresh closes the popover.
    panel->updateMetadata();
    ui::test::settle();
    EXPECT_EQ(panel->mapOptionsPopover(), nullptr);
    window.hide();
}

TEST_F(InfoToolPanelTest, ThePinsCalloutShowsTheCoordinatesAndAFoundAddress) {
    const auto coder = std::make_shared<FakeGeocoder>();
    qik::ui::setGeocoder(coder);
    std::vector<QUrl> opened;
    panel->openURL = [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    };
    canvas().setMetadata(metadataFrom(kGPS + "exif:GPSAltitude=\"35/1\""));
    window.show();
    panel->updateMetadata();
    // The window is shown and settled first, so the map has its final size when the marker's place
    // is worked out.
    ui::test::settle();
    const auto pin = panel->captureLocationAnnotation();
    ASSERT_NE(pin, nullptr);
    // A click on the pin's marker opens its callout.
    const QPoint marker = ui().mapView->markerRect(*pin).center().toPoint();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(marker), ui().mapView->mapToGlobal(QPointF(marker)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the click before it returns, so the callout can be checked at once.
    QApplication::sendEvent(ui().mapView, &press);
    auto* callout = panel->ui().mapCalloutPopover.data();
    ASSERT_NE(callout, nullptr);
    EXPECT_EQ(panel->selectedAnnotation(), pin);
    EXPECT_FALSE(callout->gpsPanel->isHidden());
    // Compared with the metadata's own display texts, so the format of degrees is not repeated
    // here.
    EXPECT_EQ(callout->latitudeLabel->text().toStdString(), canvas().metadata()->displayGPSLatitude());
    EXPECT_EQ(callout->longitudeLabel->text().toStdString(), canvas().metadata()->displayGPSLongitude());
    EXPECT_FALSE(callout->altitudePanel->isHidden());
    EXPECT_EQ(callout->altitudeLabel->text(), "35m");
    EXPECT_TRUE(callout->clearButton->property("destructive").toBool());
    // The address comes from reverse geocoding the position, and stays with the pin.
    ASSERT_EQ(coder->reverse.size(), 1U);
    EXPECT_DOUBLE_EQ(coder->reverse[0].first.latitude, pin->coordinate.latitude);
    qik::ui::PostalAddress address;
    address.street = "5 Avenue Anatole France";
    address.city = "Paris";
    address.postalCode = "75007";
    address.country = "France";
    // The place has no position of its own, which does not matter in this direction: only the
    // address is used. The open callout shows it immediately, with the postal code after the city.
    coder->reverse[0].second({qik::ui::Placemark{std::nullopt, address, "Tower"}});
    EXPECT_EQ(callout->addressLabel->text(), "5 Avenue Anatole France\nParis 75007\nFrance");
    ASSERT_TRUE(pin->postalAddress);
    EXPECT_EQ(pin->postalAddress->city, "Paris");

    callout->openInMapsButton->click();
    EXPECT_EQ(opened.size(), 1U);
    // Clearing from the callout removes the pin and closes the callout.
    callout->clearButton->click();
    // The cleared metadata reaches the panel through the queue; settling then lets the callout
    // finish closing.
    qiktest::drainMainQueue();
    ui::test::settle();
    EXPECT_EQ(panel->ui().mapCalloutPopover, nullptr);
    EXPECT_EQ(panel->selectedAnnotation(), nullptr);
    EXPECT_TRUE(ui().mapPanel->isHidden());
    // The metadata itself is still there after clearing, only without a position. Removing it
    // altogether is the next case.
    EXPECT_FALSE(canvas().metadata()->gpsLocation());

    // A pin picked while the canvas has no metadata any more only beeps.
    auto orphan = std::make_shared<qik::ui::CaptureLocationAnnotation>();
    canvas().setMetadata(std::nullopt);
    // Called directly, because without metadata the map has no pin that could be clicked. The
    // single beep is the first of this test.
    panel->mapViewDidSelect(orphan);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(panel->ui().mapCalloutPopover, nullptr);
    window.hide();
}

} // namespace
