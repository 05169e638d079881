// PDF files become pages of pixels: every PDF page is drawn once, without annotations, at
// the import resolution into one pixel layer of a page the size of its crop box (rotated as
// the page is shown), on a white page background, titled by the page label and marked as
// lossily imported.
//
// Runs on the caller's thread. Each page is built with undo registration off and handed to
// the sink when complete; the first failure ends the import.
#pragma once

#include "Platform/foundation/Date.hpp"
#include "QuorvinImageKit/Import/ImportFile.hpp"

#include <optional>

namespace qik {

// The resolution every PDF page is drawn at unless the caller asks for another.
inline constexpr double defaultPDFImportResolution = 300;

// Returns the document's creation date when it carries one. Throws CocoaError 259 for a
// wrapper without contents, data that is not a readable PDF, a PDF without pages, a page
// that cannot be read, a rotation that is not a multiple of 90, or a crop box outside
// 1 ... Page::maxSize pixels; ImageKitError outOfMemory (700) when the page bitmap would
// exceed twice the maximum page size or cannot be drawn; the errors of the sink and of
// building the layer as they are.
std::optional<fnd::Date> importPDF(const ImportFile& file, const ImportedPageSink& addPage,
                                   double resolution = defaultPDFImportResolution);

} // namespace qik
