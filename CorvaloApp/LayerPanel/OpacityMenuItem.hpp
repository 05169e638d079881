// OpacityMenuItem: the view of a menu item that shows and edits the opacity of the selected
// layers: a title, a slider, the value and the digit keys that set it. Only while it is shown inside a menu is it tied
// to its item: the item's enabled flag enables the view and its slider (greying both texts
// when off), and its `opacity` moves the slider and the value. Moving the slider runs the
// item's action with the slider's value; the menu's owner applies it to the layers and sets
// `opacity` before the menu opens (opacityForMenu). Main thread.
#pragma once

#include "QuorvinImageKit/UI/Controls/SliderDragUndo.hpp"

#include <QWidget>
#include <QWidgetAction>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QSlider;

namespace qik {
class ImageLayer;
}

namespace corvalo {

class OpacityMenuItem final : public QWidget {
    Q_OBJECT
public:
    static constexpr int sliderSteps = 100;

    explicit OpacityMenuItem(QWidget* parent = nullptr);

    [[nodiscard]] QLabel& menuLabel() const { return *m_menuLabel; }
    [[nodiscard]] QSlider& slider() const { return *m_slider; }
    [[nodiscard]] QLabel& label() const { return *m_label; }
    // The digit keys that set the opacity, shown where a shortcut goes.
    [[nodiscard]] QLabel& keysLabel() const { return *m_keysLabel; }

    [[nodiscard]] bool isEnabled() const { return m_isEnabled; }
    void setIsEnabled(bool enabled);
    [[nodiscard]] double opacity() const { return m_opacity; }
    void setOpacity(double opacity);
    // The menu item the view stands for (its bindings' other end).
    void setMenuItem(QAction* item) { m_menuItem = item; }
    // What moving the slider does, with its value (0 … 1).
    void setSliderAction(std::function<void(double)> action) { m_sliderAction = std::move(action); }
    // Where a drag of the slider records its one undo step.
    void setDragUndoTarget(std::function<qik::ui::SliderDragUndoTarget()> target) {
        m_dragUndoTarget = std::move(target);
    }
    // Whether the view is tied to its menu item right now.
    [[nodiscard]] bool isBound() const { return !m_bindings.empty(); }

signals:
    void isEnabledChanged(bool enabled);
    void opacityChanged(double opacity);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void bind();
    void unbind();
    void updateColors();
    void showOpacityInControls();

    QLabel* m_menuLabel = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_keysLabel = nullptr;
    bool m_isEnabled = true;
    double m_opacity = 0;
    bool m_isMovingSlider = false;
    QAction* m_menuItem = nullptr;
    std::function<void(double)> m_sliderAction;
    std::function<qik::ui::SliderDragUndoTarget()> m_dragUndoTarget;
    std::vector<QMetaObject::Connection> m_bindings;
};

// The menu item holding the view.
class OpacityMenuAction final : public QWidgetAction {
public:
    explicit OpacityMenuAction(QObject* parent = nullptr);
    [[nodiscard]] OpacityMenuItem& item() const { return *m_item; }

private:
    OpacityMenuItem* m_item;
};

// The opacity the item shows for the layers: the highest of them, 1 without any.
[[nodiscard]] double opacityForMenu(const std::vector<std::shared_ptr<qik::ImageLayer>>& layers);

} // namespace corvalo
