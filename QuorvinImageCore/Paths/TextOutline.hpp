// Letters as shapes: the glyph outlines of a text appended to a platform path, which the
// image framework and the colour-picker plug-in fill and stroke. Any thread.
#pragma once

#include "Platform/cg/Font.hpp"
#include "Platform/cg/Path.hpp"

#include <string_view>

namespace qic {

// Appends the outlines of the text's glyphs in `font`, one after the other along their
// advances from the path's current point, which the caller sets first (a path without one
// is a programming error); the current point ends after the last advance. Control
// characters such as line breaks have no glyph, so the text stays on one line.
inline void qik_append(cg::Path& path, std::string_view string, const cg::Font& font) {
    font.appendGlyphOutlines(path, string);
}

} // namespace qic
