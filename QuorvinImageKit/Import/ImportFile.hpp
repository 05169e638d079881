// What the file readers get of a file: its regular-file contents (none for a directory
// or an unreadable wrapper) and its name, and where they put the pages they build.
#pragma once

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
};

// Appends a finished page to the document being read; its errors end the import.
using ImportedPageSink = std::function<void(const std::shared_ptr<Page>&)>;

} // namespace qik
