// Writing pages as one PSD or PSB file. A single page with a transparent background is the
// file's top level; otherwise every page becomes an artboard, laid out left to right in
// rows 32 pixels apart. The export sets every page's origin to its place in that layout;
// layers are moved into document coordinates only while their pixels are taken and always
// moved back, so run it on the save's snapshot of the document. Main thread.
#pragma once

#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace qik {

// The rendered content of a fill layer in document placement: the image (premultiplied, y
// up within its extent as pages count it) and its whole-pixel extent.
struct FillPixels {
    ci::Image image;
    cg::Rect extent;
};
// By layer; nothing for a fill that shows nowhere.
using FillRenders = std::unordered_map<const ContentLayer*, std::optional<FillPixels>>;

// Renders every fill layer below `root` over the part of the page it shows (the page, or
// the pixels of a mask whose background hides the rest), moved by `offset` into document
// coordinates; the fill canvases draw in `context` (which may hold their renders).
[[nodiscard]] FillRenders renderFillLayers(GroupLayer& root, const cg::Rect& pageRect, const cg::Vector& offset,
                                           const qic::RenderContext& context = {});

// Appends the records of the children of `group`, bottom first, a group as divider,
// children, header. A fill layer carries its block and, from `fills`, its rendered pixels.
// Throws fnd::CocoaError fileWriteUnknown for a layer that has no PSD form, and the errors
// of the pixel and block writers.
void addPSDLayerRecords(const GroupLayer& group, qio::PSDWrapper& psd, int bitDepth, const FillRenders& fills = {});

// Appends the channel as an extra channel of the document's size, taken at its page's place.
// Throws qio::PSDError writeParameterError when the channel's page is gone.
void addPSDAlphaChannel(AlphaChannel& channel, const cg::Rect& documentRect, int bitDepth, qio::PSDWrapper& psd);

// The whole file; PSB when asked for or when a side exceeds 30000 pixels. With metadata,
// the first page's (its first pixel layer that carries any), without its location data
// unless asked for. The bitmap patterns the pages use travel with the file. Throws
// qio::PSDError writeParameterError beyond 300000 pixels.
[[nodiscard]] std::vector<std::uint8_t> psdData(const std::vector<std::shared_ptr<Page>>& pages,
                                                bool largeDocumentFormat, bool includeMetadata = false,
                                                bool includeLocationData = false);

// The page's angle in the file's convention: 90 − angle within −180 ... 180, whole degrees.
[[nodiscard]] std::int64_t psdGlobalLightAngle(double pageAngle);

} // namespace qik
