/*
 * Checks how image providers tell their consumers that a rectangle of their output has changed.
 * The consumers here write each call into one shared log, so a test can compare who was told, by
 * which provider, with which rectangle and in what order. The tests cover registration, broadcasts
 * whose handlers change the list, replacing a provider's image, moving a consumer between
 * providers, and a container that forwards another provider. Registration does not keep a consumer
 * alive, so a test must hold its consumers for as long as they should hear anything.
 */
#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"
#include "QuorvinImageCore/ImageGraph/StaticImageProvider.hpp"
#include "QuorvinImageCore/ImageGraph/WeakContainerNode.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qic {
namespace {

// Makes a new recipe on each call, cropped because a constant colour has no bounds of its own.
ci::Image imageProviderSolid(const cg::Rect& rect) { return ci::Image::constant({1, 0, 0, 1}).cropped(rect); }

// Records every invalidation it receives, with a name, into a shared log.
struct Event {
    std::string consumer;
    // Compared by address, so an event matches only if it came from that very provider and not
    // from one with an equal image.
    const ImageProvider* sender;
    cg::Rect rect;
    friend bool operator==(const Event&, const Event&) = default;
};

// Keeps a reference to the log, which must therefore outlive the consumer. The fixture owns the
// log and the tests hold their consumers in local variables, so that order holds.
class RecordingConsumer : public ImageConsumer {
public:
    RecordingConsumer(std::string name, std::vector<Event>& log) : m_name(std::move(name)), m_log(log) {}
    void invalidateInputImage(ImageProvider& sender, const cg::Rect& rect) override {
        // The event is logged before the hook runs, so a hook that changes the list or drops
        // consumers cannot affect this entry.
        m_log.push_back({m_name, &sender, rect});
        if (onInvalidate) {
            onInvalidate();
        }
    }
    // Optional hook that lets a test change the graph in the middle of a broadcast.
    std::function<void()> onInvalidate;

private:
    std::string m_name;
    std::vector<Event>& m_log;
};

class ProviderGraph : public ::testing::Test {
protected:
    // The returned pointer is the only owner, so resetting it in a test destroys the consumer even
    // while it is registered.
    std::shared_ptr<RecordingConsumer> consumer(const std::string& name) {
        return std::make_shared<RecordingConsumer>(name, log);
    }
    // Reduces the log to names in the order of the calls, for tests where sender and rectangle do
    // not matter.
    std::vector<std::string> recipients() const {
        std::vector<std::string> names;
        for (const auto& e : log) {
            names.push_back(e.consumer);
        }
        return names;
    }

    std::vector<Event> log;
    StaticImageProvider provider{Image::image(imageProviderSolid({0, 0, 10, 10}))};
};

TEST_F(ProviderGraph, RegistrationIsByIdentityAndKeepsOrder) {
    auto a = consumer("a"), b = consumer("b");
    provider.addImageConsumer(a);
    provider.addImageConsumer(b);
    // Adding a again must neither create a second entry nor move it behind b.
    provider.addImageConsumer(a);
    ASSERT_EQ(provider.imageConsumers().size(), 2u);

    provider.broadcastOutputImageChange({1, 2, 3, 4});
    EXPECT_EQ(recipients(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(log[0], (Event{"a", &provider, {1, 2, 3, 4}}));

    // Taking a off and adding it again does lose its place, so b now comes first.
    provider.removeImageConsumer(*a);
    provider.addImageConsumer(a);
    log.clear();
    provider.broadcastOutputImageChange({0, 0, 1, 1});
    EXPECT_EQ(recipients(), (std::vector<std::string>{"b", "a"}));

    // Removing an object that is not registered changes nothing.
    auto stranger = consumer("stranger");
    provider.removeImageConsumer(*stranger);
    EXPECT_EQ(provider.imageConsumers().size(), 2u);
}

TEST_F(ProviderGraph, DeadConsumersAreSkippedAndTheirBoxesStay) {
    auto a = consumer("a"), b = consumer("b"), c = consumer("c");
    provider.addImageConsumer(a);
    provider.addImageConsumer(b);
    provider.addImageConsumer(c);
    // Destroys the consumer without taking it off, which leaves an empty box in the list.
    b.reset();
    // Removing c must not sweep out the dead entry as well: three boxes less c leaves a and the
    // empty box of b at index 1.
    provider.removeImageConsumer(*c);
    ASSERT_EQ(provider.imageConsumers().size(), 2u);
    EXPECT_EQ(provider.imageConsumers()[1].value(), nullptr);

    provider.broadcastOutputImageChange({0, 0, 1, 1});
    EXPECT_EQ(recipients(), (std::vector<std::string>{"a"}));
    // A broadcast passes over the empty box but does not remove it either.
    EXPECT_EQ(provider.imageConsumers().size(), 2u);
}

TEST_F(ProviderGraph, SwitchedOffBroadcastsAreDroppedNotReplayed) {
    auto a = consumer("a");
    provider.addImageConsumer(a);
    provider.setBroadcastingImageChanges(false);
    provider.broadcastOutputImageChange({0, 0, 1, 1});
    provider.setBroadcastingImageChanges(true);
    // Checked after switching back on, so it covers both the broadcast made while off and a
    // possible replay.
    EXPECT_TRUE(log.empty());
    provider.broadcastOutputImageChange({5, 5, 1, 1});
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rect, cg::Rect(5, 5, 1, 1));
}

TEST_F(ProviderGraph, ABroadcastGoesToTheListAsItWasWhenItStarted) {
    auto a = consumer("a"), b = consumer("b"), late = consumer("late");
    provider.addImageConsumer(a);
    provider.addImageConsumer(b);
    // Runs while a is being told, before b's turn. Telling b regardless and leaving out late shows
    // that the broadcast works from the list as it stood at the start.
    a->onInvalidate = [&] {
        provider.addImageConsumer(late);
        provider.removeImageConsumer(*b);
    };
    provider.broadcastOutputImageChange({0, 0, 1, 1});
    EXPECT_EQ(recipients(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(provider.imageConsumers().size(), 2u); // a and late
}

// However many consumers there are: each consumer of the list as it was hears a broadcast once,
// in order, while the first one's handler adds one, takes the last one off and lets the second
// one go; the one let go is not told, the one taken off still is, the one added is not.
TEST_F(ProviderGraph, EveryListSizeHearsTheListAsItWasAndSkipsTheDead) {
    // Small counts make the roles overlap. With 1, the handler takes off the very consumer it runs
    // for; with 2, the second is also the last; from 3 on, the second, dropped one and the last,
    // removed one are different objects.
    for (std::size_t count = 1; count <= 9; ++count) {
        SCOPED_TRACE(count);
        log.clear();
        // A new provider for each count, so no registrations carry over from the round before.
        StaticImageProvider sender{Image::image(imageProviderSolid({0, 0, 10, 10}))};
        std::vector<std::shared_ptr<RecordingConsumer>> consumers;
        for (std::size_t i = 0; i < count; ++i) {
            consumers.push_back(consumer(std::to_string(i)));
            sender.addImageConsumer(consumers.back());
        }
        const auto late = consumer("late");
        consumers[0]->onInvalidate = [&] {
            sender.addImageConsumer(late);
            sender.removeImageConsumer(*consumers.back());
            if (consumers.size() > 2) {
                // This drops the last owner in the middle of the broadcast. Index 1 is missing
                // from the expected names, so whatever the broadcast iterates over must not keep
                // its consumers alive.
                consumers[1].reset();
            }
        };
        sender.broadcastOutputImageChange({2, 3, 4, 5});
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < count; ++i) {
            // For a count of 3 this expects 0 and 2: 1 is gone by its turn, while 2 was taken off
            // but is still told.
            if (i != 1 || count <= 2) {
                expected.push_back(std::to_string(i));
            }
        }
        EXPECT_EQ(recipients(), expected);
        for (const Event& e : log) {
            EXPECT_EQ(e.sender, &sender);
            EXPECT_EQ(e.rect, cg::Rect(2, 3, 4, 5));
        }
        // The handler refers to locals of this round, so it is dropped before they go out of
        // scope.
        consumers[0]->onInvalidate = nullptr;
    }
}

TEST_F(ProviderGraph, NullAndEmptyRectanglesArePassedAsGiven) {
    auto a = consumer("a");
    provider.addImageConsumer(a);
    provider.broadcastOutputImageChange(cg::Rect::null());
    // An empty rectangle still has a position, and 100, 100 must arrive unchanged, not be dropped
    // or turned into the null rectangle.
    provider.broadcastOutputImageChange({100, 100, 0, 0});
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].rect.isNull());
    EXPECT_EQ(log[1].rect, cg::Rect(100, 100, 0, 0));
}

TEST_F(ProviderGraph, StaticProviderAnnouncesOldThenNewExtent) {
    auto a = consumer("a");
    provider.addImageConsumer(a);
    const Image larger = Image::image(imageProviderSolid({-5, 0, 30, 20}));
    // Replacing the image sends two broadcasts, so consumers can refresh both the area the old
    // image covered and the area of the new one. Neither rectangle is merged with the other.
    provider.setImage(larger);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rect, cg::Rect(0, 0, 10, 10));
    EXPECT_EQ(log[1].rect, cg::Rect(-5, 0, 30, 20));
    EXPECT_EQ(provider.outputImageExtent(), larger.extent());
    EXPECT_EQ(provider.outputImage(RenderContext::preview()), larger);
}

// A consumer moved from slot to slot hears only the provider its slot holds; a provider that is
// gone, or none, is passed over.
TEST_F(ProviderGraph, AMovedConsumerHearsOnlyTheProviderItsSlotHolds) {
    auto a = consumer("a");
    auto first = std::make_shared<StaticImageProvider>(Image::empty());
    auto second = std::make_shared<StaticImageProvider>(Image::empty());
    // The slot does not own its provider, so it can expire between two moves.
    std::weak_ptr<ImageProvider> slot;
    // Clears the log, broadcasts from p, and tells whether a received it. p must not be null.
    const auto heard = [&](const std::shared_ptr<StaticImageProvider>& p) {
        log.clear();
        p->broadcastOutputImageChange({0, 0, 1, 1});
        return !log.empty();
    };

    moveImageConsumer(a, slot, first);
    EXPECT_EQ(slot.lock(), first);
    EXPECT_TRUE(heard(first));
    // Moving has to take the consumer off the provider found in the slot before the slot is
    // overwritten, or first would go on telling a about its changes.
    moveImageConsumer(a, slot, second);
    EXPECT_EQ(slot.lock(), second);
    EXPECT_FALSE(heard(first));
    EXPECT_TRUE(first->imageConsumers().empty());
    EXPECT_TRUE(heard(second));
    // A null target only detaches: the slot ends up empty and second loses its consumer.
    moveImageConsumer(a, slot, nullptr);
    EXPECT_TRUE(slot.expired());
    EXPECT_FALSE(heard(second));

    moveImageConsumer(a, slot, first);
    // Destroys the provider while the slot still refers to it. The next move then finds nothing to
    // deregister from and must still register with second.
    first.reset();
    EXPECT_TRUE(slot.expired());
    moveImageConsumer(a, slot, second);
    EXPECT_TRUE(heard(second));
    EXPECT_EQ(second->imageConsumers().size(), 1u);
}

TEST_F(ProviderGraph, WeakContainerForwardsItsProvider) {
    auto container = WeakContainerNode::make();
    // Without a provider the container answers with the null rectangle and the empty image.
    EXPECT_TRUE(container->outputImageExtent().isNull());
    EXPECT_EQ(container->outputImage(RenderContext::defaultContext()), Image::empty());

    auto a = consumer("a");
    // Registered before the provider is set, so that the announcement made by setting it is seen.
    container->addImageConsumer(a);
    auto source = std::make_shared<StaticImageProvider>(Image::mask(imageProviderSolid({0, 0, 8, 8})));
    container->setImageProvider(source);
    // One event, because there was no old extent to announce. The sender is the container and not
    // the source, since the consumer is registered with the container.
    EXPECT_EQ(log, (std::vector<Event>{{"a", container.get(), {0, 0, 8, 8}}}));
    ASSERT_EQ(source->imageConsumers().size(), 1u);
    // The container registers itself with its provider, and that is how later changes reach it.
    EXPECT_EQ(source->imageConsumers()[0].value().get(), container.get());
    EXPECT_EQ(container->outputImage(RenderContext::defaultContext()), source->image());
    EXPECT_EQ(container->outputImageExtent(), cg::Rect(0, 0, 8, 8));

    // Changes of the provider reach the container's consumers unchanged.
    log.clear();
    source->broadcastOutputImageChange({1.5, 2, 3, 4});
    EXPECT_EQ(log, (std::vector<Event>{{"a", container.get(), {1.5, 2, 3, 4}}}));

    // The same provider again: no registration, no broadcast.
    log.clear();
    container->setImageProvider(source);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(source->imageConsumers().size(), 1u);

    // A new provider: the old extent, then the new one; the old provider lets go.
    auto next = std::make_shared<StaticImageProvider>(Image::image(imageProviderSolid({0, 0, 20, 2})));
    container->setImageProvider(next);
    EXPECT_EQ(log, (std::vector<Event>{{"a", container.get(), {0, 0, 8, 8}}, {"a", container.get(), {0, 0, 20, 2}}}));
    EXPECT_TRUE(source->imageConsumers().empty());
    EXPECT_EQ(next->imageConsumers().size(), 1u);

    // Clearing announces the old extent only.
    log.clear();
    container->setImageProvider(nullptr);
    EXPECT_EQ(log, (std::vector<Event>{{"a", container.get(), {0, 0, 20, 2}}}));
    // Clearing an already empty container must stay silent, so the log keeps its one event.
    container->setImageProvider(nullptr);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(ProviderGraph, WeakContainerKeepsItsProviderAlive) {
    auto container = WeakContainerNode::make();
    // Observes the provider without owning it. Once the block ends, the container is the only
    // owner left.
    std::weak_ptr<StaticImageProvider> watched;
    {
        auto source = std::make_shared<StaticImageProvider>(Image::empty());
        watched = source;
        container->setImageProvider(source);
    }
    EXPECT_FALSE(watched.expired());
}

TEST(WeakContainerNodeDeathTest, AForeignSenderIsAWiringError) {
    auto container = WeakContainerNode::make();
    StaticImageProvider stranger(Image::empty());
    // With no provider set, any sender is foreign and ends the process.
    EXPECT_DEATH(container->invalidateInputImage(stranger, {0, 0, 1, 1}),
                 "WeakContainerNode is not listening to sender of type StaticImageProvider\\.");
    // The provider set here has the same type as the stranger, so the check has to compare the
    // object itself and not its type.
    container->setImageProvider(std::make_shared<StaticImageProvider>(Image::empty()));
    EXPECT_DEATH(container->invalidateInputImage(stranger, {0, 0, 1, 1}),
                 "WeakContainerNode is not listening to sender of type StaticImageProvider\\.");
}

} // namespace
} // namespace qic
