/*
 * Looks the bundle up on each call and otherwise returns the key itself.
 */
#include "QuorvinToolKit/UI/Support/Localized.hpp"

#include "Platform/foundation/Bundle.hpp"

namespace qtk::ui {

QString localized(std::string_view key, std::string_view /*comment*/) {
    if (const auto bundle = fnd::Bundle::withIdentifier(frameworkBundleIdentifier)) {
        return QString::fromStdString(bundle->localizedString(key));
    }
    // A string view need not end in a null, hence the explicit size.
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

} // namespace qtk::ui
