// The image-graph filter's settings, presets and reset, and the wrapper that runs a
// canvas-side filter inside the graph.
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/AdjustmentFilters/InvertFilter.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/Filters/LegacyImageFilter.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageCore/ImageGraph/StaticImageProvider.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using namespace qiktest;
using fnd::plist::Dictionary;
using fnd::plist::Value;

class ImageRecorder final : public qic::ImageConsumer {
public:
    void invalidateInputImage(qic::ImageProvider&, const cg::Rect& rect) override { rects.push_back(rect); }
    std::vector<cg::Rect> rects;
};

// Darkens by its amount; its default blend mode is Screen so that defaults show in presets.
class DimmingFilter final : public qik::Filter {
public:
    static std::shared_ptr<DimmingFilter> make() {
        auto f = std::shared_ptr<DimmingFilter>(new DimmingFilter);
        f->m_amount = 0.5;
        f->finishCreation();
        return f;
    }
    std::string_view name() const override { return "Dimming"; }
    qik::FilterApplication application() const override { return qik::FilterApplication::imageGraph; }
    qic::BlendMode defaultBlendMode() const override { return qic::BlendMode::screen; }
    double amount() const { return m_amount; }
    void setAmount(double amount) {
        m_amount = amount;
        ownSettingDidChange();
    }
    Dictionary presetProperties(bool includingDefaults) const override {
        Dictionary d = Filter::presetProperties(includingDefaults);
        d.set("Amount", m_amount);
        return d;
    }
    void setPresetProperties(const Dictionary& properties) override {
        Filter::setPresetProperties(properties);
        if (const auto* v = properties.find("Amount"); v && v->is<double>()) {
            setAmount(*v->getIf<double>());
        }
    }

    ci::Image filteredImage(const ci::Image& input) const override { return input; }
    std::shared_ptr<qik::Filter> copy() const override { return make(); }

private:
    DimmingFilter() = default;
    double m_amount = 0;
};

class ImageFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        filter->setUndoManager(&undo);
        filter->setInputImageProvider(input);
        filter->addImageConsumer(recorder);
        recorder->rects.clear();
    }
    void TearDown() override { filter->setUndoManager(nullptr); }

    fnd::UndoManager undo;
    std::shared_ptr<qic::StaticImageProvider> input =
        std::make_shared<qic::StaticImageProvider>(qic::Image::image(solid({1, 0, 0, 1}, {0, 0, 6, 6})));
    std::shared_ptr<DimmingFilter> filter = DimmingFilter::make();
    std::shared_ptr<ImageRecorder> recorder = std::make_shared<ImageRecorder>();
};

TEST_F(ImageFilterTest, AnEqualTitleStillRegistersUndoAndPosts) {
    Counter posts(qik::Filter::settingsDidChangeNotification, filter.get());
    filter->setTitle("Dim");
    undo.runLoopCycle();
    filter->setTitle("Dim");
    undo.runLoopCycle();
    EXPECT_EQ(posts.count, 2);
    EXPECT_EQ(undo.undoActionName(), "Change Filter Name");
    undo.undo();
    EXPECT_EQ(filter->title(), "Dim");
    undo.undo();
    EXPECT_FALSE(filter->title());
}

TEST_F(ImageFilterTest, OpacityIsClampedAndOnlyAChangeIsRecordedAnnouncedAndPosted) {
    Counter blending(qik::Filter::blendingDidChangeNotification, filter.get());
    Counter properties(qik::Filter::settingsDidChangeNotification, filter.get());
    const struct {
        double set;
        double stored;
        int posts;
    } cases[] = {{1.7, 1, 0}, {-0.2, 0, 1}, {std::numeric_limits<double>::quiet_NaN(), 0, 1}, {0.6, 0.6, 2}};
    for (const auto& c : cases) {
        filter->setOpacity(c.set);
        undo.runLoopCycle();
        EXPECT_DOUBLE_EQ(filter->opacity(), c.stored) << c.set;
        EXPECT_EQ(blending.count, c.posts) << c.set;
    }
    EXPECT_EQ(properties.count, 2);
    EXPECT_EQ(recorder->rects, (std::vector<cg::Rect>{{0, 0, 6, 6}, {0, 0, 6, 6}}));
    EXPECT_EQ(undo.undoActionName(), "Change Filter Density");
    undo.undo();
    EXPECT_DOUBLE_EQ(filter->opacity(), 0);

    filter->setBlendMode(qic::BlendMode::screen);
    EXPECT_EQ(blending.count, 3) << "undo posted; the default mode again posts nothing";
    filter->setBlendMode(qic::BlendMode::multiply);
    EXPECT_EQ(blending.count, 4);
}

TEST_F(ImageFilterTest, PresetsResetAndAnotherUndoManager) {
    EXPECT_EQ(filter->presetProperties(false), (Dictionary{{"Type", "Dimming"}, {"Amount", 0.5}}));
    EXPECT_EQ(filter->presetProperties(true),
              (Dictionary{{"Type", "Dimming"},
                          {"Opacity", 1.0},
                          {"Blend Mode", std::string(qic::name(qic::BlendMode::screen))},
                          {"Amount", 0.5}}));
    EXPECT_EQ(filter->presetIdentifier(), "com.quorvin-it.QuorvinImageKit.Filter.Dimming");

    filter->setTitle("Mine");
    filter->setAmount(0.9);
    try {
        filter->setPresetProperties({{"Opacity", 0.3}, {"Blend Mode", "Nonsense"}, {"Amount", 0.1}});
        ADD_FAILURE() << "no error";
    } catch (const fnd::CocoaError& error) {
        EXPECT_EQ(error.code(), fnd::CocoaError::Code::fileReadCorruptFile);
    }
    EXPECT_DOUBLE_EQ(filter->opacity(), 0.3);
    EXPECT_DOUBLE_EQ(filter->amount(), 0.9);
    filter->reset();
    EXPECT_DOUBLE_EQ(filter->opacity(), 1);
    EXPECT_DOUBLE_EQ(filter->amount(), 0.5) << "the kind's defaults were set before the capture";
    EXPECT_EQ(filter->title(), "Mine");

    // A new manager takes over; the old one loses the filter's actions.
    undo.runLoopCycle();
    ASSERT_TRUE(undo.canUndo());
    fnd::UndoManager other;
    filter->setUndoManager(&other);
    EXPECT_FALSE(undo.canUndo());
    filter->setUndoManager(nullptr);
}

TEST(LegacyImageFilter, RunsTheWrappedFilterAndAnswersForIt) {
    auto page = qik::Page::make();
    page->setSize({10, 10});
    auto node = qik::LegacyImageFilter<qik::InvertFilter>::make();
    node->legacyFilter()->setPage(page);
    auto input =
        std::make_shared<qic::StaticImageProvider>(qic::Image::image(solid({0.2f, 0.4f, 0.6f, 1}, {0, 0, 4, 4})));
    node->setInputImageProvider(input);
    expectPixelNear(pixel(node->outputImage({}), 1, 1), {0.8f, 0.6f, 0.4f, 1});
    EXPECT_EQ(node->name(), "Invert");
    EXPECT_EQ(node->presetIdentifier(), node->legacyFilter()->presetIdentifier());
    EXPECT_TRUE(node->hasResetButton());
    EXPECT_FALSE(node->supportsReplaceBlendMode());
    EXPECT_EQ(node->outputExtent({1, 1, 2, 2}), (cg::Rect{1, 1, 2, 2}));
}

} // namespace
