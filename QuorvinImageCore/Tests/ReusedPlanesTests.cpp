#include "QuorvinImageCore/PixelModel/ReusedPlanes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace qic {
namespace {

// A save passes its planes from layer to layer: the same memory comes back for a plane that
// fits, never more than one layer's planes are kept, and nothing outlives the save.
TEST(ReusedPlanes, KeepsOneLayersPlanesForTheNextOnlyWhileASaveLasts) {
    constexpr std::size_t plane = std::size_t{1} << 20;
    {
        auto loose = ReusedPlanes::take(plane);
        ReusedPlanes::give(std::move(loose), plane);
        EXPECT_EQ(ReusedPlanes::keptBytes(), 0u) << "kept without a save";
    }
    {
        const ReusedPlanes save;
        std::vector<const std::uint8_t*> given;
        for (int i = 0; i < 4; ++i) {
            auto bytes = ReusedPlanes::take(plane);
            given.push_back(bytes.get());
            ReusedPlanes::give(std::move(bytes), plane);
        }
        EXPECT_EQ(given[1], given[0]) << "the plane handed back is the one taken next";
        EXPECT_EQ(ReusedPlanes::keptBytes(), plane);

        // A smaller layer takes the kept plane; a larger one lets it go and starts afresh.
        auto smaller = ReusedPlanes::take(plane / 2);
        EXPECT_EQ(smaller.get(), given[0]);
        EXPECT_EQ(ReusedPlanes::keptBytes(), 0u);
        ReusedPlanes::give(std::move(smaller), plane);
        auto larger = ReusedPlanes::take(plane * 2);
        EXPECT_EQ(ReusedPlanes::keptBytes(), 0u) << "a plane no layer fits is not kept beside a new one";
        ReusedPlanes::give(std::move(larger), plane * 2);

        // Never more than one layer's channels (five) are kept.
        std::vector<std::unique_ptr<std::uint8_t[]>> layer;
        for (int i = 0; i < 7; ++i) {
            layer.push_back(ReusedPlanes::take(plane));
        }
        for (auto& bytes : layer) {
            ReusedPlanes::give(std::move(bytes), plane);
        }
        EXPECT_EQ(ReusedPlanes::keptBytes(), 5 * plane);
        { const ReusedPlanes overlapping; }
        EXPECT_EQ(ReusedPlanes::keptBytes(), 5 * plane) << "another save's end leaves this one's planes";
    }
    EXPECT_EQ(ReusedPlanes::keptBytes(), 0u) << "the save's end frees them";
}

} // namespace
} // namespace qic
