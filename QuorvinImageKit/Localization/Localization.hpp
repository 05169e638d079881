// Texts of the image framework: looked up by their English key in the framework's bundle
// ("Localizable" table); without the bundle, or without a translation, the key itself.
#pragma once

#include <string>
#include <string_view>

namespace qik {

// The framework's bundle: its texts, its kernels, its error domain.
inline constexpr std::string_view kQuorvinImageKitBundleIdentifier = "com.quorvin-it.QuorvinImageKit";

[[nodiscard]] std::string localizedString(std::string_view key);

} // namespace qik
