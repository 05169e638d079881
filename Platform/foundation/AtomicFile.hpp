// The one way files are saved: the contents go to a temporary file in the target's
// folder, are flushed to disk (fsync), and the temporary file is renamed over the target,
// so a reader sees the old file or the new one, never a partial one. A failure removes
// the temporary file, leaves the target as it was and throws CocoaError (fileWriteUnknown,
// fileWriteNoPermission, fileWriteOutOfSpace, ...). An existing target keeps its
// permissions; a new one gets the usual ones (0666 less the umask).
//
// The temporary file is ".<name>.<writer>.XXXXXX" beside the target, <writer> the tag of the
// process writing it (ProcessIdentity.hpp). A save killed before its rename leaves one behind;
// saving removes such leftovers of the same target whose writer is gone, whatever their age,
// and so does removeStaleTemporaryFiles, which opening a document calls. With a journal folder
// set, every write also notes its temporary file there while it runs, so that the next start
// finds the leftovers of a killed process wherever they are (removeOrphanedTemporaryFiles).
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

// Removes the temporary files of earlier saves of `path` that never finished: those whose
// writer is gone, and those of the older unnamed form ".<name>.XXXXXX" that this process is
// not writing and nobody has written to for a minute. A live writer's file is never removed.
// Errors are ignored: a leftover is only clutter.
void removeStaleTemporaryFiles(const std::filesystem::path& path) noexcept;

// The folder where writes note their temporary files (created when missing); empty turns
// the notes off. Set once at start-up, before any write.
void setTemporaryFileJournal(std::filesystem::path folder);
// Removes the temporary files noted in the journal whose writer is gone, and their notes.
// Returns how many files went.
std::size_t removeOrphanedTemporaryFiles() noexcept;

} // namespace fnd
