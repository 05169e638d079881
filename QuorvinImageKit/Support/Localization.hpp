// Texts of the image framework: looked up by their English key in the framework's bundle
// ("Localizable" table); without the bundle, or without a translation, the key itself.
#pragma once

#include <string>
#include <string_view>

namespace qik {

[[nodiscard]] std::string localizedString(std::string_view key);

} // namespace qik
