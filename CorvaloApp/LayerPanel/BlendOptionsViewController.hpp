// BlendOptionsViewController: the popover of a layer's opacity, fill opacity and blend mode.
// Every change goes to the layer at once, which clamps it, registers its undo step and posts
// its notice; the controls follow those notices on the main queue, so undo and changes made
// elsewhere show. While the blend-mode menu is open the mode under the pointer is shown on
// the layer without an undo step; leaving the items or closing the menu puts the mode from
// before back, and choosing one is a single step from that mode. A layer locked for all
// editing shows its values with every control disabled. Main thread.
#pragma once

#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageKit/UI/Filters/FilterMenus.hpp"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QMenu;
class QSlider;
class QToolButton;

namespace qik {
class ImageLayer;
}

namespace corvalo {

class BlendOptionsViewController final : public QWidget {
public:
    static constexpr int sliderSteps = 1000;
    struct Ui {
        QSlider* opacitySlider = nullptr;
        QLineEdit* opacityTextField = nullptr;
        QToolButton* blendModePopupButton = nullptr;
        QSlider* fillOpacitySlider = nullptr;
        QLineEdit* fillOpacityTextField = nullptr;
        // The pop-up's menu: one checkable item per mode, its data the mode's raw value.
        QMenu* blendModeMenu = nullptr;
    };

    explicit BlendOptionsViewController(QWidget* parent = nullptr);
    ~BlendOptionsViewController() override;

    [[nodiscard]] const Ui& ui() const { return m_ui; }
    [[nodiscard]] const std::shared_ptr<qik::ImageLayer>& representedObject() const { return m_layer; }
    void setRepresentedObject(const std::shared_ptr<qik::ImageLayer>& layer);
    // The mode the layer had before the running preview; none while idle.
    [[nodiscard]] std::optional<qic::BlendMode> blendModeBeforePreviewing() const { return m_preview.savedMode(); }

    void updateOpacity(double value);
    void updateFillOpacity(double value);
    void selectBlendMode(qic::BlendMode mode);

private:
    void updateControls();
    void queueUpdate();
    void stopObserving();

    Ui m_ui;
    std::shared_ptr<qik::ImageLayer> m_layer;
    std::vector<fnd::ObserverToken> m_observations;
    qik::ui::BlendModePreview m_preview;
    // Owned by the menu; removed first when the popover goes.
    QPointer<qik::ui::MenuHighlightWatcher> m_highlightWatcher;
    bool m_isUpdatingControls = false;
};

// A typed percentage ("50", "50 %", "50%") as a fraction; none for text that is no number.
[[nodiscard]] std::optional<double> parsedPercentage(const QString& text);

} // namespace corvalo
