// A gradient item file of the gradient library (binary or XML property list of
// "Identifier", "Name", "Gradient"), read directly and through the library as a custom item
// its lists name. Reading must end in an item or a clean error; an item that reads writes and
// reads back the same, and an entry whose file does not decode leaves its group.
#include "FuzzTarget.hpp"
#include "Platform/foundation/AtomicFile.hpp"
#include "QuorvinImageKit/ResourceLibraries/GradientRessourcesManager.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <unistd.h>

namespace {

std::filesystem::path gradientItemFuzzRoot() {
    static const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("fuzz-gradient-item-" + std::to_string(::getpid()));
    return root;
}

} // namespace

QV_FUZZ_TARGET(fuzz_gradient_ressource_item) {
    const std::span<const std::uint8_t> bytes(data, size);
    std::optional<qik::ColorGradientRessource> direct;
    try {
        direct = fnd::PropertyListDecoder().decode<qik::ColorGradientRessource>(bytes);
    } catch (const std::exception&) {
    }
    if (direct) {
        (void)direct->localizedName();
        (void)direct->gradient().colorAtLocation(0.5);
        try {
            const auto again = fnd::PropertyListDecoder().decode<qik::ColorGradientRessource>(
                fnd::PropertyListEncoder().encode(*direct));
            if (again.identifier() != direct->identifier() || again.name() != direct->name()) {
                std::abort();
            }
        } catch (const std::exception&) {
            std::abort();
        }
    }

    const std::filesystem::path folder = gradientItemFuzzRoot() / "Gradients";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    constexpr const char* kFuzzItemIdentifier = "FUZZ-ITEM";
    fnd::writeFileAtomically(folder / (std::string(kFuzzItemIdentifier) + ".plist"), bytes);
    const fnd::plist::Dictionary group{{"Identifier", "G"},
                                       {"Name", "Fuzz"},
                                       {"Ressources", fnd::plist::Array{fnd::plist::Value(kFuzzItemIdentifier)}}};
    fnd::writeFileAtomically(folder / "Info.plist",
                             fnd::plist::binaryData(fnd::plist::Dictionary{{"Groups", fnd::plist::Array{group}}}));
    qik::GradientRessourcesManager library(
        {[]() -> std::optional<std::filesystem::path> { return gradientItemFuzzRoot(); },
         []() -> std::shared_ptr<const fnd::Bundle> { return nullptr; }});
    bool read = false;
    try {
        read = library.typedRessource(kFuzzItemIdentifier) != nullptr;
    } catch (const std::exception&) {
    }
    if (read != direct.has_value() || library.ressourceIsCustom(kFuzzItemIdentifier) != read) {
        std::abort();
    }
    return 0;
}
