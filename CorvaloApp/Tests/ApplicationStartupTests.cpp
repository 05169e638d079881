// Start-up: the defaults, the appearance, the value transformer, what's new, the shared
// windows, and the delegate's own actions.
#include "CorvaloApp/Application/ImageAppDelegate.hpp"
#include "CorvaloApp/Document/ErrorHandling.hpp"
#include "CorvaloApp/Settings/AppDefaults.hpp"
#include "CorvaloApp/Settings/ColorArchive.hpp"
#include "CorvaloApp/SharedWindows/WhatsNewWindow.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinToolKit/Transformers/LogarithmicValueTransformer.hpp"

#include <QAction>
#include <QApplication>
#include <QWidget>

namespace corvalo::test {
namespace {

namespace d = defaults;

const std::vector<std::string_view> registeredKeys = {d::appearance,
                                                      d::lastExportFileType,
                                                      d::lastExportLossyCompressionQuality,
                                                      d::lastExportIncludedMetadata,
                                                      d::lastExportIncludedLocationMetadata,
                                                      d::imageViewBackgroundType,
                                                      d::imageViewBackgroundColor,
                                                      d::imageViewBorderType,
                                                      d::showToolOptions,
                                                      d::showHistogram,
                                                      d::showLayers,
                                                      d::showViewOptions,
                                                      d::showPixelGrid,
                                                      d::allowSamplingOutside,
                                                      d::useSystemColorPicker,
                                                      d::snap};

class StartupTest : public AppTest {
protected:
    std::unique_ptr<fnd::UserDefaults> defaults = fnd::UserDefaults::makeForTesting();
};

TEST_F(StartupTest, RegistersTheSixteenDefaults) {
    ImageAppDelegate delegate(*defaults);
    delegate.applicationWillFinishLaunching();
    for (const auto key : registeredKeys) {
        EXPECT_TRUE(defaults->object(key)) << key;
    }
    EXPECT_EQ(registeredKeys.size(), 16u);
    EXPECT_EQ(defaults->string(d::appearance), "Auto");
    EXPECT_EQ(defaults->string(d::lastExportFileType), "public.jpeg");
    EXPECT_EQ(defaults->real(d::lastExportLossyCompressionQuality), 0.75);
    EXPECT_FALSE(defaults->boolean(d::showHistogram));
    EXPECT_TRUE(defaults->boolean(d::snap));
    // The canvas background: a third of full grey, in sRGB.
    const auto color = unarchiveColor(*defaults->data(d::imageViewBackgroundColor));
    ASSERT_TRUE(color);
    EXPECT_NEAR(color->color.red(), 1.0 / 3.0, 1e-6);
    EXPECT_EQ(color->color.red(), color->color.blue());
    EXPECT_EQ(color->colorSpace, cg::ColorSpace::sRGB());
    // Registration writes nothing to the user's own domain.
    EXPECT_FALSE(std::filesystem::exists(defaults->file()));
}

TEST_F(StartupTest, AFailedArchiveRegistersNothingButTheLaterStepsRun) {
    ImageAppDelegate delegate(*defaults);
    delegate.archiveBackgroundColor = [] { return std::optional<fnd::plist::Data>(); };
    qtk::ValueTransformer::setValueTransformer(nullptr, qtk::featherTransformerName);
    delegate.applicationWillFinishLaunching();
    for (const auto key : registeredKeys) {
        EXPECT_FALSE(defaults->object(key)) << key;
    }
    EXPECT_TRUE(delegate.observesPreferences());
    const auto transformer = std::dynamic_pointer_cast<const qtk::LogarithmicValueTransformer>(
        qtk::ValueTransformer::valueTransformer(qtk::featherTransformerName));
    ASSERT_NE(transformer, nullptr);
    EXPECT_EQ(transformer->base(), 1000.0);
}

TEST_F(StartupTest, WhatsNewShowsOncePerVersion) {
    ImageAppDelegate delegate(*defaults);
    auto& window = WhatsNewWindow::shared();
    if (window.isWindowLoaded()) {
        window.window().hide();
    }
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(defaults->string(d::whatsNewPresented), "2.3");
    ASSERT_TRUE(window.isWindowLoaded());
    EXPECT_TRUE(window.window().isVisible());
    EXPECT_EQ(window.window().objectName(), "com.quorvin-it.Corvalo.WhatsNewWindow");
    window.window().hide();
    delegate.applicationDidFinishLaunching();
    EXPECT_FALSE(window.window().isVisible());
}

TEST_F(StartupTest, SharedWindowsRestoreOnlyTheirOwnIdentifier) {
    auto& window = WhatsNewWindow::shared();
    const auto own = window.restoreWindowWithIdentifier("com.quorvin-it.Corvalo.WhatsNewWindow");
    ASSERT_TRUE(std::holds_alternative<QWidget*>(own));
    EXPECT_EQ(std::get<QWidget*>(own), &window.window());
    const auto foreign = window.restoreWindowWithIdentifier("com.quorvin-it.Corvalo.PreferencesWindow");
    ASSERT_TRUE(std::holds_alternative<DocumentError>(foreign));
    EXPECT_EQ(std::get<DocumentError>(foreign).code, 9999);
    // Showing a visible window flashes it; a hidden one is only shown.
    window.window().hide();
    EXPECT_FALSE(window.showWindow());
    EXPECT_TRUE(window.showWindow());
    window.window().showMinimized();
    EXPECT_FALSE(window.isWindowVisible()) << "a minimised window counts as occluded";
    window.window().hide();
}

TEST_F(StartupTest, AppearanceFollowsTheDefaultAndIgnoresUnknownValues) {
    const QPalette start = QApplication::palette();
    ImageAppDelegate delegate(*defaults);
    delegate.applicationWillFinishLaunching();
    defaults->set(d::appearance, std::string("Dark"));
    const QColor dark = QApplication::palette().color(QPalette::Window);
    EXPECT_LT(dark.lightness(), 100);
    defaults->set(d::appearance, std::string("Sepia"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), dark);
    defaults->set(d::appearance, std::string("Light"));
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 150);
    defaults->set(d::appearance, std::string("Auto"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), start.color(QPalette::Window));
}

TEST_F(StartupTest, DelegateActions) {
    ImageAppDelegate delegate(*defaults);
    QAction item;
    EXPECT_EQ(delegate.validateAction("addDocumentWindow", &item), false);
    EXPECT_EQ(item.text(), "New Window for File");
    EXPECT_EQ(delegate.validateAction("showPreferences", nullptr), true);
    EXPECT_EQ(delegate.validateAction("saveDocument", nullptr), std::nullopt);
    // Without installed help pages the help actions do nothing.
    EXPECT_FALSE(delegate.openHelpPage("WhatsNew.html"));
    defaults->set(d::launchCount, 3);
    defaults->set(d::lastReviewRequestVersion, std::string("2.2"));
    EXPECT_TRUE(delegate.performAction("resetRequestReview"));
    EXPECT_FALSE(defaults->object(d::launchCount));
    EXPECT_FALSE(defaults->object(d::lastReviewRequestVersion));
    // Quitting asks the documents first and quits only when they may close.
    int quits = 0;
    delegate.terminate = [&] { ++quits; };
    auto document = controller().newDocument();
    document->updateChangeCount(ChangeType::done);
    saveChangesAnswer = SaveChangesAnswer::cancel;
    EXPECT_TRUE(delegate.performAction("terminate"));
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(controller().documents().size(), 1u);
    saveChangesAnswer = SaveChangesAnswer::dontSave;
    EXPECT_TRUE(delegate.performAction("terminate"));
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(controller().documents().empty());
}

} // namespace
} // namespace corvalo::test
