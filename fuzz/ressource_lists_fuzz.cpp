// A resource library's lists file ("Info.plist" of the user's library folder) as the gradient
// library reads it at start. Reading must end in a library or an empty one (the damaged file
// kept aside), never a crash; what the library then holds it saves, and a library opened on
// that save holds the same groups, favourites and sets. The items the lists name are
// absent, so a search drops them from their groups on the way.
#include "FuzzTarget.hpp"
#include "Platform/foundation/AtomicFile.hpp"
#include "QuorvinImageKit/ResourceLibraries/GradientRessourcesManager.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <unistd.h>

namespace {

std::filesystem::path ressourceListsFuzzRoot() {
    static const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("fuzz-ressource-lists-" + std::to_string(::getpid()));
    return root;
}

qik::RessourceLibraryLocations ressourceListsFuzzLocations() {
    return {[]() -> std::optional<std::filesystem::path> { return ressourceListsFuzzRoot(); },
            []() -> std::shared_ptr<const fnd::Bundle> { return nullptr; }};
}

bool sameRessourceGroups(const std::vector<qik::RessourceGroup>& a, const std::vector<qik::RessourceGroup>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].identifier != b[i].identifier || a[i].name != b[i].name ||
            a[i].ressourceIdentifiers != b[i].ressourceIdentifiers) {
            return false;
        }
    }
    return true;
}

} // namespace

QV_FUZZ_TARGET(fuzz_ressource_lists) {
    const std::filesystem::path folder = ressourceListsFuzzRoot() / "Gradients";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    fnd::writeFileAtomically(folder / "Info.plist", std::span<const std::uint8_t>(data, size));

    qik::GradientRessourcesManager library(ressourceListsFuzzLocations());
    for (const auto& group : library.customGroups()) {
        // Items named by the lists but absent: each search fails cleanly or finds nothing.
        try {
            (void)library.filteredRessourceIdentifiers(group.identifier, {"a"});
        } catch (const std::exception&) {
        }
        (void)library.group(group.identifier);
        (void)group.localizedName();
    }
    try {
        library.saveLists();
    } catch (const std::exception&) {
        std::abort();
    }
    const qik::GradientRessourcesManager reopened(ressourceListsFuzzLocations());
    // A favourite whose item was dropped stays until the lists are read again.
    std::vector<std::string> favorites = library.favorites().ressourceIdentifiers;
    std::erase_if(favorites, [&](const std::string& id) { return !library.containsRessource(id); });
    if (!sameRessourceGroups(library.customGroups(), reopened.customGroups()) ||
        favorites != reopened.favorites().ressourceIdentifiers ||
        library.hiddenItemsIdentifiers() != reopened.hiddenItemsIdentifiers() ||
        library.collapsedGroupsIdentifiers() != reopened.collapsedGroupsIdentifiers()) {
        std::abort();
    }
    return 0;
}
