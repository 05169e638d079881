/*
 * Keeps four checkboxes in step with the editing locks of one layer. The layer holds the truth: a
 * click goes through toggle(), which changes the layer's locks, and updateButtons() then reads
 * them back into the boxes. Lock notices lead to the same updateButtons(), but queued. Setting
 * another layer moves the observation over before the boxes are refreshed.
 */
#include "CorvaloApp/LayerPanel/LockingOptionsViewController.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "QuorvinImageKit/Editing/EditingLocks.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"

#include <QCheckBox>
#include <QPointer>
#include <QVBoxLayout>

namespace corvalo {

LockingOptionsViewController::LockingOptionsViewController(QWidget* parent) : QWidget(parent) {
    setObjectName("LockingOptionsViewController");
    auto* column = new QVBoxLayout(this);
    // Makes one checkbox, stores it in the given field of m_ui and ties it to its flag. The boxes
    // stand in the column in the order of the calls below.
    const auto add = [&](QCheckBox*& button, const char* name, std::string_view key, std::string_view comment,
                         std::string_view help, qik::EditingLocks flag) {
        button = new QCheckBox(QString::fromStdString(fnd::localizedString(key, comment)), this);
        button->setObjectName(name);
        button->setToolTip(QString::fromStdString(fnd::localizedString(help, comment)));
        column->addWidget(button);
        QCheckBox* sender = button;
        // Uses clicked rather than toggled: setChecked() doesn't emit clicked, so updateButtons()
        // can't run into toggle() and change the layer.
        QObject::connect(button, &QCheckBox::clicked, this, [this, sender, flag] { toggle(*sender, flag); });
    };
    add(m_ui.editingLockedButton, "editingLockedButton", "Lock All Editing", "Locking options checkbox",
        "Prevents any change to the layer.", qik::EditingLocks::editingLocked);
    add(m_ui.transparencyLockedButton, "transparencyLockedButton", "Lock Transparency", "Locking options checkbox",
        "Painting keeps the transparency of the layer's pixels.", qik::EditingLocks::transparencyLocked);
    add(m_ui.contentLockedButton, "contentLockedButton", "Lock Content", "Locking options checkbox",
        "Prevents changes to the layer's pixels.", qik::EditingLocks::contentLocked);
    add(m_ui.positionLockedButton, "positionLockedButton", "Lock Position", "Locking options checkbox",
        "Prevents moving the layer.", qik::EditingLocks::positionLocked);
}

// The observer captures this, so it has to be removed before the object goes.
LockingOptionsViewController::~LockingOptionsViewController() { stopObserving(); }

void LockingOptionsViewController::stopObserving() {
    if (m_observation.isValid()) {
        fnd::NotificationCenter::defaultCenter().removeObserver(m_observation);
        m_observation = {};
    }
}

void LockingOptionsViewController::setRepresentedObject(const std::shared_ptr<qik::ImageLayer>& layer) {
    // Must come before the new token is stored, which would otherwise overwrite the old one and
    // leave the old layer's observer in place.
    stopObserving();
    m_layer = layer;
    if (layer) {
        m_observation = fnd::NotificationCenter::defaultCenter().addObserver(
            qik::editingLocksDidChangeNotification, layer->notificationObject(),
            [this](const fnd::Notification&) {
                // Read once the change is complete.
                QPointer<LockingOptionsViewController> guard(this);
                QMetaObject::invokeMethod(
                    this,
                    [guard] {
                        if (guard) {
                            guard->updateButtons();
                        }
                    },
                    Qt::QueuedConnection);
            },
            this);
    }
    updateButtons();
}

// Reads the layer's current locks, so running it several times for a burst of notices does no
// harm. Without a layer the boxes keep their last state.
void LockingOptionsViewController::updateButtons() {
    if (!m_layer) {
        return;
    }
    const qik::EditingLocks locks = m_layer->locks();
    const bool all = locks.contains(qik::EditingLocks::editingLocked);
    m_ui.editingLockedButton->setChecked(all);
    const std::pair<QCheckBox*, qik::EditingLocks> covered[] = {
        {m_ui.transparencyLockedButton, qik::EditingLocks::transparencyLocked},
        {m_ui.contentLockedButton, qik::EditingLocks::contentLocked},
        {m_ui.positionLockedButton, qik::EditingLocks::positionLocked},
    };
    for (const auto& [button, flag] : covered) {
        // With just the position flag set, one box is on and all four can be clicked. Adding the
        // all-editing flag turns the four on and disables these three, so a click can't change a
        // flag hidden behind the common lock.
        button->setChecked(all || locks.contains(flag));
        button->setEnabled(!all);
    }
}

// Qt has already flipped the box when clicked arrives, so isChecked() is the state the user wants.
// The locks start from the layer and not from the boxes, as a covered box may show on without its
// flag being set. If the layer already agrees, setLocks() isn't called, which avoids a change
// without effect.
void LockingOptionsViewController::toggle(QCheckBox& button, qik::EditingLocks flag) {
    if (!m_layer) {
        return;
    }
    qik::EditingLocks locks = m_layer->locks();
    if (button.isChecked()) {
        if (!locks.contains(flag)) {
            locks.insert(flag);
            m_layer->setLocks(locks);
        }
    } else if (locks.contains(flag)) {
        locks.remove(flag);
        m_layer->setLocks(locks);
    }
    // Shows the result at once instead of waiting for the queued notice, and puts the box back if
    // the layer didn't end up with the wanted lock.
    updateButtons();
}

} // namespace corvalo
