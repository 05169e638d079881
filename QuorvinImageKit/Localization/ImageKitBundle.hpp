// The framework's bundle: its data folder (built-in resource libraries, string tables) lies
// at "share/corvalo/QuorvinImageKit" above the program's folder, in an install as in the
// build tree, where the build copies it. Registered once at start by the framework's module
// initialisation, before any lookup by kQuorvinImageKitBundleIdentifier. Main thread.
#pragma once

#include <filesystem>

namespace qik {

// The data folder expected beside the running program.
[[nodiscard]] std::filesystem::path imageKitDataFolder();
// Registers the bundle; a second call replaces the first.
void registerImageKitBundle();

} // namespace qik
