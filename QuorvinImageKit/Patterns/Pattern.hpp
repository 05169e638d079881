// Patterns: a tile repeated without end over the plane, used by pattern fills.
//
// Pattern is the library entry (identifier, display name, tile size and the repeated
// image); BitmapPattern is the kind backed by a pixel buffer, the only kind stored in
// documents. PatternManager.shared is the pattern library: its groups, each with a display
// name and patterns, the first pattern of the first group being a new fill's default.
//
// Keyed form of a bitmap pattern: "Identifier", "Name" and "Pixel Buffer" (the persisted
// pixel-buffer form).
//
// Patterns are immutable once made and shared by shared_ptr; image() builds a lazy recipe
// and may be asked on any thread. The library is built once on first use, on the main thread.
#pragma once

#include "Platform/ci/Image.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"
#include "QuorvinImageKit/Coding/CodingContext.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qik {

class Pattern {
public:
    virtual ~Pattern() = default;
    [[nodiscard]] virtual const std::string& identifier() const = 0;
    [[nodiscard]] virtual const std::string& localizedName() const = 0;
    // The pixel size of one tile.
    [[nodiscard]] virtual qic::IntegralSize size() const = 0;
    // The tile repeated without end, its origin at (0, 0).
    [[nodiscard]] virtual ci::Image image() const = 0;
    virtual void encode(fnd::Encoder& encoder) const = 0;
};

class BitmapPattern final : public Pattern {
public:
    BitmapPattern(std::string identifier, std::string localizedName, qic::AnyPixelBuffer bitmap);

    [[nodiscard]] const std::string& identifier() const override { return m_identifier; }
    [[nodiscard]] const std::string& localizedName() const override { return m_localizedName; }
    [[nodiscard]] qic::IntegralSize size() const override { return m_bitmap->size(); }
    [[nodiscard]] ci::Image image() const override;
    [[nodiscard]] const qic::AnyPixelBuffer& bitmap() const { return m_bitmap; }

    void encode(fnd::Encoder& encoder) const override;
    // A missing key or an unreadable buffer fails with the decoder's error; an empty tile is
    // corrupt data, since it cannot be repeated.
    [[nodiscard]] static std::shared_ptr<BitmapPattern> decode(const fnd::Decoder& decoder);

private:
    std::string m_identifier;
    std::string m_localizedName;
    qic::AnyPixelBuffer m_bitmap;
};

struct PatternGroup {
    std::string localizedName;
    std::vector<std::shared_ptr<Pattern>> patterns;
};

// The patterns of the groups concatenated in group order.
[[nodiscard]] std::vector<std::shared_ptr<Pattern>> patterns(const std::vector<PatternGroup>& groups);

class PatternManager {
public:
    // The library with its built-in group.
    [[nodiscard]] static PatternManager& shared();

    [[nodiscard]] const std::vector<PatternGroup>& groups() const { return m_groups; }
    // The first pattern of the first group; the built-in group is never empty.
    [[nodiscard]] std::shared_ptr<Pattern> defaultPattern() const;

private:
    PatternManager();
    std::vector<PatternGroup> m_groups;
};

} // namespace qik
