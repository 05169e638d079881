// Opening a large layered file in the application: a 6000 x 4000 page of four 8-bit noise
// layers (the bottom one opaque), written as a PSD by the export, opened through the
// document controller as the Open command does, until the window's canvas shows the whole
// page and has painted it (offscreen Qt). Its goal is the engine's own open and render of
// the same file in the same run (the second benchmark), and its memory the layers' pixel
// bytes: each reports the growth of the process's peak resident size over what it held
// before the open, in MiB (counter peak_rss_mib), beside the layers' bytes (layers_mib).
// The program's registrations are made as at launch; its settings and autosaves go to a
// folder of this process.
#include "CorvaloApp/Application/ApplicationRegistrations.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Document/ImageAppDocumentController.hpp"
#include "CorvaloApp/Document/ImageDocument.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "Platform/ci/Context.hpp"
#include "Platform/ui/MainQueueBridge.hpp"
#include "QuorvinImageKit/Brushes/ModuleInitialization.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Import/DocumentOpening.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/PSD/PSDExport.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "bench/BenchSupport.hpp"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::int64_t kOpenWidth = 6000, kOpenHeight = 4000;
constexpr int kOpenLayers = 4;

const fs::path& benchFolder() {
    static const fs::path folder = [] {
        const fs::path f = fs::temp_directory_path() / ("app-open-bench-" + std::to_string(::getpid()));
        fs::create_directories(f);
        std::atexit(
            [] { fs::remove_all(fs::temp_directory_path() / ("app-open-bench-" + std::to_string(::getpid()))); });
        return f;
    }();
    return folder;
}

QApplication& openBenchApplication() {
    static int argc = 1;
    static char name[] = "bench_app_open";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Settings, recent files and autosaves of the run stay in its folder.
        setenv("XDG_CONFIG_HOME", (benchFolder() / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (benchFolder() / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (benchFolder() / "cache").c_str(), 1);
        auto* a = new QApplication(argc, argv);
        QCoreApplication::setOrganizationName("quorvin-it-bench");
        QCoreApplication::setApplicationName("bench_app_open");
        qik::QuorvinImageKitModuleInitialization::initializeModule();
        corvalo::installApplicationRegistrations();
        return a;
    }();
    static const auto bridge = ui::installMainQueueBridge();
    return *app;
}

// Waits in the event loop as the application does, asleep until an event comes; a timer wakes
// it to look at the clock. A loop that polled would take a core from the work it waits for.
void runLoopUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    QTimer wake;
    wake.start(20ms);
    while (!pred() && std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void runLoopFor(std::chrono::milliseconds time) {
    runLoopUntil([] { return false; }, time);
}

// VmRSS or VmHWM of /proc/self/status, in MiB.
double statusMiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(key)) {
            return std::stod(line.substr(key.size())) / 1024;
        }
    }
    return 0;
}

// Gives freed memory back and restarts the peak: what follows measures its own growth.
double settledResidentMiB() {
    ci::releasePooledTileMemory();
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusMiB("VmRSS:");
}

const fs::path& openBenchFile() {
    static const fs::path path = [] {
        auto page = qik::Page::make();
        page->setSize({kOpenWidth, kOpenHeight});
        page->undoManager()->disableUndoRegistration();
        for (int i = 0; i < kOpenLayers; ++i) {
            auto layer = qik::ContentLayer::make();
            page->rootLayer()->addLayer(layer);
            auto& canvas = static_cast<qik::PaintableCanvas&>(*layer->contentCanvas());
            canvas.setPixels(bench::noiseImage(static_cast<std::uint32_t>(i + 1), kOpenWidth, kOpenHeight,
                                               i == 0 ? bench::Alpha::opaque : bench::Alpha::varying),
                             {0, 0, static_cast<double>(kOpenWidth), static_cast<double>(kOpenHeight)},
                             qik::CoordinateSpace::page, 8);
        }
        page->undoManager()->enableUndoRegistration();
        const std::vector<std::uint8_t> data = qik::psdData({page}, false);
        const fs::path file = benchFolder() / "four-layers.psd";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        return file;
    }();
    return path;
}

void reportMemory(benchmark::State& state, double peakGrowth) {
    state.counters["peak_rss_mib"] = peakGrowth;
    state.counters["layers_mib"] = static_cast<double>(kOpenWidth * kOpenHeight * 4 * kOpenLayers) / (1 << 20);
}

// The whole page is shown once its far corners and centre are opaque in the canvas's copy.
bool canvasShowsWholePage(const corvalo::CanvasView& view) {
    // A blank copy is not read: its fresh pages would be mapped for reading first.
    if (view.displayImage().isBlank()) {
        return false;
    }
    const QImage& image = view.displayImage().image();
    if (image.width() != kOpenWidth || image.height() != kOpenHeight) {
        return false;
    }
    for (const QPoint p : {QPoint(0, 0), QPoint(kOpenWidth - 1, 0), QPoint(0, kOpenHeight - 1),
                           QPoint(kOpenWidth - 1, kOpenHeight - 1), QPoint(kOpenWidth / 2, kOpenHeight / 2)}) {
        if (image.pixelColor(p).alpha() != 255) {
            return false;
        }
    }
    return true;
}

// Drawn: the canvas paints while its copy shows the whole page (the filter sees the paint
// just before the view makes it).
class PagePaintWatch final : public QObject {
public:
    explicit PagePaintWatch(const corvalo::CanvasView& view) : m_view(view) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && canvasShowsWholePage(m_view)) {
            painted = true;
        }
        return false;
    }
    bool painted = false;

private:
    const corvalo::CanvasView& m_view;
};

void BM_AppOpenFourLayerPSDToFirstPicture(benchmark::State& state) {
    openBenchApplication();
    const fs::path& path = openBenchFile();
    auto& controller = corvalo::ImageAppDocumentController::shared();
    controller.presentError = [&state](std::exception_ptr, corvalo::ImageDocument*) {
        state.SkipWithError("the open failed");
    };
    controller.askToSaveChanges = [](corvalo::ImageDocument&) { return corvalo::SaveChangesAnswer::dontSave; };
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        runLoopFor(1500ms);
        const double before = settledResidentMiB();
        state.ResumeTiming();
        const auto document = controller.openDocument(path);
        if (!document || document->windowControllers().empty()) {
            state.SkipWithError("no window");
            return;
        }
        auto& view = document->windowControllers().front()->canvasView();
        PagePaintWatch watch(view);
        view.installEventFilter(&watch);
        runLoopUntil([&] { return watch.painted; }, 300s);
        view.removeEventFilter(&watch);
        state.PauseTiming();
        // What the window does on its own after the first picture (thumbnails, the page
        // strip) counts towards the memory.
        runLoopFor(1500ms);
        peak = std::max(peak, statusMiB("VmHWM:") - before);
        document->windowControllers().front()->window()->close();
        runLoopUntil([&] { return controller.documents().empty(); }, 60s);
        state.ResumeTiming();
    }
    reportMemory(state, peak);
}

// The engine alone: the same file opened as a document and its page rendered whole into
// RGBA8 rows, as a window shows it.
void BM_EngineOpenAndRenderFourLayerPSD(benchmark::State& state) {
    openBenchApplication();
    const fs::path& path = openBenchFile();
    const ci::Context context;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        runLoopFor(500ms);
        const double before = settledResidentMiB();
        state.ResumeTiming();
        {
            std::vector<std::byte> out(static_cast<std::size_t>(kOpenWidth * kOpenHeight * 4));
            const auto container = qik::openDocument(path);
            const auto page = container->pages().front();
            qic::RenderContext render;
            render.background = qic::Image::image(page->backgroundImage());
            context.render(page->rootLayer()->outputImage(render).ciImage(),
                           {0, 0, static_cast<double>(kOpenWidth), static_cast<double>(kOpenHeight)},
                           ci::RenderDestination::memory(out.data(), kOpenWidth, kOpenHeight,
                                                         static_cast<std::size_t>(kOpenWidth) * 4, ci::Format::RGBA8));
            benchmark::DoNotOptimize(out.data());
            peak = std::max(peak, statusMiB("VmHWM:") - before);
        }
    }
    reportMemory(state, peak);
}

} // namespace

BENCHMARK(BM_AppOpenFourLayerPSDToFirstPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_EngineOpenAndRenderFourLayerPSD)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
