// The image palette store's files: the first byte chooses the reader (even: a palette file,
// odd: the list file), the rest is the file. A palette that reads has an 8-bit RGB bitmap
// whose corners read as colours and which writes again; a list reads as identifiers or as
// nothing. Never a crash, within bounded time and memory.
#include "FuzzTarget.hpp"
#include "QuorvinImageKit/ImagePalettes/ImagePalettesManager.hpp"

#include "Platform/foundation/KeyedCoding.hpp"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <span>

QV_FUZZ_TARGET(fuzz_image_palette_files) {
    if (size == 0) {
        return 0;
    }
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    if (data[0] % 2 == 1) {
        const auto identifiers = qik::ImagePalettesManager::listedIdentifiers(fnd::plist::Data::copy(file));
        if (identifiers.size() > file.size()) {
            std::abort();
        }
        return 0;
    }
    std::optional<qik::ImagePalette> palette;
    try {
        palette = fnd::PropertyListDecoder().decode<qik::ImagePalette>(file);
    } catch (const std::exception&) {
        return 0;
    }
    if (palette->identifier.empty() || palette->buffer->bitDepth() != 8) {
        std::abort();
    }
    const auto side = palette->buffer->size();
    if (side.width > 0 && side.height > 0 &&
        (!qik::paletteColor(palette->buffer, 0, 0) ||
         !qik::paletteColor(palette->buffer, side.width - 1, side.height - 1))) {
        std::abort();
    }
    try {
        (void)fnd::PropertyListEncoder().encode(*palette);
    } catch (const std::exception&) {
        std::abort();
    }
    return 0;
}
