/*
 * Checks the writer by searching the returned bytes for plain-text PDF markers, without parsing
 * the document, and by passing it pages that it must refuse.
 */
#include "Platform/pdf/PDFImageWriter.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

std::vector<std::uint8_t> pixels(std::size_t n) {
    std::vector<std::uint8_t> p(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The conversion wraps at 256, so the bytes keep varying: 0, 7, 14 and so on to 252, then
        // 3.
        p[i] = std::uint8_t(i * 7);
    }
    return p;
}

} // namespace

TEST(PDFImageWriter, WritesOnePageOfThePixelSizeAtTheResolutionPerImage) {
    const auto rgb = pixels(300 * 150 * 3);
    const auto grey16 = pixels(72 * 144 * 2);
    const pdf::RasterPage pages[] = {
        {300, 150, 900, pdf::RasterLayout::rgb8, rgb, 150.0, {}},
        {72, 144, 144, pdf::RasterLayout::gray16, grey16, 72.0, {}},
    };
    const auto file = pdf::writeImagesAsPDF(pages);
    ASSERT_GT(file.size(), 100u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 5), "%PDF-");
    const std::string text(file.begin(), file.end());
    EXPECT_NE(text.find("/Count 2"), std::string::npos);
    // 300 x 150 pixels at 150 dpi are 144 x 72 points; 72 x 144 pixels at 72 dpi as many points.
    const auto first = text.find("MediaBox [0 0 144.000000 72.000000]");
    const auto second = text.find("MediaBox [0 0 72.000000 144.000000]");
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(second, std::string::npos);
    std::size_t images = 0;
    // Searching on from one past the last hit counts each marker once. Neither layout has alpha,
    // so two pages should give exactly two image objects.
    for (auto at = text.find("/Subtype /Image"); at != std::string::npos; at = text.find("/Subtype /Image", at + 1)) {
        ++images;
    }
    EXPECT_EQ(images, 2u);
}

TEST(PDFImageWriter, MalformedPagesAreRefused) {
    const auto rgb = pixels(10);
    // 150 rows of 900 bytes are claimed, but 10 / 900 gives 0 whole rows.
    const pdf::RasterPage shortBuffer[] = {{300, 150, 900, pdf::RasterLayout::rgb8, rgb, 72.0, {}}};
    EXPECT_THROW((void)pdf::writeImagesAsPDF(shortBuffer), pdf::PDFError);
    // The zero size must be caught before the row count, whose divisor would be 0 here.
    const pdf::RasterPage empty[] = {{0, 0, 0, pdf::RasterLayout::rgb8, rgb, 72.0, {}}};
    EXPECT_THROW((void)pdf::writeImagesAsPDF(empty), pdf::PDFError);
    EXPECT_THROW((void)pdf::writeImagesAsPDF({}), pdf::PDFError);
}
