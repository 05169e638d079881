// Reading files dropped on the layer panel. Files count only when the document can read
// their type. Layers from a file come from a maker the application installs (the importer
// that turns a file's pages into one group layer); without one, files are not accepted on
// the layer tree. Pages and selection masks are read here. Every reader throws the error of
// the read. Main thread.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class QMimeData;

namespace qik {
class AlphaChannel;
class GroupLayer;
class ImageLayer;
class Page;
} // namespace qik

namespace corvalo {

// A file's pages folded into one layer (a group, or the single layer a page holds).
using GroupLayerFromFileMaker = std::function<std::shared_ptr<qik::ImageLayer>(const std::filesystem::path&)>;

// Installs (or, with none, removes) the maker of layers from dropped files.
void setGroupLayerFromFileMaker(GroupLayerFromFileMaker maker);
[[nodiscard]] const GroupLayerFromFileMaker& groupLayerFromFileMaker();

// Whether the file's type is one a document reads.
[[nodiscard]] bool isReadableDroppedFile(const std::filesystem::path& file);
// The local files of the drop's URL list that are of a readable type, in its order.
[[nodiscard]] std::vector<std::filesystem::path> readableDroppedFiles(const QMimeData& data);
// Calls `read` for each file of a readable type, in order; a file that fails does not stop
// the others, and the first failure is answered (none when every read went through).
template <typename Read>
[[nodiscard]] std::exception_ptr readEachDroppedFile(const std::vector<std::filesystem::path>& files, Read&& read) {
    std::exception_ptr firstError;
    for (const auto& file : files) {
        if (!isReadableDroppedFile(file)) {
            continue;
        }
        try {
            read(file);
        } catch (...) {
            if (!firstError) {
                firstError = std::current_exception();
            }
        }
    }
    return firstError;
}
// The pages of the file, taken out of the container they were read into, in order.
[[nodiscard]] std::vector<std::shared_ptr<qik::Page>> readPages(const std::filesystem::path& file);
// For each page of the file: its selection mask when not empty, its saved selection masks,
// then one channel per layer from the top down holding the layer's rendering; each named
// after the file.
[[nodiscard]] std::vector<std::shared_ptr<qik::AlphaChannel>> readSelectionMasks(const std::filesystem::path& file);

} // namespace corvalo
