// The window's keys: the letters by the tool rows' keys, the opacity digits, the command
// rows' single keys, the rest to the active tool group.
#include "CorvaloApp/Window/WindowKeys.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Window/CanvasScrollArea.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController_p.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/UI/Tools/CurrentEventRecorder.hpp"

#include <QKeyEvent>

namespace corvalo {

namespace {

// The lock modifier of the X keyboard state: Caps Lock, which Qt reports as no modifier.
constexpr quint32 windowKeysNativeLockMask = 0x2;

qik::ToolEvent windowKeysToolEventOf(const QKeyEvent& event) {
    if (auto tool = qik::ui::CurrentEventRecorder::toolEvent(event)) {
        return *tool;
    }
    qik::ToolEvent fallback;
    fallback.key = event.key();
    fallback.characters = event.text().toStdString();
    fallback.isRepeat = event.isAutoRepeat();
    fallback.timestamp = static_cast<double>(event.timestamp()) / 1000.0;
    return fallback;
}

} // namespace

bool WindowKeys::keyDown(QKeyEvent& event) {
    const std::string characters = event.text().toStdString();
    bool handled = false;
    const auto modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const bool capsLock = (event.nativeModifiers() & windowKeysNativeLockMask) != 0;
    if (!characters.empty() && modifiers == Qt::NoModifier && !capsLock && !event.isAutoRepeat()) {
        bool passOn = false;
        handled = handleShortcut(characters, static_cast<double>(event.timestamp()) / 1000.0, passOn);
        if (passOn) {
            handled = false;
        }
    }
    if (!handled) {
        if (auto* group = m_controller.activeToolGroup()) {
            try {
                handled = group->keyDown(windowKeysToolEventOf(event));
            } catch (...) {
                m_controller.presentError(std::current_exception());
                handled = false;
            }
        }
    }
    if (!handled && characters == " ") {
        // An unhandled space goes nowhere (the canvas pans with it while it has the focus).
        return true;
    }
    if (!handled && event.key() == Qt::Key_Escape) {
        cancel();
        return true;
    }
    if (!handled) {
        // Arrows and page keys no tool took scroll the canvas.
        handled = m_controller.panels().canvasScrollView().scrollWithKey(event);
    }
    return handled;
}

bool WindowKeys::handleShortcut(const std::string& characters, double timestamp, bool& passOn) {
    if (characters.size() == 1 && characters[0] >= '0' && characters[0] <= '9') {
        return setOpacityFromDigit(characters[0] - '0', timestamp);
    }
    // The rows' single keys run as the key is typed, whatever the menus would allow.
    if (const auto* command = characters.size() == 1 ? findCommandForKey(characters[0]) : nullptr) {
        static_cast<void>(
            command->perform(m_controller.commands(), m_controller.validation().windowState(), CommandItem{}));
        return true;
    }
    // The letters of the tool rows choose a group or tool; while a modal group settles
    // something they do nothing.
    const ToolKey* key = characters.size() == 1 ? toolKey(characters[0]) : nullptr;
    if (!key || m_controller.tools().isShowingModalToolGroup()) {
        return false;
    }
    const auto selected = [&] { return std::string(m_controller.tools().toolGroup(key->kind).selectedToolName()); };
    if (m_controller.tools().activeToolGroupName() == toolGroupDescription(key->kind).name) {
        // Again: the key's next tool.
        m_controller.tools().performToolAction(key->kind, key->toolAfter(selected()));
    } else {
        // The group as it was left, unless its tool is not one of the key's.
        m_controller.tools().performGroupAction(key->kind);
        if (!key->contains(selected())) {
            m_controller.tools().toolGroup(key->kind).selectToolByName(key->tools.front());
        }
    }
    passOn = key->reachesGroup;
    return true;
}

bool WindowKeys::setOpacityFromDigit(int digit, double timestamp) {
    const double sinceLast = timestamp - m_lastNumberKeyPressedTimestamp;
    double opacity = 0;
    if (sinceLast < 1.0) {
        // Two digits within a second are a percentage.
        const int previous = m_lastNumberKeyPressed.empty() ? 0 : m_lastNumberKeyPressed[0] - '0';
        opacity = (previous * 10 + digit) / 100.0;
    } else {
        opacity = digit == 0 ? 1.0 : digit * 10 / 100.0;
    }
    m_lastNumberKeyPressed = std::string(1, static_cast<char>('0' + digit));
    m_lastNumberKeyPressedTimestamp = timestamp;
    std::vector<std::shared_ptr<qik::ImageLayer>> layers;
    for (const auto& item : m_controller.selectedItems(true)) {
        if (auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(item)) {
            layers.push_back(std::move(layer));
        }
    }
    if (layers.empty()) {
        return false;
    }
    for (const auto& layer : layers) {
        layer->setOpacity(opacity);
    }
    return true;
}

bool WindowKeys::keyUp(QKeyEvent& event) {
    // The X server's repeats come as release and press pairs: the release is no key up.
    if (event.isAutoRepeat()) {
        return true;
    }
    if (auto* group = m_controller.activeToolGroup()) {
        try {
            return group->keyUp(windowKeysToolEventOf(event));
        } catch (...) {
            m_controller.presentError(std::current_exception());
        }
    }
    return false;
}

void WindowKeys::flagsChanged(QKeyEvent& event) {
    // Qt reports the modifiers before the change on a press of a modifier key and after it on
    // a release: the key itself says which way it went.
    auto modifiers = event.modifiers();
    const bool pressed = event.type() == QEvent::KeyPress;
    const auto flagOf = [](int key) -> Qt::KeyboardModifiers {
        switch (key) {
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
            return Qt::AltModifier;
        case Qt::Key_Meta:
            return Qt::MetaModifier;
        case Qt::Key_Shift:
            return Qt::ShiftModifier;
        case Qt::Key_Control:
            return Qt::ControlModifier;
        default:
            return Qt::NoModifier;
        }
    };
    modifiers = pressed ? (modifiers | flagOf(event.key())) : (modifiers & ~flagOf(event.key()));
    m_isOptionKeyDown = (modifiers & (Qt::AltModifier | Qt::MetaModifier)) != 0;
    if (auto* group = m_controller.activeToolGroup()) {
        try {
            auto tool = windowKeysToolEventOf(event);
            tool.modifiers = qik::ui::toolModifiers(modifiers);
            group->flagsChanged(tool);
        } catch (...) {
            logFailure(std::current_exception());
        }
    }
}

void WindowKeys::cancel() {
    if (auto* group = m_controller.activeToolGroup()) {
        try {
            group->cancelOperation();
        } catch (...) {
            m_controller.presentError(std::current_exception());
        }
    }
}

} // namespace corvalo
