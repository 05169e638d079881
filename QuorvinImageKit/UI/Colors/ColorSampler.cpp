#include "QuorvinImageKit/UI/Colors/ColorSampler.hpp"

#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/UI/Tools/LoupeView.hpp"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace qik::ui {

namespace {

constexpr int kSamplerWindowSide = 121;

QPointer<QWidget>& runningSamplerWindow() {
    static QPointer<QWidget> window;
    return window;
}

bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

// The modifiers once a modifier key's press or release has taken effect (the event reports
// the state before it on some platforms).
Qt::KeyboardModifiers modifiersAfter(const QKeyEvent& key) {
    Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    Qt::KeyboardModifier changed = Qt::NoModifier;
    switch (key.key()) {
    case Qt::Key_Shift:
        changed = Qt::ShiftModifier;
        break;
    case Qt::Key_Control:
        changed = Qt::ControlModifier;
        break;
    case Qt::Key_Alt:
        changed = Qt::AltModifier;
        break;
    case Qt::Key_Meta:
        changed = Qt::MetaModifier;
        break;
    default:
        break;
    }
    if (changed != Qt::NoModifier) {
        mods.setFlag(changed, key.type() == QEvent::KeyPress);
    }
    return mods;
}

class SamplerEventFilter final : public QObject {
public:
    SamplerEventFilter(QWidget* window, LoupeView* loupe, bool optionMode, QEventLoop& loop)
        : m_window(window), m_loupe(loupe), m_optionMode(optionMode), m_loop(loop) {}

    bool took = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseMove) {
            centreOnPointer();
            return false;
        }
        switch (ColorSampler::stepFor(*event, m_optionMode)) {
        case ColorSampler::Step::takeColor:
            took = true;
            m_loop.quit();
            return true;
        case ColorSampler::Step::cancel:
            m_loop.quit();
            return true;
        case ColorSampler::Step::beepAndKeepSampling:
            systemBeep();
            return true;
        case ColorSampler::Step::keepSampling:
            // Keys and clicks belong to the sampler while it runs.
            return event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
                   event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease;
        }
        return false;
    }

private:
    void centreOnPointer() {
        const QPoint at = QCursor::pos();
        m_window->move(at - QPoint(kSamplerWindowSide / 2, kSamplerWindowSide / 2));
        m_loupe->updateDisplayImage();
    }

    QWidget* m_window;
    LoupeView* m_loupe;
    bool m_optionMode;
    QEventLoop& m_loop;
};

} // namespace

ColorSampler::Step ColorSampler::stepFor(const QEvent& event, bool endsWhenOptionKeyIsReleased) {
    switch (event.type()) {
    case QEvent::MouseButtonPress:
        return static_cast<const QMouseEvent&>(event).button() == Qt::LeftButton ? Step::takeColor : Step::keepSampling;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto& key = static_cast<const QKeyEvent&>(event);
        if (isModifierKey(key.key())) {
            if (!endsWhenOptionKeyIsReleased) {
                return Step::keepSampling;
            }
            return modifiersAfter(key) == Qt::AltModifier ? Step::keepSampling : Step::cancel;
        }
        if (event.type() == QEvent::KeyRelease) {
            return Step::keepSampling;
        }
        if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
            return Step::takeColor;
        }
        if (key.key() == Qt::Key_Escape) {
            return Step::cancel;
        }
        return Step::beepAndKeepSampling;
    }
    case QEvent::ApplicationDeactivate:
        return Step::cancel;
    case QEvent::ApplicationStateChange:
        return static_cast<const QApplicationStateChangeEvent&>(event).applicationState() == Qt::ApplicationActive
                   ? Step::keepSampling
                   : Step::cancel;
    default:
        return Step::keepSampling;
    }
}

QWidget* ColorSampler::samplerWindow() { return runningSamplerWindow(); }

std::optional<qic::PixelRGBA32> ColorSampler::sampleScreenColor(const cg::ColorSpace& colorSpace,
                                                                bool endsWhenOptionKeyIsReleased) {
    if (runningSamplerWindow()) {
        return std::nullopt;
    }
    QWidget window(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                                Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint);
    window.setObjectName("colorSamplerWindow");
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.resize(kSamplerWindowSide, kSamplerWindowSide);
    auto* loupe = new LoupeView(&window);
    loupe->setGeometry(0, 0, kSamplerWindowSide, kSamplerWindowSide);
    runningSamplerWindow() = &window;

    // The first capture is taken before the window shows, so a whole-screen grab never sees it.
    window.move(QCursor::pos() - QPoint(kSamplerWindowSide / 2, kSamplerWindowSide / 2));
    loupe->updateDisplayImage();
    QApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    window.show();
    window.grabMouse(QCursor(Qt::BlankCursor));
    window.grabKeyboard();

    QEventLoop loop;
    SamplerEventFilter filter(&window, loupe, endsWhenOptionKeyIsReleased, loop);
    qApp->installEventFilter(&filter);
    loop.exec();
    qApp->removeEventFilter(&filter);

    std::optional<LoupeView::ColorSample> sample;
    if (filter.took) {
        try {
            sample = loupe->sampleColorAtMouse();
        } catch (...) {
            sample.reset();
        }
    }
    window.releaseKeyboard();
    window.releaseMouse();
    window.hide();
    QApplication::restoreOverrideCursor();
    runningSamplerWindow() = nullptr;
    if (!sample) {
        return std::nullopt;
    }
    try {
        return sample->color.converted(sample->colorSpace, colorSpace, cg::RenderingIntent::absoluteColorimetric);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace qik::ui
