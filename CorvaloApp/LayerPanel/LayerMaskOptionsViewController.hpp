// LayerMaskOptionsViewController: the popover of a mask's density and feather radius, for a
// layer's mask or for the canvas of a selection mask. Every change goes to the canvas, which
// registers its undo step and posts its notice; the controls follow those notices on the
// main queue, so undo and changes made elsewhere show. The feather slider covers 0 … 10
// pixels over its first half and 10 … 200 over its second; the field takes any radius the
// canvas takes. The canvas is held weakly. Main thread.
#pragma once

#include "Platform/foundation/NotificationCenter.hpp"

#include <QWidget>

#include <memory>
#include <vector>

class QDoubleSpinBox;
class QSlider;

namespace qik {
class ImageLayerOrAlphaChannel;
class PaintableMaskCanvas;
} // namespace qik

namespace corvalo {

class LayerMaskOptionsViewController final : public QWidget {
public:
    static constexpr double featherSliderMinimum = 0;
    static constexpr double featherSliderCenter = 10;
    static constexpr double featherSliderMaximum = 200;
    static constexpr int sliderSteps = 1000;
    struct Ui {
        QSlider* densitySlider = nullptr;
        QDoubleSpinBox* densityTextField = nullptr;
        QSlider* featherSlider = nullptr;
        QDoubleSpinBox* featherTextField = nullptr;
    };

    explicit LayerMaskOptionsViewController(QWidget* parent = nullptr);
    ~LayerMaskOptionsViewController() override;

    [[nodiscard]] const Ui& ui() const { return m_ui; }
    // A layer (its layer mask, none without one) or an alpha channel (its canvas).
    void setRepresentedObject(const std::shared_ptr<qik::ImageLayerOrAlphaChannel>& object);
    [[nodiscard]] std::shared_ptr<qik::PaintableMaskCanvas> representedMaskCanvas() const { return m_canvas.lock(); }
    // Shows the controller as a popover above the anchor; it deletes itself when closed.
    void popUp(QWidget& anchor);

private:
    void updateControls();
    void updateDensity(double density);
    void updateFeather(double feather);
    void stopObserving();

    Ui m_ui;
    std::weak_ptr<qik::PaintableMaskCanvas> m_canvas;
    std::vector<fnd::ObserverToken> m_observations;
    bool m_isUpdatingControls = false;
};

// The placeholder title of a channel of the kind (by AlphaChannel::ContentType).
[[nodiscard]] QString maskPlaceholder(int contentType);

} // namespace corvalo
