// The transparency checkerboard and the image file bytes of screen images.
#include "QuorvinImageKit/UI/Extensions/ImageData.hpp"
#include "QuorvinImageKit/UI/Extensions/TransparencyPattern.hpp"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Paints the transparency checkerboard into small images and encodes plain images to PNG and JPEG
// bytes, then reads pixels back to judge the result. The checkerboard tests mostly share one
// helper that fills an image with an opaque colour, sets the composition mode and draws the tile
// over it. The encoding test decodes the returned bytes again through Qt.
QImage drawnTile(int side, QPainter::CompositionMode mode, QColor under) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(under);
    QPainter painter(&image);
    painter.setCompositionMode(mode);
    qik::ui::drawTransparencyPattern(painter, QRectF(0, 0, side, side));
    return image;
}

TEST(TransparencyPatternTest, GreyTopLeftAndBottomRightWhiteElsewhere) {
    const QColor grey(Qt::lightGray);
    const QColor white(Qt::white);
    for (const int side : {16, 8}) {
        // Red is neither of the checkerboard's colours, so a pixel left unpainted fails whichever
        // colour is expected.
        const QImage tile = drawnTile(side, QPainter::CompositionMode_SourceOver, Qt::red);
        // A tile is two squares wide. With side 16 the samples sit at 0, 7, 8 and 15, on both
        // sides of the boundary, so a square one pixel too large or too small shows.
        const int half = side / 2;
        EXPECT_EQ(tile.pixelColor(0, 0), grey) << side;
        EXPECT_EQ(tile.pixelColor(half - 1, half - 1), grey) << side;
        EXPECT_EQ(tile.pixelColor(half, half), grey) << side;
        EXPECT_EQ(tile.pixelColor(side - 1, side - 1), grey) << side;
        EXPECT_EQ(tile.pixelColor(half, 0), white) << side;
        EXPECT_EQ(tile.pixelColor(0, half), white) << side;
        EXPECT_EQ(tile.pixelColor(half - 1, side - 1), white) << side;
    }
}

TEST(TransparencyPatternTest, TheBrushesRepeatTheirTileAtItsSize) {
    for (const auto& [brush, side] :
         {std::pair{qik::ui::transparencyPattern(), 16}, std::pair{qik::ui::smallTransparencyPattern(), 8}}) {
        const QImage tile = brush.textureImage();
        ASSERT_EQ(tile.size(), QSize(side, side));
        // Three tiles in a row: for side 16 the area is 48 wide and the loop looks at x = 0, 16
        // and 32.
        QImage area(3 * side, side, QImage::Format_ARGB32);
        area.fill(Qt::black);
        QPainter painter(&area);
        painter.fillRect(area.rect(), brush);
        painter.end();
        // The square at the start of each tile is grey, the one after it white.
        for (int x = 0; x < 3 * side; x += side) {
            EXPECT_EQ(area.pixelColor(x, 0), QColor(Qt::lightGray)) << side << " at " << x;
            EXPECT_EQ(area.pixelColor(x + side / 2, 0), QColor(Qt::white)) << side << " at " << x;
        }
    }
}

TEST(TransparencyPatternTest, DrawsWithThePaintersCompositionMode) {
    // Drawn "destination over" onto an opaque image, the checkerboard leaves it as it was.
    const QImage kept = drawnTile(16, QPainter::CompositionMode_DestinationOver, Qt::red);
    // Destination over lets the source through only where the destination is transparent. Normal
    // drawing would give grey at (0, 0) and white at (8, 0).
    EXPECT_EQ(kept.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(kept.pixelColor(8, 0), QColor(Qt::red));
}

TEST(ImageDataTest, PngAndJpegBytesReadBackAndAnEmptyImageGivesNone) {
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    const auto png = qik::ui::pngRepresentation(image);
    ASSERT_TRUE(png);
    QImage back;
    ASSERT_TRUE(back.loadFromData(png->data(), static_cast<int>(png->size()), "PNG"));
    EXPECT_EQ(back.size(), image.size());
    // PNG is lossless, so even the last pixel of the 6 × 4 image must match exactly.
    EXPECT_EQ(back.pixelColor(5, 3), QColor(10, 200, 30));

    const auto best = qik::ui::jpegRepresentation(image, 1.0);
    const auto small = qik::ui::jpegRepresentation(image, 0.0);
    ASSERT_TRUE(best && small);
    ASSERT_TRUE(back.loadFromData(best->data(), static_cast<int>(best->size()), "JPEG"));
    EXPECT_EQ(back.size(), image.size());
    // JPEG is lossy even at the highest quality, so green may lie from 196 to 204.
    EXPECT_NEAR(back.pixelColor(2, 2).green(), 200, 4);

    EXPECT_FALSE(qik::ui::pngRepresentation(QImage()));
    EXPECT_FALSE(qik::ui::jpegRepresentation(QImage(), 0.5));
}

} // namespace
