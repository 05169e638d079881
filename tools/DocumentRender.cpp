// document_render [--open-only] OUTPUT_FOLDER FILE...
// Opens each file as the application opens it (native documents, PSD and PSB, pattern
// files, images, PDF), renders every page over white and writes it as <file>-<page>.png
// into the folder, printing the time taken to open and to render. A layered file's own
// stored composite, when it has one, is written beside the pages as <file>-composite.png
// (also over white), to compare them by eye. A file that cannot be opened prints the
// error's description; the exit status is 1 when any file failed. With --open-only the pages
// are not rendered. The last line gives the process's peak memory.
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Import/DocumentOpening.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tests/CorpusPictures.hpp"

#include "Platform/foundation/ReadOnlyFile.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageDestination.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time of all the process's threads: on a loaded machine the wall time says more
// about the other processes than about the open.
double processorMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct OpenedDocument {
    std::shared_ptr<qik::PageContainer> container;
    std::vector<std::shared_ptr<qik::Page>> pages;
    // The file's stored composite, rows counted from the top as on a page.
    std::optional<ci::Image> composite;
    std::int64_t width = 0, height = 0;
};

// Only a render reads the stored composite: an open that is checked for its time and memory
// must cost what the application's open costs.
OpenedDocument openDocument(const fs::path& path, bool withComposite) {
    OpenedDocument document;
    document.container = qik::openDocument(path);
    document.pages = document.container->pages();
    const std::string type = qik::documentTypeOfFile(path);
    if (withComposite && (type == imageio::kTypePSD || type == imageio::kTypePSB)) {
        // Read a second time only for the stored composite, which the pages do not keep; by
        // ranges, so that the render's peak is not the whole file's.
        const fnd::ReadOnlyFile file(path);
        const qio::PSDWrapper psd(file, qio::PSDStoredChannels::released);
        if (const auto merged = psd.compositeImage()) {
            // The composite's buffer holds unpremultiplied colour; pages are premultiplied.
            document.composite = qic::flippedVertically((*merged)->image().premultiplied());
            document.width = psd.imageWidth;
            document.height = psd.imageHeight;
        }
    }
    return document;
}

// Over white, as RGB rows from the top.
imageio::Image renderOverWhite(const ci::Image& content, std::int64_t width, std::int64_t height) {
    const std::vector<std::uint8_t> rgb = qiktest::rgbOverWhite(content, width, height);
    imageio::Image out;
    out.width = static_cast<std::uint32_t>(width);
    out.height = static_cast<std::uint32_t>(height);
    out.componentsPerPixel = 3;
    out.bytesPerRow = static_cast<std::size_t>(width) * 3;
    out.pixels = imageio::Bytes(std::span<const std::uint8_t>(rgb));
    return out;
}

imageio::Image renderPage(const qik::Page& page) {
    qic::RenderContext context;
    context.background = qic::Image::image(page.backgroundImage());
    return renderOverWhite(page.rootLayer()->outputImage(context).ciImage(), page.size().width, page.size().height);
}

void writePNG(const imageio::Image& image, const fs::path& out) {
    auto destination = imageio::ImageDestination::create("public.png", 1);
    destination->addImage(image);
    if (!destination->finalize()) {
        throw std::runtime_error(destination->error());
    }
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(destination->data().data()),
               static_cast<std::streamsize>(destination->data().size()));
}

// The resident high-water mark of this process since it started (VmHWM), in MiB.
double peakMemoryMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            return std::stod(line.substr(6)) / 1024;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const bool openOnly = argc > 1 && std::string_view(argv[1]) == "--open-only";
    if (openOnly) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: document_render [--open-only] OUTPUT_FOLDER FILE...\n");
        return 2;
    }
    qio::PSDError::initialize();
    const fs::path folder = argv[1];
    fs::create_directories(folder);
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        const fs::path path = argv[i];
        try {
            auto start = Clock::now();
            const double processorStart = processorMilliseconds();
            const auto document = openDocument(path, !openOnly);
            const auto& pages = document.pages;
            std::printf("%s: opened %zu page(s) in %.1f ms (%.1f ms of processor time)\n", path.filename().c_str(),
                        pages.size(), millisecondsSince(start), processorMilliseconds() - processorStart);
            for (std::size_t p = 0; p < pages.size() && !openOnly; ++p) {
                start = Clock::now();
                const imageio::Image image = renderPage(*pages[p]);
                const double renderTime = millisecondsSince(start);
                const fs::path out = folder / (path.stem().string() + "-" + std::to_string(p + 1) + ".png");
                writePNG(image, out);
                std::printf("  page %zu (%lld x %lld) rendered in %.1f ms -> %s\n", p + 1,
                            static_cast<long long>(pages[p]->size().width),
                            static_cast<long long>(pages[p]->size().height), renderTime, out.c_str());
            }
            if (document.composite && !openOnly) {
                writePNG(renderOverWhite(*document.composite, document.width, document.height),
                         folder / (path.stem().string() + "-composite.png"));
            }
        } catch (const std::exception& e) {
            std::printf("%s: %s\n", path.filename().c_str(), qik::errorDescription(e).c_str());
            ++failures;
        }
    }
    std::printf("peak memory: %.1f MiB\n", peakMemoryMiB());
    return failures == 0 ? 0 : 1;
}
