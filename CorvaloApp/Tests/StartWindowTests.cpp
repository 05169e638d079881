// The start window: its settings and units, presets, clipboard panel, new documents and
// recent documents; the recent-document item and the clipboard preview.
#include "CorvaloApp/Document/ErrorHandling.hpp"
#include "CorvaloApp/Document/FileTypes.hpp"
#include "CorvaloApp/StartWindow/ClipboardPreviewView.hpp"
#include "CorvaloApp/StartWindow/NewPageSetupController.hpp"
#include "CorvaloApp/StartWindow/OpenRecentMenu.hpp"
#include "CorvaloApp/StartWindow/RecentDocumentItem.hpp"
#include "CorvaloApp/StartWindow/StartWindowOnLastClose.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "Platform/foundation/Pasteboard.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageDestination.hpp"
#include "Platform/imageio/PropertyKeys.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinToolKit/Presets/PresetManager.hpp"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <atomic>
#include <cmath>
#include <thread>

namespace corvalo::test {
namespace {

using fnd::plist::Dictionary;

// A store whose page-size presets the test sets.
struct Presets final : qtk::PresetManager {
    // Both lookups below answer from these two lists whatever identifier is asked for, so a test
    // decides the whole presets menu by filling them. A window that already exists shows a change
    // after presetsDidChangeNotification is posted with this object as the sender.
    std::vector<qtk::PresetPtr> builtin;
    std::vector<qtk::PresetPtr> custom;
    std::vector<qtk::PresetPtr> builtinPresetsForIdentifier(std::string_view, const fnd::Bundle&) override {
        return builtin;
    }
    std::vector<qtk::PresetPtr> customPresetsForIdentifier(std::string_view) override { return custom; }
};

// The settings are handed over after the preset is made. They use the keys a start window reads,
// such as "Width", with the unit as a suffix of the text: "8.5 in".
qtk::PresetPtr preset(std::string_view name, Dictionary settings) {
    auto made = qtk::PresetManager::makePreset(name, {});
    made->setSettings(std::move(settings));
    return made;
}

// An RGB image file of the type, all black; a floating-point one with 32-bit samples.
std::vector<std::uint8_t> imageFile(std::string_view type, std::uint32_t width, std::uint32_t height,
                                    std::uint32_t bits, std::optional<double> dpi = std::nullopt) {
    // The image is built by hand with three samples a pixel and rows without padding.
    imageio::Image image;
    image.width = width;
    image.height = height;
    image.bitsPerComponent = bits;
    image.componentsPerPixel = 3;
    image.sampleFormat = bits == 32 ? imageio::SampleFormat::floatingPoint : imageio::SampleFormat::unsignedInteger;
    // The cast comes first so that the product is computed in std::size_t. For 2000 pixels of 8
    // bits a row is 2000 * 3 * 8 / 8 = 6000 bytes; for 30 pixels of 16 bits it is 180.
    image.bytesPerRow = std::size_t(width) * 3 * bits / 8;
    image.pixels = imageio::Bytes(imageio::ByteVector(image.bytesPerRow * height, 0));
    imageio::PropertyDictionary properties;
    // Without a resolution neither key is written, which lets a test see what the start window
    // assumes for a file that states none.
    if (dpi) {
        properties.set(imageio::kCGImagePropertyDPIWidth, *dpi);
        properties.set(imageio::kCGImagePropertyDPIHeight, *dpi);
    }
    auto destination = imageio::ImageDestination::create(type, 1);
    destination->addImage(image, properties);
    // This is EXPECT and not ASSERT because a fatal assertion returns without a value, which a
    // function returning bytes does not allow.
    EXPECT_TRUE(destination->finalize()) << destination->error();
    return destination->data();
}

// The fixture puts a clipboard in memory and a counting beep in place of the general ones and
// makes its start window on first use. That window is separate from
// NewPageSetupController::shared(), which some tests use instead and which outlives them.
class StartWindowTest : public AppTest {
protected:
    // The clipboard and the beep handler are process-wide, so what is set here is undone in
    // TearDown. Emptying the recent documents lets the tests count rows from zero.
    void SetUp() override {
        AppTest::SetUp();
        fnd::Pasteboard::setGeneral(pasteboard);
        qik::setSystemBeepHandler([this] { ++beeps; });
        controller().clearRecentDocuments();
    }
    // The beep handler captures this fixture, so it has to go before the fixture does; a later
    // beep would otherwise write to a destroyed counter. The replacements are taken back before
    // the base class tears down, in the reverse order of SetUp.
    void TearDown() override {
        qik::setSystemBeepHandler({});
        fnd::Pasteboard::setGeneral(nullptr);
        AppTest::TearDown();
    }

    // The window is made by the first call, so where that call stands in a test matters. Clipboard
    // data or recent files set earlier are there when the window is built; those set later reach
    // it through an activation, a click or a notification.
    NewPageSetupController& startWindow() {
        if (!m_startWindow) {
            m_startWindow = std::make_unique<NewPageSetupController>(presets);
            // Errors are collected as text in presentedErrors instead of being shown, so a test
            // can check both what was presented and that nothing was.
            m_startWindow->presentError = [this](std::exception_ptr error) {
                presentedErrors.push_back(describeError(error));
            };
        }
        return *m_startWindow;
    }
    const NewPageSetupController::Ui& ui() { return startWindow().ui(); }

    // The menu item is found by the unit's enum value, which it carries as its data. The index is
    // set from code and the handler is then called by hand, as it would be after a choice by the
    // user.
    void chooseSizeUnit(ImageSizeUnit unit) {
        ui().sizeUnitButton->setCurrentIndex(ui().sizeUnitButton->findData(static_cast<int>(unit)));
        startWindow().updateSizeUnit();
    }
    // The keys arrive one by one, so the field passes through partial text: typing "100" begins
    // with "1". Clearing first is harmless to the settings, because an empty field changes
    // nothing.
    void type(QLineEdit* field, const QString& text) {
        field->clear();
        QTest::keyClicks(field, text);
    }
    std::string setting(const Dictionary& settings, std::string_view key) {
        const auto* value = settings.find(key);
        const auto* text = value ? value->getIf<std::string>() : nullptr;
        return text ? *text : std::string("<none>");
    }

    std::shared_ptr<fnd::MemoryPasteboard> pasteboard = std::make_shared<fnd::MemoryPasteboard>();
    Presets presets;
    // Beeps counted since SetUp; a preset whose width is not text is noticed through this alone.
    int beeps = 0;

private:
    // Declared after presets, so it is destroyed before the store it was constructed with.
    std::unique_ptr<NewPageSetupController> m_startWindow;
};

TEST_F(StartWindowTest, FreshWindowShowsTheDefaultsAndTheirPreset) {
    EXPECT_EQ(startWindow().window().objectName(), "com.quorvin-it.Corvalo.NewPageSetupWindow");
    EXPECT_EQ(ui().widthTextField->text(), "1024");
    EXPECT_EQ(ui().heightTextField->text(), "768");
    EXPECT_EQ(ui().resolutionTextField->text(), "72");
    // The menus are compared by the data of the selected item and not by its text, so the checks
    // do not depend on how the units are worded.
    EXPECT_EQ(ui().sizeUnitButton->currentData().toInt(), 1);
    EXPECT_EQ(ui().resolutionUnitButton->currentData().toInt(), 0);
    EXPECT_EQ(ui().bitDepthButton->currentData().toInt(), 8);
    EXPECT_TRUE(startWindow().colorSpace() == cg::ColorSpace::sRGB());
    EXPECT_FALSE(ui().colorSpacesButton->currentText().isEmpty()) << "sRGB is selected in the menu";
    // This is a snapshot taken before the colour space changes below. The checks at the end of the
    // test read it, not the window's later state.
    const Dictionary settings = startWindow().presetSettings();
    EXPECT_TRUE(ui::test::screenshotLooksRight(startWindow().window(), "StartWindow"));

    // Another space from the menu; the menu is rebuilt with it selected.
    QComboBox* spaces = ui().colorSpacesButton;
    // The match is on part of the text, so an item whose name holds more than these words is found
    // too. A result of -1 would mean that there is none.
    const int p3 = spaces->findText("Display P3", Qt::MatchContains);
    ASSERT_GE(p3, 0);
    spaces->setCurrentIndex(p3);
    startWindow().updateColorSpace();
    EXPECT_TRUE(startWindow().colorSpace() == cg::ColorSpace::displayP3());
    EXPECT_TRUE(ui().colorSpacesButton->currentText().contains("P3"));
    EXPECT_EQ(setting(settings, "Width"), "1024 px");
    EXPECT_EQ(setting(settings, "Height"), "768 px");
    // The resolution is stored with a decimal, "72.0", while whole pixel sides are stored without
    // one.
    EXPECT_EQ(setting(settings, "Resolution"), "72.0 px/in");
}

// The window keeps whole pixels and a resolution per inch; units change how these are shown and
// how typed text is read. The test walks through that with 1024 × 768 at 72 px/in.
TEST_F(StartWindowTest, UnitsChangeWhatTheFieldsShowAndTypedValuesRoundUp) {
    chooseSizeUnit(ImageSizeUnit::inches);
    // 1024 / 72 = 14.222… and 768 / 72 = 10.666…, which the fields show with two decimals. The
    // preset text below keeps the full precision, so that storing and reading back does not lose a
    // pixel.
    EXPECT_EQ(ui().widthTextField->text(), "14.22");
    EXPECT_EQ(ui().heightTextField->text(), "10.67");
    EXPECT_EQ(setting(startWindow().presetSettings(), "Width"), "14.222222222222221 in");

    // Per centimetre refreshes the resolution field only.
    ui().widthTextField->setText("left alone");
    ui().resolutionUnitButton->setCurrentIndex(1);
    startWindow().updateResolutionUnit();
    // 72 px/in divided by 2.54 is 28.346 px/cm, shown as 28.35.
    EXPECT_EQ(ui().resolutionTextField->text(), "28.35");
    // The marker text is still there, so the change of resolution unit did not rewrite the width
    // field. Since the marker is no number, it did not change the width either.
    EXPECT_EQ(ui().widthTextField->text(), "left alone");
    EXPECT_EQ(setting(startWindow().presetSettings(), "Resolution"), presetNumberText(72 / 2.54) + " px/cm");
    // Only the display went to centimetres: the resolution is held per inch and is exactly what it
    // was.
    EXPECT_DOUBLE_EQ(startWindow().resolution(), 72.0);

    chooseSizeUnit(ImageSizeUnit::centimeters);
    // One centimetre at 72 px/in is 28.35 pixels. A side is whole pixels, so it becomes 29, and
    // the field then shows what 29 pixels measure: 29 / 72 * 2.54 = 1.02.
    type(ui().widthTextField, "1");
    EXPECT_EQ(startWindow().size().width, 29) << "28.35 pixels rounded up";
    EXPECT_EQ(ui().widthTextField->text(), "1.02");

    // A typed resolution per centimetre is kept per inch, and the sides follow it.
    type(ui().resolutionTextField, "100");
    // 100 px/cm * 2.54 = 254 px/in. The 29 pixels stay as they are, and the width field follows:
    // 29 / 254 * 2.54 = 0.29 cm.
    EXPECT_DOUBLE_EQ(startWindow().resolution(), 254.0);
    EXPECT_EQ(ui().widthTextField->text(), "0.29") << "29 px at 254 px/in";
    EXPECT_EQ(startWindow().size().width, 29);
}

// Two rules are told apart here: a finite number out of range is moved to the nearest limit, while
// something that is no usable number leaves the setting as it was.
TEST_F(StartWindowTest, SettingsAreClampedAndUnreadableValuesIgnored) {
    auto& window = startWindow();
    struct Side {
        double pixels;
        std::int64_t kept;
    };
    // Sides are kept from 1 to 32767. A fraction is rounded up, so 99.01 gives 100 and 0.2 gives
    // 1; zero and negative numbers give 1 as well.
    for (const Side c : {Side{0, 1}, Side{-7, 1}, Side{40000, 32767}, Side{0.2, 1}, Side{99.01, 100}}) {
        window.setWidthInPixels(c.pixels);
        window.setHeightInPixels(c.pixels);
        EXPECT_EQ(window.size().width, c.kept) << c.pixels;
        EXPECT_EQ(window.size().height, c.kept) << c.pixels;
    }
    // Both sides are limited on their own: 0 rises to 1 while 40000 falls to 32767.
    window.setSize({0, 40000});
    EXPECT_EQ(window.size(), (qic::IntegralSize{1, 32767}));
    // The resolution is kept from 1 to 30000 px/in, and the field shows the limited value, not the
    // one asked for.
    window.setResolution(0.5);
    EXPECT_DOUBLE_EQ(window.resolution(), 1.0);
    window.setResolution(50000);
    EXPECT_DOUBLE_EQ(window.resolution(), 30000.0);
    EXPECT_EQ(ui().resolutionTextField->text(), "30000");

    window.setSize({640, 480});
    window.setResolution(96);
    // Some of these texts can be read as a floating-point value that is infinite or not a number.
    // Clamping an infinite one would turn the width into 32767, so such values have to be dropped
    // before the limits are applied. Both fields get the same text in turn.
    for (const char* text : {"inf", "nan", "1e400", "-inf", "abc"}) {
        for (QLineEdit* field : {ui().widthTextField, ui().resolutionTextField}) {
            field->setText(text);
            window.controlTextDidChange(field);
        }
        EXPECT_EQ(window.size().width, 640) << text;
        EXPECT_DOUBLE_EQ(window.resolution(), 96.0) << text;
    }
    // Finite but beyond any side: ignored, where a large side in range is clamped.
    ui().widthTextField->setText("1e300");
    // 1e300 is finite but fits no integer type, and C++ leaves such a conversion undefined, so it
    // has to be refused before it is made a whole number of pixels.
    window.controlTextDidChange(ui().widthTextField);
    EXPECT_EQ(window.size().width, 640);
    // 2e9 is also far beyond the limit, yet it is taken as a request for a large side and becomes
    // 32767.
    ui().widthTextField->setText("2e9");
    window.controlTextDidChange(ui().widthTextField);
    EXPECT_EQ(window.size().width, 32767);
    window.setSize({640, 480});
    // The setters are called directly here, without the text fields, so they need their own check
    // for values that are not finite.
    window.setWidthInPixels(std::numeric_limits<double>::infinity());
    window.setHeightInPixels(std::nan(""));
    window.setResolution(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(window.size(), (qic::IntegralSize{640, 480}));
    EXPECT_DOUBLE_EQ(window.resolution(), 96.0);
    // An empty field waits for text.
    ui().widthTextField->clear();
    window.controlTextDidChange(ui().widthTextField);
    EXPECT_EQ(window.size().width, 640);
}

// A preset's texts are numbers with a unit suffix. The test goes through known, unknown and absent
// suffixes and unreadable numbers; each step starts from the values the step before left, so the
// order of the blocks matters.
TEST_F(StartWindowTest, PresetsApplyTheirUnitsInOrder) {
    auto& window = startWindow();
    window.applyPresetSettings(Dictionary{{"Width", "100 mm"}, {"Height", "50 mm"}, {"Resolution", "300 px/in"}});
    EXPECT_EQ(window.sizeUnit(), ImageSizeUnit::millimeters);
    // The sides are computed with the preset's own resolution: 100 mm / 25.4 * 300 = 1181.1,
    // rounded up to 1182, and 50 mm gives 590.55, so 591. At the default of 72 px/in the width
    // would have been 284, so the resolution has to be applied before the sides.
    EXPECT_EQ(window.size(), (qic::IntegralSize{1182, 591}));
    EXPECT_DOUBLE_EQ(window.resolution(), 300.0);

    // An unknown suffix means pixels; no suffix keeps the unit and reads pixels.
    window.applyPresetSettings(Dictionary{{"Width", "12 furlongs"}, {"Height", "34"}});
    // The height has no suffix, so it keeps the unit that the width's unknown suffix has just set.
    // Without a resolution in the preset, the 300 px/in from before stays.
    EXPECT_EQ(window.sizeUnit(), ImageSizeUnit::pixels);
    EXPECT_EQ(window.size(), (qic::IntegralSize{12, 34}));
    chooseSizeUnit(ImageSizeUnit::inches);
    // "640" has no suffix and is read as 640 pixels, although the unit is inches and stays so. "2
    // in" at 300 px/in is 600 pixels.
    window.applyPresetSettings(Dictionary{{"Width", "640"}, {"Height", "2 in"}});
    EXPECT_EQ(window.sizeUnit(), ImageSizeUnit::inches);
    EXPECT_EQ(window.size(), (qic::IntegralSize{640, 600}));

    // Per centimetre converts; a number that does not read keeps the current value.
    window.applyPresetSettings(Dictionary{{"Width", "x px"}, {"Height", "10 px"}, {"Resolution", "100 px/cm"}});
    // Values are dropped one by one: the unreadable width keeps 640 while the height of the same
    // preset becomes 10 and its resolution 100 * 2.54 = 254 px/in.
    EXPECT_EQ(window.resolutionUnit(), ResolutionUnit::pixelsPerCentimeter);
    EXPECT_DOUBLE_EQ(window.resolution(), 254.0);
    EXPECT_EQ(window.size(), (qic::IntegralSize{640, 10}));
    // The suffixes are fine but none of the numbers is finite, so the sides and the resolution
    // keep their values. "1e400" is beyond what a double can hold.
    window.applyPresetSettings(Dictionary{{"Width", "1e400 px"}, {"Height", "inf px"}, {"Resolution", "nan px/in"}});
    EXPECT_EQ(window.size(), (qic::IntegralSize{640, 10}));
    EXPECT_DOUBLE_EQ(window.resolution(), 254.0);

    // A width that is not text only beeps.
    EXPECT_EQ(beeps, 0);
    // A width of another type and an absent width are treated alike: one beep, and the rest of the
    // preset is not applied. The height stays 10 and does not become 600.
    window.applyPresetSettings(Dictionary{{"Width", std::int64_t{800}}, {"Height", "600 px"}});
    window.applyPresetSettings(Dictionary{{"Height", "600 px"}});
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(window.size(), (qic::IntegralSize{640, 10}));

    // What a preset stores reads back to the same settings.
    window.setSize({1000, 500});
    // 1000 pixels at 254 px/in are about 23.622 picas, six to the inch. Because sides are rounded
    // up, a stored number that came back slightly too large would give 1001; the round trip has to
    // return exactly 1000.
    chooseSizeUnit(ImageSizeUnit::picas);
    const Dictionary stored = window.presetSettings();
    // The size is changed in between, so that the check below sees what the stored preset restores
    // and not what was still set.
    window.setSize({1, 1});
    window.applyPresetSettings(stored);
    EXPECT_EQ(window.size(), (qic::IntegralSize{1000, 500}));
    EXPECT_EQ(window.sizeUnit(), ImageSizeUnit::picas);
}

// The menu starts with two fixed items and a separator. Built-in presets follow, then a second
// separator and the custom ones; the second separator appears when there are presets on both sides
// of it.
TEST_F(StartWindowTest, PresetsMenuListsBuiltInThenCustomPresets) {
    const auto menuTexts = [this] {
        QStringList texts;
        // The actions are asked for at each call, because the menu's contents change with the
        // presets.
        for (QAction* action : ui().presetsPopupButton->menu()->actions()) {
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return texts;
    };
    EXPECT_EQ(menuTexts().size(), 3) << menuTexts().join('|').toStdString();
    EXPECT_EQ(menuTexts().back(), "-") << "no second separator without built-in presets";
    EXPECT_FALSE(ui().managePresetsItem->isEnabled());

    presets.builtin = {preset("Screen", Dictionary{{"Width", "1920 px"}, {"Height", "1080 px"}}),
                       preset("Letter", Dictionary{{"Width", "8.5 in"}, {"Height", "11 in"}})};
    presets.custom = {preset("Mine", Dictionary{{"Width", "5 px"}, {"Height", "6 px"}})};
    // The lists were changed directly, so the window learns of it from this notification, with the
    // store as its sender.
    fnd::NotificationCenter::defaultCenter().post(qtk::presetsDidChangeNotification, &presets);
    const QStringList texts = menuTexts();
    ASSERT_EQ(texts.size(), 7) << texts.join('|').toStdString();
    // The first two entries are the fixed items, so the comparison begins at the first separator.
    EXPECT_EQ(texts.mid(2), (QStringList{"-", "Screen", "Letter", "-", "Mine"}));
    EXPECT_TRUE(ui().managePresetsItem->isEnabled());

    // Index 4 is "Letter": two fixed items, a separator and "Screen" come before it. At 72 px/in,
    // 8.5 in are 612 pixels and 11 in are 792.
    ui().presetsPopupButton->menu()->actions()[4]->trigger();
    EXPECT_EQ(startWindow().size(), (qic::IntegralSize{612, 792}));
    EXPECT_EQ(startWindow().sizeUnit(), ImageSizeUnit::inches);
    // The two select methods count within their own list, not within the menu, so 0 is "Mine".
    startWindow().selectCustomPreset(0);
    EXPECT_EQ(startWindow().size(), (qic::IntegralSize{5, 6}));
    // The custom list has one entry, so index 1 is past its end, and -1 is before the start of the
    // built-in one. Both are ignored and the size stays 5 × 6.
    startWindow().selectCustomPreset(1);
    startWindow().selectBuiltinPreset(-1);
    EXPECT_EQ(startWindow().size(), (qic::IntegralSize{5, 6}));
}

// The panel and the line beside it show when the clipboard holds an image. A click on the preview
// copies the image's size, depth and resolution into the settings without making a document.
TEST_F(StartWindowTest, ClipboardPanelShowsTheImageAndOneClickAdoptsIt) {
    EXPECT_TRUE(ui().clipboardPanel->isHidden()) << "nothing on the clipboard";
    EXPECT_TRUE(ui().horizontalLine->isHidden());
    pasteboard->setData("text/plain;charset=utf-8", {'h', 'i'});
    // The window exists already, so activating it is what makes it look at the clipboard again.
    startWindow().windowDidActivate();
    EXPECT_TRUE(ui().clipboardPanel->isHidden()) << "text is no image";

    pasteboard->clearContents();
    pasteboard->setData(fnd::pasteboardType::png, imageFile(imageio::kTypePNG, 2000, 1000, 8, 144.0));
    startWindow().windowDidActivate();
    EXPECT_FALSE(ui().clipboardPanel->isHidden());
    EXPECT_FALSE(ui().horizontalLine->isHidden());
    EXPECT_EQ(ui().clipboardSizeLabel->text(), "2000 × 1000");
    EXPECT_FALSE(ui().clipboardPreview->pixmap().isNull());
    startWindow().window().show();
    QTest::mouseClick(ui().clipboardPreview, Qt::LeftButton);
    EXPECT_EQ(startWindow().size(), (qic::IntegralSize{2000, 1000}));
    // PNG stores a whole number of pixels per metre: 144 / 0.0254 = 5669.29 becomes 5669, which
    // reads back as 143.993 px/in. An exact comparison would fail.
    EXPECT_NEAR(startWindow().resolution(), 144.0, 0.01) << "PNG keeps pixels per metre";
    EXPECT_EQ(startWindow().bitDepth(), 8);
    EXPECT_TRUE(controller().documents().empty()) << "one click makes no document";

    // The type names the format written to the file, the MIME type the clipboard entry it is
    // offered under; the last two fields are the settings expected after the click.
    struct Depth {
        std::string_view type;
        std::string_view mime;
        std::uint32_t bits;
        int depth;
        double resolution;
    };
    // A 16-bit PNG sets a depth of 16, while a TIFF with 32-bit floating-point samples sets 8.
    for (const Depth c : {Depth{imageio::kTypePNG, fnd::pasteboardType::png, 16, 16, 72.0},
                          Depth{imageio::kTypeTIFF, fnd::pasteboardType::tiff, 32, 8, 72.0}}) {
        // The window is not activated again after this change, so the click has to adopt what the
        // clipboard holds now and not the image the panel was filled with.
        pasteboard->clearContents();
        pasteboard->setData(c.mime, imageFile(c.type, 30, 20, c.bits));
        // A resolution other than 72 is set first, so the check below shows that the click put 72
        // there and that it was not merely left over.
        startWindow().setResolution(300);
        QTest::mouseClick(ui().clipboardPreview, Qt::LeftButton);
        EXPECT_EQ(startWindow().bitDepth(), c.depth) << c.bits;
        EXPECT_EQ(startWindow().size(), (qic::IntegralSize{30, 20})) << c.bits;
        EXPECT_DOUBLE_EQ(startWindow().resolution(), c.resolution) << "no DPI means 72";
        EXPECT_EQ(ui().bitDepthButton->currentData().toInt(), c.depth);
    }
    startWindow().window().hide();
}

TEST_F(StartWindowTest, PreviewSendsOneThenTwoClicks) {
    ClipboardPreviewView view;
    EXPECT_EQ(view.clickCount(), 0);
    std::vector<int> counts;
    // The view passes itself to its action, and the receiver tells a single from a double click by
    // clickCount().
    view.action = [&](ClipboardPreviewView& sender) { counts.push_back(sender.clickCount()); };
    view.resize(50, 50);
    view.show();
    // What a double click delivers to a widget: press, release, double click, release.
    const QPointF at(10, 10);
    // Four events give two calls, with counts 1 and 2. A double click therefore runs the
    // single-click action first, and whoever handles the action must be able to take both.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                    QEvent::MouseButtonRelease}) {
        // The held buttons are none in a release, since the button is already up when that event
        // arrives.
        QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 2}));
}

// Two double clicks, on unreadable data and then on a picture, show that a failure changes nothing
// and that a success makes one untitled document.
TEST_F(StartWindowTest, DoubleClickMakesADocumentOfTheClipboardOnlyWhenItHoldsOne) {
    startWindow().window().show();
    // Nothing readable: the unknown error, no document, the window stays.
    pasteboard->setData(fnd::pasteboardType::png, {1, 2, 3});
    // The bytes are offered as PNG but are no image. The double click contains a single one, and
    // still one error is presented: the single click finds nothing to adopt and says nothing.
    QTest::mouseDClick(ui().clipboardPreview, Qt::LeftButton);
    ASSERT_EQ(presentedErrors.size(), 1u);
    EXPECT_EQ(presentedErrors[0], makeDocumentError(ErrorConstants::unknownError).localizedDescription);
    EXPECT_TRUE(controller().documents().empty());
    EXPECT_TRUE(startWindow().window().isVisible());

    pasteboard->clearContents();
    pasteboard->setData(fnd::pasteboardType::png, imageFile(imageio::kTypePNG, 48, 32, 8));
    QTest::mouseDClick(ui().clipboardPreview, Qt::LeftButton);
    ASSERT_EQ(controller().documents().size(), 1u);
    const auto document = controller().documents().front();
    // Unlike a blank new document, one made from the clipboard holds content that exists in no
    // file, so it starts as edited.
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(document->isUntitled());
    EXPECT_EQ((*document->pageContainer())[0]->size(), (qic::IntegralSize{48, 32}));
    EXPECT_EQ(document->windowControllers().size(), 1u);
    startWindow().window().hide();
}

// The settings go into the page, and making the page leaves no trace in undo. The size is set
// before the resolution to show that the pixels do not follow it.
TEST_F(StartWindowTest, NewDocumentTakesTheSettingsWithNothingToUndo) {
    auto& window = startWindow();
    window.setSize({300, 200});
    // As with the unit menu, the item is chosen by its data and the handler is then called for it.
    ui().bitDepthButton->setCurrentIndex(ui().bitDepthButton->findData(16));
    window.updateBitDepth();
    window.setResolution(150);
    // As the user makes it: the Create button.
    QTest::mouseClick(ui().createButton, Qt::LeftButton);
    ASSERT_EQ(controller().documents().size(), 1u);
    const auto document = controller().documents().front();
    // A blank page is no edit: the title has no mark of unsaved changes.
    EXPECT_FALSE(document->isDocumentEdited());
    const auto page = (*document->pageContainer())[0];
    EXPECT_EQ(page->size(), (qic::IntegralSize{300, 200}));
    EXPECT_EQ(page->bitDepth(), 16);
    EXPECT_DOUBLE_EQ(page->resolution(), 150.0);
    EXPECT_TRUE(page->colorSpace() == cg::ColorSpace::sRGB());
    // Undo is looked at after the event has ended, so that whatever was registered while the
    // document was made would show by now.
    endEvent(*document);
    EXPECT_FALSE(page->undoManager()->canUndo());
    // Registration is on again, so undo is not empty merely because it was left switched off, and
    // the user's first edit can be undone.
    EXPECT_TRUE(page->undoManager()->isUndoRegistrationEnabled());
    ASSERT_EQ(document->windowControllers().size(), 1u);
    QWidget* shown = document->windowControllers().front()->window();
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(shown->isWindowModified());
    EXPECT_TRUE(shown->windowTitle().startsWith("Untitled")) << shown->windowTitle().toStdString();
    // The settings stay for the next document.
    EXPECT_EQ(window.size(), (qic::IntegralSize{300, 200}));
}

TEST_F(StartWindowTest, AddingADocumentClosesTheSharedStartWindow) {
    // The shared window lives on between tests, which is why tests that leave it visible hide it
    // at their end.
    auto& shared = NewPageSetupController::shared();
    shared.showWindow();
    EXPECT_TRUE(shared.window().isVisible());
    EXPECT_TRUE(shared.showWindow()) << "shown again, it draws attention";
    // The window does not have to be gone when newDocument returns, so the check waits for it.
    controller().newDocument();
    EXPECT_TRUE(waitUntil([&] { return !shared.window().isVisible(); }));
    // The method returns either a window or an error; for an identifier that is not its own it
    // gives the error.
    EXPECT_EQ(std::get<DocumentError>(shared.restoreWindowWithIdentifier("other")).code,
              ErrorConstants::internalInconsistency);
}

TEST_F(StartWindowTest, TheOpenButtonOpensTheChosenFileAndTheWindowCloses) {
    const auto file = folder() / "Chosen.corvalo";
    writeFile(file, fileBytes(*makeContainer(1), nativeTypeIdentifier));
    int panels = 0;
    // The file panel is replaced by a function that returns the path at once and counts its calls,
    // so nothing waits for a user and a click that opened two panels would show.
    controller().runOpenPanel = [&] {
        ++panels;
        return std::vector<std::filesystem::path>{file};
    };
    auto& shared = NewPageSetupController::shared();
    shared.showWindow();
    // The click goes to a widget on screen, so the window has to be exposed first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shared.window()));
    QPushButton* open = shared.ui().openButton;
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->isVisible());
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(panels, 1);
    ASSERT_EQ(controller().documents().size(), 1u);
    // A native file keeps its URL as a document; image files of other programs open untitled
    // instead.
    EXPECT_EQ(controller().documents().front()->fileURL(), file);
    EXPECT_TRUE(waitUntil([&] { return !shared.window().isVisible(); }));
}

TEST_F(StartWindowTest, TheFileMenusOpenRecentListsTheRecentDocumentsAndOpensOne) {
    // Installed before the document windows are made, so that the File menu of the window below
    // holds the submenu.
    installOpenRecentMenu();
    const auto file = folder() / "Earlier.corvalo";
    writeFile(file, fileBytes(*makeContainer(1), nativeTypeIdentifier));
    ASSERT_TRUE(controller().openDocument(file));
    // The document is closed but remains in the recent list. Were it still open, choosing its item
    // could bring it forward without showing that a file was opened.
    controller().documents().front()->close();
    ASSERT_TRUE(controller().documents().empty());

    const auto other = controller().newDocument();
    ASSERT_TRUE(other);
    QWidget* window = other->windowControllers().front()->window();
    // The submenu is found by its object name, which has to stay the same for this lookup to work.
    auto* recent = window->findChild<QMenu*>("openRecentMenu");
    ASSERT_NE(recent, nullptr);
    // It sits in the File menu right after Open.
    auto* fileMenu = qobject_cast<QMenu*>(recent->parentWidget());
    ASSERT_NE(fileMenu, nullptr);
    const auto items = fileMenu->actions();
    const auto at = items.indexOf(recent->menuAction());
    // Greater than 0, not just found: the next line looks at the item before it.
    ASSERT_GT(at, 0);
    EXPECT_EQ(items[at - 1]->objectName(), "openDocument");

    // A document's item holds its path; Clear Menu comes last.
    const auto documentItems = [&] {
        QList<QAction*> found;
        for (QAction* action : recent->actions()) {
            // The clear item is recognised by its data, since its text is made for the user. What
            // is left after this filter are the documents.
            if (!action->isSeparator() && action->data().toString() != "clearRecentDocuments") {
                found.push_back(action);
            }
        }
        return found;
    };
    const auto clearItem = [&] { return recent->actions().isEmpty() ? nullptr : recent->actions().back(); };
    // The menu is filled when it is about to show. It is not popped up here, so the signal is sent
    // by hand; without it the entries would be those of the last time.
    Q_EMIT recent->aboutToShow();
    const auto entries = documentItems();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.front()->text(), "Earlier.corvalo");
    EXPECT_EQ(entries.front()->data().toString(), QString::fromStdString(file.string()));
    entries.front()->trigger();
    // The second document is the one just opened; the first is the new document whose window holds
    // this menu.
    ASSERT_EQ(controller().documents().size(), 2u);
    EXPECT_EQ(controller().documents().back()->fileURL(), file);

    // Clear Menu empties the list; the menu shows that the next time it opens.
    QAction* clear = clearItem();
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->data().toString(), "clearRecentDocuments");
    EXPECT_TRUE(clear->isEnabled());
    clear->trigger();
    EXPECT_TRUE(controller().recentDocumentURLs().empty());
    // The list was emptied by the action, but the menu's items are made anew on this signal. The
    // actions found before are not used after it; the lambdas ask again.
    Q_EMIT recent->aboutToShow();
    EXPECT_TRUE(documentItems().isEmpty());
    ASSERT_NE(clearItem(), nullptr);
    // The clear item stays in an empty menu, switched off.
    EXPECT_FALSE(clearItem()->isEnabled());
}

// A TIFF (which the desktop's readers here do not take) of fewer than 8 bits a sample comes
// through the program's own readers with its colours: bilevel grey and a 4-bit palette.
TEST_F(StartWindowTest, ThumbnailsOfBilevelAndPaletteFilesShowTheirColours) {
    // Makes a 40 × 20 picture whose left half has one sample value and whose right half has
    // another, packed with several pixels to a byte.
    const auto halves = [](imageio::ColorModel model, std::uint32_t bits, unsigned left, unsigned right) {
        imageio::Image image;
        image.width = 40;
        image.height = 20;
        image.bitsPerComponent = bits;
        image.componentsPerPixel = 1;
        image.colorModel = model;
        // Rows end on a whole byte at both depths used: 40 * 1 / 8 = 5 bytes and 40 * 4 / 8 = 20
        // bytes.
        image.bytesPerRow = 40 * bits / 8;
        imageio::ByteVector pixels(image.bytesPerRow * 20, 0);
        for (std::uint32_t y = 0; y < 20; ++y) {
            for (std::uint32_t x = 0; x < 40; ++x) {
                // Samples fill a byte from its high bits down. With 4 bits, x = 20 starts at bit
                // 80, so byte 10 with a shift of 8 - 4 - 0 = 4, the high half; x = 21 has a shift
                // of 0, the low half. With 1 bit, x = 20 is in byte 2 with a shift of 3.
                const std::size_t bit = std::size_t(x) * bits;
                // The bits are added with "or" because neighbouring pixels share a byte; an
                // assignment would erase the pixels before. The vector starts at zero for the same
                // reason.
                pixels[y * image.bytesPerRow + bit / 8] |=
                    std::uint8_t((x < 20 ? left : right) << (8 - bits - bit % 8));
            }
        }
        image.pixels = imageio::Bytes(std::move(pixels));
        // The palette has red, green, blue and alpha for each index. Index 2 gives (32, 180, 10)
        // and index 9 gives (144, 110, 45), the colours expected below. With 16 entries no value
        // leaves the range of a byte.
        if (model == imageio::ColorModel::indexed) {
            for (unsigned i = 0; i < (1u << bits); ++i) {
                image.colorTable.insert(image.colorTable.end(),
                                        {std::uint8_t(i * 16), std::uint8_t(200 - i * 10), std::uint8_t(i * 5), 255});
            }
        }
        return image;
    };
    const struct {
        const char* name;
        imageio::Image image;
        QColor left, right;
    } cases[] = {
        {"Bilevel.tif", halves(imageio::ColorModel::monochrome, 1, 0, 1), QColor(0, 0, 0), QColor(255, 255, 255)},
        {"Palette.tif", halves(imageio::ColorModel::indexed, 4, 2, 9), QColor(32, 180, 10), QColor(144, 110, 45)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto destination = imageio::ImageDestination::create(imageio::kTypeTIFF, 1);
        destination->addImage(c.image, {});
        ASSERT_TRUE(destination->finalize()) << destination->error();
        const auto file = folder() / c.name;
        writeFile(file, destination->data());
        const RecentDocumentDetails details = readRecentDocumentDetails(file);
        ASSERT_FALSE(details.thumbnail.isNull()) << "a picture, not the icon";
        // A picture this small is not enlarged, so thumbnail pixels are file pixels. The points
        // read below, x = 5 and x = 35, lie well inside the two halves and can be compared
        // exactly.
        ASSERT_EQ(details.thumbnail.size(), QSize(40, 20));
        EXPECT_EQ(QColor(details.thumbnail.pixel(5, 10)), c.left);
        EXPECT_EQ(QColor(details.thumbnail.pixel(35, 10)), c.right);
    }
}

// Image files of other programs open as untitled documents; still, the files the user opened
// are what Open Recent, the start window (with their pictures) and the desktop's list show.
TEST_F(StartWindowTest, OpenedImageFilesAreRecentDocumentsEverywhere) {
    // The menu has to be there before the documents open, since it is looked up in one of their
    // windows later.
    installOpenRecentMenu();
    const auto png = folder() / "Photo.png";
    writeFile(png, imageFile(imageio::kTypePNG, 300, 200, 8));
    const auto psd = folder() / "Layers & More.psd";
    {
        // The PSD is built in memory through the document classes. The inner block ends the two
        // guards that keep undo registration off before the files are opened.
        auto container = qik::PageContainer::make();
        fnd::UndoRegistrationOff off(container->undoManager());
        auto page = makePage(300, 200);
        fnd::UndoRegistrationOff pageOff(page->undoManager());
        const auto layer = std::dynamic_pointer_cast<qik::ContentLayer>(page->rootLayer()->layers().front());
        ASSERT_TRUE(layer);
        // Red over blue: the thumbnail shows it the right way up.
        auto& canvas = static_cast<qik::PaintableCanvas&>(*layer->contentCanvas());
        // Red fills y from 0 to 100 and blue the rest up to 200. Later the thumbnail has to be red
        // at y = 20 and blue at y = 120; a picture turned upside down would swap the two.
        const ci::Image picture = ci::Image::constant(ci::Color{1, 0, 0, 1})
                                      .cropped({0, 0, 300, 100})
                                      .compositedOver(ci::Image::constant(ci::Color{0, 0, 1, 1}))
                                      .cropped({0, 0, 300, 200});
        canvas.setPixels(picture, {0, 0, 300, 200}, qik::CoordinateSpace::page, page->bitDepth());
        container->addPage(page);
        writeFile(psd, fileBytes(*container, imageio::kTypePSD));
    }
    // Chosen with the start window's Open button, as the user does.
    controller().runOpenPanel = [&] { return std::vector<std::filesystem::path>{png, psd}; };
    auto& shared = NewPageSetupController::shared();
    shared.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shared.window()));
    QTest::mouseClick(shared.ui().openButton, Qt::LeftButton);
    ASSERT_EQ(controller().documents().size(), 2u);
    EXPECT_TRUE(controller().documents().front()->isUntitled());
    // The newest comes first: the files were opened in the order PNG, PSD.
    EXPECT_EQ(controller().recentDocumentURLs(), (std::vector<std::filesystem::path>{psd, png}));

    // The File menu's Open Recent of a document window.
    QWidget* window = controller().documents().front()->windowControllers().front()->window();
    auto* recent = window->findChild<QMenu*>("openRecentMenu");
    ASSERT_NE(recent, nullptr);
    Q_EMIT recent->aboutToShow();
    QStringList listed;
    for (QAction* action : recent->actions()) {
        if (!action->isSeparator() && action->data().toString() != "clearRecentDocuments") {
            listed << action->data().toString();
        }
    }
    EXPECT_EQ(listed, (QStringList{QString::fromStdString(psd.string()), QString::fromStdString(png.string())}));

    // The start window, shown again, lists them once the announcement comes, each with its
    // own picture (a PSD through the program's own reader).
    for (const auto& document : std::vector(controller().documents())) {
        // The loop runs over a copy of the list, because closing a document removes it from the
        // controller's own and would invalidate the iteration.
        document->close();
    }
    startWindow().window().show();
    ASSERT_TRUE(waitUntil([&] { return startWindow().recentDocumentURLs().size() == 2; }));
    EXPECT_FALSE(ui().recentDocumentsPanel->isHidden());
    ASSERT_EQ(ui().recentDocumentsCollectionView->model()->rowCount(), 2);
    // The rows are there before their pictures, which are read later, so this waits for both.
    ASSERT_TRUE(waitUntil(
        [&] { return !startWindow().itemAt(0)->image().isNull() && !startWindow().itemAt(1)->image().isNull(); }));
    EXPECT_EQ(startWindow().itemAt(0)->title(), "Layers & More.psd");
    const RecentDocumentDetails layered = readRecentDocumentDetails(psd);
    ASSERT_FALSE(layered.thumbnail.isNull()) << "the PSD's composite, not an icon";
    EXPECT_EQ(layered.thumbnail.size(), QSize(recentThumbnailWidth, recentThumbnailHeight));
    EXPECT_EQ(QColor(layered.thumbnail.pixel(100, 20)), QColor(Qt::red));
    EXPECT_EQ(QColor(layered.thumbnail.pixel(100, 120)), QColor(Qt::blue));
    // This is the size in the file, not that of the thumbnail.
    EXPECT_EQ(layered.pixelSize, "300 × 200");

    // The desktop's list holds both files, for other programs' choosers.
    const auto list = std::filesystem::path(qEnvironmentVariable("XDG_DATA_HOME").toStdString()) / "recently-used.xbel";
    // The list is read from disk at each call, so the wait below notices when it has been written.
    const auto holds = [&](const std::filesystem::path& file) {
        const auto bytes = readFile(list);
        const std::string text(bytes.begin(), bytes.end());
        // The list is XML holding file URLs. A space becomes %20, while & is allowed in a URL but
        // must be written as &amp; in XML, so the second name appears as
        // "Layers%20&amp;%20More.psd".
        return text.find(QUrl::fromLocalFile(QString::fromStdString(file.string()))
                             .toString(QUrl::FullyEncoded)
                             .replace("&", "&amp;")
                             .toStdString()) != std::string::npos;
    };
    EXPECT_TRUE(waitUntil([&] { return holds(png) && holds(psd); }));
}

TEST_F(StartWindowTest, ClosingTheLastDocumentWindowShowsTheStartWindow) {
    const StartWindowOnLastClose onLastClose;
    // With Qt's default the application would quit when its last window closes, before a start
    // window could appear.
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
    // The answer is given in advance, so a close that asks about unsaved changes would not wait
    // for a user.
    saveChangesAnswer = SaveChangesAnswer::dontSave;
    auto& shared = NewPageSetupController::shared();
    const auto first = controller().newDocument();
    const auto second = controller().newDocument();
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(waitUntil([&] { return !shared.window().isVisible(); }));
    QWidget* firstWindow = first->windowControllers().front()->window();
    QWidget* secondWindow = second->windowControllers().front()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(secondWindow));

    // One of two closes: the other stays, and no start window comes.
    firstWindow->close();
    // The check that follows expects something not to happen, so pending events have to run first;
    // otherwise it would pass simply because it came too early.
    ui::test::settle();
    EXPECT_EQ(controller().documents().size(), 1u);
    EXPECT_FALSE(shared.window().isVisible());

    // The last one closes as the user closes it: the start window shows, though a tool window
    // the document window owns hides just after it.
    auto* ownedPanel = new QWidget(secondWindow, Qt::Tool);
    // The panel is a window of its own but belongs to the document window, which also deletes it.
    // It hides after its owner and must not be taken for a last window that still matters.
    ownedPanel->show();
    secondWindow->close();
    EXPECT_TRUE(waitUntil([&] { return shared.window().isVisible(); }));
    EXPECT_TRUE(controller().documents().empty());
    // The shared window outlives this test and would otherwise still be visible in the next one.
    shared.window().hide();
}

TEST_F(StartWindowTest, RecentDocumentsReloadOnlyWhenTheListChanges) {
    EXPECT_TRUE(ui().recentDocumentsPanel->isHidden()) << "no recent documents";
    // The count so far is taken as the base, since making the window may already have loaded the
    // list.
    const int loads = startWindow().collectionReloadCount();
    const auto file = folder() / "Drawing.corvalo";
    writeFile(file, fileBytes(*makeContainer(1), nativeTypeIdentifier));
    const auto document = controller().openDocument(file);
    ASSERT_TRUE(document);
    fnd::NotificationCenter::defaultCenter().post(ImageAppDocumentController::recentDocumentsDidChangeNotification,
                                                  &controller());
    EXPECT_FALSE(ui().recentDocumentsPanel->isHidden());
    ASSERT_EQ(startWindow().recentDocumentURLs().size(), 1u);
    EXPECT_EQ(startWindow().collectionReloadCount(), loads + 1);
    // The handler runs again with an unchanged list and must leave the view alone.
    startWindow().recentDocumentsDidChange();
    EXPECT_EQ(startWindow().collectionReloadCount(), loads + 1) << "the same list is not reloaded";
    EXPECT_EQ(ui().recentDocumentsCollectionView->model()->rowCount(), 1);

    // Choosing the open one brings it forward and closes the start window; no second copy.
    startWindow().window().show();
    const auto item = startWindow().itemAt(0);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->pageSetupController, &startWindow());
    // open() returns before the file is opened: the item reports that it is opening, and the event
    // loop has to run before that ends.
    item->open();
    EXPECT_TRUE(item->isOpening());
    EXPECT_TRUE(waitUntil([&] { return !item->isOpening(); }));
    EXPECT_FALSE(startWindow().window().isVisible());
    EXPECT_EQ(controller().documents().size(), 1u);

    // Another recent file opens through the document controller; a missing one fails quietly.
    document->close();
    // The outcome goes to the completion function, with a null pointer for success. The function
    // has finished by the time the call returns, as the checks directly after it show.
    std::exception_ptr failure;
    bool finished = false;
    startWindow().openRecentDocument(file, [&](std::exception_ptr error) {
        failure = error;
        finished = true;
    });
    EXPECT_TRUE(finished);
    EXPECT_FALSE(failure);
    EXPECT_EQ(controller().documents().size(), 1u);
    // The error reaches the completion function and not presentError, so a caller that shows
    // nothing keeps the failure quiet.
    startWindow().openRecentDocument(folder() / "Gone.corvalo", [&](std::exception_ptr error) { failure = error; });
    EXPECT_TRUE(failure);
    EXPECT_TRUE(presentedErrors.empty()) << "the caller decides what is shown";

    controller().clearRecentDocuments();
    // Called directly, so the panel is seen to hide as soon as the empty list is taken up.
    startWindow().recentDocumentsDidChange();
    EXPECT_TRUE(ui().recentDocumentsPanel->isHidden());
}

// The names differ in length on purpose for the layout: items whose size changes once their
// thumbnails arrive must still not overlap.
TEST_F(StartWindowTest, RecentDocumentsLieSideBySideOnceTheirThumbnailsArrive) {
    QListView& view = *ui().recentDocumentsCollectionView;
    std::vector<std::shared_ptr<ImageDocument>> documents;
    for (const char* name : {"First.corvalo", "A second drawing with a longer name.corvalo", "Third.corvalo"}) {
        const auto file = folder() / name;
        writeFile(file, fileBytes(*makeContainer(1), nativeTypeIdentifier));
        documents.push_back(controller().openDocument(file));
        ASSERT_TRUE(documents.back());
    }
    fnd::NotificationCenter::defaultCenter().post(ImageAppDocumentController::recentDocumentsDidChangeNotification,
                                                  &controller());
    startWindow().window().show();
    ASSERT_EQ(view.model()->rowCount(), 3);
    EXPECT_TRUE(waitUntil([&] {
        for (int row = 0; row < 3; ++row) {
            if (startWindow().itemAt(row)->image().isNull()) {
                return false;
            }
        }
        return true;
    }));
    // The layout may be done after the last thumbnail has arrived, so the view gets a moment
    // before its rectangles are read.
    QTest::qWait(50);
    for (int row = 0; row < 3; ++row) {
        const QRect at = view.visualRect(view.model()->index(row, 0));
        EXPECT_FALSE(at.isEmpty()) << row;
        // Pairs are compared once, with the later rows only. An empty rectangle intersects
        // nothing, which is why emptiness is checked first.
        for (int other = row + 1; other < 3; ++other) {
            EXPECT_FALSE(at.intersects(view.visualRect(view.model()->index(other, 0)))) << row << " and " << other;
        }
    }
}

// Paints the page's one layer all over in the colour.
void paint(qik::Page& page, ci::Color color) {
    // Registration is off while the pixels are set, so painting leaves nothing to undo.
    fnd::UndoRegistrationOff off(page.undoManager());
    const auto layer = std::dynamic_pointer_cast<qik::ContentLayer>(page.rootLayer()->layers().front());
    // The assertion leaves this function alone and not the calling test; a caller that depends on
    // the painting has to check for a fatal failure itself.
    ASSERT_TRUE(layer);
    // The colour is cropped to the page's own rectangle, so one call covers the page whatever its
    // size.
    const cg::Rect all{0, 0, static_cast<double>(page.size().width), static_cast<double>(page.size().height)};
    static_cast<qik::PaintableCanvas&>(*layer->contentCanvas())
        .setPixels(ci::Image::constant(color).cropped(all), all, qik::CoordinateSpace::page, page.bitDepth());
}

// A native document of one page in the colour; its stored thumbnail shows it.
void writePaintedDocument(const std::filesystem::path& file, ci::Color color) {
    // The page is painted before it is added and the container is written in native form. Writing
    // to a path that is already listed is how the tests save a file again.
    auto container = qik::PageContainer::make();
    fnd::UndoRegistrationOff off(container->undoManager());
    auto page = makePage(60, 40);
    paint(*page, color);
    container->addPage(page);
    writeFile(file, fileBytes(*container, nativeTypeIdentifier));
}

// Whether the picture's middle is the colour, within what the stored thumbnail's JPEG changes.
bool showsColor(const QImage& picture, QColor color) {
    if (picture.isNull()) {
        return false;
    }
    const QColor middle(picture.pixel(picture.width() / 2, picture.height() / 2));
    // Each channel may differ by up to 40, enough for JPEG's changes. The colours used in these
    // tests differ by far more in at least one channel, so they are not confused.
    return std::abs(middle.red() - color.red()) <= 40 && std::abs(middle.green() - color.green()) <= 40 &&
           std::abs(middle.blue() - color.blue()) <= 40;
}

// The start window reads the listed files only while it is on screen, and then only the files
// new to the list or changed on disk since it read them; the others keep their items.
TEST_F(StartWindowTest, RecentFilesAreReadWhileShownAndOnlyWhenNewOrChanged) {
    const ci::Color red{1, 0, 0, 1};
    const ci::Color green{0, 1, 0, 1};
    const ci::Color blue{0, 0, 1, 1};
    const ci::Color yellow{1, 1, 0, 1};
    // Sums the reads of the items now in the list, stopping at the first row without one. An item
    // that was replaced would take its count with it, so the total also depends on items being
    // kept.
    const auto reads = [&] {
        std::uint64_t total = 0;
        for (int row = 0; const auto item = startWindow().itemAt(row); ++row) {
            total += item->readCount();
        }
        return total;
    };
    // Posts by hand the notification that tells start windows to look at the recent documents
    // again.
    const auto announce = [&] {
        fnd::NotificationCenter::defaultCenter().post(ImageAppDocumentController::recentDocumentsDidChangeNotification,
                                                      &controller());
    };
    const auto shows = [&](int row, QColor color) {
        const auto item = startWindow().itemAt(row);
        return item && showsColor(item->image(), color);
    };
    const auto first = folder() / "First.corvalo";
    const auto second = folder() / "Second.corvalo";
    const auto third = folder() / "Third.corvalo";
    writePaintedDocument(first, red);
    writePaintedDocument(second, green);
    writePaintedDocument(third, blue);
    (void)ui();
    // The window has been built but not shown, which is the state the first part is about.
    ASSERT_FALSE(startWindow().window().isVisible());
    // The file noted last comes first, so second is row 0 and first is row 1.
    for (const auto& file : {first, second}) {
        controller().noteNewRecentDocumentURL(file);
    }
    announce();
    ASSERT_EQ(ui().recentDocumentsCollectionView->model()->rowCount(), 2);
    // Gives a read that was wrongly started the time to show up in the count.
    ui::test::settle();
    EXPECT_EQ(reads(), 0u) << "a hidden window decodes nothing";

    startWindow().window().show();
    EXPECT_TRUE(waitUntil([&] { return shows(0, Qt::green) && shows(1, Qt::red); }));
    EXPECT_EQ(reads(), 2u);
    // The items are held to compare them later: the same objects have to stay when rows are added
    // and move down.
    const auto secondItem = startWindow().itemAt(0);
    const auto firstItem = startWindow().itemAt(1);

    // Away: a new file joins the list and a listed one is saved again; nothing is read.
    startWindow().window().hide();
    writePaintedDocument(first, yellow);
    controller().noteNewRecentDocumentURL(third);
    announce();
    ASSERT_EQ(startWindow().recentDocumentURLs(), (std::vector<std::filesystem::path>{third, second, first}));
    ui::test::settle();
    EXPECT_EQ(reads(), 2u);

    // Back: the new file and the changed one are read, the unchanged one keeps what it showed.
    startWindow().window().show();
    // The new file is at row 0 and the changed one has moved to row 2; the unchanged one at row 1
    // needs no waiting.
    EXPECT_TRUE(waitUntil([&] { return shows(0, Qt::blue) && shows(2, Qt::yellow); }));
    EXPECT_TRUE(shows(1, Qt::green));
    EXPECT_EQ(startWindow().itemAt(1).get(), secondItem.get());
    EXPECT_EQ(startWindow().itemAt(2).get(), firstItem.get());
    EXPECT_EQ(secondItem->readCount(), 1u);
    EXPECT_EQ(firstItem->readCount(), 2u);
    // One read for third, one for second and two for first.
    EXPECT_EQ(reads(), 4u);

    // On screen, a file saved again is read again when the list is announced, though the list
    // is the same, and when the window becomes active; an unchanged file is not.
    const struct {
        const char* when;
        std::filesystem::path file;
        int row;
        ci::Color color;
        QColor shown;
        // The way the window is told about a possible change; it is called once with nothing
        // changed and once after the save.
        std::function<void()> tell;
    } cases[] = {
        {"the list is announced", second, 1, blue, Qt::blue, announce},
        {"the window becomes active", first, 2, red, Qt::red, [&] { startWindow().windowDidActivate(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        // Taken anew for each case, since the total grows by one with each file that is saved
        // again.
        const std::uint64_t before = reads();
        c.tell();
        ui::test::settle();
        EXPECT_EQ(reads(), before) << "nothing changed";
        // What the row shows at each change, from the save on: the change is found on a worker.
        std::vector<QImage> seen;
        const QMetaObject::Connection watching =
            QObject::connect(ui().recentDocumentsCollectionView->model(), &QAbstractItemModel::dataChanged,
                             [&](const QModelIndex& from, const QModelIndex& to) {
                                 // A change can cover a range of rows, so the row of interest may
                                 // lie inside it.
                                 if (from.row() <= c.row && c.row <= to.row()) {
                                     seen.push_back(startWindow().itemAt(c.row)->image());
                                 }
                             });
        // The watcher is connected before the save, so that no change from here on is missed.
        writePaintedDocument(c.file, c.color);
        c.tell();
        EXPECT_TRUE(waitUntil([&] { return shows(c.row, c.shown); }));
        QObject::disconnect(watching);
        ASSERT_FALSE(seen.empty());
        // The first change to the row must take the old picture away; the new one follows when it
        // has been read.
        EXPECT_TRUE(seen.front().isNull()) << "not the picture of before the save";
        EXPECT_EQ(reads(), before + 1);
    }
    EXPECT_EQ(startWindow().collectionReloadCount(), 2) << "the list changed twice";
    startWindow().window().hide();
}

// As the user has it: a listed file opened from its item in the shared start window, changed and
// saved while the window is away, shows its new thumbnail when closing its window brings the
// start window back, and nothing was read while the start window was away.
TEST_F(StartWindowTest, AFileSavedAgainShowsItsNewThumbnailWhenTheStartWindowComesBack) {
    const ci::Color red{1, 0, 0, 1};
    const ci::Color blue{0, 0, 1, 1};
    // Needed for the start window to come back when the document's window closes; the behaviour
    // lasts as long as this object.
    const StartWindowOnLastClose onLastClose;
    const auto file = folder() / "Sketch.corvalo";
    writePaintedDocument(file, red);
    controller().noteNewRecentDocumentURL(file);
    auto& shared = NewPageSetupController::shared();
    shared.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shared.window()));
    QListView& view = *shared.ui().recentDocumentsCollectionView;
    // The picture is taken from the model in the role the view draws, so the test sees what the
    // user would see and not just what the item holds.
    const auto shown = [&] {
        return view.model()->data(view.model()->index(0, 0), Qt::DecorationRole).value<QImage>();
    };
    ASSERT_TRUE(waitUntil([&] { return view.model()->rowCount() == 1 && showsColor(shown(), Qt::red); }));
    const auto item = shared.itemAt(0);
    ASSERT_EQ(item->readCount(), 1u);

    // A double click as the window system gives it: a click, then the second press.
    const QPoint at = view.visualRect(view.model()->index(0, 0)).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
    // Opening runs after the double click has returned, and the window closes after the document
    // is there, so both are waited for.
    ASSERT_TRUE(waitUntil([&] { return controller().documents().size() == 1 && !shared.window().isVisible(); }));
    const auto document = controller().documents().front();
    ASSERT_EQ(document->fileURL(), file);
    // An assertion that fails inside paint would end paint alone; this wrapper stops the test as
    // well, which would otherwise save an unchanged page.
    ASSERT_NO_FATAL_FAILURE(paint(*document->pageContainer()->pages().front(), blue));
    document->saveDocument();
    // The file must be completely on disk before the list is announced, or the check would say
    // nothing about the new contents.
    document->waitForWrites();
    ui::test::settle();
    // The announcement comes while the start window is hidden, so it must not cause a read.
    fnd::NotificationCenter::defaultCenter().post(ImageAppDocumentController::recentDocumentsDidChangeNotification,
                                                  &controller());
    EXPECT_EQ(item->readCount(), 1u) << "the start window is away";

    QWidget* documentWindow = document->windowControllers().front()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(documentWindow));
    documentWindow->close();
    ASSERT_TRUE(waitUntil([&] { return shared.window().isVisible(); }));
    EXPECT_TRUE(waitUntil([&] { return showsColor(shown(), Qt::blue); })) << "not the thumbnail of before the save";
    // The same item read its file a second time; it was not replaced by a new one.
    EXPECT_EQ(shared.itemAt(0).get(), item.get());
    EXPECT_EQ(item->readCount(), 2u);
    shared.window().hide();
}

// A double click on an item opens its file on the next turn: a start window closed and gone by
// then opens nothing, and the item's indicator ends all the same.
TEST_F(StartWindowTest, AnOpenFromAnItemEndsQuietlyWhenItsStartWindowWentFirst) {
    const auto file = folder() / "Leaving.corvalo";
    writePaintedDocument(file, ci::Color{1, 0, 0, 1});
    controller().noteNewRecentDocumentURL(file);
    // This test has a window of its own because it destroys it halfway, which the fixture's window
    // does not allow.
    auto window = std::make_unique<NewPageSetupController>(presets);
    window->window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window->window()));
    QListView& view = *window->ui().recentDocumentsCollectionView;
    ASSERT_TRUE(waitUntil([&] { return view.model()->rowCount() == 1 && !window->itemAt(0)->image().isNull(); }));
    // Holding the item keeps it alive after its window is gone, so its state can still be asked
    // for.
    const auto item = window->itemAt(0);
    const QPoint at = view.visualRect(view.model()->index(0, 0)).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(item->isOpening());
    // The window goes between the double click and the turn on which the file would be opened. No
    // event runs in between, so the order is certain.
    window.reset();
    EXPECT_TRUE(waitUntil([&] { return !item->isOpening(); }));
    ui::test::settle();
    EXPECT_TRUE(controller().documents().empty());
    EXPECT_TRUE(presentedErrors.empty());
}

// These tests use items without a start window's list; one that needs a window makes it itself.
class RecentDocumentItemTest : public AppTest {};

// An item reads its file in the background and reports through its changed function, while
// readRecentDocumentDetails does the same reading directly and returns the result.
TEST_F(RecentDocumentItemTest, ShowsNameSizeAndThumbnailOfTheFileItShows) {
    const auto photo = folder() / "Photo.png";
    writeFile(photo, imageFile(imageio::kTypePNG, 4032, 3024, 8));
    const auto text = folder() / "Notes.png";
    // The name says PNG but the contents are text, so what is shown has to depend on the contents.
    writeFile(text, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    const auto native = folder() / "Drawing.corvalo";
    writeFile(native, fileBytes(*makeContainer(1), nativeTypeIdentifier));

    const auto item = RecentDocumentItem::make();
    int changes = 0;
    item->changed = [&] { ++changes; };
    item->setRepresentedObject(photo);
    // The picture has about 12 million pixels, 36 MB when decoded, so the wait gets a long limit.
    ASSERT_TRUE(ui::test::waitUntil([&] { return !item->title().isEmpty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(item->title(), "Photo.png");
    EXPECT_EQ(item->additionalInfo(), "4032 × 3024");
    EXPECT_FALSE(item->image().isNull());
    EXPECT_LE(item->image().width(), recentThumbnailWidth);
    EXPECT_LE(item->image().height(), recentThumbnailHeight);
    EXPECT_EQ(item->readCount(), 1u);

    // The same file again clears nothing and reads nothing.
    const int changesBefore = changes;
    // Nothing is waited for: the title is still there right after the call, and the count of
    // changes shows that it was not cleared and set again.
    item->setRepresentedObject(photo);
    EXPECT_EQ(item->title(), "Photo.png");
    EXPECT_EQ(item->readCount(), 1u);
    EXPECT_EQ(changes, changesBefore);

    const RecentDocumentDetails notAnImage = readRecentDocumentDetails(text);
    EXPECT_EQ(notAnImage.name, "Notes.png");
    EXPECT_TRUE(notAnImage.pixelSize.isEmpty());
    EXPECT_TRUE(notAnImage.thumbnail.isNull());
    const RecentDocumentDetails drawing = readRecentDocumentDetails(native);
    EXPECT_TRUE(drawing.pixelSize.isEmpty()) << "native documents have no header size";
    EXPECT_FALSE(drawing.thumbnail.isNull()) << "their stored thumbnail";
    // A native document whose thumbnail slot holds something else shows its icon.
    writeFile(native, {'b', 'p', 'l', 'i', 's', 't', '0', '0'});
    EXPECT_TRUE(readRecentDocumentDetails(native).thumbnail.isNull());

    // No file clears the texts at once, without a read.
    item->setRepresentedObject(std::nullopt);
    EXPECT_TRUE(item->title().isEmpty());
    EXPECT_TRUE(item->additionalInfo().isEmpty());
}

// The reader for the first file is held back until the second file has been shown, which makes the
// order of the results certain instead of a matter of timing.
TEST_F(RecentDocumentItemTest, ALateResultForAnEarlierFileIsDropped) {
    const auto item = RecentDocumentItem::make();
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto slowDone = std::make_shared<std::atomic<bool>>(false);
    // The reader runs on a worker while the test goes on. It captures the flags by value as shared
    // pointers, so they stay valid even if it outlives this function.
    item->detailsReader = [release, slowDone](const std::filesystem::path& url) {
        if (url.filename() == "slow.png") {
            while (!release->load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            slowDone->store(true);
        }
        return RecentDocumentDetails{QString::fromStdString(url.filename().string()), "1 × 1",
                                     QImage(4, 4, QImage::Format_RGB32)};
    };
    item->setRepresentedObject(std::filesystem::path("/nowhere/slow.png"));
    item->setRepresentedObject(std::filesystem::path("/nowhere/fast.png"));
    ASSERT_TRUE(waitUntil([&] { return item->title() == "fast.png"; }));
    release->store(true);
    ASSERT_TRUE(waitUntil([&] { return slowDone->load(); }));
    // The slow reader has returned, but its result still has to reach the item; settling gives it
    // the chance to overwrite the title wrongly.
    ui::test::settle();
    EXPECT_EQ(item->title(), "fast.png");
    // Both files count as read, although the result of the first was dropped.
    EXPECT_EQ(item->readCount(), 2u);
}

// Looks at the file asked for while one runs are folded: into it while it has not taken the
// file's stamp, else into one more look after it, which reads a file saved meanwhile once.
TEST_F(RecentDocumentItemTest, LooksAskedForWhileOneRunsFoldIntoOneMore) {
    const auto file = folder() / "Busy.png";
    writeFile(file, imageFile(imageio::kTypePNG, 4, 3, 8));
    const auto item = RecentDocumentItem::make();
    auto release = std::make_shared<std::atomic<bool>>(false);
    // Counts how often the reader is really entered, independently of the item's own count.
    auto entered = std::make_shared<std::atomic<int>>(0);
    item->detailsReader = [release, entered](const std::filesystem::path& url) {
        entered->fetch_add(1);
        while (!release->load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return RecentDocumentDetails{
            QString::fromStdString(url.filename().string()), {}, QImage(4, 4, QImage::Format_RGB32)};
    };
    item->setRepresentedObject(file);
    // From here the first look is inside the reader and past the file's stamp, so later requests
    // cannot be folded into it.
    ASSERT_TRUE(waitUntil([&] { return entered->load() == 1; }));
    for (int i = 0; i < 3; ++i) {
        item->refresh();
    }
    // Saved while the first read is held, so what that read returns belongs to the earlier
    // contents and one more look has to notice the change.
    writeFile(file, imageFile(imageio::kTypePNG, 5, 3, 8));
    item->refresh();
    release->store(true);
    ASSERT_TRUE(waitUntil([&] { return item->readCount() == 2 && !item->image().isNull(); }));
    ui::test::settle();
    // Four calls to refresh and one save came in while the first read was held: a single look
    // follows them and reads once.
    EXPECT_EQ(entered->load(), 2) << "the saved file read once more, not once a look asked for";
    EXPECT_EQ(item->readCount(), 2u);

    // Nothing changed: the looks read nothing; saved again, the file is read once.
    item->refresh();
    item->refresh();
    // The looks compare the file with what was last read and find it the same, so the reader is
    // not entered.
    ui::test::settle();
    EXPECT_EQ(entered->load(), 2);
    writeFile(file, imageFile(imageio::kTypePNG, 6, 3, 8));
    item->refresh();
    // Asked for twice after one save: the file is read once, and settling below leaves time for a
    // second read to show.
    item->refresh();
    EXPECT_TRUE(waitUntil([&] { return entered->load() == 3; }));
    ui::test::settle();
    EXPECT_EQ(entered->load(), 3);
}

// An item without a file can neither open nor reveal, and one without a start window cannot open.
// Both are reported through presentError, while a file that fails to open ends quietly.
TEST_F(RecentDocumentItemTest, OpenAndRevealNeedTheirParts) {
    const auto item = RecentDocumentItem::make();
    std::vector<int> codes;
    item->presentError = [&](const DocumentError& error) { codes.push_back(error.code); };
    std::vector<std::filesystem::path> revealed;
    item->revealFile = [&](const std::filesystem::path& url) {
        revealed.push_back(url);
        return true;
    };
    item->open();
    item->showInFinder();
    // One error from open() and one from showInFinder(), and revealFile was not needed for either.
    EXPECT_EQ(codes, (std::vector<int>{9999, 9999}));
    EXPECT_FALSE(item->isOpening());

    item->setRepresentedObject(folder() / "Missing.png");
    item->showInFinder();
    // The path is handed on although no such file exists; the item does not check that before
    // revealing.
    EXPECT_EQ(revealed, (std::vector<std::filesystem::path>{folder() / "Missing.png"}));
    item->open();
    EXPECT_EQ(codes.size(), 3u) << "no start window";

    // While an open runs the menu's Open is off, everything else on.
    NewPageSetupController window(qtk::PresetManager::sharedPresetManager());
    item->pageSetupController = &window;
    QMenu menu;
    QAction* open = menu.addAction("Open");
    // The item recognises its Open entry by this object name, not by the text.
    open->setObjectName("open");
    QAction* reveal = menu.addAction("Show");
    QAction* plain = menu.addAction("Plain");
    // Switched off beforehand, so the check below shows that menuWillOpen turns the other entries
    // on and does not merely leave them.
    plain->setEnabled(false);
    item->open();
    // The event loop has not run since open(), so the open cannot have ended yet and the menu is
    // prepared while it is still under way.
    item->menuWillOpen(menu);
    EXPECT_FALSE(open->isEnabled());
    EXPECT_TRUE(reveal->isEnabled());
    EXPECT_TRUE(plain->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return !item->isOpening(); })) << "a failed open ends quietly";
    item->menuWillOpen(menu);
    EXPECT_TRUE(open->isEnabled());
    EXPECT_TRUE(presentedErrors.empty());
}

} // namespace
} // namespace corvalo::test
