// The gradient library at the size of a large user collection: 2000 custom gradients in 20
// groups, opened (the lists file alone, and with every item read, as the picker's rows ask),
// and searched with two terms over every group, items cached. No peer ships such a library.
#include "Platform/foundation/AtomicFile.hpp"
#include "QuorvinImageKit/ResourceLibraries/GradientRessourcesManager.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kBenchGroups = 20;
constexpr int kBenchItemsPerGroup = 100;

const char* const kBenchWords[] = {"Red", "Dark", "Blue", "Sunset", "Ocean", "Metal", "Soft", "Deep"};

const fs::path& benchLibraryRoot() {
    static const fs::path root = [] {
        const fs::path folder = fs::temp_directory_path() / ("bench-ressources-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        qik::GradientRessourcesManager library({[folder]() -> std::optional<fs::path> { return folder; },
                                                []() -> std::shared_ptr<const fnd::Bundle> { return nullptr; }});
        for (int g = 0; g < kBenchGroups; ++g) {
            const auto group = library.addCustomRessourceGroup("Group " + std::to_string(g));
            for (int i = 0; i < kBenchItemsPerGroup; ++i) {
                qic::ColorGradient gradient;
                gradient.addColorStop(qic::ColorStop(qic::PixelRGBA32(i / 100.0f, 0.5f, g / 20.0f, 1), 0.5));
                const std::string name = std::string(kBenchWords[i % 8]) + " " + kBenchWords[(i / 8) % 8] + " " +
                                         std::to_string(g * kBenchItemsPerGroup + i);
                library.addCustomRessource(qik::ColorGradientRessource(gradient, name),
                                           library.group(group.identifier));
            }
        }
        return folder;
    }();
    return root;
}

qik::RessourceLibraryLocations benchLocations() {
    return {[]() -> std::optional<fs::path> { return benchLibraryRoot(); },
            []() -> std::shared_ptr<const fnd::Bundle> { return nullptr; }};
}

void BM_OpenLibraryLists(benchmark::State& state) {
    (void)benchLibraryRoot();
    for (auto _ : state) {
        qik::GradientRessourcesManager library(benchLocations());
        benchmark::DoNotOptimize(library.customGroups().size());
    }
    state.SetItemsProcessed(state.iterations() * kBenchGroups * kBenchItemsPerGroup);
}
BENCHMARK(BM_OpenLibraryLists)->Unit(benchmark::kMillisecond);

void BM_OpenLibraryAndReadEveryItem(benchmark::State& state) {
    (void)benchLibraryRoot();
    for (auto _ : state) {
        qik::GradientRessourcesManager library(benchLocations());
        for (const auto& group : std::vector<qik::RessourceGroup>(library.customGroups())) {
            for (const auto& id : group.ressourceIdentifiers) {
                benchmark::DoNotOptimize(library.ressource(id).get());
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kBenchGroups * kBenchItemsPerGroup);
}
BENCHMARK(BM_OpenLibraryAndReadEveryItem)->Unit(benchmark::kMillisecond);

void BM_TwoTermSearch(benchmark::State& state) {
    qik::GradientRessourcesManager library(benchLocations());
    const std::vector<qik::RessourceGroup> groups = library.customGroups();
    const std::vector<std::string> terms = {"da", "re"};
    for (const auto& group : groups) {
        (void)library.filteredRessourceIdentifiers(group.identifier, terms);
    }
    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const auto& group : groups) {
            found += library.filteredRessourceIdentifiers(group.identifier, terms).size();
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = static_cast<double>(found);
    state.SetItemsProcessed(state.iterations() * kBenchGroups * kBenchItemsPerGroup);
}
BENCHMARK(BM_TwoTermSearch)->Unit(benchmark::kMicrosecond);

} // namespace
