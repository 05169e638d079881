// ColorGradientEditor: the gradient bar of the panels: the gradient drawn over a
// checkerboard with its colour stops below and its opacity stops above; dragging a stop
// moves its location. Setting `gradient` redraws and tells nobody; a user edit tells the
// delegate, which reads `gradient`. The delegate is not owned and must outlive the editor's
// edits (the hosting panel owns the editor). Main thread.
#pragma once

#include "QuorvinImageCore/Gradients/ColorGradient.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace qik::ui {

class ColorGradientEditor;

class ColorGradientEditorDelegate {
public:
    virtual ~ColorGradientEditorDelegate() = default;
    virtual void gradientEditorDidChangeGradient(ColorGradientEditor& editor) = 0;
};

class ColorGradientEditor final : public QWidget {
public:
    explicit ColorGradientEditor(QWidget* parent = nullptr);

    [[nodiscard]] const qic::ColorGradient& gradient() const { return m_gradient; }
    void setGradient(const qic::ColorGradient& gradient);
    [[nodiscard]] ColorGradientEditorDelegate* delegate() const { return m_delegate; }
    void setDelegate(ColorGradientEditorDelegate* delegate) { m_delegate = delegate; }

    // The gradient library's control (save, pick) at the bar's right: made for every editor
    // by the maker the user interface installs at start; none without one.
    using AuxiliaryControlMaker = std::function<QWidget*(ColorGradientEditor& editor)>;
    static void setAuxiliaryRessourceManagementControlMaker(AuxiliaryControlMaker maker);
    [[nodiscard]] QWidget* auxiliaryRessourceManagementControl() const { return m_auxiliaryRessourceManagementControl; }
    // A gradient the user chose as a whole (from the library): stored, and the delegate told.
    void takeGradientFromUser(const qic::ColorGradient& gradient);

    [[nodiscard]] QSize sizeHint() const override { return {240, 44}; }
    // The bar's horizontal span in widget coordinates.
    [[nodiscard]] QRect barRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Drag {
        bool opacity = false;
        std::int64_t index = 0;
    };
    [[nodiscard]] double locationAt(int x) const;

    qic::ColorGradient m_gradient;
    ColorGradientEditorDelegate* m_delegate = nullptr;
    std::optional<Drag> m_drag;
    QPointer<QWidget> m_auxiliaryRessourceManagementControl;
};

} // namespace qik::ui
