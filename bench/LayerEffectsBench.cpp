// Layer effects of a 2048 × 2048 layer (an opaque disc filling most of it, on a 2304 × 2304
// page): each kind's image rendered over its extent into RGBA8, as the page's cache node
// renders it (all cores); the drop shadow also through the general image operations, which
// its fused kernel replaces, and a gradient overlay also as the layer draws it (the layer's
// compositing over white included). The shared distance maps are measured on their own, made whole
// and patched after a dab: the effect runs render with intermediates kept and after one
// warming render, so a precise glow, stroke or chisel bevel reads maps already made. The
// box blur of the soft kinds is also measured alone (two passes of radius 20 over the
// whole layer), beside the peer's Gaussian blur of σ ≈ 16.7, timed in the same run (also in
// bench/vips_peer.sh). Items are pixels of the rendered rect.
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Effects/EmbossEffect.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Effects/SatinEffect.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include "Platform/ci/Context.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kPageSide = 2304;
constexpr std::int64_t kLayerSide = 2048;
constexpr double kLayerOrigin = 128;

// An opaque disc with a soft one-pixel rim, in float RGBA.
ci::Image disc() {
    std::vector<float> pixels(static_cast<std::size_t>(kLayerSide * kLayerSide * 4));
    const double c = kLayerSide / 2.0;
    const double r = kLayerSide * 0.45;
    for (std::int64_t y = 0; y < kLayerSide; ++y) {
        for (std::int64_t x = 0; x < kLayerSide; ++x) {
            const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
            const float a = static_cast<float>(std::clamp(r - d + 0.5, 0.0, 1.0));
            float* p = &pixels[static_cast<std::size_t>((y * kLayerSide + x) * 4)];
            p[0] = 0.8f * a;
            p[1] = 0.3f * a;
            p[2] = 0.2f * a;
            p[3] = a;
        }
    }
    return bench::floatImage(pixels, kLayerSide, kLayerSide);
}

struct Scene {
    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qik::ContentLayer> layer = qik::ContentLayer::make();

    Scene() {
        page->undoManager()->disableUndoRegistration();
        page->setSize({kPageSide, kPageSide});
        page->rootLayer()->addLayer(layer);
        const cg::Rect rect{kLayerOrigin, kLayerOrigin, kLayerSide, kLayerSide};
        auto& canvas = static_cast<qik::PaintableCanvas&>(*layer->contentCanvas());
        canvas.setPixels(disc().offset(kLayerOrigin, kLayerOrigin), rect, qik::CoordinateSpace::page, 8);
    }
    ~Scene() { page->undoManager()->enableUndoRegistration(); }
};

// What is rendered: the effect's image, a glow's image through the general operations, or
// the layer with the effect over white (the layer's own compositing included).
enum class Drawn { effect, composedGlow, layer };

void renderEffect(benchmark::State& state,
                  const std::function<std::shared_ptr<qik::LayerEffect>(qik::LayerEffects&)>& add,
                  Drawn drawn = Drawn::effect) {
    Scene scene;
    const auto effect = add(*scene.layer->effects());
    const cg::Rect extent = drawn == Drawn::layer ? scene.layer->outputImageExtent() : effect->outputImageExtent();
    const cg::Rect rect = extent.intersection({0, 0, kPageSide, kPageSide}).integral();
    const ci::Context context({.cacheIntermediates = true});
    qic::RenderContext renderContext;
    renderContext.background = qic::Image::image(ci::Image::constant({1, 1, 1, 1}));
    const ci::Image image =
        drawn == Drawn::composedGlow
            ? static_cast<const qik::GlowEffect&>(*effect).composedOutputImage(renderContext).ciImage()
        : drawn == Drawn::layer ? scene.layer->outputImage(renderContext).ciImage()
                                : effect->outputImage(renderContext).ciImage();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(rect.size.width * rect.size.height * 4));
    // Warming: the shared maps are made here, not in the timed loop.
    context.render(image, rect,
                   ci::RenderDestination::memory(out.data(), static_cast<std::int64_t>(rect.size.width),
                                                 static_cast<std::int64_t>(rect.size.height),
                                                 static_cast<std::int64_t>(rect.size.width) * 4, ci::Format::RGBA8));
    bench::renderLoop(state, context, image, rect, ci::Format::RGBA8, out);
}

// An effect as an edit sees it: before each render `edit` changes a setting (the i-th
// time), the effect's image is made again and rendered with what earlier renders kept; or,
// with no edit, each render is a first one (a context of its own, nothing kept).
// The benchmark's argument is the render's thread count (0: all cores).
void renderEdits(benchmark::State& state,
                 const std::function<std::shared_ptr<qik::LayerEffect>(qik::LayerEffects&)>& add,
                 const std::function<void(qik::LayerEffect&, int)>& edit) {
    Scene scene;
    const auto effect = add(*scene.layer->effects());
    const cg::Rect rect = effect->outputImageExtent().intersection({0, 0, kPageSide, kPageSide}).integral();
    const auto w = static_cast<std::int64_t>(rect.size.width), h = static_cast<std::int64_t>(rect.size.height);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w * h * 4));
    const auto destination = ci::RenderDestination::memory(out.data(), w, h, w * 4, ci::Format::RGBA8);
    qic::RenderContext renderContext;
    renderContext.background = qic::Image::image(ci::Image::constant({1, 1, 1, 1}));
    const int threads = static_cast<int>(state.range(0));
    const ci::Context kept({.cacheIntermediates = true, .maximumThreads = threads});
    kept.render(effect->outputImage(renderContext).ciImage(), rect, destination);
    int i = 0;
    for (auto _ : state) {
        if (edit) {
            edit(*effect, ++i);
            kept.render(effect->outputImage(renderContext).ciImage(), rect, destination);
        } else {
            const ci::Context first({.cacheIntermediates = true, .maximumThreads = threads});
            first.render(effect->outputImage(renderContext).ciImage(), rect, destination);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}

using Glow = qik::LayerEffects::Glow;
using Bevel = qik::LayerEffects::Emboss;

void BM_DropShadow(benchmark::State& state) {
    renderEffect(state, [](qik::LayerEffects& e) {
        auto s = e.addDropShadowEffect();
        s->setRadius(20);
        return s;
    });
}

// The same shadow through the general image operations, which the fused kernel replaces.
void BM_DropShadowComposed(benchmark::State& state) {
    renderEffect(
        state,
        [](qik::LayerEffects& e) {
            auto s = e.addDropShadowEffect();
            s->setRadius(20);
            return s;
        },
        Drawn::composedGlow);
}

void BM_OuterGlowSoft(benchmark::State& state) {
    renderEffect(state, [](qik::LayerEffects& e) {
        auto g = e.addOuterGlowEffect();
        g->setRadius(20);
        return g;
    });
}

void BM_OuterGlowPrecise(benchmark::State& state) {
    renderEffect(state, [](qik::LayerEffects& e) {
        auto g = e.addOuterGlowEffect();
        g->setRadius(20);
        g->setTechnique(Glow::Technique::precise);
        return g;
    });
}

void BM_InnerGlowSoft(benchmark::State& state) {
    renderEffect(state, [](qik::LayerEffects& e) {
        auto g = e.addInnerGlowEffect();
        g->setRadius(20);
        return g;
    });
}

void BM_InnerShadow(benchmark::State& state) {
    renderEffect(state, [](qik::LayerEffects& e) {
        auto s = e.addInnerShadowEffect();
        s->setRadius(20);
        return s;
    });
}

void BM_Satin(benchmark::State& state) {
    renderEffect(state, [](qik::LayerEffects& e) { return e.addSatinEffect(); });
}

std::shared_ptr<qik::LayerEffect> addSatin(qik::LayerEffects& e) { return e.addSatinEffect(); }
void BM_SatinFirstRender(benchmark::State& state) { renderEdits(state, addSatin, nullptr); }
// A new colour, then a new angle: neither changes the blurred shape.
void BM_SatinColourAndAngleEdits(benchmark::State& state) {
    renderEdits(state, addSatin, [](qik::LayerEffect& e, int i) {
        auto& satin = static_cast<qik::SatinEffect&>(e);
        if (i % 2 == 0) {
            satin.setColor({static_cast<float>(i % 7) / 7, 0.2f, 0.4f, 1});
        } else {
            satin.setAngle(i % 360);
        }
    });
}

void BM_StrokeOutside(benchmark::State& state) {
    renderEffect(state, [](qik::LayerEffects& e) {
        auto s = e.addStrokeEffect();
        s->setRadius(10);
        return s;
    });
}

void BM_StrokeCenterGradient(benchmark::State& state) {
    renderEffect(state, [](qik::LayerEffects& e) {
        auto s = e.addStrokeEffect();
        s->setRadius(10);
        s->setStrokePosition(qik::StrokePosition::center);
        s->fillGenerator()->setContentType(qik::FillGenerator::ContentType::gradient);
        return s;
    });
}

void BM_ColorOverlay(benchmark::State& state) {
    renderEffect(state, [](qik::LayerEffects& e) { return e.addFillOverlay(); });
}

void BM_GradientOverlay(benchmark::State& state) {
    renderEffect(state, [](qik::LayerEffects& e) {
        auto o = e.addFillOverlay();
        o->generator()->setContentType(qik::FillGenerator::ContentType::gradient);
        return o;
    });
}

// The layer drawn with a half-opaque gradient overlay: the overlay blends with the content
// made whole at the disc's soft rim, then the shape lays it over the backdrop.
void BM_LayerWithGradientOverlay(benchmark::State& state) {
    renderEffect(
        state,
        [](qik::LayerEffects& e) {
            auto o = e.addFillOverlay();
            o->generator()->setContentType(qik::FillGenerator::ContentType::gradient);
            o->setOpacity(0.5);
            return o;
        },
        Drawn::layer);
}

void BM_BevelSmooth(benchmark::State& state) {
    renderEffect(state, [](qik::LayerEffects& e) {
        auto b = e.addBevelEffect();
        b->setRadius(20);
        return b;
    });
}

void BM_BevelChiselHard(benchmark::State& state) {
    renderEffect(state, [](qik::LayerEffects& e) {
        auto b = e.addBevelEffect();
        b->setRadius(20);
        b->setTechnique(Bevel::Technique::chiselHard);
        return b;
    });
}

std::shared_ptr<qik::LayerEffect> addChisel(qik::LayerEffects& e) {
    auto b = e.addBevelEffect();
    b->setRadius(20);
    b->setTechnique(Bevel::Technique::chiselHard);
    b->setUsingGlobalLight(false);
    return b;
}
void BM_BevelChiselHardFirstRender(benchmark::State& state) { renderEdits(state, addChisel, nullptr); }
// A new highlight colour, then a new light angle.
void BM_BevelChiselHardColourAndAngleEdits(benchmark::State& state) {
    renderEdits(state, addChisel, [](qik::LayerEffect& e, int i) {
        auto& bevel = static_cast<Bevel&>(e);
        if (i % 2 == 0) {
            bevel.setHighlightColor({1, static_cast<float>(i % 7) / 7, 0.8f, 1});
        } else {
            bevel.setLightAngle(i % 360);
        }
    });
}

// The two maps a layer's effects share, made from the shape at a search radius of 20, after
// a change of the whole layer (every map pixel made again) or of a 32 × 32 dab on the
// disc's rim (only its neighbourhood made again).
void sharedDistanceMaps(benchmark::State& state, const cg::Rect& change) {
    Scene scene;
    auto effects = scene.layer->effects();
    auto stroke = effects->addStrokeEffect();
    stroke->setRadius(40);
    stroke->setStrokePosition(qik::StrokePosition::center);
    const cg::Rect rect{0, 0, kPageSide, kPageSide};
    const ci::Context context({.cacheIntermediates = false});
    std::vector<float> out(static_cast<std::size_t>(kPageSide * kPageSide));
    for (const qic::DistanceMapNode* map : {&effects->innerDistanceMap(), &effects->outerDistanceMap()}) {
        benchmark::DoNotOptimize(map->outputImage({}));
    }
    for (auto _ : state) {
        scene.layer->contentCanvas()->broadcastOutputImageChange(change);
        for (const qic::DistanceMapNode* map : {&effects->innerDistanceMap(), &effects->outerDistanceMap()}) {
            context.render(
                map->outputImage({}).ciImage(), rect,
                ci::RenderDestination::memory(out.data(), kPageSide, kPageSide, kPageSide * 4, ci::Format::Lf));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPageSide * kPageSide * 2);
}

void BM_SharedDistanceMaps(benchmark::State& state) {
    sharedDistanceMaps(state, {kLayerOrigin, kLayerOrigin, kLayerSide, kLayerSide});
}

void BM_SharedDistanceMapsAfterADab(benchmark::State& state) {
    const double rim = kLayerOrigin + kLayerSide * 0.05;
    sharedDistanceMaps(state, {rim - 16, kLayerOrigin + kLayerSide / 2.0 - 16, 32, 32});
}

// The soft kinds' blur alone: two box passes of radius 20 over the layer.
void BM_BoxBlurTwoPasses(benchmark::State& state) {
    const ci::Image image = disc();
    const cg::Rect rect{0, 0, kLayerSide, kLayerSide};
    const ci::Image blurred = qic::Image::mask(image).boxBlurred(20, 2).ciImage();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kLayerSide * kLayerSide * 4));
    const ci::Context context({.cacheIntermediates = false});
    bench::renderLoop(state, context, blurred, rect, ci::Format::RGBA8, out);
}

// Real time, and the CPU time of every thread of the process (which a loaded machine bends
// less than the real time).
// The peer: the Gaussian blur that two box passes of radius 20 approach, of a 2048 × 2048
// RGBA8 image, timed as whole processes (start-up and the file write included).
void vipsGaussblur(benchmark::State& state, const std::string& precision) {
    static const bench::VipsPeer peer("layer-effects-bench",
                                      "vips gaussnoise n.v 2048 2048 --mean 128 --sigma 60 && "
                                      "vips bandjoin \"n.v n.v n.v n.v\" n4.v && vips cast n4.v c.v uchar && "
                                      "vips copy c.v in.v --interpretation srgb && rm n.v n4.v c.v");
    peer.run(state, "vips gaussblur in.v out.v 16.7 --precision " + precision, kLayerSide * kLayerSide, false);
}

void BM_VipsGaussblurFloat(benchmark::State& state) { vipsGaussblur(state, "float"); }
void BM_VipsGaussblurInteger(benchmark::State& state) { vipsGaussblur(state, "integer"); }

#define EFFECT_BENCH(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()
EFFECT_BENCH(BM_DropShadow);
EFFECT_BENCH(BM_DropShadowComposed);
EFFECT_BENCH(BM_OuterGlowSoft);
EFFECT_BENCH(BM_OuterGlowPrecise);
EFFECT_BENCH(BM_InnerGlowSoft);
EFFECT_BENCH(BM_InnerShadow);
EFFECT_BENCH(BM_Satin);
EFFECT_BENCH(BM_SatinFirstRender)->Arg(1)->Arg(2)->Arg(4)->Arg(0);
EFFECT_BENCH(BM_SatinColourAndAngleEdits)->Arg(1)->Arg(2)->Arg(4)->Arg(0);
EFFECT_BENCH(BM_StrokeOutside);
EFFECT_BENCH(BM_StrokeCenterGradient);
EFFECT_BENCH(BM_ColorOverlay);
EFFECT_BENCH(BM_GradientOverlay);
EFFECT_BENCH(BM_LayerWithGradientOverlay);
EFFECT_BENCH(BM_BevelSmooth);
EFFECT_BENCH(BM_BevelChiselHard);
EFFECT_BENCH(BM_BevelChiselHardFirstRender)->Arg(1)->Arg(2)->Arg(4)->Arg(0);
EFFECT_BENCH(BM_BevelChiselHardColourAndAngleEdits)->Arg(1)->Arg(2)->Arg(4)->Arg(0);
EFFECT_BENCH(BM_SharedDistanceMaps);
EFFECT_BENCH(BM_SharedDistanceMapsAfterADab);
EFFECT_BENCH(BM_BoxBlurTwoPasses);
BENCHMARK(BM_VipsGaussblurFloat)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_VipsGaussblurInteger)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
