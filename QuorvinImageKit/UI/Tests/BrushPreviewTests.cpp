// The brush tip and stroke previews: what they draw with, what makes them draw again, and a
// screenshot of both for a person to look at.
#include "QuorvinImageKit/UI/Brushes/BrushPreviews.hpp"

#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageKit/Brushes/BrushRandom.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace qik::ui {
namespace {

QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(30, 30, 30));
    return p;
}

AnyBrushTip colourTip() {
    std::array<std::uint8_t, 16> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};
    const ci::Image image = ci::Image::fromBitmap(std::as_bytes(std::span(rgba)), 8, 2, 2, ci::Format::RGBA8);
    return AnyBrushTip(BitmapBrushTip(
        qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, 8, image, {0, 0, 2, 2}, ""), qic::BlendMode::multiply));
}

TEST(BrushTipPreview, TheDabIsAsLargeAsTheSmallerSide) {
    const struct {
        QSizeF bounds;
        int size;
    } cases[] = {{{40, 30}, 30}, {{30.7, 50}, 30}, {{1.9, 8}, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(tipPreviewDabSize(c.bounds), c.size) << c.bounds.width();
    }
}

TEST(BrushTipPreview, OnlyTheTipItsShapeAndAPresetColourShow) {
    BrushTipPreviewView view;
    view.resize(40, 30);
    const QImage plain = view.picture();
    const std::function<void(Brush&)> changes[] = {
        [](Brush& b) {
            b.setHardness({0.1, 0, PencilEffectDirection::down, 0});
        },
        [](Brush& b) { b.setSizeValue(200); },
        [](Brush& b) {
            b.setColor({1, 0, 0, 1});
        },
    };
    for (const auto& change : changes) {
        Brush brush;
        change(brush);
        view.setBrush(brush);
        EXPECT_EQ(view.picture(), plain);
    }
    Brush square;
    square.setBrushTip(AnyBrushTip(SquareBrushTip()));
    view.setBrush(square);
    const QImage squarePicture = view.picture();
    EXPECT_NE(squarePicture, plain);
    // The roundness and the angle shape the tip as the dabs have it: an oval, a turned square.
    Brush oval;
    oval.setRoundness({0.2, 0, PencilEffectDirection::down, 0});
    view.setBrush(oval);
    EXPECT_NE(view.picture(), plain);
    Brush turned = square;
    turned.setTipAngle({45, false, 0});
    view.setBrush(turned);
    EXPECT_NE(view.picture(), squarePicture);
}

TEST(BrushTipPreview, ColourFollowsTheAppearanceAndTheTip) {
    const struct {
        const char* what;
        bool dark;
        BackgroundStyle style;
        bool colourTip;
        bool presetColour;
        ci::Color expected;
    } cases[] = {
        {"light", false, BackgroundStyle::normal, false, false, {0, 0, 0, 1}},
        {"dark", true, BackgroundStyle::normal, false, false, {1, 1, 1, 1}},
        {"emphasized", false, BackgroundStyle::emphasized, false, false, {1, 1, 1, 1}},
        {"colour tip", false, BackgroundStyle::normal, true, false, {1, 1, 1, 1}},
        {"preset colour", false, BackgroundStyle::normal, false, true, {0, 0.5, 1, 1}},
    };
    for (const auto& c : cases) {
        BrushTipPreviewView view;
        if (c.dark) {
            view.setPalette(darkPalette());
        }
        view.setBackgroundStyle(c.style);
        Brush brush;
        if (c.colourTip) {
            brush.setBrushTip(colourTip());
        }
        brush.setSettingColorFromPreset(c.presetColour);
        brush.setColor({0, 0.5, 1, 1});
        view.setBrush(brush);
        EXPECT_EQ(view.tipColor(), c.expected) << c.what;
    }
}

TEST(BrushTipPreview, AnEqualBrushDoesNotRedraw) {
    BrushTipPreviewView view;
    Brush brush;
    brush.setBrushTip(AnyBrushTip(CloudsBrushTip()));
    view.setBrush(brush);
    const int drawn = view.redrawRequests();
    view.setBrush(brush);
    EXPECT_EQ(view.redrawRequests(), drawn);
    // The preview's copy is in single mode; the brush's own tip keeps random.
    EXPECT_EQ(view.previewBrushTip().as<CloudsBrushTip>()->multiBrushTipMode(), MultiBrushTipMode::single);
    EXPECT_EQ(view.brush().brushTip().as<CloudsBrushTip>()->multiBrushTipMode(), MultiBrushTipMode::random);
    brush.setBrushTip(AnyBrushTip(RoundBrushTip()));
    view.setBrush(brush);
    EXPECT_EQ(view.redrawRequests(), drawn + 1);
}

TEST(BrushStrokePreview, OnlyWhatChangesTheSampleRendersItAgain) {
    BrushStrokePreviewView view;
    view.resize(120, 40);
    (void)view.picture();
    const int rendered = view.sampleRenders();
    ASSERT_EQ(rendered, 1);
    const struct {
        const char* what;
        std::function<void(BrushStrokePreviewView&)> change;
        int renders;
    } cases[] = {
        {"size",
         [](BrushStrokePreviewView& v) {
             Brush b;
             b.setSizeValue(90);
             v.setBrush(b);
         },
         0},
        {"colour",
         [](BrushStrokePreviewView& v) {
             Brush b;
             b.setColor({1, 0, 0, 1});
             v.setBrush(b);
         },
         0},
        {"hardness",
         [](BrushStrokePreviewView& v) {
             Brush b;
             b.setHardness({0.2, 0, PencilEffectDirection::down, 0});
             v.setBrush(b);
         },
         1},
        {"preset colour",
         [](BrushStrokePreviewView& v) {
             Brush b;
             b.setSettingColorFromPreset(true);
             b.setColor({1, 0, 0, 1});
             v.setBrush(b);
         },
         1},
        {"emphasized", [](BrushStrokePreviewView& v) { v.setBackgroundStyle(BackgroundStyle::emphasized); }, 1},
        {"resized", [](BrushStrokePreviewView& v) { v.resize(100, 40); }, 1},
        {"nothing", [](BrushStrokePreviewView&) {}, 0},
    };
    for (const auto& c : cases) {
        const int before = view.sampleRenders();
        const BrushStroke* stroke = view.previewBrushStroke();
        c.change(view);
        (void)view.picture();
        EXPECT_EQ(view.sampleRenders() - before, c.renders) << c.what;
        if (std::string_view(c.what) == "resized") {
            EXPECT_NE(view.previewBrushStroke(), stroke);
        }
    }
}

TEST(BrushStrokePreview, ALowAreaStillGetsAOnePixelBrush) {
    BrushStrokePreviewView view;
    view.resize(60, 1);
    (void)view.picture();
    ASSERT_NE(view.previewBrushStroke(), nullptr);
    EXPECT_EQ(view.previewBrushStroke()->brush().size().value, 1);
}

TEST(BrushStrokePreview, MonochromeTipsAreDarkOnLightAndLightOnDark) {
    for (const bool dark : {false, true}) {
        BrushStrokePreviewView view;
        if (dark) {
            view.setPalette(darkPalette());
        }
        view.resize(120, 40);
        const QImage picture = view.picture();
        // The stroke crosses the middle row at the start of the wave.
        QColor darkest(Qt::white), lightest(Qt::black);
        int painted = 0;
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, picture.height() / 2);
            if (c.alpha() > 200) {
                ++painted;
                EXPECT_EQ(c.red(), dark ? 255 : 0) << dark << " at " << x;
            }
        }
        EXPECT_GT(painted, 4) << dark;
        EXPECT_EQ(view.previewBrushStroke()->brush().color().red(), dark ? 1.0f : 0.0f);
    }
}

TEST(BrushPreviewsScreenshot, Screenshot) {
    seedBrushRandom(5);
    QWidget window;
    auto* rows = new QVBoxLayout(&window);
    const AnyBrushTip tips[] = {RoundBrushTip(),  TriangleBrushTip(), BristlesBrushTip(),
                                DotRowBrushTip(), GraphiteBrushTip(), CloudsBrushTip()};
    for (const auto& tip : tips) {
        auto* row = new QHBoxLayout;
        auto* tipView = new BrushTipPreviewView;
        tipView->setFixedSize(40, 40);
        auto* strokeView = new BrushStrokePreviewView;
        strokeView->setFixedSize(200, 40);
        Brush brush;
        brush.setBrushTip(tip);
        brush.setHardness({0.8, 0, PencilEffectDirection::down, 0});
        brush.setTappingDistance({0.1});
        tipView->setBrush(brush);
        strokeView->setBrush(brush);
        row->addWidget(tipView);
        row->addWidget(strokeView);
        rows->addLayout(row);
    }
    window.setPalette(QPalette(QColor(235, 235, 235)));
    window.setAutoFillBackground(true);
    window.show();
    ::ui::test::settle();
    EXPECT_TRUE(::ui::test::screenshotLooksRight(window, "BrushPreviews"));
}

} // namespace
} // namespace qik::ui
