// LockingOptionsViewController: the popover of a layer's four editing locks, one checkbox
// each. The all-editing lock covers the others: while it is on they show on and cannot be
// changed, and switching it off shows their own flags again. Each toggle changes one flag
// through the layer, which registers the undo step; lock changes made elsewhere (menus,
// undo) show after their notice, on the main queue. Main thread.
#pragma once

#include "Platform/foundation/NotificationCenter.hpp"

#include <QWidget>

#include <memory>

class QCheckBox;

namespace qik {
class ImageLayer;
struct EditingLocks;
} // namespace qik

namespace corvalo {

class LockingOptionsViewController final : public QWidget {
public:
    struct Ui {
        QCheckBox* editingLockedButton = nullptr;
        QCheckBox* transparencyLockedButton = nullptr;
        QCheckBox* contentLockedButton = nullptr;
        QCheckBox* positionLockedButton = nullptr;
    };

    explicit LockingOptionsViewController(QWidget* parent = nullptr);
    ~LockingOptionsViewController() override;

    [[nodiscard]] const Ui& ui() const { return m_ui; }
    [[nodiscard]] const std::shared_ptr<qik::ImageLayer>& representedObject() const { return m_layer; }
    // Stops following the old layer and follows the new one (none: inert).
    void setRepresentedObject(const std::shared_ptr<qik::ImageLayer>& layer);

private:
    void updateButtons();
    void toggle(QCheckBox& button, qik::EditingLocks flag);
    void stopObserving();

    Ui m_ui;
    std::shared_ptr<qik::ImageLayer> m_layer;
    fnd::ObserverToken m_observation;
};

} // namespace corvalo
