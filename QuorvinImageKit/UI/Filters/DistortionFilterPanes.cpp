#include "QuorvinImageKit/UI/Filters/DistortionFilterPanes.hpp"

#include "QuorvinImageKit/EffectFilters/BlurFilter.hpp"
#include "QuorvinImageKit/EffectFilters/DistortionFilters.hpp"
#include "QuorvinImageKit/EffectFilters/RadialBlurFilter.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"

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

// The pane's filter as its own kind: only that kind makes the pane.
template <typename F>
std::shared_ptr<F> paneFilter(const FilterViewController& pane) {
    const auto f = pane.filter();
    if (!f) {
        return nullptr;
    }
    auto typed = std::dynamic_pointer_cast<F>(f);
    if (!typed) {
        std::abort();
    }
    return typed;
}

// The generated row of a setting shown or hidden.
void setSettingRowVisible(const std::vector<FilterViewController::SettingControls>& controls, std::string_view key,
                          bool visible) {
    for (const auto& c : controls) {
        if (c.setting.key != key) {
            continue;
        }
        for (QWidget* w : {static_cast<QWidget*>(c.label), static_cast<QWidget*>(c.checkBox),
                           c.slider ? c.slider->parentWidget() : nullptr}) {
            if (w) {
                w->setVisible(visible);
            }
        }
    }
}

QLineEdit* coordinateField(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setAlignment(Qt::AlignRight);
    field->setMaximumWidth(80);
    field->setValidator(new QDoubleValidator(field));
    return field;
}

// The field being typed in keeps its text while it reads as the value.
void showCoordinate(QLineEdit* field, double value) {
    if (!field) {
        return;
    }
    bool ok = false;
    const double shown = QLocale().toDouble(field->text(), &ok);
    if (field->hasFocus() && ok && shown == value) {
        return;
    }
    const QString text = QLocale().toString(value, 'g', 10);
    if (field->text() != text) {
        field->setText(text);
    }
}

std::optional<double> typedCoordinate(const QString& text) {
    bool ok = false;
    const double v = QLocale().toDouble(text, &ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// The generated rows, then a form of the pane's own rows below them.
QFormLayout* paneWithOwnRows(QWidget* generated, QWidget*& root) {
    root = new QWidget;
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(generated);
    auto* own = new QWidget(root);
    auto* form = new QFormLayout(own);
    layout->addWidget(own);
    return form;
}

// X and Y fields of a point, each changing its own coordinate on every keystroke
// (`everyKeystroke`) or when its edit is finished.
void addPointFields(QFormLayout* form, QWidget* parent, const QString& xLabel, const QString& yLabel, QLineEdit*& x,
                    QLineEdit*& y, bool everyKeystroke, const std::function<void(bool isX, double)>& edited) {
    x = coordinateField(parent);
    y = coordinateField(parent);
    form->addRow(xLabel, x);
    form->addRow(yLabel, y);
    for (QLineEdit* field : {x, y}) {
        const bool isX = field == x;
        if (everyKeystroke) {
            QObject::connect(field, &QLineEdit::textEdited, parent, [edited, isX](const QString& text) {
                if (const auto v = typedCoordinate(text)) {
                    edited(isX, *v);
                }
            });
        } else {
            QObject::connect(field, &QLineEdit::editingFinished, parent, [edited, isX, field] {
                if (const auto v = typedCoordinate(field->text())) {
                    edited(isX, *v);
                }
            });
        }
    }
}

cg::Point withCoordinate(cg::Point p, bool isX, double v) { return isX ? cg::Point{v, p.y} : cg::Point{p.x, v}; }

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
        const auto filter = paneFilter<BlurFilter>(*this);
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
    const auto filter = paneFilter<BlurFilter>(*this);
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
        const auto filter = paneFilter<RadialBlurFilter>(*this);
        const auto tag = m_type->selectedTag();
        if (filter && tag) {
            filter->setType(*tag == 1 ? RadialBlurFilter::Type::spin : RadialBlurFilter::Type::zoom);
        }
    };
    form->addRow(paneText("Type"), m_type);
    addPointFields(form, root, paneText("Center X"), paneText("Center Y"), m_centerX, m_centerY, true,
                   [this](bool isX, double v) {
                       if (const auto filter = paneFilter<RadialBlurFilter>(*this)) {
                           filter->setCenter(withCoordinate(filter->center(), isX, v));
                       }
                   });
    return root;
}

void RadialBlurViewController::update() {
    FilterViewController::update();
    const auto filter = paneFilter<RadialBlurFilter>(*this);
    if (!filter || !m_type) {
        return;
    }
    const bool zoom = filter->type() == RadialBlurFilter::Type::zoom;
    m_type->selectSegment(zoom ? 0 : 1);
    setSettingRowVisible(settingControls(), RadialBlurFilter::distanceSetting, zoom);
    setSettingRowVisible(settingControls(), RadialBlurFilter::angleSetting, !zoom);
    showCoordinate(m_centerX, filter->center().x);
    showCoordinate(m_centerY, filter->center().y);
}

// ---- Twirl

QWidget* TwirlFilterViewController::loadView() {
    QWidget* root = nullptr;
    QFormLayout* form = paneWithOwnRows(FilterViewController::loadView(), root);
    addPointFields(form, root, paneText("Center X"), paneText("Center Y"), m_centerX, m_centerY, true,
                   [this](bool isX, double v) {
                       if (const auto filter = paneFilter<TwirlFilter>(*this)) {
                           filter->setCenter(withCoordinate(filter->center(), isX, v));
                       }
                   });
    return root;
}

void TwirlFilterViewController::update() {
    FilterViewController::update();
    const auto filter = paneFilter<TwirlFilter>(*this);
    if (!filter || !m_centerX) {
        return;
    }
    showCoordinate(m_centerX, filter->center().x);
    showCoordinate(m_centerY, filter->center().y);
}

// ---- Bump

QWidget* BumpFilterViewController::loadView() {
    QWidget* root = nullptr;
    QFormLayout* form = paneWithOwnRows(FilterViewController::loadView(), root);
    setSettingRowVisible(settingControls(), BumpFilter::typeSetting, false);
    m_type = new SegmentedControl({{paneText("Round"), 0}, {paneText("Linear"), 1}}, SegmentedControl::Mode::selectOne,
                                  root);
    m_type->onAction = [this] {
        const auto filter = paneFilter<BumpFilter>(*this);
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
    m_width = coordinateField(m_widthControls);
    widthForm->addRow(paneText("Width"), m_width);
    QObject::connect(m_width, &QLineEdit::editingFinished, m_widthControls, [this] {
        const auto filter = paneFilter<BumpFilter>(*this);
        const auto v = typedCoordinate(m_width->text());
        if (filter && v) {
            filter->setRadius(*v / 2);
        }
    });
    form->addRow(m_widthControls);
    addPointFields(form, root, paneText("Center X"), paneText("Center Y"), m_centerX, m_centerY, true,
                   [this](bool isX, double v) {
                       if (const auto filter = paneFilter<BumpFilter>(*this)) {
                           filter->setCenter(withCoordinate(filter->center(), isX, v));
                       }
                   });
    return root;
}

void BumpFilterViewController::update() {
    FilterViewController::update();
    const auto filter = paneFilter<BumpFilter>(*this);
    if (!filter || !m_type) {
        return;
    }
    const bool round = filter->type() == BumpFilter::Type::round;
    m_type->selectSegment(round ? 0 : 1);
    setSettingRowVisible(settingControls(), BumpFilter::radiusSetting, round);
    setSettingRowVisible(settingControls(), BumpFilter::roundnessSetting, round);
    m_widthControls->setVisible(!round);
    showCoordinate(m_width, 2 * filter->radius());
    showCoordinate(m_centerX, filter->center().x);
    showCoordinate(m_centerY, filter->center().y);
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
        const auto filter = paneFilter<WraparoundFilter>(*this);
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
                       if (const auto filter = paneFilter<WraparoundFilter>(*this)) {
                           filter->setOrigin(withCoordinate(filter->origin(), isX, v));
                       }
                   });
    return root;
}

void WraparoundFilterViewController::update() {
    FilterViewController::update();
    const auto filter = paneFilter<WraparoundFilter>(*this);
    if (!filter || !m_type) {
        return;
    }
    m_type->selectSegment(static_cast<int>(filter->type()));
    m_typeLabel->setText(paneText(WraparoundFilter::subtypeName(filter->type())));
    showCoordinate(m_originX, filter->origin().x);
    showCoordinate(m_originY, filter->origin().y);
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
        if (const auto filter = paneFilter<PolarCoordinatesFilter>(*this)) {
            filter->setInverted(m_type->itemData(index).toInt() == 1);
        }
    });
    form->addRow(m_type);
    return root;
}

void PolarCoordinatesFilterViewController::update() {
    FilterViewController::update();
    const auto filter = paneFilter<PolarCoordinatesFilter>(*this);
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
                           const auto filter = paneFilter<PerspectiveTransformFilter>(*this);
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
    const auto filter = paneFilter<PerspectiveTransformFilter>(*this);
    if (!filter || !m_fields[0]) {
        return;
    }
    const std::array<cg::Point, 4> corners{filter->topLeft(), filter->topRight(), filter->bottomLeft(),
                                           filter->bottomRight()};
    for (std::size_t i = 0; i < 4; ++i) {
        showCoordinate(m_fields[2 * i], corners[i].x);
        showCoordinate(m_fields[2 * i + 1], corners[i].y);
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
