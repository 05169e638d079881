// A 4000 × 3000 JPEG dropped on the chooser's image page becomes its 512 × 384 palette (read,
// turned upright, scaled, rendered, its file and the list written), against `vips thumbnail`
// of the same file to 512 pixels wide, whole processes; and one drag step of a gradient stop:
// the move through the editor's setter and the bar's redraw at scale 2.
#include "BenchSupport.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "Platform/imageio/ImageDestination.hpp"
#include "Platform/imageio/PropertyKeys.hpp"
#include "Platform/ui/MainQueueBridge.hpp"
#include "QuorvinImageKit/ImagePalettes/ImagePalettesManager.hpp"
#include "QuorvinImageKit/UI/Colors/ColorGradientEditor.hpp"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Times adding a JPEG as an image palette, the same reduction by vips, and one drag step in the
// gradient editor. The first two share the folder and photo that benchFolder() makes once; it also
// redirects the data directory, so it has to run before a palette manager is made. The drag needs
// no files but a QApplication, which is created on first use and kept for the rest of the process.
QApplication& paletteBenchApplication() {
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "bench_image_palettes";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // The 0 leaves a platform already set in the environment in place. Qt reads the variable
        // while constructing the application, so this comes first.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    static const auto bridge = ui::installMainQueueBridge();
    return *app;
}

// A folder of the program's own as the Application Support root, and the photograph-like
// 4000 × 3000 JPEG in it (smooth light and seeded grain), made once.
const fs::path& benchFolder() {
    static const fs::path folder = [] {
        const fs::path root = fs::temp_directory_path() / ("image-palettes-bench-" + std::to_string(::getpid()));
        fs::create_directories(root);
        setenv("XDG_DATA_HOME", root.c_str(), 1);
        fnd::Bundle::setMain(std::make_shared<fnd::Bundle>(
            fnd::plist::Dictionary{{std::string(fnd::bundleIdentifierKey), "com.quorvin-it.bench"}},
            std::vector<fs::path>{}));
        constexpr std::uint32_t width = 4000, height = 3000;
        imageio::Image image;
        image.width = width;
        // Bit depth and colour model keep their defaults; the row size below counts one byte a
        // component.
        image.height = height;
        image.componentsPerPixel = 3;
        image.bytesPerRow = std::size_t(width) * 3;
        imageio::ByteVector pixels(image.bytesPerRow * height);
        std::mt19937 grain(7);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                std::uint8_t* p = pixels.data() + y * image.bytesPerRow + x * 3;
                // One value from -8 to 8 is shared by the three channels, so the grain changes
                // brightness rather than hue.
                const int n = int(grain() % 17) - 8;
                // Multiplying before the integer division keeps the gradient: red falls from 220
                // in the top row to 220 - 2999 * 140 / 3000 = 81 in the last.
                p[0] = std::uint8_t(std::clamp(int(220 - y * 140 / height) + n, 0, 255));
                p[1] = std::uint8_t(std::clamp(int(90 + x * 100 / width) + n, 0, 255));
                p[2] = std::uint8_t(std::clamp(int(40 + (x + y) * 120 / (width + height)) + n, 0, 255));
            }
        }
        image.pixels = imageio::Bytes(std::move(pixels));
        auto destination = imageio::ImageDestination::create("public.jpeg", 1);
        imageio::PropertyDictionary quality;
        quality.set(imageio::kCGImageDestinationLossyCompressionQuality, imageio::PropertyValue(0.85));
        destination->setProperties(quality);
        destination->addImage(image);
        if (!destination->finalize()) {
            std::abort();
        }
        // The temporary stream closes at the end of the statement, so the photo is on disk before
        // the folder is returned.
        std::ofstream(root / "photo.jpg", std::ios::binary)
            .write(reinterpret_cast<const char*>(destination->data().data()),
                   static_cast<std::streamsize>(destination->data().size()));
        return root;
    }();
    return folder;
}

void BM_AddImagePaletteFromJPEG(benchmark::State& state) {
    const fs::path file = benchFolder() / "photo.jpg";
    qik::ImagePalettesManager store;
    // An error ends the program instead of being timed as a pass.
    store.setErrorPresenter([](std::exception_ptr) { std::abort(); });
    for (auto _ : state) {
        const qik::ImagePalette palette = store.addImagePalette(file);
        // 4000 × 3000 scaled by 512 / 4000 = 0.128 gives 512 × 384.
        if (palette.buffer->size().width != 512 || palette.buffer->size().height != 384) {
            state.SkipWithError("wrong palette size");
            break;
        }
        // Deleting outside the timing keeps the store from growing, so a later pass does not write
        // a longer list.
        state.PauseTiming();
        store.deletePalette(palette.identifier);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 4000 * 3000);
}
BENCHMARK(BM_AddImagePaletteFromJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VipsThumbnailOfJPEG(benchmark::State& state) {
    static const bench::VipsPeer peer("image-palettes-bench",
                                      "cp '" + (benchFolder() / "photo.jpg").string() + "' in.jpg");
    // vips keeps the aspect ratio, so a width of 512 gives 384 rows here too.
    peer.run(state, "vips thumbnail in.jpg out.v 512", 4000 * 3000, false);
}
// vips works in its own process, whose CPU time this process's clock would miss; hence real time.
BENCHMARK(BM_VipsThumbnailOfJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();

// One step of a stop's drag: the mouse moves, the editor moves the stop through its setter
// (which tells the delegate) and the bar is painted anew, 600 points wide at scale 2.
void BM_GradientStopDragStep(benchmark::State& state) {
    // Qt needs the application to exist before a widget is constructed.
    paletteBenchApplication();
    qik::ui::ColorGradientEditor editor;
    editor.resize(618, 44);
    qic::ColorGradient gradient;
    // Adds seven colour stops at 1/8 to 7/8, and opacity stops 0.05 further along so that the two
    // kinds do not coincide.
    for (int i = 1; i < 8; ++i) {
        gradient.addColorStop(qic::ColorStop({float(i % 3) / 2, float(i % 2), float(i % 4) / 3, 1}, i / 8.0));
        gradient.addOpacityStop(qic::OpacityStop(i % 2 ? 0.4 : 1.0, i / 8.0 + 0.05));
    }
    editor.setGradient(gradient);
    editor.show();
    // Handles the events pending from show() before the loop, not in its first pass.
    QApplication::processEvents();
    QImage frame(618 * 2, 44 * 2, QImage::Format_ARGB32_Premultiplied);
    // Painting stays in the editor's 618 × 44 coordinates but fills 1236 × 88 pixels.
    frame.setDevicePixelRatio(2);
    const auto bar = editor.barRect();
    // 4/8 of the width is where the colour stop with i = 4 sits, so the press lands on its
    // position.
    const QPointF down = editor.widgetPoint({bar.x + bar.width * 4 / 8, bar.y});
    const auto send = [&](QEvent::Type type, QPointF at) {
        QMouseEvent event(type, at, editor.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
        // sendEvent returns after the editor has handled the event, so the move is complete before
        // the bar is painted.
        QApplication::sendEvent(&editor, &event);
    };
    send(QEvent::MouseButtonPress, down);
    double dx = 0;
    for (auto _ : state) {
        // The offset climbs by 3 to 30, then jumps to -30, giving 21 positions around the press
        // point without drifting away.
        dx = dx >= 30 ? -30 : dx + 3;
        send(QEvent::MouseMove, down + QPointF(dx, 0));
        QPainter painter(&frame);
        editor.render(&painter);
    }
    // Ends the drag at the last offset, while the editor still exists.
    send(QEvent::MouseButtonRelease, down + QPointF(dx, 0));
}
BENCHMARK(BM_GradientStopDragStep)->Unit(benchmark::kMillisecond);

} // namespace
