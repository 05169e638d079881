#include "QuorvinImageCore/ImageGraph/RecipeBuild.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace qic {
namespace {

// An image told apart by its node: each make() gives a new one.
struct Maker {
    int made = 0;
    ci::Image operator()() {
        ++made;
        return ci::Image::constant({0.5, 0.25, 0.125, 1}).cropped({0, 0, double(made), 1});
    }
};

ci::Image imageOf(const void* owner, int variant, Maker& maker) {
    return RecipeBuild::image(owner, variant, [&] { return maker(); });
}

// Inside one build an owner's image is made once for each variant and handed out again; no
// build, a closed build or another owner or variant makes it anew, so a change between builds
// always shows in the next one.
TEST(RecipeBuild, KeepsAnImageForTheOpenBuildOnly) {
    const int first = 0, second = 0;
    Maker maker;
    const ci::Image loose = imageOf(&first, 0, maker);
    EXPECT_NE(imageOf(&first, 0, maker), loose) << "no build keeps nothing";
    EXPECT_EQ(maker.made, 2);

    std::optional<ci::Image> kept;
    {
        const RecipeBuild build;
        kept = imageOf(&first, 0, maker);
        EXPECT_EQ(imageOf(&first, 0, maker), *kept);
        EXPECT_NE(imageOf(&first, 1, maker), *kept) << "another variant";
        EXPECT_NE(imageOf(&second, 0, maker), *kept) << "another owner";
        EXPECT_EQ(maker.made, 5);
        {
            // A build opened inside joins the outer one, and its end leaves what was kept.
            const RecipeBuild inner;
            EXPECT_EQ(imageOf(&first, 0, maker), *kept);
        }
        EXPECT_EQ(imageOf(&first, 0, maker), *kept);
        EXPECT_EQ(maker.made, 5);
    }
    const RecipeBuild next;
    EXPECT_NE(imageOf(&first, 0, maker), *kept) << "a closed build's image is not handed out";
    EXPECT_EQ(maker.made, 6);
}

} // namespace
} // namespace qic
