#include "QuorvinImageKit/UI/Filters/DistortionFilterPanes.hpp"

#include "QuorvinImageKit/EffectFilters/BlurFilter.hpp"
#include "QuorvinImageKit/EffectFilters/DistortionFilters.hpp"
#include "QuorvinImageKit/EffectFilters/RadialBlurFilter.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"
#include "QuorvinImageKit/UI/Filters/FilterPaneFields.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>
#include <QVBoxLayout>

#include <cstdlib>
#include <functional>

namespace qik::ui {

namespace {

QString paneText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

} // namespace

// ---- Blur

QWidget* BlurFilterViewController::loadView() {
    QWidget* root = nullptr;
    QFormLayout* form = paneWithOwnRows(FilterViewController::loadView(), root);
    setSettingRowVisible(settingControls(), BlurFilter::shapeSetting, false);
    m_shape = new SegmentedControl({{paneText("Gaussian"), 0}, {paneText("Disc"), 1}, {paneText("Box"), 2}},
                                   SegmentedControl::Mode::selectOne, root);
    m_shapeLabel = new QLabel(root);
    m_shape->onAction = [this] {
        const auto filter = typedPaneFilter<BlurFilter>(*this);
        const auto tag = m_shape->selectedTag();
        if (!filter || !tag) {
            return;
        }
        if (*tag < 0 || *tag > 2) {
            std::abort();
        }
        filter->setShape(static_cast<BlurFilter::Shape>(*tag));
    };
    form->addRow(paneText("Shape"), m_shape);
    form->addRow(QString(), m_shapeLabel);
    return root;
}

void BlurFilterViewController::update() {
    FilterViewController::update();
    const auto filter = typedPaneFilter<BlurFilter>(*this);
    if (!filter || !m_shape) {
        return;
    }
    m_shape->selectSegment(static_cast<int>(filter->shape()));
    m_shapeLabel->setText(QString::fromStdString(BlurFilter::localizedName(filter->shape())));
}

// ---- Radial Blur

QWidget* RadialBlurViewController::loadView() {
    QWidget* root = nullptr;
    QFormLayout* form = paneWithOwnRows(FilterViewController::loadView(), root);
    setSettingRowVisible(settingControls(), RadialBlurFilter::typeSetting, false);
    m_type =
        new SegmentedControl({{paneText("Zoom"), 0}, {paneText("Spin"), 1}}, SegmentedControl::Mode::selectOne, root);
    m_type->onAction = [this] {
        const auto filter = typedPaneFilter<RadialBlurFilter>(*this);
        const auto tag = m_type->selectedTag();
        if (filter && tag) {
            filter->setType(*tag == 1 ? RadialBlurFilter::Type::spin : RadialBlurFilter::Type::zoom);
        }
    };
    form->addRow(paneText("Type"), m_type);
    addPointFields(form, root, paneText("Center X"), paneText("Center Y"), m_centerX, m_centerY, true,
                   [this](bool isX, double v) {
                       if (const auto filter = typedPaneFilter<RadialBlurFilter>(*this)) {
                           filter->setCenter(withCoordinate(filter->center(), isX, v));
                       }
                   });
    return root;
}

void RadialBlurViewController::update() {
    FilterViewController::update();
    const auto filter = typedPaneFilter<RadialBlurFilter>(*this);
    if (!filter || !m_type) {
        return;
    }
    const bool zoom = filter->type() == RadialBlurFilter::Type::zoom;
    m_type->selectSegment(zoom ? 0 : 1);
    setSettingRowVisible(settingControls(), RadialBlurFilter::distanceSetting, zoom);
    setSettingRowVisible(settingControls(), RadialBlurFilter::angleSetting, !zoom);
    showPaneNumber(m_centerX, filter->center().x);
    showPaneNumber(m_centerY, filter->center().y);
}

// ---- Twirl

QWidget* TwirlFilterViewController::loadView() {
    QWidget* root = nullptr;
    QFormLayout* form = paneWithOwnRows(FilterViewController::loadView(), root);
    addPointFields(form, root, paneText("Center X"), paneText("Center Y"), m_centerX, m_centerY, true,
                   [this](bool isX, double v) {
                       if (const auto filter = typedPaneFilter<TwirlFilter>(*this)) {
                           filter->setCenter(withCoordinate(filter->center(), isX, v));
                       }
                   });
    return root;
}

void TwirlFilterViewController::update() {
    FilterViewController::update();
    const auto filter = typedPaneFilter<TwirlFilter>(*this);
    if (!filter || !m_centerX) {
        return;
    }
    showPaneNumber(m_centerX, filter->center().x);
    showPaneNumber(m_centerY, filter->center().y);
}

// ---- Bump

QWidget* BumpFilterViewController::loadView() {
    QWidget* root = nullptr;
    QFormLayout* form = paneWithOwnRows(FilterViewController::loadView(), root);
    setSettingRowVisible(settingControls(), BumpFilter::typeSetting, false);
    m_type = new SegmentedControl({{paneText("Round"), 0}, {paneText("Linear"), 1}}, SegmentedControl::Mode::selectOne,
                                  root);
    m_type->onAction = [this] {
        const auto filter = typedPaneFilter<BumpFilter>(*this);
        const auto tag = m_type->selectedTag();
        if (filter && tag) {
            filter->setType(*tag == 1 ? BumpFilter::Type::linear : BumpFilter::Type::round);
        }
    };
    form->addRow(paneText("Type"), m_type);
    // The band's width: twice the radius.
    m_widthControls = new QWidget(root);
    auto* widthForm = new QFormLayout(m_widthControls);
    widthForm->setContentsMargins(0, 0, 0, 0);
    m_width = paneNumberField(m_widthControls);
    widthForm->addRow(paneText("Width"), m_width);
    QObject::connect(m_width, &QLineEdit::editingFinished, m_widthControls, [this] {
        const auto filter = typedPaneFilter<BumpFilter>(*this);
        const auto v = typedPaneNumber(m_width->text());
        if (filter && v) {
            filter->setRadius(*v / 2);
        }
    });
    form->addRow(m_widthControls);
    addPointFields(form, root, paneText("Center X"), paneText("Center Y"), m_centerX, m_centerY, true,
                   [this](bool isX, double v) {
                       if (const auto filter = typedPaneFilter<BumpFilter>(*this)) {
                           filter->setCenter(withCoordinate(filter->center(), isX, v));
                       }
                   });
    return root;
}

void BumpFilterViewController::update() {
    FilterViewController::update();
    const auto filter = typedPaneFilter<BumpFilter>(*this);
    if (!filter || !m_type) {
        return;
    }
    const bool round = filter->type() == BumpFilter::Type::round;
    m_type->selectSegment(round ? 0 : 1);
    setSettingRowVisible(settingControls(), BumpFilter::radiusSetting, round);
    setSettingRowVisible(settingControls(), BumpFilter::roundnessSetting, round);
    m_widthControls->setVisible(!round);
    showPaneNumber(m_width, 2 * filter->radius());
    showPaneNumber(m_centerX, filter->center().x);
    showPaneNumber(m_centerY, filter->center().y);
}

// ---- Wraparound

QWidget* WraparoundFilterViewController::loadView() {
    QWidget* root = nullptr;
    QFormLayout* form = paneWithOwnRows(FilterViewController::loadView(), root);
    setSettingRowVisible(settingControls(), WraparoundFilter::typeSetting, false);
    using Subtype = WraparoundFilter::Subtype;
    m_type = new SegmentedControl({{paneText(WraparoundFilter::subtypeName(Subtype::repeatingEdges)), 0},
                                   {paneText(WraparoundFilter::subtypeName(Subtype::wraparound)), 1}},
                                  SegmentedControl::Mode::selectOne, root);
    m_typeLabel = new QLabel(root);
    m_type->onAction = [this] {
        const auto filter = typedPaneFilter<WraparoundFilter>(*this);
        const auto tag = m_type->selectedTag();
        if (!filter || !tag) {
            return;
        }
        if (*tag != 0 && *tag != 1) {
            std::abort();
        }
        filter->setType(*tag == 1 ? Subtype::wraparound : Subtype::repeatingEdges);
    };
    form->addRow(paneText("Type"), m_type);
    form->addRow(QString(), m_typeLabel);
    addPointFields(form, root, paneText("Origin X"), paneText("Origin Y"), m_originX, m_originY, false,
                   [this](bool isX, double v) {
                       if (const auto filter = typedPaneFilter<WraparoundFilter>(*this)) {
                           filter->setOrigin(withCoordinate(filter->origin(), isX, v));
                       }
                   });
    return root;
}

void WraparoundFilterViewController::update() {
    FilterViewController::update();
    const auto filter = typedPaneFilter<WraparoundFilter>(*this);
    if (!filter || !m_type) {
        return;
    }
    m_type->selectSegment(static_cast<int>(filter->type()));
    m_typeLabel->setText(paneText(WraparoundFilter::subtypeName(filter->type())));
    showPaneNumber(m_originX, filter->origin().x);
    showPaneNumber(m_originY, filter->origin().y);
}

// ---- Polar coordinates

QWidget* PolarCoordinatesFilterViewController::loadView() {
    QWidget* root = nullptr;
    QFormLayout* form = paneWithOwnRows(FilterViewController::loadView(), root);
    setSettingRowVisible(settingControls(), PolarCoordinatesFilter::invertedSetting, false);
    m_type = new QComboBox(root);
    m_type->addItem(paneText("Rectangular to Polar"), 0);
    m_type->addItem(paneText("Polar to Rectangular"), 1);
    QObject::connect(m_type, &QComboBox::activated, m_type, [this](int index) {
        if (const auto filter = typedPaneFilter<PolarCoordinatesFilter>(*this)) {
            filter->setInverted(m_type->itemData(index).toInt() == 1);
        }
    });
    form->addRow(m_type);
    return root;
}

void PolarCoordinatesFilterViewController::update() {
    FilterViewController::update();
    const auto filter = typedPaneFilter<PolarCoordinatesFilter>(*this);
    if (!filter || !m_type) {
        return;
    }
    m_type->setCurrentIndex(m_type->findData(filter->inverted() ? 1 : 0));
}

// ---- Perspective

QWidget* PerspectiveTransformFilterViewController::loadView() {
    QWidget* root = nullptr;
    QFormLayout* form = paneWithOwnRows(FilterViewController::loadView(), root);
    const char* corners[4] = {"Top Left", "Top Right", "Bottom Left", "Bottom Right"};
    for (std::size_t corner = 0; corner < 4; ++corner) {
        const QString name = paneText(corners[corner]);
        addPointFields(form, root, name + QStringLiteral(" X"), name + QStringLiteral(" Y"), m_fields[2 * corner],
                       m_fields[2 * corner + 1], false, [this, corner](bool isX, double v) {
                           const auto filter = typedPaneFilter<PerspectiveTransformFilter>(*this);
                           if (!filter) {
                               return;
                           }
                           const std::array<cg::Point, 4> now{filter->topLeft(), filter->topRight(),
                                                              filter->bottomLeft(), filter->bottomRight()};
                           const cg::Point p = withCoordinate(now[corner], isX, v);
                           switch (corner) {
                           case 0:
                               filter->setTopLeft(p);
                               break;
                           case 1:
                               filter->setTopRight(p);
                               break;
                           case 2:
                               filter->setBottomLeft(p);
                               break;
                           default:
                               filter->setBottomRight(p);
                               break;
                           }
                       });
    }
    return root;
}

void PerspectiveTransformFilterViewController::update() {
    FilterViewController::update();
    const auto filter = typedPaneFilter<PerspectiveTransformFilter>(*this);
    if (!filter || !m_fields[0]) {
        return;
    }
    const std::array<cg::Point, 4> corners{filter->topLeft(), filter->topRight(), filter->bottomLeft(),
                                           filter->bottomRight()};
    for (std::size_t i = 0; i < 4; ++i) {
        showPaneNumber(m_fields[2 * i], corners[i].x);
        showPaneNumber(m_fields[2 * i + 1], corners[i].y);
    }
}

// ---- Registration

namespace {

template <typename Pane>
void registerDistortionPane(std::string nibName) {
    registerFilterPane(std::move(nibName), [](const std::shared_ptr<Filter>& filter, std::string nib) {
        return std::make_shared<Pane>(filter, std::move(nib));
    });
}

} // namespace

void registerDistortionFilterPanes() {
    registerDistortionPane<BlurFilterViewController>("BlurFilter");
    registerDistortionPane<RadialBlurViewController>("RadialBlurFilter");
    registerDistortionPane<TwirlFilterViewController>("TwirlFilter");
    registerDistortionPane<BumpFilterViewController>("BumpFilter");
    registerDistortionPane<WraparoundFilterViewController>("WraparoundFilter");
    registerDistortionPane<PolarCoordinatesFilterViewController>("PolarCoordinatesFilter");
    registerDistortionPane<PerspectiveTransformFilterViewController>("PerspectiveTransformFilter");
}

} // namespace qik::ui
