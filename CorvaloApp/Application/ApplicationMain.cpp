#include "CorvaloApp/Application/ApplicationMain.hpp"

#include "CorvaloApp/Actions/KeyEquivalentFilter.hpp"
#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Application/ApplicationRegistrations.hpp"
#include "CorvaloApp/Application/ClipboardPasteboard.hpp"
#include "CorvaloApp/Application/ImageAppDelegate.hpp"
#include "CorvaloApp/Application/SingleInstance.hpp"
#include "CorvaloApp/Application/TerminationSignals.hpp"
#include "CorvaloApp/Application/WindowRestoration.hpp"
#include "CorvaloApp/Document/ImageAppDocumentController.hpp"
#include "CorvaloApp/Document/ImageDocument.hpp"
#include "CorvaloApp/StartWindow/StartWindowOnLastClose.hpp"
#include "CorvaloApp/Window/DocumentWindowOwner.hpp"
#include "Platform/foundation/AtomicFile.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "Platform/ui/MainQueueBridge.hpp"
#include "QuorvinImageKit/Brushes/ModuleInitialization.hpp"
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/PaintingTools/BrushTool.hpp"
#include "QuorvinImageKit/UI/Tools/CurrentEventRecorder.hpp"
#include "QuorvinImageKit/UI/Tools/WindowActions.hpp"
#include "QuorvinToolKit/Application/ApplicationSupport.hpp"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QDir>
#include <QFileInfo>

#include <filesystem>

namespace corvalo {

namespace {

constexpr const char* applicationName = "Corvalo";
constexpr const char* bundleIdentifier = "com.quorvin-it.Corvalo";
constexpr const char* shortVersion = "2.3";

void installMainBundle() {
    const auto folder = fnd::Bundle::executableFolder();
    fnd::Bundle::setMain(std::make_shared<fnd::Bundle>(
        fnd::plist::Dictionary{{std::string(fnd::bundleIdentifierKey), bundleIdentifier},
                               {std::string(fnd::bundleNameKey), applicationName},
                               {std::string(fnd::bundleShortVersionStringKey), shortVersion}},
        std::vector<std::filesystem::path>{folder / "Resources", folder.parent_path() / "share" / "corvalo"}));
}

void openFiles(const QStringList& files) {
    for (const QString& file : files) {
        ImageAppDocumentController::shared().openDocument(file.toStdString());
    }
}

// Set once a signal ended the run, perhaps before the main loop started (an alert of a
// file on the command line): the loop then never starts.
bool g_applicationTerminated = false;

} // namespace

void terminateApplication(const std::function<void()>& quit) {
    auto& controller = ImageAppDocumentController::shared();
    controller.invalidateSessionState();
    controller.saveSessionStateIfNeeded();
    for (const auto& document : std::vector(controller.documents())) {
        document->autosave();
    }
    for (const auto& document : std::vector(controller.documents())) {
        document->close(true);
    }
    // An alert's or dialog's own loop would keep running after the main one is told to end;
    // each is dismissed, innermost first (bounded: one that refuses to go is left to quit).
    for (int i = 0; i < 16; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            break;
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->done(QDialog::Rejected);
        } else {
            modal->close();
        }
        if (QApplication::activeModalWidget() == modal) {
            modal->hide();
        }
    }
    if (quit) {
        quit();
    }
}

namespace {

void terminateNow() {
    g_applicationTerminated = true;
    // exit ends every running loop, the nested ones included; quit would wait for the
    // windows and does nothing before the main loop runs.
    terminateApplication([] { QCoreApplication::exit(0); });
}

} // namespace

int runApplication(int argc, char** argv) {
    QCoreApplication::setOrganizationName("quorvin-it");
    QCoreApplication::setOrganizationDomain("quorvin-it.com");
    QCoreApplication::setApplicationName(applicationName);
    QCoreApplication::setApplicationVersion(shortVersion);
    QApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(applicationName);
    QGuiApplication::setDesktopFileName(bundleIdentifier);
    installMainBundle();

    QCommandLineParser parser;
    parser.setApplicationDescription(QObject::tr("A raster image editor."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument("files", QObject::tr("Documents and images to open."), "[files...]");
    parser.process(app);
    QStringList files;
    for (const QString& file : parser.positionalArguments()) {
        files << QFileInfo(file).absoluteFilePath();
    }

    SingleInstance instance(SingleInstance::defaultServerName(), openFiles);
    if (instance.handOverToRunningInstance(files)) {
        return 0;
    }
    instance.listen();

    // What writes a killed run left half-done goes now; the writes of this one are noted.
    if (const auto support = qtk::applicationSupportDirectoy()) {
        fnd::setTemporaryFileJournal(*support / "Writes");
        fnd::removeOrphanedTemporaryFiles();
    }

    // The image framework's defaults and slider transformers, before any of its panels.
    qik::QuorvinImageKitModuleInitialization::initializeModule();
    const auto bridge = ui::installMainQueueBridge();
    fnd::Pasteboard::setGeneral(std::make_shared<ClipboardPasteboard>());
    qik::setErrorPresenter(
        [](std::exception_ptr error) { ImageAppDocumentController::shared().presentError(error, nullptr); });
    // Every pen and mouse sample of a stroke reaches the brush; between strokes Qt may merge them.
    qik::BrushTool::setEventCompressionSwitch([](bool compress) {
        QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, compress);
        QCoreApplication::setAttribute(Qt::AA_CompressTabletEvents, compress);
    });
    KeyEquivalentFilter keys;
    app.installEventFilter(&keys);
    installApplicationRegistrations();
    qik::ui::CurrentEventRecorder currentEvent;
    // Undo groups by event close when the loop is about to wait.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &app,
                     [] { ImageAppDocumentController::shared().closeUndoGroups(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] {
        ImageAppDocumentController::shared().saveSessionStateIfNeeded();
        saveApplicationWindows();
    });
    TerminationSignals terminationSignals(terminateNow);

    ImageAppDelegate delegate(fnd::UserDefaults::standard());
    const StartWindowOnLastClose startWindowOnLastClose;
    setApplicationResponder(&delegate);
    delegate.applicationWillFinishLaunching();

    auto& controller = ImageAppDocumentController::shared();
    if (!files.isEmpty()) {
        openFiles(files);
    } else {
        for (const auto& url : controller.sessionDocumentURLs()) {
            std::error_code ec;
            if (std::filesystem::exists(url, ec)) {
                controller.openDocument(url);
            }
        }
    }
    (void)controller.reopenRecoveredDocuments();
    (void)restoreApplicationWindows(savedApplicationWindows());
    delegate.applicationDidFinishLaunching();
    if (controller.documents().empty() && !g_applicationTerminated) {
        delegate.applicationShouldOpenUntitledFile();
    }

    const int status = g_applicationTerminated ? 0 : QApplication::exec();
    for (const auto& document : std::vector(controller.documents())) {
        document->waitForWrites();
        document->close();
    }
    // Windows and documents released on the last turns go now, while Qt still runs.
    dispatch::drainMain();
    setApplicationResponder(nullptr);
    qik::ui::setWindowActionPerformer({});
    qik::setErrorPresenter({});
    qik::BrushTool::setEventCompressionSwitch({});
    fnd::Pasteboard::setGeneral(nullptr);
    return status;
}

} // namespace corvalo
