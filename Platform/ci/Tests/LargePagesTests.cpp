#include "Platform/ci/LargePages.hpp"
#include "Platform/ci/Tests/ResidentPagesTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Above what the allocator may keep at the top of its heap (twice its largest mapping threshold,
// 64 MiB): always fresh pages. At 48 MiB a block came back resident once earlier tests of the
// same process had raised the threshold, the heap's top holding that much.
constexpr std::size_t kBlock = std::size_t{96} << 20;

TEST(LargeBlockReserve, TheBlockOfItsSizeIsHandedOutOnceZeroedAndAnotherSizeGetsNothing) {
    ci::reserveZeroedLargeBlock(kBlock);
    EXPECT_EQ(ci::takeReservedZeroedLargeBlock(kBlock - 1), nullptr);
    auto* block = static_cast<unsigned char*>(ci::takeReservedZeroedLargeBlock(kBlock));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(ci::takeReservedZeroedLargeBlock(kBlock), nullptr);
    EXPECT_TRUE(std::all_of(block, block + kBlock, [](unsigned char b) { return b == 0; }));
    block[kBlock - 1] = 7;
    std::free(block);

    // A new reserve replaces one not taken; a release leaves nothing to take.
    ci::reserveZeroedLargeBlock(kBlock);
    ci::reserveZeroedLargeBlock(kBlock - 4096);
    EXPECT_EQ(ci::takeReservedZeroedLargeBlock(kBlock), nullptr);
    ci::releaseReservedZeroedLargeBlock();
    EXPECT_EQ(ci::takeReservedZeroedLargeBlock(kBlock - 4096), nullptr);
    { const ci::ScopedZeroedLargeBlockReserve scoped(kBlock); }
    EXPECT_EQ(ci::takeReservedZeroedLargeBlock(kBlock), nullptr);
}

TEST(LargeBlockReserve, TheTakenBlocksPagesAreAlreadyMappedIn) {
    if (!citest::systemPopulatesOnRequest()) {
        GTEST_SKIP() << "the system does not map pages in on request";
    }
    // A block made the plain way has none of its pages until they are written.
    void* plain = ci::zeroedLargeBlock(kBlock);
    ASSERT_NE(plain, nullptr);
    EXPECT_LT(citest::residentShare(plain, kBlock), 0.1);
    std::free(plain);

    ci::reserveZeroedLargeBlock(kBlock);
    void* block = ci::takeReservedZeroedLargeBlock(kBlock);
    ASSERT_NE(block, nullptr);
    EXPECT_GT(citest::residentShare(block, kBlock), 0.99);
    std::free(block);
}

} // namespace
