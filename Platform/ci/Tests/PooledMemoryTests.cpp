#include "Platform/ci/Cache_p.hpp"
#include "Platform/ci/Context.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace {

using ci::PooledBlock;
using ci::PooledMemory;

constexpr std::size_t kMiB = std::size_t(1) << 20;

// Blocks made at once (so none is the pool's again) and let go in the order made.
std::vector<std::unique_ptr<PooledBlock>> blocksOf(PooledMemory kind, const std::vector<std::size_t>& sizes) {
    std::vector<std::unique_ptr<PooledBlock>> blocks;
    for (const std::size_t size : sizes) {
        blocks.push_back(std::make_unique<PooledBlock>(kind, size));
    }
    return blocks;
}

std::vector<const std::byte*> addressesOf(const std::vector<std::unique_ptr<PooledBlock>>& blocks) {
    std::vector<const std::byte*> addresses;
    for (const auto& block : blocks) {
        addresses.push_back(block->data());
    }
    return addresses;
}

// Which block a request is served from, in each class: a tile only by a block of its own size,
// the newest first; a render buffer by the smallest block large enough. The other class's
// blocks are never taken.
TEST(PooledMemory, EachClassServesARequestFromItsOwnBlocksByItsOwnFit) {
    struct Case {
        const char* name;
        PooledMemory kind;
        std::vector<std::size_t> kept; // let go in this order
        std::size_t asked;
        int servedBy; // index into kept, or -1 for fresh memory
    };
    const Case cases[] = {
        {"a tile of a kept size", PooledMemory::tile, {40000, 50000, 40000}, 40000, 2},
        {"a tile smaller than every kept one", PooledMemory::tile, {40000, 50000}, 30000, -1},
        {"a tile larger than every kept one", PooledMemory::tile, {40000, 50000}, 60000, -1},
        {"a buffer: the smallest large enough", PooledMemory::renderBuffer, {3 * kMiB, kMiB, 2 * kMiB}, 900000, 1},
        {"a buffer between kept sizes", PooledMemory::renderBuffer, {3 * kMiB, kMiB, 2 * kMiB}, kMiB + 1, 2},
        {"a buffer larger than every kept one", PooledMemory::renderBuffer, {kMiB, 2 * kMiB}, 3 * kMiB, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ci::releasePooledTileMemory();
        auto kept = blocksOf(c.kind, c.kept);
        const auto addresses = addressesOf(kept);
        // Blocks of the other class with the asked size must not serve.
        auto others = blocksOf(c.kind == PooledMemory::tile ? PooledMemory::renderBuffer : PooledMemory::tile,
                               {c.asked, c.asked});
        const auto otherAddresses = addressesOf(others);
        kept.clear();
        others.clear();
        std::size_t keptBytes = 0;
        for (const std::size_t size : c.kept) {
            keptBytes += size;
        }
        EXPECT_EQ(ci::pooledBytes(c.kind), keptBytes);

        const PooledBlock taken(c.kind, c.asked);
        ASSERT_NE(taken.data(), nullptr);
        for (const std::byte* other : otherAddresses) {
            EXPECT_NE(taken.data(), other);
        }
        if (c.servedBy >= 0) {
            EXPECT_EQ(taken.data(), addresses[static_cast<std::size_t>(c.servedBy)]);
            EXPECT_EQ(ci::pooledBytes(c.kind), keptBytes - c.kept[static_cast<std::size_t>(c.servedBy)]);
        } else {
            EXPECT_EQ(ci::pooledBytes(c.kind), keptBytes);
        }
    }
    ci::releasePooledTileMemory();
}

// Each class keeps within its limits: tiles up to the cache's pooled bytes, the oldest going
// first; render buffers eight at most of up to 4 MiB, the smallest going first. Releasing the
// pooled memory empties both.
TEST(PooledMemory, EachClassKeepsWithinItsLimitsAndReleaseEmptiesBoth) {
    ci::releasePooledTileMemory();
    const std::size_t tileBytes = 2 * kMiB;
    const std::size_t tilesKept = ci::IntermediateCache::kPooledBytes / tileBytes;
    {
        auto tiles = blocksOf(PooledMemory::tile, std::vector<std::size_t>(tilesKept + 3, tileBytes));
        const auto addresses = addressesOf(tiles);
        tiles.clear();
        EXPECT_EQ(ci::pooledBytes(PooledMemory::tile), tilesKept * tileBytes);
        // The newest is taken first; the three oldest went.
        const PooledBlock newest(PooledMemory::tile, tileBytes);
        EXPECT_EQ(newest.data(), addresses.back());
        // A tile larger than the whole pool is not kept.
        { const PooledBlock huge(PooledMemory::tile, ci::IntermediateCache::kPooledBytes + 4); }
        EXPECT_EQ(ci::pooledBytes(PooledMemory::tile), (tilesKept - 1) * tileBytes);
    }

    struct BufferCase {
        const char* name;
        std::vector<std::size_t> given;
        std::size_t keptBytes;
    };
    const BufferCase buffers[] = {
        {"nine: the smallest goes",
         {kMiB, 2 * kMiB, 3 * kMiB, 4 * kMiB, 100, 200, 300, 400, 500},
         10 * kMiB + 200 + 300 + 400 + 500},
        {"a ninth smaller than all is not kept", {900, 800, 700, 600, 500, 400, 300, 200, 100}, 4400},
        {"larger than 4 MiB is not kept", {4 * kMiB + 1, kMiB}, kMiB},
    };
    for (const BufferCase& c : buffers) {
        SCOPED_TRACE(c.name);
        ci::releasePooledTileMemory();
        blocksOf(PooledMemory::renderBuffer, c.given).clear();
        EXPECT_EQ(ci::pooledBytes(PooledMemory::renderBuffer), c.keptBytes);
    }

    blocksOf(PooledMemory::tile, {tileBytes, tileBytes}).clear();
    ASSERT_GT(ci::pooledBytes(PooledMemory::tile), 0u);
    ASSERT_GT(ci::pooledBytes(PooledMemory::renderBuffer), 0u);
    ci::releasePooledTileMemory();
    EXPECT_EQ(ci::pooledBytes(PooledMemory::tile), 0u);
    EXPECT_EQ(ci::pooledBytes(PooledMemory::renderBuffer), 0u);
}

} // namespace
