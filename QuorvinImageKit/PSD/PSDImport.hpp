// Reading a PSD or PSB file into pages: the main page (the file's canvas), group layers
// rebuilt from section dividers, pixel, fill and adjustment layers with their masks, and
// one further page per artboard. Every page is marked lossily imported and comes back with
// nothing to undo. Main thread.
#pragma once

#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace qik {

// The pages of the file, main page first; the main page is left out when it holds nothing
// and artboard pages follow. Throws qio::PSDError for a file the reader cannot parse,
// ImageKitError documentTooBig / unsupportedColorDepth for a size or depth the model cannot
// hold, and fnd::CocoaError fileReadCorruptFile for a record structure that makes no sense.
// A failure returns no page.
[[nodiscard]] std::vector<std::shared_ptr<Page>> readPSDPages(std::vector<std::uint8_t> data);
// The same over a file's bytes already in memory, which the reader shares instead of copying.
[[nodiscard]] std::vector<std::shared_ptr<Page>> readPSDPages(const imageio::Bytes& data);
// The same read from the file by ranges: the file is never in memory whole.
[[nodiscard]] std::vector<std::shared_ptr<Page>> readPSDPages(const fnd::ReadOnlyFile& file);
// The same for a file already parsed. The pages need none of the record's stored channels:
// the readers above let them go once decoded (PSDStoredChannels::released).
[[nodiscard]] std::vector<std::shared_ptr<Page>> pagesFromPSD(const qio::PSDWrapper& psd);

// The content canvas of the first pixel layer, bottom first and depth first, that holds
// metadata: where a file's metadata goes in and where it comes from when written.
[[nodiscard]] qic::ImageMetadataOwner* firstMetadataOwner(const GroupLayer& group);

// 90 − angle, brought into 0 ..< 360: the file counts from the x axis, the page from the y axis.
[[nodiscard]] double pageGlobalLightAngle(double psdAngle);

} // namespace qik
