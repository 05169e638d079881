// Image files the image file layer reads become pages: one page per image of the file, in
// file order, each holding one pixel layer (RGB, 8 or 16 bits), the image's orientation,
// resolution, colour space and metadata, its depth and matte images as saved selection
// masks, and a note of any colour model it had to convert.
//
// Runs on the caller's thread. Each page is built with its undo registration off and handed
// to the sink only when complete, so nothing of the import is undoable. The first failure
// ends the import; pages already handed on stay where they are.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "QuorvinImageKit/Import/ImportFile.hpp"
#include "QuorvinImageKit/Page/PageChangeObserver.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace imageio {
class ImageSource;
}

namespace qik {

class Page;

// The colour model of an image that was imported into an sRGB page.
struct ImportIssueUnsupportedColorModel final : ImportIssue {
    static constexpr std::string_view issueID = "Unsupported Color Model";

    explicit ImportIssueUnsupportedColorModel(cg::ColorSpaceModel model) : colorModel(model) {}

    [[nodiscard]] std::string id() const override { return std::string(issueID); }
    // Looked up on each call, so it follows the current language.
    [[nodiscard]] std::string localizedDescription() const override;

    cg::ColorSpaceModel colorModel;
};

// Throws CocoaError 259 for a wrapper without contents, unreadable data, an image that
// cannot be decoded or a file without images (its description tells a damaged file from
// one of no supported format); ImageKitError documentTooBig (101) also for a declared size
// above the page's limit or the pixel memory limit (refused before decoding), outOfMemory
// (700) when the pixel memory cannot be had,
// unsupportedColorDepth (102) or unsupportedColorModel (103) for images the pages cannot
// hold; the errors of the sink, of building the layer and of the auxiliary channels as
// they are.
void importImage(const ImportFile& file, std::string_view typeIdentifier, const ImportedPageSink& addPage);

// Adds the matte images (portrait, skin, hair, teeth, glasses, sky, in that order) and then
// the disparity map of image `index` to `page` as saved selection masks, oriented like the
// main image and stretched over the whole page. Unreadable auxiliary data is skipped.
void importAuxiliaryImages(const imageio::ImageSource& source, std::size_t index, std::int64_t orientation, Page& page);

} // namespace qik
