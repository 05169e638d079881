// The EXIF and GPS directories of a TIFF file. libtiff lays out the image with placeholder
// pointer entries; the directories of the metadata's EXIF block (a TIFF structure) are then
// appended to the finished file and the placeholders pointed at them, so the image data
// stays exactly as libtiff wrote it.
#pragma once

#include "Platform/imageio/Bytes.hpp"

#include <cstdint>
#include <span>

namespace imageio {

struct ExifPointers {
    bool exif = false; // the block has an Exif directory (tag 34665)
    bool gps = false;  // and a GPS directory (tag 34853)
};

// Which directories IFD0 of an EXIF block points to. Throws ImageIOError writeFailed when the
// block is not a TIFF structure.
[[nodiscard]] ExifPointers exifPointers(std::span<const std::uint8_t> exifBlock);

// Appends the Exif directory (with its interoperability directory) and the GPS directory of
// `exifBlock` to the classic or BigTIFF `file`, converting to the file's byte order, and sets
// the pointer entries of directory `directoryIndex`, which must be present. Throws
// ImageIOError writeFailed for a malformed block or file, or a classic file that would grow
// past 4 GiB.
void appendExifDirectories(ByteVector& file, std::size_t directoryIndex, std::span<const std::uint8_t> exifBlock);

} // namespace imageio
