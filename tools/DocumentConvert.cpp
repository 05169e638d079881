// document_convert [--no-metadata] [--quality Q] --save OUTPUT FILE
// Opens a document of any type the editor reads and saves it as the type its output name
// says (.psd, .psb, the native document or any flat image type), through the calls of the
// application's Save As: the file's pages in a container, a snapshot copy of it, then the
// writer chosen by the type. Prints the time taken to open and to save.
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Import/DocumentOpening.hpp"
#include "QuorvinImageKit/Import/DocumentWriting.hpp"

#include "Platform/foundation/AtomicFile.hpp"
#include "Platform/imageio/ContentType.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string_view typeForPath(const fs::path& path) {
    const imageio::ContentType* type = imageio::contentTypeForExtension(path.extension().string());
    if (!type) {
        throw std::runtime_error("no file type for the name " + path.filename().string());
    }
    return type->identifier;
}

int usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--no-metadata] [--quality Q] --save OUTPUT FILE\n", program);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::optional<fs::path> output, input;
    bool includeMetadata = true;
    double quality = 1.0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--save" && i + 1 < argc) {
            output = argv[++i];
        } else if (argument == "--quality" && i + 1 < argc) {
            quality = std::strtod(argv[++i], nullptr);
        } else if (argument == "--no-metadata") {
            includeMetadata = false;
        } else if (!input && !argument.starts_with("--")) {
            input = argument;
        } else {
            return usage(argv[0]);
        }
    }
    if (!output || !input) {
        return usage(argv[0]);
    }
    try {
        auto start = Clock::now();
        // The application's Open: the same type detection, limits and refusals.
        const auto container = qik::openDocument(*input);
        std::printf("%s: opened %lld page(s) in %.1f ms\n", input->filename().c_str(),
                    static_cast<long long>(container->count()), millisecondsSince(start));

        start = Clock::now();
        // Saving writes a snapshot, so that the writer's changes (page origins) stay off the
        // open document.
        const auto snapshot = container->copy();
        const std::vector<std::uint8_t> data =
            qik::documentFileData(*snapshot, typeForPath(*output), quality, includeMetadata, includeMetadata);
        // Never truncates an existing file: a failed write leaves it as it was.
        fnd::writeFileAtomically(*output, data);
        std::printf("%s: saved %zu bytes in %.1f ms\n", output->filename().c_str(), data.size(),
                    millisecondsSince(start));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", input->filename().c_str(), qik::errorDescription(e).c_str());
        return 1;
    }
    return 0;
}
