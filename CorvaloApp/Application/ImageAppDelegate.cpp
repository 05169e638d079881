/*
 * Sets process-wide hooks and defaults at launch, and routes application actions through static
 * tables keyed by action id. The constructor keeps the palette the process started with, which
 * applyAppearance() needs for Auto, so the delegate has to exist before anything else changes the
 * palette. applicationWillFinishLaunching() registers the defaults before it reads the appearance
 * and the colour picker setting, because those reads may depend on them. validateAction() and
 * performAction() share the lookup applicationRow(), so an action reported as available is one
 * that can be run.
 */
#include "CorvaloApp/Application/ImageAppDelegate.hpp"
#include "CorvaloApp/Commands/CommandRegistry.hpp"

#include "CorvaloApp/DeviceImport/DeviceImportWindowController.hpp"
#include "CorvaloApp/Document/ImageAppDocumentController.hpp"
#include "CorvaloApp/Document/ImageDocument.hpp"
#include "CorvaloApp/DragAndDrop/DroppedFileReading.hpp"
#include "CorvaloApp/Export/ExportPanel.hpp"
#include "CorvaloApp/Import/ImageFileLayers.hpp"
#include "CorvaloApp/Import/WindowCanvasDrops.hpp"
#include "CorvaloApp/Preferences/PreferencesWindowController.hpp"
#include "CorvaloApp/Settings/AppDefaults.hpp"
#include "CorvaloApp/Settings/ColorArchive.hpp"
#include "CorvaloApp/SharedWindows/GradientDesignerWindowController.hpp"
#include "CorvaloApp/SharedWindows/WhatsNewWindow.hpp"
#include "CorvaloApp/StartWindow/NewPageSetupController.hpp"
#include "CorvaloApp/StartWindow/OpenRecentMenu.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinImageKit/UI/ResourceManager.hpp"
#include "QuorvinToolKit/Transformers/LogarithmicValueTransformer.hpp"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QStyle>
#include <QStyleFactory>
#include <QUrl>

#include <functional>
#include <map>

namespace corvalo {

namespace {

QPalette darkPalette() {
    QPalette p;
    const QColor window(50, 50, 52), base(30, 30, 32), text(230, 230, 230), disabled(127, 127, 127);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Link, QColor(90, 160, 255));
    p.setColor(QPalette::Highlight, QColor(38, 110, 210));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, disabled);
    // The bevel shades keep their order from light to dark around the window grey of about 50: 80
    // and 66 above it, then 40, 24 and black below.
    p.setColor(QPalette::Light, QColor(80, 80, 82));
    p.setColor(QPalette::Midlight, QColor(66, 66, 68));
    p.setColor(QPalette::Mid, QColor(40, 40, 42));
    p.setColor(QPalette::Dark, QColor(24, 24, 26));
    p.setColor(QPalette::Shadow, Qt::black);
    // The calls above name no colour group and so write all of them, Disabled included. These
    // overrides must come last, or disabled text would get the normal text colour again.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, disabled);
    }
    return p;
}

} // namespace

// Both function members get working defaults here and are public, so a caller can replace them
// between construction and the launch steps.
ImageAppDelegate::ImageAppDelegate(fnd::UserDefaults& defaults)
    : archiveBackgroundColor([] {
          const ArchivedColor color = defaultImageViewBackgroundColor();
          return archiveColor(color.color, color.colorSpace);
      }),
      terminate([] { QCoreApplication::quit(); }), m_defaults(defaults) {
    installOpenRecentMenu();
    // Without an application object there is no palette to keep; applyAppearance() checks qApp as
    // well and then never uses the member.
    if (qApp) {
        m_startPalette = QGuiApplication::palette();
    }
}

// The export handler captures this delegate, so it must be cleared before the object goes. The
// group layer and canvas drop hooks hold plain functions, but are reset too so that the process is
// left without them.
ImageAppDelegate::~ImageAppDelegate() {
    ImageDocument::exportHandler = {};
    setGroupLayerFromFileMaker(nullptr);
    ImageDocumentWindowController::canvasDropDelegateMaker = {};
    // The token means something only after applicationWillFinishLaunching() has run; a delegate
    // that was never launched has nothing to remove.
    if (m_observesPreferences) {
        fnd::NotificationCenter::defaultCenter().removeObserver(m_appearanceObservation);
    }
}

// Builds the dictionary without touching any stored setting. The archived colour is passed in, so
// the caller decides what happens when archiving fails, and this method has no failure case.
fnd::plist::Dictionary ImageAppDelegate::registeredDefaults(const fnd::plist::Data& backgroundColor) {
    namespace d = defaults;
    fnd::plist::Dictionary registered;
    registered.set(std::string(d::appearance), std::string(d::appearanceAuto));
    registered.set(std::string(d::lastExportFileType), std::string(imageio::kTypeJPEG));
    registered.set(std::string(d::lastExportLossyCompressionQuality), 0.75);
    registered.set(std::string(d::lastExportIncludedMetadata), true);
    registered.set(std::string(d::lastExportIncludedLocationMetadata), true);
    registered.set(std::string(d::imageViewBackgroundType), std::string(d::backgroundTypeDefault));
    registered.set(std::string(d::imageViewBackgroundColor), backgroundColor);
    registered.set(std::string(d::imageViewBorderType), std::string(d::borderTypeNone));
    registered.set(std::string(d::showToolOptions), true);
    registered.set(std::string(d::showHistogram), false);
    registered.set(std::string(d::showLayers), true);
    registered.set(std::string(d::showViewOptions), true);
    registered.set(std::string(d::showPixelGrid), true);
    registered.set(std::string(d::allowSamplingOutside), false);
    registered.set(std::string(d::useSystemColorPicker), false);
    registered.set(std::string(d::snap), true);
    return registered;
}

void ImageAppDelegate::applicationWillFinishLaunching() {
    // The handler reads m_defaults through this on each export, which ties it to the delegate's
    // lifetime; the destructor clears it.
    ImageDocument::exportHandler = [this](ImageDocument& document) { exportDocument(document, m_defaults); };
    setGroupLayerFromFileMaker(&makeGroupLayer);
    ImageDocumentWindowController::canvasDropDelegateMaker = &makeCanvasDropDelegate;
    // 1. Defaults: all or nothing; a failed archive is dropped and the next steps run.
    if (const auto color = archiveBackgroundColor ? archiveBackgroundColor() : std::nullopt) {
        // If this is skipped and no appearance is stored, applyAppearance() finds no value below
        // and leaves the style and palette as they are.
        m_defaults.registerDefaults(registeredDefaults(*color));
    }
    // 2. Appearance, applied at once and on every change of the defaults.
    m_appearanceObservation = fnd::NotificationCenter::defaultCenter().addObserver(
        fnd::UserDefaults::didChangeNotification, &m_defaults, [this](const fnd::Notification&) { applyAppearance(); },
        this);
    // Tells the destructor that the observation token is real.
    m_observesPreferences = true;
    // The observer hears only later changes, so the first appearance is applied by hand, after
    // registration so that a registered value can be found.
    applyAppearance();
    // 3. The feather sliders' transformer.
    qtk::ValueTransformer::setValueTransformer(
        std::make_shared<qtk::LogarithmicValueTransformer>(qtk::featherTransformerBase), qtk::featherTransformerName);
    // 4. The PSD error texts.
    qio::PSDError::initialize();
    // Read once, here; the observer above reapplies only the appearance, so it does not carry a
    // later change of this setting to the button.
    qik::ui::ColorButton::setUseSystemColorPanel(m_defaults.boolean(defaults::useSystemColorPicker));
}

void ImageAppDelegate::applicationDidFinishLaunching() {
    // A missing value and a value from another version both lead to the window; only an exact
    // match with the current version returns early.
    const auto presented = m_defaults.string(defaults::whatsNewPresented);
    if (presented && *presented == defaults::whatsNewVersion) {
        return;
    }
    // Recorded before the window is shown, so the window counts as presented however the user
    // leaves it.
    m_defaults.set(defaults::whatsNewPresented, std::string(defaults::whatsNewVersion));
    WhatsNewWindow::shared().showWindow();
}

bool ImageAppDelegate::applicationShouldOpenUntitledFile() {
    NewPageSetupController::shared().showWindow();
    return false;
}

// Runs on every change of the defaults, whichever key changed, so it compares with the value last
// applied and does nothing when they match. This avoids rebuilding the style each time an
// unrelated setting is stored.
void ImageAppDelegate::applyAppearance() {
    const auto appearance = m_defaults.string(defaults::appearance);
    // m_appliedAppearance is empty at first, so the first recognised value is always applied.
    if (!appearance || appearance == m_appliedAppearance || !qApp) {
        return;
    }
    if (*appearance == defaults::appearanceLight) {
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        // The light palette is taken from the style just installed, so setStyle() has to come
        // first.
        QApplication::setPalette(QApplication::style()->standardPalette());
    } else if (*appearance == defaults::appearanceDark) {
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QApplication::setPalette(darkPalette());
    } else if (*appearance == defaults::appearanceAuto) {
        QApplication::setPalette(m_startPalette);
    } else {
        // Leaves before the value is recorded. With Dark applied, an unknown value keeps the dark
        // palette, and m_appliedAppearance still says Dark, so a later return to Dark needs no
        // work.
        return;
    }
    m_appliedAppearance = appearance;
}

bool ImageAppDelegate::openHelpPage(std::string_view page) const {
    const auto url = fnd::Bundle::main()->urlForResource(page, {}, "Help");
    if (!url) {
        return false;
    }
    // True means that the desktop accepted the request, not that the page is already on screen.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(url->string())));
}

namespace {

// How the delegate runs the application's rows (CommandScope::application), by id.
using AppRun = std::function<void(ImageAppDelegate&, fnd::UserDefaults&)>;

// Built on first use and kept for the whole run. The keys are views of string literals, so they
// stay valid. A new entry takes effect only if the command registry also has a row with the same
// id and application scope, since applicationRow() asks for both.
const std::map<std::string_view, AppRun, std::less<>>& applicationRuns() {
    static const std::map<std::string_view, AppRun, std::less<>> runs = {
        {"newDocument", [](ImageAppDelegate&, fnd::UserDefaults&) { NewPageSetupController::shared().showWindow(); }},
        {"openDocument",
         [](ImageAppDelegate&, fnd::UserDefaults&) { ImageAppDocumentController::shared().openDocumentsFromPanel(); }},
        {"previewDocument",
         [](ImageAppDelegate&, fnd::UserDefaults&) {
             ImageAppDocumentController::shared().previewDocumentFromPanel();
         }},
        {"importFromDevice",
         [](ImageAppDelegate&, fnd::UserDefaults&) {
             // The start window is closed first so that it does not stay open beside the import
             // window.
             NewPageSetupController::shared().close();
             DeviceImportWindowController::shared().showWindow();
         }},
        {"showPreferences",
         [](ImageAppDelegate&, fnd::UserDefaults&) { PreferencesWindowController::shared().showWindow(); }},
        {"showResourceManager",
         [](ImageAppDelegate&, fnd::UserDefaults&) { qik::ui::ResourceManager::shared().showWindow(); }},
        {"showGradientDesigner",
         [](ImageAppDelegate&, fnd::UserDefaults&) { GradientDesignerWindowController::shared().showWindow(); }},
        {"showWhatsNew", [](ImageAppDelegate&, fnd::UserDefaults&) { WhatsNewWindow::shared().showWindow(); }},
        {"showAcknowledgments",
         [](ImageAppDelegate& delegate, fnd::UserDefaults&) { delegate.openHelpPage("shrd/Acknowledgements.html"); }},
        {"openWhatsNewInHelp",
         [](ImageAppDelegate& delegate, fnd::UserDefaults&) { delegate.openHelpPage("WhatsNew.html"); }},
        {"resetRequestReview",
         [](ImageAppDelegate&, fnd::UserDefaults& defaults) {
             defaults.removeObject(defaults::launchCount);
             defaults.removeObject(defaults::lastReviewRequestVersion);
         }},
        {"terminate",
         [](ImageAppDelegate& delegate, fnd::UserDefaults&) {
             // Quitting waits for the documents' answer: the callback ends the application only
             // when mayQuit is true, and a refusal leaves it running. The callback holds the
             // delegate by reference, so the delegate must outlive that answer.
             ImageAppDocumentController::shared().closeAllDocumentsForQuit([&delegate](bool mayQuit) {
                 if (mayQuit && delegate.terminate) {
                     delegate.terminate();
                 }
             });
         }},
    };
    return runs;
}

// What the delegate answers for a document's row when no document did: there is no file.
using Fallback = std::function<bool(QAction*)>;

const std::map<std::string_view, Fallback, std::less<>>& documentFallbacks() {
    static const std::map<std::string_view, Fallback, std::less<>> fallbacks = {
        {"addDocumentWindow",
         [](QAction* item) {
             // The item may be null when an action is validated without a menu entry; the answer
             // is the same, only the text change is left out.
             if (item) {
                 item->setText(QString::fromStdString(fnd::localizedString(
                     "New Window for File", "New window for a document menu item when no files are open")));
             }
             return false;
         }},
    };
    return fallbacks;
}

// Gives the row only when the id is registered, has application scope and has an entry in
// applicationRuns(); otherwise null. For example, "addDocumentWindow" has a fallback but no run
// here, so it gives null.
const Command* applicationRow(std::string_view action) {
    const auto* command = findCommand(action);
    return command && command->scope == CommandScope::application && applicationRuns().contains(action) ? command
                                                                                                        : nullptr;
}

} // namespace

// Three answers are possible: false from a document fallback, which may also retitle the item,
// true for an action that can be run here, and no value for an id this delegate does not know.
std::optional<bool> ImageAppDelegate::validateAction(std::string_view action, QAction* item) {
    if (const auto it = documentFallbacks().find(action); it != documentFallbacks().end()) {
        return it->second(item);
    }
    if (applicationRow(action)) {
        return true;
    }
    return std::nullopt;
}

bool ImageAppDelegate::performAction(std::string_view action) {
    if (!applicationRow(action)) {
        return false;
    }
    // The find() cannot miss, because applicationRow() has already checked that the table contains
    // this id.
    applicationRuns().find(action)->second(*this, m_defaults);
    return true;
}

} // namespace corvalo
