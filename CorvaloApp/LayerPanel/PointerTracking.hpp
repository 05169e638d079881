// Where the pointer was last seen and which modifiers are held, for hover states that must
// be right when a view comes to lie under a resting pointer (shown, scrolled, reloaded):
// the desktop may not answer where the pointer is (QCursor::pos() fails on Wayland), so an
// application event filter keeps the last position any pointer event reported. It also
// tells when Alt or Meta is pressed or released, wherever the focus is. Main thread.
#pragma once

#include <QObject>
#include <QPoint>

#include <optional>

class QWidget;

namespace corvalo {

class PointerTracker final : public QObject {
    Q_OBJECT
public:
    // The one tracker, installed on the application at first use.
    [[nodiscard]] static PointerTracker& instance();

    // The last global position the pointer was seen at; the desktop's answer before any.
    [[nodiscard]] QPoint lastGlobalPosition() const;
    [[nodiscard]] Qt::KeyboardModifiers modifiers() const { return m_modifiers; }

signals:
    // Alt or Meta went down or up; `modifiers` are those held afterwards.
    void optionModifierChanged(Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PointerTracker();

    std::optional<QPoint> m_position;
    Qt::KeyboardModifiers m_modifiers;
};

// Whether the pointer's last known position lies inside the widget's rectangle (false for a
// widget that is not shown).
[[nodiscard]] bool pointerIsInside(const QWidget& widget);
// Option as the row controls understand it: exactly Alt, or exactly Meta (many window
// managers take Alt+click for themselves).
[[nodiscard]] bool isExactlyOption(Qt::KeyboardModifiers modifiers);
// Whether Alt or Meta is among the modifiers.
[[nodiscard]] bool containsOption(Qt::KeyboardModifiers modifiers);

} // namespace corvalo
