// document_render OUTPUT_FOLDER FILE...
// Opens each PSD or PSB file, renders every page over white and writes it as
// <file>-<page>.png into the folder, printing the time taken to open and to render.
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/PSD/PSDImport.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/imageio/ImageDestination.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time during a run can't distort the
// figure. The count is a double, which keeps fractions of a millisecond.
double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<std::shared_ptr<qik::Page>> openDocument(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take the bytes as they are; formatted extraction would skip those
    // that look like whitespace.
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto ext = path.extension();
    // The comparison is exact, so .psd and .PSD are accepted while .Psd falls through to the
    // throw, which main counts as a failure of that file.
    if (ext == ".psd" || ext == ".psb" || ext == ".PSD" || ext == ".PSB") {
        return qik::readPSDPages(std::move(bytes));
    }
    throw std::runtime_error("not a type this tool opens");
}

// Over white, as RGB rows from the top.
imageio::Image renderPage(const qik::Page& page) {
    const auto width = page.size().width, height = page.size().height;
    qic::RenderContext context;
    context.background = qic::Image::image(page.backgroundImage());
    // White is opaque, so the composite is opaque too, and the alpha can be dropped below without
    // changing the colours.
    const ci::Image image = page.rootLayer()->outputImage(context).ciImage().compositedOver(ci::Image::white());
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height * 4));
    // Rows are exactly width * 4 bytes with no padding, which lets the loop below walk the buffer
    // as one run of pixels.
    ci::Context().render(image, {0, 0, static_cast<double>(width), static_cast<double>(height)},
                         ci::RenderDestination::memory(rgba.data(), width, height, static_cast<std::size_t>(width) * 4,
                                                       ci::Format::RGBA8));
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(width * height * 3));
    // The end of each copied range is exclusive: at i = 4, bytes 4, 5 and 6 are kept and byte 7,
    // the alpha, is left out. A 10 × 5 page goes from 200 bytes to 150.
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

} // namespace

int main(int argc, char** argv) {
    // The program's name, the folder and at least one file make three. Status 2 marks wrong usage,
    // apart from the 1 returned when a file fails.
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER FILE...\n", argv[0]);
        return 2;
    }
    const fs::path folder = argv[1];
    fs::create_directories(folder);
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        const fs::path path = argv[i];
        // The try is inside the loop, so an exception gives up the rest of this file's pages but
        // the next file is still processed. Pages already written stay in the folder.
        try {
            auto start = Clock::now();
            const auto pages = openDocument(path);
            std::printf("%s: opened %zu page(s) in %.1f ms\n", path.filename().c_str(), pages.size(),
                        millisecondsSince(start));
            for (std::size_t p = 0; p < pages.size(); ++p) {
                start = Clock::now();
                const imageio::Image image = renderPage(*pages[p]);
                // Taken before the PNG is encoded and written, so the printed time covers
                // renderPage alone.
                const double renderTime = millisecondsSince(start);
                auto destination = imageio::ImageDestination::create("public.png", 1);
                destination->addImage(image);
                if (!destination->finalize()) {
                    throw std::runtime_error(destination->error());
                }
                // Pages are numbered from 1: the first page of a.psd becomes a-1.png.
                const fs::path out = folder / (path.stem().string() + "-" + std::to_string(p + 1) + ".png");
                std::ofstream(out, std::ios::binary)
                    .write(reinterpret_cast<const char*>(destination->data().data()),
                           static_cast<std::streamsize>(destination->data().size()));
                std::printf("  page %zu (%lld x %lld) rendered in %.1f ms -> %s\n", p + 1,
                            static_cast<long long>(pages[p]->size().width),
                            static_cast<long long>(pages[p]->size().height), renderTime, out.c_str());
            }
        } catch (const std::exception& e) {
            std::printf("%s: %s\n", path.filename().c_str(), e.what());
            // Counts files, not pages, since the first exception leaves the page loop.
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
