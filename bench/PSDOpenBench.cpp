// Opening a PSD file as a document does: the file's pages read into a fresh container,
// layers, masks and alpha channels built through the model. The file is the largest one of
// the shared corpus (files made by other programs) that opens, so the figure follows a real
// document; without the corpus the benchmark is skipped.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/PSD/PSDContainer.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The largest file of the corpus that opens (the reader refuses some colour modes), or an
// empty path without one.
fs::path largestOpeningCorpusFile() {
    const fs::path root = fs::path(QV_CORPUS_DIR) / "psd";
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root, error)) {
        const auto ext = entry.path().extension();
        if (entry.is_regular_file() && (ext == ".psd" || ext == ".psb")) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return fs::file_size(a) > fs::file_size(b); });
    for (const auto& path : files) {
        try {
            auto container = qik::PageContainer::make();
            qik::readPSD(*container, readFile(path));
            return path;
        } catch (const std::exception&) {
        }
    }
    return {};
}

void BM_PSDOpenLargestCorpusFile(benchmark::State& state) {
    static const fs::path path = largestOpeningCorpusFile();
    if (path.empty()) {
        state.SkipWithError("no PSD corpus");
        return;
    }
    const std::vector<std::uint8_t> bytes = readFile(path);
    state.SetLabel(path.filename().string());
    for (auto _ : state) {
        auto container = qik::PageContainer::make();
        qik::readPSD(*container, bytes);
        benchmark::DoNotOptimize(container->count());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

} // namespace

BENCHMARK(BM_PSDOpenLargestCorpusFile)->Unit(benchmark::kMillisecond);
