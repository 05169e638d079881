// Patterns: a tile repeated without end over the plane, used by pattern fills, the fill
// filter and the pattern layer effects.
//
// Pattern carries identity and name: two patterns with the same identifier are the same
// pattern wherever they came from (a document, the library, the clipboard), so every lookup
// compares identifiers. BitmapPattern is the kind backed by a pixel buffer, the only kind
// stored anywhere.
//
// Keyed form of a bitmap pattern (documents, library files, the clipboard): "Type"
// ("Pattern"), "Subtype" ("Bitmap"), "Version" (1), "Identifier", "Name" and "Bitmap", the
// persisted pixel buffer of the tile upside down (rows bottom first), as stored files
// written by earlier versions and by peers hold it. Reading accepts a missing "Subtype",
// "Version" or "Name"; "Version" 2 or more is a newer format.
//
// A pattern's identifier and name are set by whoever makes it, before it is shared; after
// that patterns are immutable and shared by shared_ptr. image() builds a lazy recipe and may
// be asked on any thread; the thumbnail is made once, on the first request, and kept.
#pragma once

#include "Platform/cg/Image.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"
#include "QuorvinImageKit/Coding/CodingContext.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qik {

// A new identifier: a random UUID in its upper-case text form.
[[nodiscard]] std::string makePatternIdentifier();

class Pattern {
public:
    virtual ~Pattern() = default;
    [[nodiscard]] const std::string& identifier() const { return m_identifier; }
    void setIdentifier(std::string identifier) { m_identifier = std::move(identifier); }
    [[nodiscard]] const std::string& localizedName() const { return m_localizedName; }
    void setLocalizedName(std::string name) { m_localizedName = std::move(name); }

    // The pixel size of one tile.
    [[nodiscard]] virtual qic::IntegralSize size() const = 0;
    // The tile repeated without end, its origin at (0, 0).
    [[nodiscard]] virtual ci::Image image() const = 0;
    // The tile scaled down to fit 128 × 128 (never up), top row first, 8 bits in Display P3.
    [[nodiscard]] virtual const cg::Image& thumbnail() const = 0;
    virtual void encode(fnd::Encoder& encoder) const = 0;

    // Patterns are the same pattern exactly when their identifiers are equal.
    friend bool operator==(const Pattern& a, const Pattern& b) { return a.m_identifier == b.m_identifier; }

protected:
    Pattern(std::string identifier, std::string localizedName)
        : m_identifier(std::move(identifier)), m_localizedName(std::move(localizedName)) {}

private:
    std::string m_identifier;
    std::string m_localizedName;
};

inline constexpr double kPatternThumbnailSide = 128;

class BitmapPattern final : public Pattern {
public:
    // A fresh identifier and no name.
    explicit BitmapPattern(qic::AnyPixelBuffer bitmap);
    BitmapPattern(std::string identifier, std::string localizedName, qic::AnyPixelBuffer bitmap);

    [[nodiscard]] qic::IntegralSize size() const override { return m_bitmap->size(); }
    [[nodiscard]] ci::Image image() const override;
    [[nodiscard]] const cg::Image& thumbnail() const override;
    [[nodiscard]] const qic::AnyPixelBuffer& bitmap() const { return m_bitmap; }

    // An empty identifier throws fnd::CocoaError fileWriteUnknown: nothing could find the
    // pattern again (and a library names its file by it).
    void encode(fnd::Encoder& encoder) const override;
    // A "Type" or "Subtype" of another kind, an empty identifier, a missing "Bitmap" or an
    // empty tile throw fnd::CocoaError fileReadCorruptFile; "Version" 2 or more
    // ImageKitError newerFileFormatVersion; missing "Type" or "Identifier" and values of the
    // wrong type the decoder's errors. A stored name is looked up in the framework's
    // "Patterns" string table, so that the built-in names come back translated.
    [[nodiscard]] static std::shared_ptr<BitmapPattern> decode(const fnd::Decoder& decoder);

private:
    qic::AnyPixelBuffer m_bitmap;
    mutable std::once_flag m_thumbnailOnce;
    mutable std::optional<cg::Image> m_thumbnail;
};

// The keyed form as one binary property list (the clipboard's data); none when the pattern
// cannot be encoded.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> patternPropertyListData(const BitmapPattern& pattern);
// The pattern of such data, keeping its identifier; none for data that does not decode.
[[nodiscard]] std::shared_ptr<BitmapPattern> patternFromPropertyListData(std::span<const std::uint8_t> data);

} // namespace qik

template <>
struct fnd::Coding<std::shared_ptr<qik::BitmapPattern>> {
    static std::shared_ptr<qik::BitmapPattern> decode(const Decoder& decoder) {
        return qik::BitmapPattern::decode(decoder);
    }
};
