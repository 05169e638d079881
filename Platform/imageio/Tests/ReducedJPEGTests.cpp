/*
 * Compares decodeReducedJPEG with a full decode of the same file, averaged down block by block,
 * and checks the sizes it picks on either side of each switch between reductions. A second test
 * covers input that is not JPEG and the optional memory limit.
 */
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageIOError.hpp"
#include "Platform/imageio/ImageSource.hpp"
#include "Platform/imageio/ReducedJPEG.hpp"
#include "TestImages.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace imageio;
using namespace imageio::test;

// The reduction chosen is the smallest that still covers the size asked for, its sides
// rounded up as libjpeg rounds them; its samples are those of the whole image averaged down.
TEST(ReducedJPEG, DecodesTheSmallestReductionThatCoversTheSizeAskedFor) {
    struct Case {
        std::uint32_t longSide;
        std::uint32_t width, height;
    };
    // Halving 1001 by 601 and rounding up gives 501 by 301, then 251 by 151, then 126 by 76.
    // Asking for 252 needs 501, since 251 falls one short. Requests above 1001 are not enlarged,
    // and those below 126 still get 126.
    const Case cases[] = {
        {2000, 1001, 601}, {1001, 1001, 601}, {1000, 1001, 601}, {501, 501, 301}, {500, 501, 301},
        {252, 501, 301},   {251, 251, 151},   {127, 251, 151},   {126, 126, 76},  {1, 126, 76},
    };
    for (const auto model : {ColorModel::rgb, ColorModel::monochrome, ColorModel::cmyk}) {
        const Image original = makeImage(1001, 601, model, 8, false, true);
        const Bytes jpeg(encode(kTypeJPEG, {original}));
        const Image whole = ImageSource::create(jpeg)->createImage(0);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(int(model)) + " at " + std::to_string(c.longSide));
            const Image reduced = decodeReducedJPEG(jpeg, c.longSide);
            ASSERT_EQ(reduced.width, c.width);
            ASSERT_EQ(reduced.height, c.height);
            EXPECT_EQ(reduced.colorModel, whole.colorModel);
            EXPECT_EQ(reduced.componentsPerPixel, whole.componentsPerPixel);
            // Recovers the reduction from the widths: 1501 / 501 gives 2, 1251 / 251 gives 4 and
            // 1126 / 126 gives 8.
            const std::uint32_t factor = (whole.width + reduced.width - 1) / reduced.width;
            double error = 0;
            std::size_t count = 0;
            // The last row and column are left out because their blocks would reach past the whole
            // image: at factor 2, column 500 would need pixels 1000 and 1001 of a row that ends at
            // 1000.
            for (std::uint32_t y = 0; y + 1 < reduced.height; ++y) {
                for (std::uint32_t x = 0; x + 1 < reduced.width; ++x) {
                    for (std::uint32_t k = 0; k < whole.componentsPerPixel; ++k) {
                        double sum = 0;
                        for (std::uint32_t j = 0; j < factor; ++j) {
                            for (std::uint32_t i = 0; i < factor; ++i) {
                                sum += whole.row(y * factor + j)[(x * factor + i) * whole.componentsPerPixel + k];
                            }
                        }
                        error += std::abs(sum / (factor * factor) - reduced.row(y)[x * reduced.componentsPerPixel + k]);
                        ++count;
                    }
                }
            }
            // The bound is on the mean difference over all samples compared, so single samples may
            // be further off.
            EXPECT_LT(error / double(count), 3.0);
        }
    }
}

TEST(ReducedJPEG, RefusesWhatIsNoJPEGAndWhatExceedsTheMemoryLimit) {
    const Bytes png(encode(kTypePNG, {makeImage(20, 20, ColorModel::rgb, 8, false)}));
    EXPECT_THROW((void)decodeReducedJPEG(png, 10), ImageIOError);
    const Bytes jpeg(encode(kTypeJPEG, {makeImage(400, 300, ColorModel::rgb, 8, false)}));
    // A try block is used here because the error code matters, not just the exception type.
    try {
        (void)decodeReducedJPEG(jpeg, 400, 1000);
        ADD_FAILURE() << "decoded past the limit";
    } catch (const ImageIOError& error) {
        EXPECT_EQ(error.code(), ImageIOErrorCode::tooLarge);
    }
    // One eighth is 50 by 38, or 5,700 bytes at three components, which fits in 9,000; the full
    // 360,000 would not.
    EXPECT_EQ(decodeReducedJPEG(jpeg, 50, 60 * 50 * 3).width, 50u) << "the reduction is what counts";
}

} // namespace
