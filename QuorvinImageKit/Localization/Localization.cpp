/*
 * Finds the bundle anew on each call, so texts requested before its registration come back as
 * keys.
 */
#include "QuorvinImageKit/Localization/Localization.hpp"

#include "Platform/foundation/Bundle.hpp"

namespace qik {

std::string localizedString(std::string_view key) {
    if (auto bundle = fnd::Bundle::withIdentifier(kQuorvinImageKitBundleIdentifier)) {
        return bundle->localizedString(key);
    }
    return std::string(key);
}

} // namespace qik
