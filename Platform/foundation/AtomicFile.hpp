// The one way files are saved: the contents go to a temporary file in the target's
// folder, are flushed to disk (fsync), and the temporary file is renamed over the target,
// so a reader sees the old file or the new one, never a partial one. A failure removes
// the temporary file, leaves the target as it was and throws CocoaError (fileWriteUnknown,
// fileWriteNoPermission, fileWriteOutOfSpace, ...). An existing target keeps its
// permissions; a new one gets the usual ones (0666 less the umask).
//
// The temporary file is ".<name>.XXXXXX" beside the target. A save killed before its rename
// leaves one behind; saving removes such stale files of the same target first, and so does
// removeStaleTemporaryFiles, which opening a document calls.
#pragma once

#include "Platform/foundation/PropertyList.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

namespace fnd {

// `produce` writes the contents into the stream; an exception from it aborts the save.
void writeFileAtomically(const std::filesystem::path& path, const std::function<void(plist::OutputStream&)>& produce);
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Removes the temporary files of earlier saves of `path` that never finished: those this
// process is not writing and that nobody has written to for a minute (another program may be
// saving the same file). Errors are ignored: a leftover is only clutter.
void removeStaleTemporaryFiles(const std::filesystem::path& path) noexcept;

} // namespace fnd
