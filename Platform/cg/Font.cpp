/*
 * Turns a family name or a font file into a sized face, and text into path outlines. Font::named
 * asks fontconfig for a file and face index, Font::fromFile uses index 0, and both end in
 * openFace, which makes the face under the process-wide library lock. Copies of a Font share that
 * face, so work on it runs under the face's own mutex. For text, code points are decoded, loaded
 * one by one in font units and passed through the OutlineSink callbacks, which scale them and
 * place them at the pen.
 */
#include "Platform/cg/Font.hpp"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace cg {

namespace detail {

// One FreeType library for the process; faces are made under its lock, as FreeType asks.
struct FontLibrary {
    std::mutex mutex;
    FT_Library library = nullptr;
    FontLibrary() {
        if (FT_Init_FreeType(&library) != 0) {
            library = nullptr;
        }
    }
    ~FontLibrary() {
        if (library) {
            FT_Done_FreeType(library);
        }
    }
    static FontLibrary& shared() {
        static FontLibrary instance;
        return instance;
    }
};

struct FontFace {
    std::mutex mutex; // a face serves one call at a time
    FT_Face face = nullptr;
    ~FontFace() {
        if (face) {
            std::lock_guard lock(FontLibrary::shared().mutex);
            FT_Done_Face(face);
        }
    }
};

} // namespace detail

namespace {

std::shared_ptr<detail::FontFace> openFace(const std::filesystem::path& file, long index) {
    auto& lib = detail::FontLibrary::shared();
    std::lock_guard lock(lib.mutex);
    if (!lib.library) {
        return nullptr;
    }
    auto face = std::make_shared<detail::FontFace>();
    if (FT_New_Face(lib.library, file.c_str(), index, &face->face) != 0) {
        face->face = nullptr;
        return nullptr;
    }
    if (!FT_IS_SCALABLE(face->face)) {
        return nullptr;
    }
    return face;
}

bool validSize(double pointSize) { return std::isfinite(pointSize) && pointSize > 0 && pointSize < 1e5; }

// The code points of UTF-8 text; malformed sequences become U+FFFD.
std::vector<char32_t> codePoints(std::string_view text) {
    std::vector<char32_t> out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        // The lead byte gives the length; 0 marks a stray continuation byte or an impossible lead.
        // For E2 82 AC the length is 3 and cp grows from 0x2 to 0x82 to 0x20AC.
        int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        char32_t cp = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        bool valid = length > 0 && i + std::size_t(length) <= n;
        for (int k = 1; valid && k < length; ++k) {
            const unsigned char d = s[i + std::size_t(k)];
            valid = (d & 0xC0) == 0x80;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && (cp < minimum[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) {
            valid = false;
        }
        out.push_back(valid ? cp : U'\uFFFD');
        // A bad sequence uses up one byte only, so decoding resumes at the very next byte: a
        // cut-off E2 82 gives two U+FFFD, and a valid character right after a bad lead byte is
        // kept.
        i += valid ? std::size_t(length) : 1;
    }
    return out;
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029; }

// Outlines arrive in font units and are scaled here in double precision, so a size does
// not round them to FreeType's 1/64.
struct OutlineSink {
    Path* path;
    Point pen;
    double scale;
    [[nodiscard]] Point at(const FT_Vector* v) const {
        return {pen.x + double(v->x) * scale, pen.y + double(v->y) * scale};
    }
};

int moveTo(const FT_Vector* to, void* user) {
    auto* sink = static_cast<OutlineSink*>(user);
    // FreeType leaves contours open; each ends where it starts, so the previous one closes.
    if (sink->path->currentPoint()) {
        sink->path->closeSubpath();
    }
    sink->path->moveTo(sink->at(to));
    return 0;
}
int lineTo(const FT_Vector* to, void* user) {
    auto* sink = static_cast<OutlineSink*>(user);
    sink->path->addLineTo(sink->at(to));
    return 0;
}
int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* sink = static_cast<OutlineSink*>(user);
    sink->path->addQuadCurveTo(sink->at(control), sink->at(to));
    return 0;
}
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* sink = static_cast<OutlineSink*>(user);
    sink->path->addCurveTo(sink->at(c1), sink->at(c2), sink->at(to));
    return 0;
}

} // namespace

std::optional<Font> Font::named(std::string_view family, double pointSize) {
    if (!validSize(pointSize)) {
        return std::nullopt;
    }
    static std::mutex configMutex;
    std::filesystem::path file;
    int index = 0;
    {
        // Only the fontconfig work holds this lock; the block ends before openFace takes the
        // library lock, so the two are never nested.
        std::lock_guard lock(configMutex);
        FcConfig* config = FcInitLoadConfigAndFonts();
        if (!config) {
            return std::nullopt;
        }
        FcPattern* pattern = FcPatternCreate();
        // The view need not end in a null byte, which FcPatternAddString requires.
        const std::string name(family);
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        FcChar8* path = nullptr;
        if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
            // The string belongs to match, so it is copied into file before match is destroyed.
            file = reinterpret_cast<const char*>(path);
            // A collection file holds several faces; index stays 0 when the match names none.
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
        }
        if (match) {
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
        FcConfigDestroy(config);
    }
    if (file.empty()) {
        return std::nullopt;
    }
    auto face = openFace(file, index);
    if (!face) {
        return std::nullopt;
    }
    return Font(std::move(face), pointSize);
}

std::optional<Font> Font::fromFile(const std::filesystem::path& file, double pointSize) {
    if (!validSize(pointSize)) {
        return std::nullopt;
    }
    auto face = openFace(file, 0);
    if (!face) {
        return std::nullopt;
    }
    return Font(std::move(face), pointSize);
}

std::string Font::familyName() const {
    std::lock_guard lock(m_face->mutex);
    return m_face->face->family_name ? m_face->face->family_name : "";
}

void Font::appendGlyphOutlines(Path& path, std::string_view text) const {
    const auto start = path.currentPoint();
    if (!start) {
        throw std::logic_error("cg::Font::appendGlyphOutlines needs a current point");
    }
    // FT_Load_Glyph overwrites the face's single glyph slot, so the lock covers loading,
    // decomposing and reading the advance for the whole text.
    std::lock_guard lock(m_face->mutex);
    FT_Face face = m_face->face;
    if (face->units_per_EM == 0) {
        return;
    }
    // Font units to points: at 12 points and 2048 units per em, an advance of 1024 moves the pen
    // by 6.
    const double scale = m_pointSize / double(face->units_per_EM);
    static const FT_Outline_Funcs funcs = {moveTo, lineTo, conicTo, cubicTo, 0, 0};
    Point pen = *start;
    for (const char32_t c : codePoints(text)) {
        if (isControl(c)) {
            continue;
        }
        // Index 0, returned for a character the face lacks, is the missing-glyph shape and is
        // drawn like any other.
        const FT_UInt glyph = FT_Get_Char_Index(face, FT_ULong(c));
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) != 0) {
            continue;
        }
        if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_contours > 0) {
            // A fresh path per glyph limits moveTo's closing test to this glyph's contours;
            // written straight into path, the first contour would close a subpath the caller had
            // left open.
            Path glyphPath;
            OutlineSink glyphSink{&glyphPath, pen, scale};
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &glyphSink);
            // No further moveTo follows the last contour, so it is closed here.
            if (glyphPath.currentPoint()) {
                glyphPath.closeSubpath();
            }
            path.addPath(glyphPath);
        }
        // The design advance, unhinted and unrounded.
        pen.x += double(face->glyph->advance.x) * scale;
    }
    // Lets a second call go on where this one ended; when no glyph advanced the pen, this is the
    // starting point again.
    path.moveTo(pen);
}

} // namespace cg
