// Which reader a file goes to, chosen by its exact type identifier (case matters, never by
// conformance), and the pasteboard items that can become a whole document.
//
// Readers in order: the native document (a regular file), PSD and PSB, pattern files, PDF
// (ahead of the image file layer, which may list it too) and every type the image file
// layer reads. Directory wrappers are never read.
#pragma once

#include "Platform/foundation/Date.hpp"
#include "Platform/foundation/Pasteboard.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "QuorvinImageKit/Import/ImportFile.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qik {

inline constexpr std::string_view nativeDocumentFileType = imageio::kTypeNativeDocument;
inline constexpr std::string_view patternsFileType = imageio::kTypePatterns;
inline constexpr std::string_view pdfFileType = imageio::kTypePDF;
// File URLs as the desktop's clipboard and drags carry them: a URI list, one URL a line.
inline constexpr std::string_view fileURLPasteboardType = "text/uri-list";

// Hands the file's pages to the sink and returns the creation date the file carries.
// Throws CocoaError 256 for a directory, a type no reader takes or a native-typed wrapper
// without contents, 259 when the reader gives no page; the reader's errors as they are.
std::optional<fnd::Date> readDocumentPages(const ImportFile& file, std::string_view typeIdentifier,
                                           const ImportedPageSink& addPage);

// The pasteboard types (MIME types) of the image types the image file layer reads, in its
// order. Neither the framework's private types nor file URLs are among them.
[[nodiscard]] std::vector<std::string> pasteboardReadableTypes();

// The pages of one pasteboard item, or nothing when it cannot be read (errors are not
// reported). An image item's MIME type names its file type; a file-URL item names a file
// (the first URL of the list) whose type comes from its extension.
[[nodiscard]] std::optional<std::vector<std::shared_ptr<Page>>>
pagesFromPasteboardItem(const fnd::Pasteboard::Data& data, std::string_view type);

} // namespace qik
