// The preferences window writes the defaults and shows them.
#include "CorvaloApp/Preferences/PreferencesWindowController.hpp"
#include "CorvaloApp/Settings/AppDefaults.hpp"
#include "CorvaloApp/Settings/ColorArchive.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QTest>

namespace corvalo::test {
namespace {

namespace d = defaults;

class PreferencesTest : public AppTest {
protected:
    std::unique_ptr<fnd::UserDefaults> defaults = fnd::UserDefaults::makeForTesting();
    PreferencesWindowController preferences{*defaults};
};

// Each appearance's swatch shows its own colours, the automatic one both, whatever highlights its box.
TEST_F(PreferencesTest, TheAppearanceSwatchesShowTheirAppearances) {
    const auto& ui = preferences.ui();
    preferences.window().show();
    const auto lightness = [](QWidget* swatch, double across) {
        const QImage drawn = swatch->grab().toImage();
        return drawn.pixelColor(static_cast<int>(drawn.width() * across), drawn.height() / 2).lightness();
    };
    EXPECT_GT(lightness(ui.lightAppearanceButton, 0.5), 200);
    EXPECT_LT(lightness(ui.darkAppearanceButton, 0.5), 80);
    EXPECT_GT(lightness(ui.autoAppearanceButton, 0.2), 200);
    EXPECT_LT(lightness(ui.autoAppearanceButton, 0.8), 80);
}

TEST_F(PreferencesTest, ChoosingDarkHighlightsOnlyIt) {
    const auto& ui = preferences.ui();
    EXPECT_EQ(preferences.window().objectName(), "com.quorvin-it.Corvalo.PreferencesWindow");
    EXPECT_EQ(preferences.window().windowTitle(), "Preferences");
    preferences.window().show();
    QTest::mouseClick(ui.darkAppearanceHighlight, Qt::LeftButton);
    EXPECT_EQ(defaults->string(d::appearance), "Dark");
    EXPECT_TRUE(ui.darkAppearanceHighlight->autoFillBackground());
    EXPECT_FALSE(ui.lightAppearanceHighlight->autoFillBackground());
    EXPECT_FALSE(ui.autoAppearanceHighlight->autoFillBackground());
    EXPECT_EQ(ui.darkAppearanceLabel->font().weight(), QFont::Medium);
    EXPECT_EQ(ui.lightAppearanceLabel->font().weight(), QFont::Normal);
    EXPECT_EQ(ui.autoAppearanceLabel->font().weight(), QFont::Normal);
    // An unknown stored value leaves the choices as they are.
    defaults->set(d::appearance, std::string("Sepia"));
    preferences.updateInterface();
    EXPECT_TRUE(ui.darkAppearanceHighlight->autoFillBackground());
    preferences.window().hide();
}

TEST_F(PreferencesTest, ColorPickerChoiceSetsTheDefaultAndTheWells) {
    struct Case {
        int item;
        bool expected;
    };
    for (const Case c : {Case{1, true}, Case{0, false}, Case{7, false}, Case{1, true}, Case{-1, false}}) {
        preferences.setSelectedColorPickerMenuItem(c.item);
        EXPECT_EQ(defaults->boolean(d::useSystemColorPicker), c.expected) << c.item;
        EXPECT_EQ(qik::ui::ColorButton::useSystemColorPanel(), c.expected) << c.item;
        EXPECT_EQ(preferences.selectedColorPickerMenuItem(), c.expected ? 1 : 0);
    }
}

TEST_F(PreferencesTest, SamplingWithoutScreenAccessShowsMixedAndTheExplanation) {
    const auto& ui = preferences.ui();
    preferences.window().show();
    // The offscreen platform, like Wayland, gives no screen access.
    ASSERT_FALSE(platformGrantsScreenCapture());
    EXPECT_EQ(ui.allowSamplingOutsideButton->checkState(), Qt::Unchecked);
    int requests = 0;
    preferences.requestScreenCaptureAccess = [&] {
        ++requests;
        return false;
    };
    QTest::mouseClick(ui.allowSamplingOutsideButton, Qt::LeftButton);
    EXPECT_TRUE(defaults->boolean(d::allowSamplingOutside));
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(ui.allowSamplingOutsideButton->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(ui.allowSamplingOutsideDescriptionPanel->isVisible());
    // Once access is given the next refresh shows it on and hides the explanation.
    preferences.screenCaptureAccess = [] { return true; };
    preferences.updateInterface();
    EXPECT_EQ(ui.allowSamplingOutsideButton->checkState(), Qt::Checked);
    EXPECT_FALSE(ui.allowSamplingOutsideDescriptionPanel->isVisible());
    preferences.window().hide();
}

TEST_F(PreferencesTest, BackgroundAndBorderChoices) {
    const auto& ui = preferences.ui();
    preferences.window().show();
    ui.backgroundColorTypeButton->setCurrentIndex(ui.backgroundColorTypeButton->findData(1));
    preferences.updateImageViewBackgroundColorType();
    EXPECT_EQ(defaults->string(d::imageViewBackgroundType), "Custom");
    EXPECT_TRUE(ui.backgroundColorButton->isVisible());
    ui.backgroundColorTypeButton->setCurrentIndex(ui.backgroundColorTypeButton->findData(0));
    preferences.updateImageViewBackgroundColorType();
    EXPECT_EQ(defaults->string(d::imageViewBackgroundType), "Default");
    EXPECT_FALSE(ui.backgroundColorButton->isVisible());
    preferences.updateInterface();
    EXPECT_FALSE(ui.backgroundColorButton->isVisible()) << "a refresh keeps it hidden";

    ui.backgroundColorButton->setColor(qic::PixelRGBA32(0.2f, 0.4f, 0.6f, 1));
    const auto stored = unarchiveColor(*defaults->data(d::imageViewBackgroundColor));
    ASSERT_TRUE(stored);
    EXPECT_FLOAT_EQ(stored->color.green(), 0.4f);

    ui.imageBorderTypeButton->setCurrentIndex(ui.imageBorderTypeButton->findData(2));
    preferences.updateImageBorderType();
    EXPECT_EQ(defaults->string(d::imageViewBorderType), "Shadow");
    defaults->set(d::imageViewBorderType, std::string("Frame"));
    preferences.updateInterface();
    EXPECT_EQ(ui.imageBorderTypeButton->currentData().toInt(), 1);
    preferences.window().hide();
}

TEST(ColorArchiveTest, RoundTripsAndRejectsWhatItCannotRead) {
    const auto archive = archiveColor(qic::PixelRGBA32(0.1f, 0.2f, 0.3f, 0.5f), cg::ColorSpace::displayP3());
    ASSERT_TRUE(archive);
    const auto color = unarchiveColor(*archive);
    ASSERT_TRUE(color);
    EXPECT_EQ(color->color, qic::PixelRGBA32(0.1f, 0.2f, 0.3f, 0.5f));
    EXPECT_EQ(color->colorSpace, cg::ColorSpace::displayP3());
    EXPECT_FALSE(archiveColor(qic::PixelRGBA32(0, 0, 0, 1), cg::ColorSpace::deviceRGB()));
    const std::vector<std::uint8_t> junk = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2};
    EXPECT_FALSE(unarchiveColor(fnd::plist::Data(junk)));
}

// A controller that is gone hears no colour change: a button made later at the address of its
// background button would otherwise reach it (a crash of later tests, a use after free).
TEST_F(PreferencesTest, AControllerThatIsGoneHearsNoColourChange) {
    const void* button = nullptr;
    {
        PreferencesWindowController gone(*defaults);
        button = gone.ui().backgroundColorButton;
        ASSERT_NE(button, nullptr);
    }
    const auto before = defaults->object(d::imageViewBackgroundColor);
    fnd::NotificationCenter::defaultCenter().post(qik::ui::ColorButton::colorDidChangeNotification, button);
    EXPECT_EQ(defaults->object(d::imageViewBackgroundColor), before);
}

} // namespace
} // namespace corvalo::test
