// The layered-file pattern record of a bitmap pattern: the record of pattern files and of
// the pattern block of layered files. Version 1, image mode, height, width, the name, the
// identifier, a colour table for indexed records, then a list of channel arrays (colour
// channels, a user mask, the transparency), each with its own depth and compression.
// Records hold rows top first; bitmaps hold them as the page does, so reading and writing
// mirror them.
#pragma once

#include "QuorvinImageKit/Patterns/Pattern.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace qio {
class PSDScanner;
} // namespace qio

namespace qik {

// One record at the scanner's position; the scanner is left after it. Grey, indexed, RGB
// and multichannel records of 8, 16 or 32 bits are read (indexed ones as 8-bit RGB). A
// layout that makes no sense is fnd::CocoaError fileReadCorruptFile; a side longer than
// 32767 pixels ImageKitError documentTooBig; an unknown compression
// qio::PSDError readUnsupportedImageCompression; data that ends early
// readUnexpectedEndOfFile; channels that do not decode the pixel model's error.
[[nodiscard]] std::shared_ptr<BitmapPattern> readPatternRecord(qio::PSDScanner& scanner);

// The pattern as one record: grey as mode 1, RGB as mode 3 with its transparency, 8-bit
// channels run-length coded, 16-bit ones plain. A 32-bit pattern or a tile too large for
// the record's 16-bit sides throws qio::PSDError writeUnknownError.
[[nodiscard]] std::vector<std::uint8_t> patternRecordData(const BitmapPattern& pattern);

} // namespace qik
