// How large the items of the resource libraries (brushes with their tips, patterns, image
// palettes, gradients) and their lists may be. A library folder comes from the user, a
// download or a sync, so every item is checked against its kind's bound before its bytes
// are read whole and before a compressed raster is inflated: a refused item costs what its
// header costs, never what it claims. Values and pure checks; any thread.
#pragma once

#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/foundation/Log.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string_view>

namespace qik {

// The bound of one kind's raster: the longest sides, and the memory the decoded raster may
// take (a sample a component at the stored depth, four components for colour).
struct RessourceRasterBound {
    std::int64_t maximumWidth;
    std::int64_t maximumHeight;
    std::uint64_t maximumBytes;
};

// The longest side of any item raster, that of the largest page (and of the largest brush).
inline constexpr std::int64_t kMaximumRessourceRasterSide = 32767;
// The memory one item's raster may take once decoded: an 8192 × 8192 colour tile or tip
// at 8 bits, far above what painting or tiling with one is good for. Its planes decode
// beside it, so a raster at the bound peaks near twice this.
inline constexpr std::uint64_t kMaximumRessourceRasterBytes = std::uint64_t(256) << 20;
inline constexpr RessourceRasterBound kBrushTipRasterBound{kMaximumRessourceRasterSide, kMaximumRessourceRasterSide,
                                                           kMaximumRessourceRasterBytes};
inline constexpr RessourceRasterBound kPatternRasterBound{kMaximumRessourceRasterSide, kMaximumRessourceRasterSide,
                                                          kMaximumRessourceRasterBytes};
// Palettes are made to fit 512 × 512.
inline constexpr RessourceRasterBound kImagePaletteRasterBound{512, 512, std::uint64_t(512) * 512 * 4};

// The largest item files: a raster item holds its raster at most once, deflated or plain,
// as binary data or (in the XML form) in base64, which takes a third more; an item without
// a raster (a gradient, a brush with a computed tip) a few kilobytes.
inline constexpr std::uint64_t kMaximumRasterItemFileBytes = kMaximumRessourceRasterBytes / 3 * 4 + (1 << 20);
inline constexpr std::uint64_t kMaximumPaletteItemFileBytes =
    kImagePaletteRasterBound.maximumBytes / 3 * 4 + (std::uint64_t(64) << 10);
inline constexpr std::uint64_t kMaximumPlainItemFileBytes = std::uint64_t(16) << 20;
// A lists file: a million identifiers of ordinary length are some 50 MB.
inline constexpr std::uint64_t kMaximumRessourceListFileBytes = std::uint64_t(64) << 20;

// The bytes of a file of at most `maximumBytes`, the file's size checked before anything is
// read: CocoaError fileReadTooLarge for a larger one; else fnd::plist::readFileData's
// errors.
[[nodiscard]] fnd::plist::Data readRessourceFile(const std::filesystem::path& path, std::uint64_t maximumBytes);

// Checks the pixel buffer record under `key` from its "Size", "Model" and "Bit Depth" alone,
// before any channel is read: ImageKitError documentTooBig when a side or the decoded
// memory is over the bound. Errors of those three entries pass as the keyed decoder gives
// them; a depth or model no raster has is left to the raster's own decoder.
void requireRasterWithin(const fnd::KeyedDecodingContainer& container, std::string_view key,
                         const RessourceRasterBound& bound);

// The log of the resource libraries: one line per item that is refused or dropped, and
// per list that could not be rewritten.
inline constexpr fnd::LogCategory kRessourceLibrariesLog{kQuorvinImageKitBundleIdentifier, "RessourceLibraries"};

// "<library>: <identifier> skipped: <reason>" in that log.
void logSkippedRessource(std::string_view library, std::string_view identifier, const std::exception& error);
void logSkippedRessource(std::string_view library, std::string_view identifier, std::string_view reason);

} // namespace qik
