/*
 * Checks two small holders: Weak, which refers to an object without owning it, and ValueCache, an
 * optional value that copies of a record share through a shared pointer.
 */
#include "QuorvinToolKit/Memory/ValueCache.hpp"
#include "QuorvinToolKit/Memory/Weak.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Observer {
    int id = 0;
};

TEST(Weak, DoesNotKeepItsObjectAlive) {
    auto object = std::make_shared<Observer>(Observer{7});
    qtk::Weak<Observer> box(object);
    ASSERT_EQ(box.value(), object);
    // The temporary pointer made by box.value() in the line above is already gone, so only the
    // test's own pointer is counted.
    EXPECT_EQ(object.use_count(), 1);
    object.reset();
    EXPECT_EQ(box.value(), nullptr);
}

TEST(Weak, WritingReplacesOrClearsAndOverAnyObject) {
    auto first = std::make_shared<Observer>(Observer{1});
    auto second = std::make_shared<Observer>(Observer{2});
    qtk::Weak<Observer> box;
    EXPECT_EQ(box.value(), nullptr);
    box.setValue(first);
    box.setValue(second);
    EXPECT_EQ(box.value()->id, 2);
    box.setValue(nullptr);
    EXPECT_EQ(box.value(), nullptr);

    // The string's only owner is a temporary that ends with this statement, so the second box is
    // empty from then on.
    std::vector<qtk::Weak<void>> consumers{qtk::Weak<void>(first), qtk::Weak<void>(std::make_shared<std::string>())};
    EXPECT_NE(consumers[0].value(), nullptr);
    EXPECT_EQ(consumers[1].value(), nullptr);
}

// A record with a cache that a const member fills, as the raster records use it.
struct Record {
    std::shared_ptr<qtk::ValueCache<int>> cache = qtk::ValueCache<int>::make();
    // A const member may fill the cache because the record's constness covers the pointer and not
    // the box it points to. A value already in the box is returned as it stands, which is why a
    // box made with 5 gives 5 and not 42.
    int extent() const {
        if (!cache->value()) {
            cache->setValue(42);
        }
        return *cache->value();
    }
};

TEST(ValueCache, CopiesOfARecordShareTheBox) {
    const Record original;
    // The copy takes over the pointer, so a fill or a clear through either record shows in both.
    Record copy = original;
    EXPECT_FALSE(copy.cache->value());
    EXPECT_EQ(original.extent(), 42);
    EXPECT_EQ(copy.cache->value(), 42);
    copy.cache->clear();
    EXPECT_FALSE(original.cache->value());

    // A new box in one copy parts it from the others.
    copy.cache = qtk::ValueCache<int>::make(5);
    EXPECT_EQ(copy.extent(), 5);
    EXPECT_FALSE(original.cache->value());
}

TEST(ValueCache, HoldsACopyOfTheValue) {
    std::vector<int> paths{1, 2};
    qtk::ValueCache<std::vector<int>> cache(paths);
    paths.push_back(3);
    EXPECT_EQ(cache.value()->size(), 2u);
    cache.setValue(std::nullopt);
    EXPECT_FALSE(cache.value());
}

} // namespace
