// Opening a document file by its path: the one entry point of the application's Open and of
// the command-line tools, for every type they open (native documents, PSD and PSB, pattern
// files, images, PDF). Runs on the caller's thread; the container comes back with nothing to
// undo.
#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"

namespace qik {

class PageContainer;

// The type identifier the file is read as: the type of its extension, else the type its
// first bytes show; empty when neither names a type that can be opened.
[[nodiscard]] std::string documentTypeOfFile(const std::filesystem::path& path);

// Reads the file into a new container, after removing stale temporary files that a killed
// save of it left beside it. Throws CocoaError 260 (no such file), 257 (no permission), 256
// (unreadable, or a type that cannot be opened: "not in a supported format"), and the
// reader's errors as readPageContainer throws them; the file is never changed.
[[nodiscard]] std::shared_ptr<PageContainer> openDocument(const std::filesystem::path& path);
// The same, read as the type the caller chose (the application's open panel, a document's
// own type on revert) instead of the one the file shows.
[[nodiscard]] std::shared_ptr<PageContainer> openDocument(const std::filesystem::path& path, const std::string& type);

// The pixel size of the page a file of this type opens to, from the few bytes of its header,
// for the types that keep it there (PSD and PSB); nothing for other types, a file that cannot
// be read, or a header that is not one. Reads nothing more and is not a check of the file: its
// read may still fail.
[[nodiscard]] std::optional<qic::IntegralSize> pageSizeInHeader(const std::filesystem::path& path,
                                                                std::string_view type);

// The sentence to show for an error of opening or saving: the image framework's texts, the
// Cocoa error's, the PSD framework's failure reason; a generic sentence for anything else.
[[nodiscard]] std::string errorDescription(const std::exception& error);

} // namespace qik
