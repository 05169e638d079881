// A font face at a size, and the outlines of its glyphs. Faces are found by family name
// through the system's font configuration, which substitutes the closest installed face
// for a family it does not have. One point is one unit of user space; outlines are y up
// with the glyph origin on the baseline.
//
// A Font is a shared immutable value; any thread (calls on one face are serialised).
#pragma once

#include "Platform/cg/Path.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace cg {

namespace detail {
struct FontFace;
}

class Font {
public:
    // The face the font configuration matches for `family` (regular style). None when no
    // face is installed at all, or the size is not a positive finite number.
    [[nodiscard]] static std::optional<Font> named(std::string_view family, double pointSize);
    // The first face of a font file; none when the file is not a font FreeType reads.
    [[nodiscard]] static std::optional<Font> fromFile(const std::filesystem::path& file, double pointSize);

    [[nodiscard]] std::string familyName() const;
    [[nodiscard]] double pointSize() const { return m_pointSize; }

    // Appends the outlines of the glyphs of a UTF-8 text, one after the other along their
    // advances, starting at the path's current point, and moves the current point to the
    // end of the last advance. Characters the face lacks show its missing-glyph shape;
    // control characters (line breaks, tabs) have no glyph. Invalid UTF-8 bytes count as
    // U+FFFD. A path without a current point is a programming error (std::logic_error).
    void appendGlyphOutlines(Path& path, std::string_view text) const;

private:
    Font(std::shared_ptr<detail::FontFace> face, double pointSize) : m_face(std::move(face)), m_pointSize(pointSize) {}
    std::shared_ptr<detail::FontFace> m_face;
    double m_pointSize = 0;
};

} // namespace cg
