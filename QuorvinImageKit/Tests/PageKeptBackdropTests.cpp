// The page keeps the composite below the layer being edited between renders. Whatever else
// changes (pixels, order, visibility, blending, masks, clipping, effects, the page itself),
// the published picture must stay exactly what a full render of the page gives.
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Effects/GlowEffect.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"

#include "Platform/ci/Context.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace qiktest;
using namespace std::chrono_literals;
using qik::Page;

// Layers in mixed modes over a page that spans several cache cells: a group (pass-through)
// and a clipping group lie below the edited layer, one layer above it.
struct Stack {
    std::shared_ptr<Page> page = Page::make();
    std::shared_ptr<qik::ContentLayer> bottom, inGroup, groupTop, base, clipped, edited, top;
    std::shared_ptr<qik::GroupLayer> group = qik::GroupLayer::make();

    Stack() {
        page->setSize({300, 280});
        page->undoManager()->disableUndoRegistration();
        bottom = layer({0.8f, 0.2f, 0.1f, 0.9f}, {0, 0, 300, 280}, qic::BlendMode::normal);
        page->rootLayer()->addLayer(group);
        inGroup = layer({0.1f, 0.6f, 0.3f, 0.7f}, {20, 10, 260, 200}, qic::BlendMode::multiply, group);
        groupTop = layer({0.2f, 0.2f, 0.9f, 0.5f}, {100, 50, 180, 200}, qic::BlendMode::screen, group);
        base = layer({0.9f, 0.9f, 0.2f, 0.8f}, {10, 60, 250, 200}, qic::BlendMode::overlay);
        clipped = layer({0.3f, 0.1f, 0.8f, 0.6f}, {0, 0, 300, 280}, qic::BlendMode::softLight);
        clipped->setClipped(true);
        edited = layer({0.2f, 0.8f, 0.8f, 0.7f}, {30, 30, 240, 220}, qic::BlendMode::difference);
        edited->setOpacity(0.7);
        top = layer({0.7f, 0.2f, 0.7f, 0.5f}, {150, 0, 150, 280}, qic::BlendMode::lighten);
        page->undoManager()->enableUndoRegistration();
    }

    std::shared_ptr<qik::ContentLayer> layer(ci::Color color, const cg::Rect& rect, qic::BlendMode mode,
                                             const std::shared_ptr<qik::GroupLayer>& into = nullptr) {
        auto made = pixelLayer(page, color, rect, into);
        made->setBlendMode(mode);
        return made;
    }
};

// A whole-canvas change of the layer: new pixels over its middle, the whole canvas announced.
void write(const qik::ContentLayer& layer, float red) {
    auto& canvas = canvasOf(layer);
    const cg::Rect rect{40, 50, 200, 170};
    canvas.setPixels(
        solid({red, 0.5f, 1 - red, 0.8f}, rect).compositedOver(*canvas.pixelBufferImage(qik::CoordinateSpace::page)),
        rect, qik::CoordinateSpace::page, 8);
    canvas.broadcastOutputImageChange(canvas.outputImageExtent());
}

std::vector<std::uint8_t> rendered(const ci::Image& image, const cg::Rect& rect) {
    static const ci::Context context(ci::ContextOptions{.cacheIntermediates = false});
    const auto w = static_cast<std::int64_t>(rect.size.width), h = static_cast<std::int64_t>(rect.size.height);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w * h * 4));
    context.render(image, rect, ci::RenderDestination::memory(out.data(), w, h, w * 4, ci::Format::RGBA8));
    return out;
}

// Waits until the published picture shows every change announced, then holds it to a full
// render of the page made the way the page's cache node makes its recipe.
void expectPictureIsTheFullRender(const Page& page, const std::string& when) {
    ASSERT_TRUE(dispatch::runMainUntil([&] { return page.outputImageCache()->currentPicture().has_value(); }, 20s))
        << when;
    const ci::Image picture = page.outputImageCache()->currentPicture()->ciImage();
    const ci::Image full = composite(page).ciImage().compositedOver(ci::Image::clear());
    EXPECT_EQ(rendered(picture, page.extent()), rendered(full, page.extent())) << when;
}

struct Case {
    std::string name;
    std::function<void(Stack&)> change;
    // The layer written before and after the change; the edited one unless said.
    std::function<std::shared_ptr<qik::ContentLayer>(Stack&)> writes = [](Stack& s) { return s.edited; };
    std::function<void(Stack&)> prepare = [](Stack&) {};
};

void paint(const std::shared_ptr<Page>& page, const qik::ContentLayer& layer, ci::Color color) {
    const cg::Rect rect{0, 0, 200, 140};
    canvasOf(layer).setPixels(solid(color, rect), rect, qik::CoordinateSpace::page, page->bitDepth());
}

TEST(PageKeptBackdrop, EveryKindOfChangeLeavesThePictureAFullRender) {
    const std::vector<Case> cases{
        {"nothing else changes", [](Stack&) {}},
        {"pixels of the layer at the bottom",
         [](Stack& s) {
             paint(s.page, *s.bottom, {0, 0, 1, 1});
         }},
        {"pixels of a layer inside a group below",
         [](Stack& s) {
             paint(s.page, *s.inGroup, {1, 1, 0, 0.5f});
         }},
        {"pixels of the clipping base below",
         [](Stack& s) {
             paint(s.page, *s.base, {0, 1, 0, 1});
         }},
        {"pixels of the layer above",
         [](Stack& s) {
             paint(s.page, *s.top, {0, 1, 1, 1});
         }},
        {"a layer below hidden", [](Stack& s) { s.bottom->setTurnedOn(false); }},
        {"a group below hidden", [](Stack& s) { s.group->setTurnedOn(false); }},
        {"the edited layer hidden", [](Stack& s) { s.edited->setTurnedOn(false); }},
        {"blend mode below", [](Stack& s) { s.inGroup->setBlendMode(qic::BlendMode::darken); }},
        {"blend mode of the edited layer", [](Stack& s) { s.edited->setBlendMode(qic::BlendMode::colorBurn); }},
        {"opacity below", [](Stack& s) { s.base->setOpacity(0.3); }},
        {"fill opacity below", [](Stack& s) { s.base->setFillOpacity(0.4); }},
        {"a mask below",
         [](Stack& s) {
             s.base->setHasLayerMask(true);
             s.base->layerMask()->setBackgroundColor(qic::PixelGray32{0.0f});
         }},
        {"a mask below turned off", [](Stack& s) { s.base->setMaskTurnedOn(false); }, [](Stack& s) { return s.edited; },
         [](Stack& s) {
             s.base->setHasLayerMask(true);
             s.base->layerMask()->setBackgroundColor(qic::PixelGray32{0.0f});
         }},
        {"a clipped layer below released", [](Stack& s) { s.clipped->setClipped(false); }},
        {"the edited layer clipped to the group below it", [](Stack& s) { s.edited->setClipped(true); }},
        {"a drop shadow below",
         [](Stack& s) {
             const auto shadow = s.base->effects()->addDropShadowEffect();
             shadow->setShadowDistance(9);
             shadow->setOpacity(1);
         }},
        {"the page's effects hidden", [](Stack& s) { s.page->setShowingLayerEffects(false); },
         [](Stack& s) { return s.edited; },
         [](Stack& s) { s.base->effects()->addDropShadowEffect()->setShadowDistance(9); }},
        {"the layer above moved below",
         [](Stack& s) {
             s.page->rootLayer()->removeLayer(*s.top);
             s.page->rootLayer()->addLayer(s.top, 1);
         }},
        {"the edited layer moved down",
         [](Stack& s) {
             s.page->rootLayer()->removeLayer(*s.edited);
             s.page->rootLayer()->addLayer(s.edited, 1);
         }},
        {"a layer inserted at the bottom",
         [](Stack& s) {
             auto layer = qik::ContentLayer::make();
             s.page->rootLayer()->addLayer(layer, 0);
             paint(s.page, *layer, {0, 0, 0, 1});
         }},
        {"the bottom layer removed", [](Stack& s) { s.page->rootLayer()->removeLayer(*s.bottom); }},
        {"the group below no longer passes through", [](Stack& s) { s.group->setBlendMode(qic::BlendMode::normal); }},
        {"opacity of the group below", [](Stack& s) { s.group->setOpacity(0.4); }},
        {"the page's size",
         [](Stack& s) {
             s.page->setSize({260, 300});
         }},
        {"the page's background", [](Stack& s) { s.page->setBackgroundType(qik::PageBackground::black); }},
        {"the page's colour space", [](Stack& s) { s.page->setColorSpace(cg::ColorSpace::linearSRGB()); },
         [](Stack& s) { return s.edited; },
         [](Stack& s) {
             s.page->setBackgroundType(qik::PageBackground::customColor);
             s.page->setCustomBackgroundColor(qic::PixelRGBA32{0.2f, 0.4f, 0.6f, 1});
         }},
        {"the page's depth", [](Stack& s) { s.page->setBitDepth(16); }},
        {"a change below undone",
         [](Stack& s) {
             paint(s.page, *s.bottom, {0, 0, 1, 1});
             s.page->undoManager()->runLoopCycle();
             s.page->undoManager()->undo();
         }},
        {"a sibling below the edited layer in its group",
         [](Stack& s) {
             paint(s.page, *s.inGroup, {1, 0, 1, 1});
         },
         [](Stack& s) { return s.groupTop; }},
        {"the layer below the edited group member",
         [](Stack& s) {
             paint(s.page, *s.bottom, {0, 1, 0, 1});
         },
         [](Stack& s) { return s.groupTop; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stack s;
        c.prepare(s);
        s.page->undoManager()->runLoopCycle();
        const auto writes = c.writes(s);
        // Two writes: the second render finds the composite below the written layer kept.
        write(*writes, 0.1f);
        expectPictureIsTheFullRender(*s.page, "first write");
        write(*writes, 0.9f);
        expectPictureIsTheFullRender(*s.page, "second write");
        c.change(s);
        s.page->undoManager()->runLoopCycle();
        expectPictureIsTheFullRender(*s.page, "the change");
        write(*writes, 0.4f);
        expectPictureIsTheFullRender(*s.page, "a write after the change");
        write(*writes, 0.6f);
        expectPictureIsTheFullRender(*s.page, "the next write");
    }
}

// The fold itself: with the key, what lies below the named child is read from tiles that a
// recipe built again finds (the surfaces below are not read again), with the bits of the fold
// without it; a write below is seen though the name stays; nested groups ignore the key.
TEST(PageKeptBackdrop, TheFoldKeepsWhatLiesBelowTheNamedChild) {
    Stack s;
    const auto tiles = std::make_shared<const ci::KeptTiles>();
    const auto recipe = [&](const qik::ImageLayer* below) {
        qic::RenderContext context;
        context.background = qic::Image::image(s.page->backgroundImage());
        context.userInfo[std::string(qik::GroupLayer::keptBackdropKey)] = qik::GroupLayer::KeptBackdrop{below, tiles};
        return s.page->rootLayer()->outputImage(context).ciImage();
    };
    const ci::Context context;
    const cg::Rect all = s.page->extent();
    const auto w = static_cast<std::int64_t>(all.size.width), h = static_cast<std::int64_t>(all.size.height);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w * h * 4));
    const auto render = [&](const ci::Image& image, ci::RenderStatistics* statistics = nullptr) {
        context.render(image, all, ci::RenderDestination::memory(out.data(), w, h, w * 4, ci::Format::RGBA8), {},
                       statistics);
        return out;
    };
    ci::RenderStatistics first, again, written, nested;
    EXPECT_EQ(render(recipe(s.edited.get()), &first), rendered(composite(*s.page).ciImage(), all));
    EXPECT_EQ(render(recipe(s.edited.get()), &again), rendered(composite(*s.page).ciImage(), all));
    ASSERT_GT(first.pixelsOf("surface"), 0);
    // Only the edited layer and the one above it are read again.
    EXPECT_LT(again.pixelsOf("surface"), first.pixelsOf("surface") / 2);

    paint(s.page, *s.bottom, {0, 0, 1, 1});
    EXPECT_EQ(render(recipe(s.edited.get()), &written), rendered(composite(*s.page).ciImage(), all));
    EXPECT_GT(written.pixelsOf("surface"), again.pixelsOf("surface"));

    // A child of a nested group is never a cut of the root's fold, nor of its own group's.
    ci::RenderStatistics plain;
    render(recipe(nullptr), &plain);
    render(recipe(s.groupTop.get()));
    EXPECT_EQ(render(recipe(s.groupTop.get()), &nested), rendered(composite(*s.page).ciImage(), all));
    EXPECT_EQ(nested.pixelsOf("surface"), plain.pixelsOf("surface"));
}

} // namespace
