/*
 * Derives the data folder from where the program lies and registers a bundle that searches it.
 */
#include "QuorvinImageKit/Localization/ImageKitBundle.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include <memory>

namespace qik {

std::filesystem::path imageKitDataFolder() {
    // Goes up one level from the executable's folder: a program in /opt/app/bin looks below
    // /opt/app/share.
    return fnd::Bundle::executableFolder().parent_path() / "share" / "corvalo" / "QuorvinImageKit";
}

void registerImageKitBundle() {
    fnd::Bundle::registerBundle(std::make_shared<fnd::Bundle>(
        fnd::plist::Dictionary{{std::string(fnd::bundleIdentifierKey), std::string(kQuorvinImageKitBundleIdentifier)}},
        std::vector<std::filesystem::path>{imageKitDataFolder()}));
}

} // namespace qik
