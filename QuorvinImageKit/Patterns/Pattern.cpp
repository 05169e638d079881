/*
 * Holds a repeating bitmap tile and turns it into an endless image, a thumbnail and a keyed form.
 * The tile is kept in the canvas's row order but stored upside down, so encode and decode each
 * mirror it and must stay in step. The two property list functions at the end wrap encode and
 * decode and replace exceptions with an empty result.
 */
#include "QuorvinImageKit/Patterns/Pattern.hpp"

#include "QuorvinImageKit/Coding/CodingKeys.hpp"
#include "QuorvinImageKit/Coding/RessourceItemLimits.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/ImageOperations/TileFilter.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Thumbnails/ThumbnailRenderer.hpp"

#include "Platform/ci/Filter.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/UUID.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageCore/PixelModel/PixelRows.hpp"

namespace qik {

namespace {

// Field names and values of the stored form. Data already written depends on them, so changing one
// makes older patterns unreadable.
constexpr std::string_view kPatternTypeKey = "Type";
constexpr std::string_view kPatternSubtypeKey = "Subtype";
constexpr std::string_view kPatternVersionKey = "Version";
constexpr std::string_view kPatternNameKey = "Name";
constexpr std::string_view kPatternBitmapKey = "Bitmap";
constexpr std::string_view kPatternType = "Pattern";
constexpr std::string_view kBitmapSubtype = "Bitmap";
// The newest version that decode accepts and the one that encode writes.
constexpr std::int64_t kPatternVersion = 1;

[[noreturn]] void patternFormCorrupt() { throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile); }

// The buffer upside down: surface rasters by moving their rows, others through a render.
qic::AnyPixelBuffer mirroredTile(const qic::AnyPixelBuffer& buffer) {
    if (qic::supportsPixelRows(buffer)) {
        return qic::mirroredVertically(buffer);
    }
    const auto size = buffer->size();
    return qic::PixelBufferFactory::make(buffer->model(), buffer->bitDepth(), qic::flippedVertically(buffer->image()),
                                         {0, 0, static_cast<double>(size.width), static_cast<double>(size.height)}, "");
}

// Built-in names are keys of the framework's "Patterns" table; others come back as stored.
std::string localizedPatternName(const std::string& name) {
    // An empty name means unnamed and is not looked up.
    if (name.empty()) {
        return name;
    }
    if (const auto bundle = fnd::Bundle::withIdentifier(kQuorvinImageKitBundleIdentifier)) {
        // The name serves as both key and fallback value, so a name that is not in the table is
        // returned unchanged.
        return bundle->localizedString(name, name, "Patterns");
    }
    return name;
}

} // namespace

std::string makePatternIdentifier() { return fnd::UUID().uuidString(); }

// A pattern made from a bare bitmap gets a new identifier and an empty name.
BitmapPattern::BitmapPattern(qic::AnyPixelBuffer bitmap)
    : BitmapPattern(makePatternIdentifier(), {}, std::move(bitmap)) {}

BitmapPattern::BitmapPattern(std::string identifier, std::string localizedName, qic::AnyPixelBuffer bitmap)
    : Pattern(std::move(identifier), std::move(localizedName)), m_bitmap(std::move(bitmap)) {}

// The bitmap is one tile; the image returned here repeats it.
ci::Image BitmapPattern::image() const { return qik_tiled(m_bitmap->image()); }

// Made on first use and then kept. call_once lets several threads ask at the same time, and if the
// rendering throws, the next call tries again.
const cg::Image& BitmapPattern::thumbnail() const {
    std::call_once(m_thumbnailOnce, [this] {
        const auto size = m_bitmap->size();
        const cg::Rect extent{0, 0, static_cast<double>(size.width), static_cast<double>(size.height)};
        // Cropping and flipping use the same extent, so the flipped tile stays at the origin with
        // its size unchanged.
        const ci::Image upright = qic::flippedVerticallyWithin(m_bitmap->image().cropped(extent), extent);
        const cg::Size box{kPatternThumbnailSide, kPatternThumbnailSide};
        m_thumbnail = qik_thumbnailImage(upright, box);
    });
    return *m_thumbnail;
}

void BitmapPattern::encode(fnd::Encoder& encoder) const {
    // decode refuses an empty identifier, so writing one would produce data that could not be read
    // back.
    if (identifier().empty()) {
        throw fnd::CocoaError(fnd::CocoaError::Code::fileWriteUnknown);
    }
    auto c = encoder.container();
    c.encode(kPatternTypeKey, kPatternType);
    c.encode(kPatternSubtypeKey, kBitmapSubtype);
    c.encode(kPatternVersionKey, kPatternVersion);
    c.encode(kIdentifierKey, identifier());
    c.encode(kPatternNameKey, localizedName());
    // Both branches store the rows in reversed order. They differ in how: buffers with row access
    // are passed with a mirroring wrapper, others are first rendered into a mirrored buffer.
    if (qic::supportsPixelRows(m_bitmap)) {
        c.encode(kPatternBitmapKey, qic::MirroredVerticallyEncoding{m_bitmap});
    } else {
        c.encode(kPatternBitmapKey, mirroredTile(m_bitmap));
    }
}

// Checks the cheap fields before the bitmap. The type, identifier and bitmap are required; a
// missing subtype or version is accepted, and a missing name becomes empty.
std::shared_ptr<BitmapPattern> BitmapPattern::decode(const fnd::Decoder& decoder) {
    auto c = decoder.container();
    if (c.decode<std::string>(kPatternTypeKey) != kPatternType) {
        patternFormCorrupt();
    }
    if (const auto subtype = c.decodeIfPresent<std::string>(kPatternSubtypeKey);
        subtype && *subtype != kBitmapSubtype) {
        patternFormCorrupt();
    }
    // Version 2 would be refused with its own error, so a caller can tell data from a newer
    // program from corrupt data.
    if (const auto version = c.decodeIfPresent<std::int64_t>(kPatternVersionKey);
        version && *version > kPatternVersion) {
        throw ImageKitError(ImageKitErrorKind::newerFileFormatVersion);
    }
    auto identifier = c.decode<std::string>(kIdentifierKey);
    if (identifier.empty()) {
        patternFormCorrupt();
    }
    const std::string name = localizedPatternName(c.decodeIfPresent<std::string>(kPatternNameKey).value_or(""));
    if (!c.contains(kPatternBitmapKey)) {
        patternFormCorrupt();
    }
    // The tile's size is checked before its planes inflate.
    requireRasterWithin(c, kPatternBitmapKey, kPatternRasterBound);
    qic::AnyPixelBuffer stored = c.decode<qic::PixelBufferDecoder>(kPatternBitmapKey).pixelBuffer();
    // A tile without width or height cannot be repeated, so it counts as corrupt.
    if (stored->size().width < 1 || stored->size().height < 1) {
        patternFormCorrupt();
    }
    // Mirroring again undoes what encode did: rows A, B are stored as B, A and come back as A, B.
    return std::make_shared<BitmapPattern>(std::move(identifier), name, mirroredTile(stored));
}

std::optional<std::vector<std::uint8_t>> patternPropertyListData(const BitmapPattern& pattern) {
    try {
        return fnd::PropertyListEncoder().encode(pattern);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Corrupt data and data of a newer version both give null here; a caller that must tell them apart
// needs decode itself.
std::shared_ptr<BitmapPattern> patternFromPropertyListData(std::span<const std::uint8_t> data) {
    try {
        return fnd::PropertyListDecoder().decode<std::shared_ptr<BitmapPattern>>(data);
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace qik
