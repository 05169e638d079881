// The layered-file pattern record of a bitmap pattern: the record of pattern files and of
// the pattern block of layered files. Version 1, image mode, height, width, the name, the
// identifier, a colour table for indexed records, then a list of channel arrays (colour
// channels, a user mask, the transparency), each with its own depth and compression.
// Records hold rows top first; bitmaps hold them as the page does, so reading and writing
// mirror them.
#pragma once

#include "QuorvinImageKit/Patterns/Pattern.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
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
// readUnexpectedEndOfFile; channels that do not decode the pixel model's error. A tile whose
// raster would take more than `maximumTileBytes` is documentTooBig, found before any plane
// inflates.
// What a tile opened as a document (or read from a PSD file) may take: 2 GiB of raster.
inline constexpr std::uint64_t kMaximumDocumentPatternTileBytes = std::uint64_t(2) << 30;
[[nodiscard]] std::shared_ptr<BitmapPattern>
readPatternRecord(qio::PSDScanner& scanner, std::uint64_t maximumTileBytes = kMaximumDocumentPatternTileBytes);

// The pattern as one record: grey as mode 1, RGB as mode 3 with its transparency, 8-bit
// channels run-length coded, 16-bit ones plain. A 32-bit pattern or a tile too large for
// the record's 16-bit sides throws qio::PSDError writeUnknownError.
[[nodiscard]] std::vector<std::uint8_t> patternRecordData(const BitmapPattern& pattern);

// The content type and extension of pattern files ("8BPT", version 1, a count, the records
// back to back).
inline constexpr std::string_view kPatternFileType = "com.adobe.patterns-file";
inline constexpr std::string_view kPatternFileExtension = "pat";

// A pattern file holding the pattern alone; the errors of patternRecordData.
[[nodiscard]] std::vector<std::uint8_t> patternFileData(const BitmapPattern& pattern);
// Appends the file's patterns to `patterns` in file order, each as soon as it is read.
// Another signature or version, or a count of zero or less, appends nothing and is no
// error: such a file holds no patterns for us. A record that fails ends the reading with
// its error, the records before it already appended; the caller decides what to keep. The
// tiles become library patterns, held to the pattern library's bound.
void readPatternFileRecords(std::span<const std::uint8_t> data, std::vector<std::shared_ptr<BitmapPattern>>& patterns);

// The file name a dragged pattern offers: its name, or the localized "Pattern" when it has
// none, with ".pat".
[[nodiscard]] std::string defaultPatternFileName(const Pattern& pattern);
// Writes the pattern file to `file`, never over an existing one: `completion` gets the error
// of the data or of the write (an existing file is one and is left as it was), or none.
void writePatternPromise(const BitmapPattern& pattern, const std::filesystem::path& file,
                         const std::function<void(std::exception_ptr)>& completion);

} // namespace qik
