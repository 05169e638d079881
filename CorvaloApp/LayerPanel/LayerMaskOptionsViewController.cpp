#include "CorvaloApp/LayerPanel/LayerMaskOptionsViewController.hpp"

#include "CorvaloApp/LayerPanel/RowPopover.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/UI/Controls/SliderDragUndo.hpp"
#include "QuorvinToolKit/UI/Extensions/Slider.hpp"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QSlider>

#include <array>

namespace corvalo {

QString maskPlaceholder(int contentType) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> placeholders{{
        {"Saved Selection Mask", "Saved Selection Mask placeholder string."},
        {"Depth Map", "Disparity Map placeholder string."},
        {"Portrait Mask", "Portrait Matte placeholder string."},
        {"Skin Mask", "Skin Matte placeholder string."},
        {"Hair Mask", "Skin Matte placeholder string."},
        {"Teeth Mask", "Skin Matte placeholder string."},
        {"Glasses Mask", "Skin Matte placeholder string."},
        {"Sky Mask", "Sky Matte placeholder string."},
    }};
    const auto index = static_cast<std::size_t>(contentType);
    if (index >= placeholders.size()) {
        return {};
    }
    return QString::fromStdString(fnd::localizedString(placeholders[index].first, placeholders[index].second));
}

LayerMaskOptionsViewController::LayerMaskOptionsViewController(QWidget* parent) : QWidget(parent) {
    setObjectName("LayerMaskOptionsViewController");
    auto* form = new QFormLayout(this);
    const auto row = [&](const char* key, const char* comment, QSlider*& slider, QDoubleSpinBox*& field,
                         const char* name) {
        auto* line = new QHBoxLayout();
        slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QString(name) + "Slider");
        slider->setRange(0, sliderSteps);
        slider->setMinimumWidth(160);
        field = new QDoubleSpinBox(this);
        field->setObjectName(QString(name) + "TextField");
        line->addWidget(slider, 1);
        line->addWidget(field);
        form->addRow(QString::fromStdString(fnd::localizedString(key, comment)), line);
        qik::ui::groupSliderDragsIntoOneUndoStep(*slider, [this] {
            const auto canvas = m_canvas.lock();
            return canvas ? qik::ui::SliderDragUndoTarget{canvas->undoManager(), canvas}
                          : qik::ui::SliderDragUndoTarget{};
        });
    };
    row("Density:", "Mask density label", m_ui.densitySlider, m_ui.densityTextField, "density");
    row("Feather:", "Mask feather label", m_ui.featherSlider, m_ui.featherTextField, "feather");
    m_ui.densityTextField->setRange(0, 1);
    m_ui.densityTextField->setDecimals(2);
    m_ui.densityTextField->setSingleStep(0.01);
    m_ui.featherTextField->setRange(qik::PaintableCanvas::featherMin, qik::PaintableCanvas::featherMax);
    m_ui.featherTextField->setDecimals(1);
    m_ui.featherTextField->setSuffix(" px");

    QObject::connect(m_ui.densitySlider, &QSlider::valueChanged, this, [this](int value) {
        if (!m_isUpdatingControls) {
            updateDensity(static_cast<double>(value) / sliderSteps);
        }
    });
    QObject::connect(m_ui.densityTextField, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (!m_isUpdatingControls) {
            updateDensity(value);
        }
    });
    QObject::connect(m_ui.featherSlider, &QSlider::valueChanged, this, [this] {
        if (!m_isUpdatingControls) {
            updateFeather(qtk::ui::doubleValue(*m_ui.featherSlider, featherSliderMinimum, featherSliderCenter,
                                               featherSliderMaximum));
        }
    });
    QObject::connect(m_ui.featherTextField, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (!m_isUpdatingControls) {
            updateFeather(value);
        }
    });
}

LayerMaskOptionsViewController::~LayerMaskOptionsViewController() { stopObserving(); }

void LayerMaskOptionsViewController::stopObserving() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const auto& token : m_observations) {
        center.removeObserver(token);
    }
    m_observations.clear();
}

void LayerMaskOptionsViewController::setRepresentedObject(
    const std::shared_ptr<qik::ImageLayerOrAlphaChannel>& object) {
    std::shared_ptr<qik::PaintableMaskCanvas> canvas;
    if (const auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(object)) {
        canvas = layer->hasLayerMask() ? layer->layerMask() : nullptr;
    } else if (const auto channel = std::dynamic_pointer_cast<qik::AlphaChannel>(object)) {
        canvas = channel->canvas();
    }
    stopObserving();
    m_canvas = canvas;
    if (canvas) {
        auto& center = fnd::NotificationCenter::defaultCenter();
        const void* sender = canvas->notificationObject();
        for (const auto name : {qik::PaintableMaskCanvas::densityDidChangeNotification,
                                qik::PaintableCanvas::featherDidChangeNotification}) {
            m_observations.push_back(center.addObserver(
                name, sender,
                [this](const fnd::Notification&) {
                    QPointer<LayerMaskOptionsViewController> guard(this);
                    QMetaObject::invokeMethod(
                        this,
                        [guard] {
                            if (guard) {
                                guard->updateControls();
                            }
                        },
                        Qt::QueuedConnection);
                },
                this));
        }
    }
    updateControls();
}

void LayerMaskOptionsViewController::updateControls() {
    const auto canvas = m_canvas.lock();
    if (!canvas) {
        return;
    }
    m_isUpdatingControls = true;
    m_ui.densitySlider->setValue(static_cast<int>(std::lround(canvas->density() * sliderSteps)));
    m_ui.densityTextField->setValue(canvas->density());
    qtk::ui::setDoubleValue(*m_ui.featherSlider, canvas->feather(), featherSliderMinimum, featherSliderCenter,
                            featherSliderMaximum);
    m_ui.featherTextField->setValue(canvas->feather());
    m_isUpdatingControls = false;
}

void LayerMaskOptionsViewController::updateDensity(double density) {
    if (const auto canvas = m_canvas.lock()) {
        canvas->setDensity(density);
    }
}

void LayerMaskOptionsViewController::updateFeather(double feather) {
    if (const auto canvas = m_canvas.lock()) {
        canvas->setFeather(feather);
    }
}

void LayerMaskOptionsViewController::popUp(QWidget& anchor) {
    showPopover(*this, anchor, PopoverEdge::above, [](QWidget& popover) {
        static_cast<LayerMaskOptionsViewController&>(popover).setRepresentedObject(nullptr);
    });
}

} // namespace corvalo
