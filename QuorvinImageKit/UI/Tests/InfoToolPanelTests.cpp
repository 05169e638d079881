// The info tool's options panel against the tool tests' host: the document rows in each
// unit, the canvas section (megapixels of camera pictures, masks, canvases without pixels or
// of another kind), the import issues and their clearing, the metadata rows, and the XMP
// dialog with its find button.
#include "QuorvinImageKit/UI/Tools/InfoToolViewController.hpp"

#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ForwardingDocument.hpp"

#include <QVBoxLayout>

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

class Issue final : public qik::ImportIssue {
public:
    Issue(std::string id, std::string text) : m_id(std::move(id)), m_text(std::move(text)) {}
    [[nodiscard]] std::string id() const override { return m_id; }
    [[nodiscard]] std::string localizedDescription() const override { return m_text; }

private:
    std::string m_id;
    std::string m_text;
};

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
        ADD_FAILURE() << "unreadable packet " << packet;
        return {};
    }
    return *metadata;
}

class InfoToolPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_locale = icu::Locale::getDefault();
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
        qik::setSystemBeepHandler([this] { ++beeps; });
        page->setSize({300, 200});
        page->setResolution(100);
        container->setDocument(document);
        container->addPage(page);
        layer = qik::ContentLayer::make();
        page->rootLayer()->addLayer(layer);
        controller->page = page;
        controller->item = layer;
        controller->canvases[layer.get()] = layer->contentCanvas();
        controller->view.shownPage = page;
        tool = qik::Tool::make<InfoTool>(controller);
        group.appendTool(tool);
        document->group = &group;
        document->controller = controller.get();
        panel = std::make_unique<InfoToolViewController>(tool);
        auto* column = new QVBoxLayout(&window);
        column->addWidget(panel->view());
        window.resize(300, 520);
        panel->viewWillAppear();
    }
    void TearDown() override {
        panel.reset();
        ui::test::settle();
        qik::setSystemBeepHandler({});
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(m_locale, status);
    }

    const InfoToolViewController::Ui& ui() const { return panel->ui(); }
    qik::PaintableCanvas& canvas() { return static_cast<qik::PaintableCanvas&>(*layer->contentCanvas()); }
    void paint(const cg::Rect& rect) {
        canvas().setPixels(ci::Image::constant({1, 0, 0, 1}).cropped(rect), rect, qik::CoordinateSpace::page, 8);
    }
    static void choose(QComboBox& box, int tag) {
        const int index = box.findData(tag);
        ASSERT_GE(index, 0) << tag;
        box.setCurrentIndex(index);
        emit box.activated(index);
    }
    // Whether the widget would show with the window shown.
    static bool shown(const QWidget* widget) { return !widget->isHidden(); }

    std::shared_ptr<ForwardingDocument> document = std::make_shared<ForwardingDocument>();
    std::shared_ptr<qik::PageContainer> container = qik::PageContainer::make();
    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qik::ContentLayer> layer;
    std::shared_ptr<TestController> controller = std::make_shared<TestController>();
    SingleToolGroup group{controller};
    std::shared_ptr<InfoTool> tool;
    QWidget window;
    std::unique_ptr<InfoToolViewController> panel;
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
    for (const auto& [unit, size] :
         {Case{ImageSizeUnit::centimeters, "7.62 × 5.08 cm"}, Case{ImageSizeUnit::points, "216 × 144 Points"},
          Case{ImageSizeUnit::millimeters, "76.2 × 50.8 mm"}}) {
        choose(*ui().sizeUnitButton, static_cast<int>(unit));
        EXPECT_EQ(panel->sizeUnit(), unit);
        EXPECT_EQ(ui().sizeLabel->text(), size);
    }
    // With no selected page the rows keep their text and the issues row hides.
    controller->page = nullptr;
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
    paint({0, 0, 1200, 1000});
    struct Case {
        std::optional<qic::ImageMetadata> metadata;
        const char* text;
    };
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
    tool->setTargetCanvas(mask);
    panel->updateCanvasProperties();
    EXPECT_TRUE(shown(ui().canvasPropertiesPanel));
    EXPECT_TRUE(shown(ui().maskBackgroundPanel));
    EXPECT_NEAR(panel->maskBackgroundColor().redF(), 0.25, 0.01);

    tool->setTargetCanvas(qik::FillCanvas::make());
    panel->updateControlsFromTool();
    EXPECT_TRUE(ui().canvasPropertiesPanel->isHidden());
    EXPECT_TRUE(ui().metadataPanel->isHidden());
}

TEST_F(InfoToolPanelTest, ImportIssuesShowOneLineEachUntilCleared) {
    EXPECT_TRUE(ui().issuesPanel->isHidden());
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
    panel->updateMetadata();
    EXPECT_TRUE(ui().metadataPanel->isHidden());
    struct Case {
        const char* attributes;
        bool ratingShown;
        const char* rating;
    };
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
    EXPECT_TRUE(ui().titleLabel->isHidden());
    canvas().setMetadata(metadataFrom("photoshop:Headline=\"Harbour at dawn\""));
    panel->updateMetadata();
    EXPECT_TRUE(shown(ui().titleLabel));
    EXPECT_EQ(ui().titleLabel->text(), "Harbour at dawn");
}

TEST_F(InfoToolPanelTest, CameraRowsAndPictures) {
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
        EXPECT_EQ(InfoToolViewController::pictureName(*ui().lensIconView), c.lens);
        EXPECT_EQ(InfoToolViewController::pictureName(*ui().whiteBalanceIcon), c.whiteBalance);
        EXPECT_EQ(InfoToolViewController::pictureName(*ui().meteringModeIcon), c.metering);
        EXPECT_EQ(ui().cameraModeLabel->text(), c.mode);
        EXPECT_EQ(shown(ui().flashIcon), c.flashShown);
        EXPECT_EQ(shown(ui().flashCompensationPanel), c.compensationShown);
    }
    EXPECT_EQ(InfoToolViewController::pictureName(*ui().flashIcon), "MetadataFlashAuto");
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
    XMPWindow* xmp = panel->xmpWindowController();
    ASSERT_NE(xmp, nullptr);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(xmp->xmpTextView()->toPlainText().contains("Rating"));
    EXPECT_FALSE(xmp->toggleFindBarButton()->isChecked());
    EXPECT_EQ(xmp->toggleFindBarButtonTag(), XMPWindow::showFindInterfaceTag);

    panel->showXMPMetadata();
    EXPECT_EQ(beeps, 2); // already open
    EXPECT_EQ(panel->xmpWindowController(), xmp);

    xmp->toggleFindBarButton()->click();
    EXPECT_TRUE(xmp->xmpScrollView()->isFindBarVisible());
    EXPECT_TRUE(xmp->toggleFindBarButton()->isChecked());
    EXPECT_EQ(xmp->toggleFindBarButtonTag(), XMPWindow::hideFindInterfaceTag);
    // Setting the same visibility still announces it; the button stays in step.
    int posts = 0;
    auto& center = fnd::NotificationCenter::defaultCenter();
    const auto token = center.addObserver(qik::ui::XMPScrollView::isFindBarVisibleNotification, xmp->xmpScrollView(),
                                          [&](const fnd::Notification&) { ++posts; });
    xmp->xmpScrollView()->setFindBarVisible(true);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(xmp->toggleFindBarButtonTag(), XMPWindow::hideFindInterfaceTag);
    xmp->xmpScrollView()->findField()->setText("Rating");
    EXPECT_TRUE(xmp->xmpScrollView()->findNext());
    EXPECT_EQ(xmp->xmpTextView()->textCursor().selectedText(), "Rating");
    xmp->toggleFindBarButton()->click();
    EXPECT_EQ(xmp->toggleFindBarButtonTag(), XMPWindow::showFindInterfaceTag);
    center.removeObserver(token);

    // Closing drops the dialog; the next request makes a new one.
    xmp->closeDialog();
    ui::test::settle();
    EXPECT_EQ(panel->xmpWindowController(), nullptr);
    panel->showXMPMetadata();
    EXPECT_NE(panel->xmpWindowController(), nullptr);
    EXPECT_EQ(beeps, 2);
    panel->xmpWindowController()->closeDialog();
    ui::test::settle();
    window.hide();
}

TEST_F(InfoToolPanelTest, Screenshot) {
    paint({0, 0, 300, 200});
    canvas().setMetadata(metadataFrom(
        "tiff:Make=\"Maker\" xmp:Rating=\"4\" photoshop:Headline=\"Harbour at dawn\" photoshop:Credit=\"A. Person\""));
    page->setImportIssues({{"a", std::make_shared<Issue>("a", "Text was rasterized.")}});
    window.show();
    panel->updateControlsFromTool();
    ui::test::settle();
    const auto file = ui::test::saveScreenshot(window, "InfoToolPanel");
    EXPECT_TRUE(std::filesystem::exists(file));
    window.hide();
}

} // namespace
