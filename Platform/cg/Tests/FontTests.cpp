#include "Platform/cg/Font.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

using cg::Font;
using cg::Path;
using cg::PathElementType;
using cg::Point;

const std::filesystem::path dejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::optional<Font> sans(double size) {
    if (!std::filesystem::exists(dejaVuSans)) {
        return std::nullopt;
    }
    return Font::fromFile(dejaVuSans, size);
}

Path outline(const Font& font, std::string_view text, Point start = {0, 0}) {
    Path path;
    path.moveTo(start);
    font.appendGlyphOutlines(path, text);
    return path;
}

long closes(const Path& path) {
    return std::count_if(path.elements().begin(), path.elements().end(),
                         [](const cg::PathElement& e) { return e.type == PathElementType::closeSubpath; });
}

TEST(Font, GlyphsSitOnTheBaselineYUpAndAdvance) {
    const auto font = sans(100);
    if (!font) {
        GTEST_SKIP() << "DejaVu Sans is not installed";
    }
    EXPECT_EQ(font->familyName(), "DejaVu Sans");
    EXPECT_EQ(font->pointSize(), 100);

    const Path i = outline(*font, "I", {10, 20});
    const cg::Rect box = i.pathBoundingBox();
    // The capital stands on the baseline and rises about 0.73 em (y up, not flipped).
    EXPECT_NEAR(box.minY(), 20, 1e-9);
    EXPECT_NEAR(box.maxY() - 20, 100 * 1493.0 / 2048, 1e-9);
    EXPECT_EQ(closes(i), 1);
    // The current point moves by the advance; the next glyph starts there.
    const Point end = *i.currentPoint();
    EXPECT_NEAR(end.y, 20, 1e-12);
    const double advance = end.x - 10;
    EXPECT_NEAR(advance, 100 * 604.0 / 2048, 1e-9);
    const Path twice = outline(*font, "II", {10, 20});
    EXPECT_NEAR(twice.pathBoundingBox().maxX(), box.maxX() + advance, 1e-9);
    EXPECT_NEAR(twice.currentPoint()->x, 10 + 2 * advance, 1e-9);

    // A glyph with a counter has two closed contours; a descender reaches below the baseline.
    EXPECT_EQ(closes(outline(*font, "O")), 2);
    EXPECT_LT(outline(*font, "g").pathBoundingBox().minY(), -15);
    // Sizes scale the outlines.
    const auto large = sans(200);
    const cg::Rect doubled = outline(*large, "I").pathBoundingBox();
    const cg::Rect single = outline(*font, "I").pathBoundingBox();
    EXPECT_NEAR(doubled.maxY(), 2 * single.maxY(), 1e-6);
    EXPECT_NEAR(doubled.maxX(), 2 * single.maxX(), 1e-6);
}

TEST(Font, UnusualCharacters) {
    const auto font = sans(50);
    if (!font) {
        GTEST_SKIP() << "DejaVu Sans is not installed";
    }
    // Control characters have no glyph and no advance.
    EXPECT_EQ(outline(*font, "I\nI\t"), outline(*font, "II"));
    // Malformed UTF-8 reads as the replacement character, one per bad byte.
    EXPECT_EQ(outline(*font, "A\xFF"
                             "B"),
              outline(*font, "A\xEF\xBF\xBD"
                             "B"));
    EXPECT_EQ(outline(*font, "\xC0\xAF"), outline(*font, "\xEF\xBF\xBD\xEF\xBF\xBD"));
    // A character the face lacks shows its missing-glyph shape.
    const Path missing = outline(*font, "\xE4\xB8\x80"); // U+4E00
    EXPECT_GE(closes(missing), 1);
    EXPECT_GT(missing.currentPoint()->x, 0);
    // A space advances without an outline.
    const Path space = outline(*font, " ");
    EXPECT_EQ(closes(space), 0);
    EXPECT_GT(space.currentPoint()->x, 10);
    // Nothing appended for an empty text, but the current point stays.
    EXPECT_EQ(*outline(*font, "", {3, 4}).currentPoint(), (Point{3, 4}));

    Path noCurrentPoint;
    EXPECT_THROW(font->appendGlyphOutlines(noCurrentPoint, "I"), std::logic_error);
}

TEST(Font, FacesByNameAndRefusals) {
    if (!std::filesystem::exists(dejaVuSans)) {
        GTEST_SKIP() << "DejaVu Sans is not installed";
    }
    const auto named = Font::named("DejaVu Sans", 12);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->familyName(), "DejaVu Sans");
    // An unknown family falls back to an installed face, as the font configuration decides.
    EXPECT_TRUE(Font::named("No Such Family Anywhere", 12));

    for (const double size : {0.0, -3.0, std::nan(""), 1e300}) {
        EXPECT_FALSE(Font::named("DejaVu Sans", size)) << size;
    }
    const auto notAFont = std::filesystem::temp_directory_path() / "qv-not-a-font.ttf";
    std::ofstream(notAFont) << "not a font";
    EXPECT_FALSE(Font::fromFile(notAFont, 12));
    std::filesystem::remove(notAFont);
    EXPECT_FALSE(Font::fromFile("/nonexistent/font.ttf", 12));
}

} // namespace
