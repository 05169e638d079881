// One drag step on the chooser's wheel and triangle pages at scale 2, as a user dragging sees it:
// the pointer move through the real widget's event handling, then the repaint it asks for, into a
// 2× image. The wheel step drags the knob round the disc; the triangle steps drag the marker
// inside the triangle (the hue stays) and round the ring (the hue changes, so the triangle's
// pixels are made again). Offscreen Qt; no other program draws these pages, so there is no peer.
#include "Platform/ui/MainQueueBridge.hpp"
#include "QuorvinImageKit/UI/Colors/ColorControl.hpp"
#include "QuorvinImageKit/UI/Colors/ColorPanels.hpp"
#include "QuorvinImageKit/UI/Colors/ColorPickerGeometry.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

namespace {

QApplication& pickerApplication() {
    static int argc = 1;
    static char name[] = "bench_color_picker_pages";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // The pages draw at the screen's scale: a 2× screen.
        setenv("QT_SCALE_FACTOR", "2", 1);
        return new QApplication(argc, argv);
    }();
    static const auto bridge = ui::installMainQueueBridge();
    return *app;
}

void sendMouse(QWidget* widget, QEvent::Type type, QPointF at) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The chooser on a page, at the size of the popup, with a 2× target to repaint into.
struct PickerPage {
    explicit PickerPage(int tag) {
        chooser.switchPanel(tag);
        chooser.resize(chooser.sizeHint().expandedTo(QSize(256, 300)));
        chooser.show();
        QApplication::processEvents();
        page = chooser.panel(tag);
        frame = QImage(page->size() * 2, QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(2);
    }
    void repaint() {
        frame.fill(Qt::transparent);
        page->render(&frame);
    }
    // First: the application exists before any widget.
    QApplication& application = pickerApplication();
    qik::ui::ColorControl chooser;
    qik::ui::ColorPanel* page = nullptr;
    QImage frame;
};

void BM_WheelPageDragStep(benchmark::State& state) {
    PickerPage picker(qik::ui::ColorControl::wheelPanel);
    auto* wheel = static_cast<qik::ui::WheelColorPanel*>(picker.page);
    const qik::ui::PickerRect rect = wheel->wheelRect();
    const qik::ui::PickerPoint c = rect.centre();
    const double r = rect.width * 0.3;
    sendMouse(wheel, QEvent::MouseButtonPress, wheel->widgetPoint({c.x + r, c.y}));
    double angle = 0;
    for (auto _ : state) {
        angle += 0.05;
        sendMouse(wheel, QEvent::MouseMove, wheel->widgetPoint({c.x + r * std::cos(angle), c.y + r * std::sin(angle)}));
        picker.repaint();
        benchmark::DoNotOptimize(picker.frame.constBits());
    }
    sendMouse(wheel, QEvent::MouseButtonRelease, {});
}
BENCHMARK(BM_WheelPageDragStep)->Unit(benchmark::kMillisecond);

void BM_TrianglePageDragStep(benchmark::State& state) {
    const bool onRing = state.range(0) != 0;
    PickerPage picker(qik::ui::ColorControl::trianglePanel);
    auto* page = static_cast<qik::ui::SaturationValueColorPanel*>(picker.page);
    page->setHSV({30, 0.5f, 0.7f});
    const qik::ui::PickerRect rect = page->wheelRect();
    const qik::ui::PickerPoint c = rect.centre();
    const double ring = rect.width * 0.5 - 10;
    const double inside = qik::ui::triangleRadius(rect) * 0.2;
    const auto pointAt = [&](double angle) {
        const double r = onRing ? ring : inside;
        return page->widgetPoint({c.x + r * std::cos(angle), c.y + r * std::sin(angle)});
    };
    sendMouse(page, QEvent::MouseButtonPress, pointAt(0));
    double angle = 0;
    for (auto _ : state) {
        angle += 0.05;
        sendMouse(page, QEvent::MouseMove, pointAt(angle));
        picker.repaint();
        benchmark::DoNotOptimize(picker.frame.constBits());
    }
    sendMouse(page, QEvent::MouseButtonRelease, {});
    state.SetLabel(onRing ? "ring (hue changes)" : "inside the triangle");
}
BENCHMARK(BM_TrianglePageDragStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
