/*
 * Places a mask node between two static providers and a consumer that records the rectangles it is
 * told to redraw. The tests check what the node outputs with and without its inputs, and which
 * invalidations it passes on. Since wiring the inputs can broadcast too, a test clears the log
 * before the step it measures.
 */
#include "QuorvinImageCore/ImageGraph/StaticImageProvider.hpp"
#include "QuorvinImageCore/ImageOperations/MaskImageNode.hpp"
#include "QuorvinImageCore/Tests/FilterTestSupport.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qic {
namespace {

// Keeps the rectangles in the order they arrive, so that both the number and the sequence of
// broadcasts can be compared. The sender is not recorded.
class MaskRectLog : public ImageConsumer {
public:
    void invalidateInputImage(ImageProvider&, const cg::Rect& rect) override { rects.push_back(rect); }
    std::vector<cg::Rect> rects;
};

// Each test gets a fresh node, a red 10 by 10 picture and a white mask over its left half, columns
// 0 to 4.
class MaskNode : public ::testing::Test {
protected:
    void SetUp() override { node->addImageConsumer(log); }
    std::shared_ptr<MaskImageNode> node = MaskImageNode::make();
    std::shared_ptr<MaskRectLog> log = std::make_shared<MaskRectLog>();
    std::shared_ptr<StaticImageProvider> image =
        std::make_shared<StaticImageProvider>(Image::image(test::patch({1, 0, 0, 1}, {0, 0, 10, 10})));
    std::shared_ptr<StaticImageProvider> mask =
        std::make_shared<StaticImageProvider>(Image::mask(test::patch(ci::Color::white(), {0, 0, 5, 10})));
};

TEST_F(MaskNode, WithoutImageInputShowsTheWhiteMaskAndIgnoresInvalidations) {
    EXPECT_TRUE(node->outputImageExtent().isNull());
    EXPECT_EQ(node->outputImage(RenderContext::defaultContext()), Image::emptyMask());
    node->setInputMaskProvider(mask);
    log->rects.clear();
    // The mask is a known sender, but without a picture there is no output to redraw, so nothing
    // is forwarded.
    node->invalidateInputImage(*mask, {0, 0, 1, 1});
    EXPECT_TRUE(log->rects.empty());
}

TEST_F(MaskNode, MasksTheImageWhileTurnedOnAndForwardsMaskChangesClipped) {
    node->setInputImageProvider(image);
    node->setInputMaskProvider(mask);
    const auto on = test::render(node->outputImage(RenderContext::defaultContext()).ciImage(), {0, 0, 10, 10});
    EXPECT_FLOAT_EQ(on.at(2, 2)[3], 1);
    EXPECT_FLOAT_EQ(on.at(7, 2)[3], 0);
    EXPECT_EQ(node->outputImage(RenderContext::defaultContext()).intent(), Image::Intent::image);

    log->rects.clear();
    node->setMaskTurnedOn(false);
    // With the mask off, the picture passes through unchanged.
    EXPECT_EQ(node->outputImage(RenderContext::defaultContext()), image->image());
    node->invalidateInputImage(*mask, {5, 5, 20, 20});
    node->invalidateInputImage(*image, {5, 5, 20, 20});
    const cg::Rect extent(0, 0, 10, 10);
    // Turning the mask off sends the node's extent twice. The mask's change is then cut to that
    // extent, from 20 by 20 down to 5 by 5, even though the mask is off, while the picture's own
    // change passes through unclipped.
    EXPECT_EQ(log->rects, (std::vector<cg::Rect>{extent, extent, {5, 5, 5, 5}, {5, 5, 20, 20}}));
}

TEST_F(MaskNode, SettingTheFlagOrAnInputBroadcastsOnlyWhenItShould) {
    node->setInputImageProvider(image);
    log->rects.clear();
    // The flag is already on, yet setting it broadcasts again; there is no shortcut for an equal
    // value.
    node->setMaskTurnedOn(true);
    EXPECT_EQ(log->rects.size(), 2u);
    log->rects.clear();
    // Setting the same provider again is a no-op: it sends nothing and does not register the node
    // a second time.
    node->setInputImageProvider(image);
    EXPECT_TRUE(log->rects.empty());
    EXPECT_EQ(image->imageConsumers().size(), 1u);
    node->setInputImageProvider(nullptr);
    // The old extent comes first so that the vanished area is redrawn, then the new one, which is
    // null without a picture.
    EXPECT_EQ(log->rects, (std::vector<cg::Rect>{{0, 0, 10, 10}, cg::Rect::null()}));
    EXPECT_TRUE(image->imageConsumers().empty());
}

TEST_F(MaskNode, AnInvalidationFromAStrangerIsAWiringError) {
    node->setInputImageProvider(image);
    // Never set as an input, so the node cannot tell which of its inputs changed and stops with a
    // message naming the sender's type.
    StaticImageProvider stranger(Image::empty());
    EXPECT_DEATH(node->invalidateInputImage(stranger, {0, 0, 1, 1}),
                 "MaskImageNode does not listen to changes of this sender StaticImageProvider.");
}

} // namespace
} // namespace qic
