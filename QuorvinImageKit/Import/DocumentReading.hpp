// Which reader a file goes to, chosen by its exact type identifier (case matters, never by
// conformance), and the pasteboard items that can become a whole document.
//
// Readers present here: PDF ("com.adobe.pdf", ahead of the image file layer, which may list
// it too) and every type the image file layer reads. Directory wrappers are never read.
#pragma once

#include "Platform/foundation/Date.hpp"
#include "Platform/foundation/Pasteboard.hpp"
#include "QuorvinImageKit/Import/ImportFile.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qik {

inline constexpr std::string_view nativeDocumentFileType = "com.quorvin-it.corvalo.document";
inline constexpr std::string_view pdfFileType = "com.adobe.pdf";
inline constexpr std::string_view fileURLPasteboardType = "public.file-url";

// Hands the file's pages to the sink and returns the creation date the file carries.
// Throws CocoaError 256 for a directory, a type no reader takes or a native-typed file
// without a reader, 259 when the reader gives no page; the reader's errors as they are.
std::optional<fnd::Date> readDocumentPages(const ImportFile& file, std::string_view typeIdentifier,
                                           const ImportedPageSink& addPage);

// The image types pasteboard items are read in: those of the image file layer, in its order.
[[nodiscard]] std::vector<std::string> pasteboardReadableTypes();

// The pages of one pasteboard item, or nothing when it cannot be read (errors are not
// reported). A file-URL item names a file whose type comes from its extension.
[[nodiscard]] std::optional<std::vector<std::shared_ptr<Page>>>
pagesFromPasteboardItem(const fnd::Pasteboard::Data& data, std::string_view type);

} // namespace qik
