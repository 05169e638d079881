// The bevel's paints made by their fused kernel against the same image composed from the
// general image operations, to the bit: each technique and kind, light angles and altitudes,
// blend modes with and without an opacity (dissolve taking its own, the adding modes left to
// the general operations), a gloss contour, blurred normals, translucent colours, small tiles,
// over a picture.
#include "FusedEffectTestSupport.hpp"

#include "QuorvinImageKit/AdjustmentFilters/CurvesData.hpp"
#include "QuorvinImageKit/Effects/BevelPaintKernel_p.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace {

using namespace qiktest;
using Bevel = qik::LayerEffects::Emboss;

// The disc is centred at 120, 115 with a radius of 95, so it spans 25 to 215 across and 20 to 210
// up. The square of 240 therefore keeps an empty margin of at least 20 pixels around it.
constexpr std::int64_t kBevelShapeSide = 240;
// Placed here in a scene of 340 by 320, the square leaves 50 pixels free at the left and right and
// 40 above and below, room for a bevel that paints outside the shape.
constexpr double kBevelShapeX = 50, kBevelShapeY = 40;

// A disc with a soft rim and a square hole with hard edges, premultiplied, bottom-up.
ci::Image bevelShape() {
    return fusedEffectShape(kBevelShapeSide, {0.7f, 0.4f, 0.2f}, [](std::int64_t x, std::int64_t y) {
        // The hole returns before the ramp below, so its edges jump from full to zero coverage
        // with no partly covered pixel.
        if (x >= 100 && x < 130 && y >= 90 && y < 125) {
            return 0.0f;
        }
        // Distances are taken from pixel centres. Coverage is 1 up to a distance of 93.5, 0 from
        // 95 on and linear between: at 94.25 it is 0.75 / 1.5 = 0.5.
        const double d = std::hypot(x + 0.5 - 120, y + 0.5 - 115);
        return static_cast<float>(std::clamp((95 - d) / 1.5, 0.0, 1.0));
    });
}

struct BevelScene : FusedEffectScene {
    BevelScene() : FusedEffectScene(bevelShape(), {340, 320}, {kBevelShapeX, kBevelShapeY}) {}
};

// The count tells which path an image took: it has to be above zero where the fused kernel ran and
// zero for the composed image.
std::int64_t bevelPaintPixels(const ci::Context& context, const ci::Image& image, const cg::Rect& rect) {
    return fusedKernelPixels(context, image, rect, "bevelPaint");
}

TEST(BevelPaintKernel, PaintsWhatTheGeneralOperationsCompose) {
    using Mode = qic::BlendMode;
    struct Case {
        const char* name;
        std::function<void(Bevel&)> set;
        // Whether any paint takes the fused kernel.
        bool fuses = true;
    };
    // Each setter changes only what its case is about. The radius and everything not named stay as
    // the test sets them or as a new bevel has them.
    const std::vector<Case> cases = {
        {"chisel hard, screen and multiply", [](Bevel& b) { b.setTechnique(Bevel::Technique::chiselHard); }},
        {"smooth, light from the lower left, high",
         [](Bevel& b) {
             b.setUsingGlobalLight(false);
             b.setLightAngle(225);
             b.setLightAltitude(65);
         }},
        {"chisel soft, outer bevel, translucent colours",
         [](Bevel& b) {
             b.setTechnique(Bevel::Technique::chiselSoft);
             b.setEmbossType(Bevel::EmbossType::outerBevel);
             // The translucency sits in the colours' own alpha here, not in the opacities, so the
             // two ways of weakening a paint are tried apart.
             b.setHighlightColor({0.9f, 0.8f, 0.2f, 0.6f});
             b.setShadowColor({0.1f, 0.2f, 0.6f, 0.3f});
         }},
        {"pillow emboss, normal and overlay at partial opacity",
         [](Bevel& b) {
             b.setEmbossType(Bevel::EmbossType::pillowEmboss);
             b.setHighlightBlendMode(Mode::normal);
             b.setHighlightOpacity(0.6);
             b.setShadowBlendMode(Mode::overlay);
             b.setShadowOpacity(0.3);
         }},
        {"gloss contour, blurred normals, deep",
         [](Bevel& b) {
             b.setTechnique(Bevel::Technique::chiselHard);
             // The contour rises to 1 in the middle and falls back to 0.25, so a brighter slope
             // doesn't always mean a brighter paint.
             b.setGlossShape(qik::makeContour({{0, 0, false}, {0.5, 1, true}, {1, 0.25, false}}));
             b.setBlurRadius(3);
             b.setDepth(4);
         }},
        {"dissolve highlight, colour burn shadow",
         [](Bevel& b) {
             b.setHighlightBlendMode(Mode::dissolve);
             b.setHighlightOpacity(0.5);
             b.setShadowBlendMode(Mode::colorBurn);
             b.setShadowOpacity(0.9);
         }},
        {"a linear dodge highlight beside a fused shadow",
         [](Bevel& b) {
             // Only the highlight goes to the general operations. The shadow keeps its mode and
             // still takes the kernel, so this case expects fused pixels.
             b.setHighlightBlendMode(Mode::linearDodge);
             b.setHighlightOpacity(0.7);
         }},
        {"linear dodge and burn, no fused paint",
         [](Bevel& b) {
             // With both paints in adding modes nothing is left for the kernel, which is why this
             // case alone sets fuses to false.
             b.setHighlightBlendMode(Mode::linearDodge);
             b.setShadowBlendMode(Mode::linearBurn);
             b.setShadowOpacity(0.4);
         },
         false},
    };
    // A picture of colours that change across it.
    std::vector<citest::Px> colours(340 * 320);
    // The index runs along the rows: 341 is column 1 of row 1, giving u = 1/340 and v = 1/320.
    // Modes that depend on what lies beneath thus meet a different colour at nearly every pixel.
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const float u = static_cast<float>(i % 340) / 340, v = static_cast<float>(i / 340) / 320;
        colours[i] = {u, v, 1 - u * v, 1};
    }
    qic::RenderContext renderContext;
    renderContext.background = qic::Image::image(citest::floatImage(340, 320, colours));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each case keeps the settings of one from carrying over into the next.
        BevelScene scene;
        auto bevel = scene.layer->effects()->addBevelEffect();
        bevel->setRadius(12);
        c.set(*bevel);
        // The negative inset grows the extent by 3 pixels a side, so stray paint just outside it
        // would show; the intersection then keeps the area on the picture.
        const cg::Rect rect = bevel->outputImageExtent().insetBy(-3, -3).intersection({0, 0, 340, 320});
        // Both images come from the same bevel with the same settings, so any difference lies in
        // the way they are made.
        const ci::Image fused = bevel->outputImage(renderContext).ciImage();
        const ci::Image composed = bevel->composedOutputImage(renderContext).ciImage();
        // Tiles of 48 put many seams across the bevel, where a kernel that depended on its tile's
        // origin would differ.
        for (const std::int64_t tileSize : {std::int64_t{256}, std::int64_t{48}}) {
            const ci::Context context({.tileSize = tileSize});
            // Without this check a bevel that quietly fell back to the general operations would be
            // compared with itself and pass.
            EXPECT_EQ(bevelPaintPixels(context, fused, rect) > 0, c.fuses);
            ASSERT_EQ(bevelPaintPixels(context, composed, rect), 0);
            const citest::Pixels a = citest::renderFloat(context, fused, rect);
            const citest::Pixels b = citest::renderFloat(context, composed, rect);
            ASSERT_EQ(a.data.size(), b.data.size());
            std::size_t differing = 0;
            float worst = 0;
            for (std::size_t i = 0; i < a.data.size(); ++i) {
                // Comparing bytes is stricter than comparing values: 0 and −0 count as different.
                // The worst difference only serves the message.
                if (std::memcmp(&a.data[i], &b.data[i], sizeof(float)) != 0) {
                    ++differing;
                    worst = std::max(worst, std::abs(a.data[i] - b.data[i]));
                }
            }
            EXPECT_EQ(differing, 0U) << "tiles of " << tileSize << ", worst " << worst;
            // The bevel shows: the painted picture is not the background alone.
            const citest::Pixels under = citest::renderFloat(context, renderContext.background.ciImage(), rect);
            // Two paths that both painted nothing would agree as well, so the result also has to
            // differ from the bare picture.
            EXPECT_NE(a.data, under.data);
        }
    }
}

// Every lane width gives the one-pixel loop's bits, over normals of every direction with
// partial and zero alpha, amounts beyond 0 … 1, areas between 0 and 1 and rows that leave a
// tail.
TEST(BevelPaintKernel, EveryLaneWidthGivesTheOnePixelBits) {
    // The reference width is left out because it supplies the expected bits. A processor with
    // eight lanes tests four as well.
    std::vector<ci::lanes::Width> widths;
    if (ci::lanes::widest() != ci::lanes::Width::reference) {
        widths.push_back(ci::lanes::Width::four);
    }
    if (ci::lanes::widest() == ci::lanes::Width::eight) {
        widths.push_back(ci::lanes::Width::eight);
    }
    if (widths.empty()) {
        GTEST_SKIP() << "no lanes on this processor";
    }
    // Neither row length divides 4099: rows of 1000 end with one of 99 pixels and rows of 13 with
    // one of 4, so tails of several lengths occur.
    constexpr std::int64_t kCount = 4099;
    std::mt19937 random(81);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<float> normals(4 * kCount), area(4 * kCount);
    for (std::int64_t i = 0; i < kCount; ++i) {
        // Multiples of 5 get a random alpha, the remaining multiples of 7 get zero and the others
        // are opaque. The colours are multiplied by it, which keeps the pixels premultiplied.
        const float a = i % 5 == 0 ? unit(random) : (i % 7 == 0 ? 0.0f : 1.0f);
        for (int k = 0; k < 3; ++k) {
            normals[static_cast<std::size_t>(4 * i + k)] = unit(random) * a;
        }
        normals[static_cast<std::size_t>(4 * i + 3)] = a;
        // Every third pixel has full area, the rest a random part of it, with the same level in
        // all four components.
        const float level = i % 3 == 0 ? 1.0f : unit(random);
        for (int k = 0; k < 4; ++k) {
            area[static_cast<std::size_t>(4 * i + k)] = level;
        }
    }
    struct Case {
        const char* name;
        // The values are passed by position, so their order and types have to match what the
        // kernel reads.
        std::vector<std::any> values;
    };
    const ci::Vector light{0.3, -0.5, 0.81};
    const std::vector<Case> cases = {
        {"highlight", {light, 0.0, 2.1, -1.3, 0.0, ci::Color{1, 1, 1, 1}, 0.75}},
        {"shadow, translucent colour, opaque", {light, 0.0, 1.7, 0.0, 1.0, ci::Color{0.1, 0.2, 0.6, 0.4}, 1.0}},
        {"shading read as it is", {light, 1.0, 3.0, -0.9, 1.0, ci::Color{0.9, 0.5, 0.2, 1}, 0.3}},
    };
    for (const Case& c : cases) {
        const ci::KernelValues values(c.values);
        const auto run = [&](ci::lanes::Width width, std::int64_t rowLength) {
            // The output starts at −3, so a pixel that a width fails to write differs from the
            // reference that wrote it.
            std::vector<float> out(normals.size(), -3.0f);
            // Inputs and output advance together by four floats a pixel, and the first pixel's
            // index goes along with each row. The last row is cut to what remains.
            for (std::int64_t first = 0; first < kCount; first += rowLength) {
                const std::array<const float*, 2> inputs{normals.data() + 4 * first, area.data() + 4 * first};
                qik::bevelPaintRowAt(
                    width, {inputs, out.data() + 4 * first, std::min(rowLength, kCount - first), first, 0, values});
            }
            return out;
        };
        // One reference run serves both row lengths, so the rows of 13 also show that the result
        // doesn't depend on where a row begins.
        const std::vector<float> expected = run(ci::lanes::Width::reference, 1000);
        for (const ci::lanes::Width width : widths) {
            for (const std::int64_t rowLength : {std::int64_t{1000}, std::int64_t{13}}) {
                const std::vector<float> got = run(width, rowLength);
                EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)), 0)
                    << c.name << (width == ci::lanes::Width::four ? ", four" : ", eight") << " lanes, rows of "
                    << rowLength;
            }
        }
    }
}

} // namespace
