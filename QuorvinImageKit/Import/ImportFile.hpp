// What the file readers get of a file: its regular-file contents or the open file (neither
// for a directory or an unreadable wrapper) and its name, and where they put the pages they
// build.
#pragma once

#include "Platform/foundation/ReadOnlyFile.hpp"
#include "Platform/imageio/Bytes.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qik {

class Page;

struct ImportFile {
    std::optional<imageio::Bytes> regularFileContents;
    std::optional<std::string> filename;
    bool isDirectory = false;
    // The open file instead of its contents, for readers that take it by ranges (PSD and
    // PSB files opened from a path). Last, so that the fields above keep their places in
    // brace initialisers.
    std::shared_ptr<const fnd::ReadOnlyFile> regularFile;
};

// Appends a finished page to the document being read; its errors end the import.
using ImportedPageSink = std::function<void(const std::shared_ptr<Page>&)>;

} // namespace qik
