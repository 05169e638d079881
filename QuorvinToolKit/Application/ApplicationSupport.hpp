// The per-user folder of the running program, the root of every user store (presets,
// resource libraries, image palettes): "$XDG_DATA_HOME/<bundle identifier>", with
// "~/.local/share" when XDG_DATA_HOME is unset, empty or relative.
#pragma once

#include <filesystem>
#include <optional>

namespace qtk {

// The folder, created with any missing parents on every call when it is missing. Absent
// when the main bundle has no identifier, there is no home folder, or the folder cannot be
// made; the reason is not reported: each caller decides what to do without a user store.
[[nodiscard]] std::optional<std::filesystem::path> applicationSupportDirectoy();

} // namespace qtk
