#include "QuorvinImageKit/UI/Effects/EffectPages.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageKit/Editing/EditingLocks.hpp"

#include <QFont>
#include <QHBoxLayout>
#include <QPointer>
#include <QSignalBlocker>

namespace qik::ui {
namespace {

fnd::NotificationCenter& center() { return fnd::NotificationCenter::defaultCenter(); }

} // namespace

// ---- Page

LayerEffectsEffectViewController::LayerEffectsEffectViewController(const std::shared_ptr<LayerEffect>& effect)
    : m_effect(effect), m_rows(this) {
    m_ui.effectTitle = new QLabel;
    QFont bold = m_ui.effectTitle->font();
    bold.setBold(true);
    m_ui.effectTitle->setFont(bold);
    m_rows.addRow(QString(), {m_ui.effectTitle}, &m_ui.firstLabel);
    m_ui.blendModePopupButton = new TaggedPopup;
    addBlendModeItems(*m_ui.blendModePopupButton, false);
    m_ui.blendModePanel = m_rows.addRow(effectText("Blend Mode:"), {m_ui.blendModePopupButton});
    m_ui.opacitySlider = new ValueSlider(0, 1, 1000);
    m_ui.opacityTextField = new NumberField;
    m_ui.opacityPanel = m_rows.addRow(effectText("Opacity:"), {m_ui.opacitySlider, m_ui.opacityTextField});

    const std::weak_ptr<LayerEffect> weak = m_effect;
    const auto setOpacity = [weak](double v) {
        if (const auto e = weak.lock()) {
            e->setOpacity(v);
        }
    };
    m_ui.opacitySlider->moved = setOpacity;
    m_ui.opacityTextField->entered = setOpacity;
    m_preview = std::make_unique<BlendModePreview>(
        [weak]() -> std::optional<qic::BlendMode> {
            const auto e = weak.lock();
            return e ? std::optional(e->blendMode()) : std::nullopt;
        },
        [weak](qic::BlendMode mode) {
            if (const auto e = weak.lock()) {
                e->setBlendMode(mode);
            }
        },
        [weak]() -> fnd::UndoManager* {
            const auto e = weak.lock();
            const auto page = e ? e->page() : nullptr;
            return page ? page->undoManager() : nullptr;
        });
    attachBlendModePreview(*m_preview, *m_ui.blendModePopupButton);
}

LayerEffectsEffectViewController::~LayerEffectsEffectViewController() { center().removeObserver(m_observation); }

void LayerEffectsEffectViewController::addPane(QWidget* pane, QLabel* paneFirstLabel) {
    m_rows.layout()->addWidget(pane);
    // One label column for the page and its panes.
    if (paneFirstLabel) {
        paneFirstLabel->setFixedWidth(effectLabelWidth);
    }
}

void LayerEffectsEffectViewController::finishLoading() {
    m_rows.layout()->addStretch(1);
    QPointer<LayerEffectsEffectViewController> self(this);
    m_observation = center().addObserver(
        propertiesDidChangeNotification, static_cast<const void*>(m_effect.lock().get()),
        [self](const fnd::Notification&) {
            dispatch::mainQueue()->async([self] {
                if (self) {
                    self->updateControls();
                }
            });
        },
        this);
    updateControls();
}

bool LayerEffectsEffectViewController::setEditable(bool editable) {
    if (m_isEditable == editable) {
        return false;
    }
    m_isEditable = editable;
    return true;
}

void LayerEffectsEffectViewController::updateControls() {
    const auto e = m_effect.lock();
    if (!e) {
        return;
    }
    m_ui.effectTitle->setText(QString::fromStdString(e->name()));
    m_ui.blendModePopupButton->selectTag(static_cast<int>(qic::rawValue(e->blendMode())));
    m_ui.opacitySlider->setDoubleValue(e->opacity());
    m_ui.opacityTextField->setDoubleValue(e->opacity());
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_ui.blendModePopupButton, m_ui.opacitySlider, m_ui.opacityTextField}) {
        control->setEnabled(m_isEditable);
    }
}

// ---- Kinds

LayerEffectsEffectGlowViewController::LayerEffectsEffectGlowViewController(const std::shared_ptr<GlowEffect>& glow)
    : LayerEffectsEffectViewController(glow) {
    m_pane = new GlowSettingsViewController(glow, this);
    addPane(m_pane, m_pane->firstLabel());
    finishLoading();
}

void LayerEffectsEffectGlowViewController::updateControls() {
    LayerEffectsEffectViewController::updateControls();
    if (m_pane) {
        m_pane->setEditable(isEditable());
        m_pane->updateControls();
    }
}

LayerEffectsEffectSatinViewController::LayerEffectsEffectSatinViewController(const std::shared_ptr<SatinEffect>& satin)
    : LayerEffectsEffectViewController(satin) {
    m_pane = new SatinSettingsViewController(satin, this);
    addPane(m_pane, m_pane->firstLabel());
    finishLoading();
}

void LayerEffectsEffectSatinViewController::updateControls() {
    LayerEffectsEffectViewController::updateControls();
    if (m_pane) {
        m_pane->setEditable(isEditable());
        m_pane->updateControls();
    }
}

LayerEffectsEffectEmbossViewController::LayerEffectsEffectEmbossViewController(
    const std::shared_ptr<EmbossEffect>& emboss)
    : LayerEffectsEffectViewController(emboss) {
    // The bevel has its own highlight and shadow modes and opacities.
    ui().blendModePanel->hide();
    ui().opacityPanel->hide();
    m_pane = new EmbossSettingsViewController(emboss, this);
    addPane(m_pane, m_pane->firstLabel());
    finishLoading();
}

void LayerEffectsEffectEmbossViewController::updateControls() {
    LayerEffectsEffectViewController::updateControls();
    if (m_pane) {
        m_pane->setEditable(isEditable());
        m_pane->updateControls();
    }
}

LayerEffectsEffectStrokeViewController::LayerEffectsEffectStrokeViewController(
    const std::shared_ptr<StrokeEffect>& stroke)
    : LayerEffectsEffectViewController(stroke) {
    m_pane = new StrokeSettingsViewController(stroke, this);
    addPane(m_pane, m_pane->firstLabel());
    m_fill = new FillGeneratorViewController(stroke->fillGenerator(), this);
    // A stroke may take the gradient shaped by its band.
    m_fill->setHideShapeGradientButton(false);
    m_fill->loadViewIfNeeded();
    if (auto* caption = m_fill->ui().selectedContentTypeLabel) {
        caption->setText(effectText("Fill:"));
    }
    addPane(m_fill, m_fill->ui().firstLabel);
    finishLoading();
}

void LayerEffectsEffectStrokeViewController::updateControls() {
    LayerEffectsEffectViewController::updateControls();
    if (m_pane) {
        m_pane->setEditable(isEditable());
        m_pane->updateControls();
    }
    if (m_fill) {
        m_fill->setEditable(isEditable());
        m_fill->updateControls();
    }
}

LayerEffectsEffectFillOverlayViewController::LayerEffectsEffectFillOverlayViewController(
    const std::shared_ptr<FillOverlayEffect>& overlay)
    : LayerEffectsEffectViewController(overlay) {
    m_fill = new FillGeneratorViewController(overlay->generator(), this);
    m_fill->setHideShapeGradientButton(true);
    m_fill->loadViewIfNeeded();
    addPane(m_fill, m_fill->ui().firstLabel);
    finishLoading();
}

void LayerEffectsEffectFillOverlayViewController::updateControls() {
    LayerEffectsEffectViewController::updateControls();
    if (m_fill) {
        m_fill->setEditable(isEditable());
        m_fill->updateControls();
    }
}

std::unique_ptr<LayerEffectsEffectViewController> makeEffectViewController(const std::shared_ptr<LayerEffect>& effect) {
    if (!effect) {
        return nullptr;
    }
    switch (effect->kind()) {
    case LayerEffect::Kind::glow:
        return std::make_unique<LayerEffectsEffectGlowViewController>(std::static_pointer_cast<GlowEffect>(effect));
    case LayerEffect::Kind::satin:
        return std::make_unique<LayerEffectsEffectSatinViewController>(std::static_pointer_cast<SatinEffect>(effect));
    case LayerEffect::Kind::emboss:
        return std::make_unique<LayerEffectsEffectEmbossViewController>(std::static_pointer_cast<EmbossEffect>(effect));
    case LayerEffect::Kind::stroke:
        return std::make_unique<LayerEffectsEffectStrokeViewController>(std::static_pointer_cast<StrokeEffect>(effect));
    case LayerEffect::Kind::fillOverlay:
        return std::make_unique<LayerEffectsEffectFillOverlayViewController>(
            std::static_pointer_cast<FillOverlayEffect>(effect));
    }
    return nullptr;
}

// ---- Row

EffectsTableCellView::EffectsTableCellView(QWidget* parent)
    : QWidget(parent), m_switch(new QCheckBox(this)), m_name(new QLabel(this)), m_description(new QLabel(this)),
      m_delete(new QToolButton(this)) {
    m_switch->setObjectName("effectEnabledButton");
    m_name->setObjectName("effectName");
    m_description->setObjectName("effectDescription");
    m_delete->setObjectName("deleteButton");
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(4, 0, 4, 0);
    line->addWidget(m_switch);
    line->addWidget(m_name, 1);
    m_description->setEnabled(false);
    line->addWidget(m_description);
    m_delete->setText(effectText("Delete"));
    m_delete->setAutoRaise(true);
    m_delete->hide();
    line->addWidget(m_delete);
    connect(m_switch, &QCheckBox::clicked, this, [this](bool on) {
        if (const auto e = m_effect.lock()) {
            e->setTurnedOn(on);
        }
    });
    connect(m_delete, &QToolButton::clicked, this, [this] {
        if (deleteRequested) {
            deleteRequested();
        }
    });
}

EffectsTableCellView::~EffectsTableCellView() { center().removeObserver(this); }

void EffectsTableCellView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    m_delete->setVisible(static_cast<bool>(deleteRequested));
}

void EffectsTableCellView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_delete->hide();
}

void EffectsTableCellView::setImageLayer(const std::shared_ptr<ImageLayer>& layer) {
    const void* sender = layer ? layer->notificationObject() : nullptr;
    if (sender == m_layerSender) {
        m_layer = layer;
        return;
    }
    if (m_layerSender) {
        center().removeObserver(this, editingLocksDidChangeNotification, m_layerSender);
    }
    m_layer = layer;
    m_layerSender = sender;
    if (sender) {
        center().addObserver(
            editingLocksDidChangeNotification, sender, [this](const fnd::Notification&) { effectDidChange(); }, this);
    }
}

void EffectsTableCellView::setEffect(const std::shared_ptr<LayerEffect>& effect) {
    const void* sender = effect.get();
    if (sender == m_effectSender && m_effect.lock() == effect) {
        return;
    }
    if (m_effectSender) {
        center().removeObserver(this, propertiesDidChangeNotification, m_effectSender);
    }
    m_effect = effect;
    m_effectSender = sender;
    if (sender) {
        center().addObserver(
            propertiesDidChangeNotification, sender, [this](const fnd::Notification&) { effectDidChange(); }, this);
        updateFromEffect();
    }
}

void EffectsTableCellView::effectDidChange() {
    QPointer<EffectsTableCellView> self(this);
    dispatch::mainQueue()->async([self] {
        if (self) {
            self->updateFromEffect();
        }
    });
}

void EffectsTableCellView::updateFromEffect() {
    const auto layer = m_layer.lock();
    const auto effect = m_effect.lock();
    if (!layer || !effect) {
        return;
    }
    const bool locked = layer->locks().contains(EditingLocks::editingLocked);
    {
        const QSignalBlocker blocker(m_switch);
        m_switch->setChecked(effect->isTurnedOn());
    }
    m_switch->setEnabled(!locked);
    m_name->setText(QString::fromStdString(effect->name()));
    m_name->setEnabled(!locked);
    m_description->setText(QString::fromStdString(effect->effectDescription()));
}

} // namespace qik::ui
