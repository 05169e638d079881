// The document container's PSD reading and writing: the pages of a file appended to a
// container, and a container's pages written as one file.
#pragma once

#include "Platform/imageio/Bytes.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"

#include <cstdint>
#include <vector>

namespace qik {

// Appends the file's pages at the end; a failure appends none. The container's undo
// registration is off while the pages are added and back on at every exit.
void readPSD(PageContainer& container, std::vector<std::uint8_t> data);
// The same over bytes the caller keeps, shared rather than copied.
void readPSD(PageContainer& container, const imageio::Bytes& data);

// The container's pages as one PSD (or PSB) file; see psdData(pages, …). Sets the pages'
// origins: run it on the save's snapshot.
[[nodiscard]] std::vector<std::uint8_t> psdData(const PageContainer& container, bool largeDocumentFormat,
                                                bool includeMetadata = false, bool includeLocationData = false);

} // namespace qik
