// The triangle wheel through its real widget: hue, saturation and value kept in their ranges,
// the colour and its hue/saturation/value kept in step without echoes, what a drag sends to the
// attached panel, and the geometry at the page's smallest size.
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/UI/Colors/ColorInspector.hpp"
#include "Verdasel/TriangleColorWheel.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <vector>

namespace verdasel {
namespace {

using qic::PixelRGBA32;

void sendWheelMouse(QWidget* widget, QEvent::Type type, QPointF at) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

class TriangleWheelTest : public ::testing::Test {
protected:
    void SetUp() override {
        wheel.resize(168, 215);
        wheel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&wheel));
        wheel.setColorPanel([this](const QColor& c) { sent.push_back(c); });
    }
    // A y-up point as the widget sees it.
    QPointF at(QPointF yUp) const { return wheel.widgetPoint(yUp); }
    TriangleColorWheel wheel;
    std::vector<QColor> sent;
};

TEST(TriangleWheelGeometryTest, TheSmallestPageLeavesTheReadOutItsStrip) {
    const TriangleWheelGeometry withReadOut(QRectF(0, 0, 168, 215), true);
    EXPECT_EQ(withReadOut.side(), 152);
    EXPECT_EQ(withReadOut.radius(), 76);
    EXPECT_EQ(withReadOut.ringWidth(), 15);
    EXPECT_EQ(withReadOut.triangleRadius(), 58);
    EXPECT_GE(withReadOut.wheelRect().bottom() - withReadOut.wheelRect().height(), 46 + 8 - 1e-9);
    // Without the read-out the wheel is centred in the whole bounds.
    const TriangleWheelGeometry bare(QRectF(0, 0, 168, 215), false);
    EXPECT_EQ(bare.side(), 152);
    EXPECT_DOUBLE_EQ(bare.centre().y(), 215 / 2.0);
    EXPECT_DOUBLE_EQ(withReadOut.centre().y(), 46 + (215 - 46) / 2.0);
    // Hue 0 points up, 90 right; the knob of a full colour sits on the pure-hue corner.
    const QPointF c = bare.centre();
    EXPECT_NEAR(normalisedHue(bare.hueAt(c + QPointF(0, 30))), 0, 1e-4);
    EXPECT_NEAR(normalisedHue(bare.hueAt(c + QPointF(30, 0))), 90, 1e-4);
    EXPECT_NEAR(normalisedHue(bare.hueAt(c + QPointF(0, -30))), 180, 1e-4);
    const QPointF k = bare.knobCenter({90, 1, 1});
    EXPECT_NEAR(k.x(), c.x() + 58, 1e-9);
    EXPECT_NEAR(k.y(), c.y(), 1e-9);
    // The black corner gives saturation 1 rather than dividing by zero.
    const QPointF black = bare.hueRotation(0).map(bare.trianglePoints()[0]);
    const auto [s, v] = bare.saturationValueAt(black, 0);
    EXPECT_NEAR(v, 0, 1e-6);
    EXPECT_TRUE(std::isfinite(s));
}

TEST_F(TriangleWheelTest, HueWrapsAndSaturationAndValueClamp) {
    struct Case {
        WheelHSV written;
        WheelHSV stored;
    } cases[] = {{{-30, 0.5f, 0.5f}, {330, 0.5f, 0.5f}},
                 {{360, 0.5f, 0.5f}, {0, 0.5f, 0.5f}},
                 {{725, 0.5f, 0.5f}, {5, 0.5f, 0.5f}},
                 {{10, 1.2f, -0.1f}, {10, 1, 0}}};
    for (const auto& k : cases) {
        wheel.setHSV(k.written);
        EXPECT_NEAR(wheel.hsv().hue, k.stored.hue, 1e-4) << k.written.hue;
        EXPECT_EQ(wheel.hsv().saturation, k.stored.saturation) << k.written.saturation;
        EXPECT_EQ(wheel.hsv().value, k.stored.value) << k.written.value;
        EXPECT_EQ(wheel.color().alpha(), 1);
    }
}

TEST_F(TriangleWheelTest, ColoursFromOutsideKeepTheHueOfGreysAndTheirAlpha) {
    wheel.setColor({1, 0, 0, 1});
    EXPECT_EQ(wheel.hsv(), (WheelHSV{0, 1, 1}));
    wheel.setColor({0, 0, 1, 1});
    sent.clear();
    // An equal colour sends nothing and changes nothing.
    wheel.setColor({0, 0, 1, 1});
    EXPECT_TRUE(sent.empty());
    // A grey keeps the hue.
    wheel.setColor({0.5f, 0.5f, 0.5f, 1});
    EXPECT_EQ(wheel.hsv(), (WheelHSV{240, 0, 0.5f}));
    ASSERT_EQ(sent.size(), 1u);
    // A colour from outside keeps its alpha until the next edit.
    wheel.setColor({0.2f, 0.4f, 0.6f, 0.5f});
    EXPECT_EQ(wheel.color().alpha(), 0.5f);
    EXPECT_EQ(wheel.colorInspector()->color(), wheel.color());
    wheel.setValue(0.3f);
    EXPECT_EQ(wheel.color().alpha(), 1);
}

TEST_F(TriangleWheelTest, ATriangleDragStepSendsSaturationThenValue) {
    const TriangleWheelGeometry g = wheel.geometry();
    wheel.setHSV({0, 0.5f, 0.5f});
    const QPointF start = g.knobCenter(wheel.hsv());
    sendWheelMouse(&wheel, QEvent::MouseButtonPress, at(start));
    const WheelHSV before = wheel.hsv();
    sent.clear();
    const QPointF next = g.knobCenter({0, 0.8f, 0.9f});
    sendWheelMouse(&wheel, QEvent::MouseMove, at(next));
    ASSERT_EQ(sent.size(), 2u);
    const WheelHSV after = wheel.hsv();
    EXPECT_NEAR(after.saturation, 0.8f, 0.02);
    EXPECT_NEAR(after.value, 0.9f, 0.02);
    const PixelRGBA32 first = PixelRGBA32::fromHSV(0, after.saturation, before.value, 1);
    EXPECT_NEAR(sent[0].redF(), first.red(), 1e-3);
    EXPECT_NEAR(sent[0].greenF(), first.green(), 1e-3);
    EXPECT_NEAR(sent[1].greenF(), wheel.color().green(), 1e-3);
    sendWheelMouse(&wheel, QEvent::MouseButtonRelease, at(next));
    // After the release a move drags nothing.
    sent.clear();
    sendWheelMouse(&wheel, QEvent::MouseMove, at(start));
    EXPECT_TRUE(sent.empty());
}

TEST_F(TriangleWheelTest, ThePressDecidesTheDragAndTheKnobWinsOverTheRim) {
    const TriangleWheelGeometry g = wheel.geometry();
    const QPointF c = g.centre();
    // On the ring: the hue follows the pointer wherever it goes.
    wheel.setHSV({0, 0.5f, 0.5f});
    const double ring = g.radius() - 8;
    sendWheelMouse(&wheel, QEvent::MouseButtonPress, at(c + QPointF(ring, 0)));
    EXPECT_NEAR(wheel.hsv().hue, 90, 0.5);
    sendWheelMouse(&wheel, QEvent::MouseMove, at(c + QPointF(0, -10)));
    EXPECT_NEAR(wheel.hsv().hue, 180, 0.5);
    EXPECT_EQ(wheel.hsv().saturation, 0.5f);
    sendWheelMouse(&wheel, QEvent::MouseButtonRelease, at(c));

    // The knob at the pure-hue corner reaches over the rim band: a press there drags the knob.
    wheel.setHSV({90, 1, 1});
    const QPointF knob = g.knobCenter(wheel.hsv());
    const QPointF onRimAndKnob = knob + QPointF(4, 0);
    ASSERT_TRUE(g.isInHueArea(onRimAndKnob, 90));
    sendWheelMouse(&wheel, QEvent::MouseButtonPress, at(onRimAndKnob));
    sendWheelMouse(&wheel, QEvent::MouseMove, at(c));
    EXPECT_NEAR(wheel.hsv().hue, 90, 1e-4);
    EXPECT_NEAR(wheel.hsv().saturation, 0.5, 1e-3);
    EXPECT_NEAR(wheel.hsv().value, 2.0 / 3.0, 1e-3);
    sendWheelMouse(&wheel, QEvent::MouseButtonRelease, at(c));

    // Outside the wheel a press does nothing.
    wheel.setHSV({10, 0.2f, 0.3f});
    sent.clear();
    sendWheelMouse(&wheel, QEvent::MouseButtonPress, QPointF(1, 1));
    sendWheelMouse(&wheel, QEvent::MouseMove, at(c));
    EXPECT_TRUE(sent.empty());
    sendWheelMouse(&wheel, QEvent::MouseButtonRelease, QPointF(1, 1));
}

TEST_F(TriangleWheelTest, AKeyDuringADragBeepsAndTheDragGoesOn) {
    int beeps = 0;
    qik::setSystemBeepHandler([&] { ++beeps; });
    const TriangleWheelGeometry g = wheel.geometry();
    wheel.setHSV({0, 0.5f, 0.5f});
    sendWheelMouse(&wheel, QEvent::MouseButtonPress, at(g.knobCenter(wheel.hsv())));
    QTest::keyClick(&wheel, Qt::Key_A);
    EXPECT_EQ(beeps, 1);
    sendWheelMouse(&wheel, QEvent::MouseMove, at(g.knobCenter({0, 0.9f, 0.9f})));
    EXPECT_NEAR(wheel.hsv().saturation, 0.9f, 0.02);
    sendWheelMouse(&wheel, QEvent::MouseButtonRelease, at(g.centre()));
    QTest::keyClick(&wheel, Qt::Key_A);
    EXPECT_EQ(beeps, 1);
    qik::setSystemBeepHandler({});
}

TEST_F(TriangleWheelTest, SizeHintMakesRoomForTheReadOut) {
    const int readOut = wheel.colorInspector()->sizeHint().height();
    ASSERT_GT(readOut, 0);
    EXPECT_EQ(wheel.sizeHint(), QSize(256, 200 + 8 + readOut));
    // The read-out sits 20 points in from the lower left corner.
    EXPECT_EQ(wheel.colorInspector()->x(), 20);
    EXPECT_EQ(wheel.colorInspector()->geometry().bottom() + 1, wheel.height() - 20);
}

// An edit in the wheel repaints only the knobs; a colour from outside the whole wheel.
TEST_F(TriangleWheelTest, AnEditRepaintsTheKnobsAndAColourFromOutsideTheWheel) {
    struct Recorder : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                painted += static_cast<QPaintEvent*>(e)->region();
            }
            return false;
        }
    } recorder;
    wheel.setHSV({0, 0.5f, 0.5f});
    ui::test::settle();
    const TriangleWheelGeometry g = wheel.geometry();
    // A point of the ring far from both knobs (hue 0 points up; the knob is below the centre).
    const QPoint ringPoint = at(g.centre() + QPointF(-(g.radius() - 8), 0)).toPoint();
    wheel.installEventFilter(&recorder);
    wheel.setSaturation(0.55f);
    ui::test::settle();
    EXPECT_FALSE(recorder.painted.isEmpty());
    EXPECT_FALSE(recorder.painted.contains(ringPoint));
    recorder.painted = {};
    wheel.setColor({0.2f, 0.6f, 0.3f, 1});
    ui::test::settle();
    EXPECT_TRUE(recorder.painted.contains(ringPoint));
    wheel.removeEventFilter(&recorder);
}

} // namespace
} // namespace verdasel
