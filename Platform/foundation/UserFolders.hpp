// The user's folders by the XDG rules: configuration ($XDG_CONFIG_HOME, else
// ~/.config), data ($XDG_DATA_HOME, else ~/.local/share) and the temporary folder
// ($TMPDIR, else /tmp). A relative XDG value is ignored, as the rules say.
#pragma once

#include <filesystem>

namespace fnd {

[[nodiscard]] std::filesystem::path userConfigFolder();
[[nodiscard]] std::filesystem::path userDataFolder();
[[nodiscard]] std::filesystem::path temporaryFolder();

} // namespace fnd
