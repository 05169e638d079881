// document_render OUTPUT_FOLDER FILE...
// Opens each PSD, PSB or pattern file, renders every page over white and writes it as
// <file>-<page>.png into the folder, printing the time taken to open and to render. A
// layered file's own stored composite, when it has one, is written beside the pages as
// <file>-composite.png (also over white), to compare them by eye.
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/PSD/PSDImport.hpp"
#include "QuorvinImageKit/PSD/PatternFileImport.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/imageio/ImageDestination.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct OpenedDocument {
    std::vector<std::shared_ptr<qik::Page>> pages;
    // The file's stored composite, rows counted from the top as on a page.
    std::optional<ci::Image> composite;
    std::int64_t width = 0, height = 0;
};

OpenedDocument openDocument(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    OpenedDocument document;
    if (ext == ".psd" || ext == ".psb") {
        const qio::PSDWrapper psd(std::move(bytes));
        document.pages = qik::pagesFromPSD(psd);
        if (const auto merged = psd.compositeImage()) {
            document.composite = qic::flippedVertically((*merged)->image());
            document.width = psd.imageWidth;
            document.height = psd.imageHeight;
        }
    } else if (ext == ".pat") {
        qik::readPatternFile(bytes, [&](const std::shared_ptr<qik::Page>& page) { document.pages.push_back(page); });
    } else {
        throw std::runtime_error("not a type this tool opens");
    }
    return document;
}

// Over white, as RGB rows from the top. Pages count y downward and rendered rows run from
// the largest y, so the image is mirrored first to come out the right way up.
imageio::Image renderOverWhite(const ci::Image& content, std::int64_t width, std::int64_t height) {
    const cg::Rect rect{0, 0, static_cast<double>(width), static_cast<double>(height)};
    const ci::Image image = qic::flippedVertically(content.compositedOver(ci::Image::white()).cropped(rect));
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height * 4));
    ci::Context().render(image, {0, 0, static_cast<double>(width), static_cast<double>(height)},
                         ci::RenderDestination::memory(rgba.data(), width, height, static_cast<std::size_t>(width) * 4,
                                                       ci::Format::RGBA8));
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(width * height * 3));
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgb.insert(rgb.end(), rgba.begin() + static_cast<std::ptrdiff_t>(i),
                   rgba.begin() + static_cast<std::ptrdiff_t>(i + 3));
    }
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

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER FILE...\n", argv[0]);
        return 2;
    }
    const fs::path folder = argv[1];
    fs::create_directories(folder);
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        const fs::path path = argv[i];
        try {
            auto start = Clock::now();
            const auto document = openDocument(path);
            const auto& pages = document.pages;
            std::printf("%s: opened %zu page(s) in %.1f ms\n", path.filename().c_str(), pages.size(),
                        millisecondsSince(start));
            for (std::size_t p = 0; p < pages.size(); ++p) {
                start = Clock::now();
                const imageio::Image image = renderPage(*pages[p]);
                const double renderTime = millisecondsSince(start);
                const fs::path out = folder / (path.stem().string() + "-" + std::to_string(p + 1) + ".png");
                writePNG(image, out);
                std::printf("  page %zu (%lld x %lld) rendered in %.1f ms -> %s\n", p + 1,
                            static_cast<long long>(pages[p]->size().width),
                            static_cast<long long>(pages[p]->size().height), renderTime, out.c_str());
            }
            if (document.composite) {
                writePNG(renderOverWhite(*document.composite, document.width, document.height),
                         folder / (path.stem().string() + "-composite.png"));
            }
        } catch (const std::exception& e) {
            std::printf("%s: %s\n", path.filename().c_str(), e.what());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
