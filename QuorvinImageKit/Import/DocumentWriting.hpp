// The file a document is saved or exported as, the writer chosen by the exact type
// identifier: the native document, PSD or PSB, and the flat image export for every other
// type (PDF and pattern files included). The whole document is always written.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qik {

class PageContainer;

// The bytes of the file. Throws CocoaError 512 for a native or flat export of a container
// without pages (before anything is encoded); the writers' errors as they are. The PSD
// writer sets every page's origin to its place in the file: write the save's copy.
[[nodiscard]] std::vector<std::uint8_t> documentFileData(const PageContainer& container,
                                                         std::string_view typeIdentifier, double quality,
                                                         bool includeMetadata, bool includeLocationData);

} // namespace qik
