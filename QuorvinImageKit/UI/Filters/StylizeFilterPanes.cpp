#include "QuorvinImageKit/UI/Filters/StylizeFilterPanes.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"
#include "QuorvinImageKit/UI/Filters/FilterPaneFields.hpp"
#include "QuorvinImageKit/UI/Filters/FilterToolViewController.hpp"

#include <QCheckBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>
#include <functional>

namespace qik::ui {

namespace {

QString stylizePaneText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

const FilterViewController::SettingControls* stylizeSettingRow(const FilterViewController& pane, std::string_view key) {
    for (const auto& c : pane.settingControls()) {
        if (c.key == key) {
            return &c;
        }
    }
    return nullptr;
}

void setStylizeRowVisible(const FilterViewController& pane, std::string_view key, bool visible) {
    setSettingRowVisible(pane.settingControls(), key, visible);
}

void addOriginFields(QFormLayout* form, QWidget* parent, QLineEdit*& x, QLineEdit*& y, bool everyKeystroke,
                     const std::function<void(bool isX, double)>& edited) {
    addPointFields(form, parent, stylizePaneText("Origin X"), stylizePaneText("Origin Y"), x, y, everyKeystroke,
                   edited);
}

QString rankTypeName(MinimumMaximumFilter::Subtype type) {
    return stylizePaneText(MinimumMaximumFilter::subtypeName(type));
}
QString rankShapeName(MinimumMaximumFilter::Shape shape) {
    return stylizePaneText(MinimumMaximumFilter::shapeName(shape));
}

// Type segments 0 Minimum, 1 Maximum; shape segments 1 Disc, 2 Box; any other tag stops.
MinimumMaximumFilter::Subtype rankTypeOfTag(int tag) {
    if (tag != 0 && tag != 1) {
        std::abort();
    }
    return tag == 1 ? MinimumMaximumFilter::Subtype::maximum : MinimumMaximumFilter::Subtype::minimum;
}
MinimumMaximumFilter::Shape rankShapeOfTag(int tag) {
    if (tag != 1 && tag != 2) {
        std::abort();
    }
    return tag == 1 ? MinimumMaximumFilter::Shape::disc : MinimumMaximumFilter::Shape::box;
}
int rankShapeTag(MinimumMaximumFilter::Shape shape) { return shape == MinimumMaximumFilter::Shape::disc ? 1 : 2; }

SegmentedControl* rankTypeControl(QWidget* parent) {
    return new SegmentedControl({{stylizePaneText("Minimum"), 0}, {stylizePaneText("Maximum"), 1}},
                                SegmentedControl::Mode::selectOne, parent);
}
SegmentedControl* rankShapeControl(QWidget* parent) {
    return new SegmentedControl({{stylizePaneText("Disc"), 1}, {stylizePaneText("Box"), 2}},
                                SegmentedControl::Mode::selectOne, parent);
}

} // namespace

// ---- Pixellate, Crystallize and Pointillize

std::shared_ptr<CellOriginFilter> PixellateFilterViewController::originFilter() const {
    return typedPaneFilter<PixellateFilter>(*this);
}

std::shared_ptr<CellOriginFilter> PointillizeFilterViewController::originFilter() const {
    return typedPaneFilter<PointillizeFilter>(*this);
}

QWidget* PixellateFilterViewController::loadView() {
    QWidget* root = nullptr;
    QFormLayout* form = paneWithOwnRows(FilterViewController::loadView(), root);
    addOriginFields(form, root, m_originX, m_originY, true, [this](bool isX, double v) {
        if (const auto filter = originFilter()) {
            filter->setOrigin(withCoordinate(filter->origin(), isX, v));
        }
    });
    return root;
}

void PixellateFilterViewController::update() {
    FilterViewController::update();
    const auto filter = originFilter();
    if (!filter) {
        return;
    }
    showPaneNumber(m_originX, filter->origin().x);
    showPaneNumber(m_originY, filter->origin().y);
}

// ---- Halftone

std::string HalftoneFilterViewController::localizedPatternName(HalftoneFilter::Pattern pattern) {
    return localizedString(pattern == HalftoneFilter::Pattern::cmyk ? std::string_view("Color Halftone")
                                                                    : HalftoneFilter::patternName(pattern));
}

QWidget* HalftoneFilterViewController::loadView() {
    QWidget* root = nullptr;
    QFormLayout* form = paneWithOwnRows(FilterViewController::loadView(), root);
    setStylizeRowVisible(*this, HalftoneFilter::patternSetting, false);
    if (const auto* angle = stylizeSettingRow(*this, HalftoneFilter::angleSetting)) {
        m_anglePanel = angle->slider ? angle->slider->parentWidget() : nullptr;
        m_angleLabel = angle->label;
    }
    std::vector<SegmentedControl::Segment> segments;
    for (const auto p : {HalftoneFilter::Pattern::cmyk, HalftoneFilter::Pattern::dots, HalftoneFilter::Pattern::lines,
                         HalftoneFilter::Pattern::circles}) {
        segments.push_back({QString::fromStdString(localizedPatternName(p)), static_cast<int>(p)});
    }
    m_pattern = new SegmentedControl(std::move(segments), SegmentedControl::Mode::selectOne, root);
    m_patternLabel = new QLabel(root);
    m_pattern->onAction = [this] {
        const auto filter = typedPaneFilter<HalftoneFilter>(*this);
        const auto tag = m_pattern->selectedTag();
        if (!filter || !tag) {
            return;
        }
        if (*tag < 0 || *tag > 3) {
            std::abort();
        }
        filter->setPattern(static_cast<HalftoneFilter::Pattern>(*tag));
    };
    form->insertRow(0, stylizePaneText("Pattern"), m_pattern);
    form->insertRow(1, QString(), m_patternLabel);
    addOriginFields(form, root, m_originX, m_originY, false, [this](bool isX, double v) {
        if (const auto filter = typedPaneFilter<HalftoneFilter>(*this)) {
            filter->setOrigin(withCoordinate(filter->origin(), isX, v));
        }
    });
    return root;
}

void HalftoneFilterViewController::update() {
    FilterViewController::update();
    const auto filter = typedPaneFilter<HalftoneFilter>(*this);
    if (!filter || !m_pattern) {
        return;
    }
    m_pattern->selectSegment(static_cast<int>(filter->pattern()));
    m_patternLabel->setText(QString::fromStdString(localizedPatternName(filter->pattern())));
    const bool angled = filter->pattern() != HalftoneFilter::Pattern::circles;
    for (QWidget* w : {m_anglePanel, static_cast<QWidget*>(m_angleLabel)}) {
        if (w) {
            w->setVisible(angled);
        }
    }
    showPaneNumber(m_originX, filter->origin().x);
    showPaneNumber(m_originY, filter->origin().y);
}

// ---- Minimum/Maximum

QWidget* MinimumMaximumFilterViewController::loadView() {
    QWidget* root = nullptr;
    QFormLayout* form = paneWithOwnRows(FilterViewController::loadView(), root);
    setStylizeRowVisible(*this, MinimumMaximumFilter::typeSetting, false);
    setStylizeRowVisible(*this, MinimumMaximumFilter::shapeSetting, false);
    m_type = rankTypeControl(root);
    m_typeLabel = new QLabel(root);
    m_shape = rankShapeControl(root);
    m_shapeLabel = new QLabel(root);
    m_type->onAction = [this] {
        const auto filter = typedPaneFilter<MinimumMaximumFilter>(*this);
        if (const auto tag = m_type->selectedTag(); filter && tag) {
            filter->setType(rankTypeOfTag(*tag));
        }
    };
    m_shape->onAction = [this] {
        const auto filter = typedPaneFilter<MinimumMaximumFilter>(*this);
        if (const auto tag = m_shape->selectedTag(); filter && tag) {
            filter->setShape(rankShapeOfTag(*tag));
        }
    };
    form->addRow(stylizePaneText("Type"), m_type);
    form->addRow(QString(), m_typeLabel);
    form->addRow(stylizePaneText("Shape"), m_shape);
    form->addRow(QString(), m_shapeLabel);
    return root;
}

void MinimumMaximumFilterViewController::update() {
    FilterViewController::update();
    const auto filter = typedPaneFilter<MinimumMaximumFilter>(*this);
    if (!filter || !m_type) {
        return;
    }
    m_type->selectSegment(static_cast<int>(filter->type()));
    m_typeLabel->setText(rankTypeName(filter->type()));
    m_shape->selectSegment(rankShapeTag(filter->shape()));
    m_shapeLabel->setText(rankShapeName(filter->shape()));
}

// ---- The image graph's Minimum/Maximum

namespace {
// The radius slider's steps per pixel.
constexpr int kRankSliderStepsPerPixel = 10;
} // namespace

QWidget* NewMinimumMaximumFilterView::loadView() {
    auto* root = new QWidget;
    auto* form = new QFormLayout(root);
    m_type = rankTypeControl(root);
    m_typeLabel = new QLabel(root);
    m_shape = rankShapeControl(root);
    m_shapeLabel = new QLabel(root);
    m_radiusSlider = new QSlider(Qt::Horizontal, root);
    m_radiusSlider->setRange(0, 100 * kRankSliderStepsPerPixel);
    m_radiusField = paneNumberField(root);
    m_type->onAction = [this] {
        if (const auto tag = m_type->selectedTag()) {
            filter()->setType(rankTypeOfTag(*tag));
        }
    };
    m_shape->onAction = [this] {
        if (const auto tag = m_shape->selectedTag()) {
            filter()->setShape(rankShapeOfTag(*tag));
        }
    };
    QObject::connect(m_radiusSlider, &QSlider::valueChanged, root, [this](int value) {
        if (m_radiusSlider->isSliderDown() || m_radiusSlider->hasFocus()) {
            filter()->setRadius(static_cast<double>(value) / kRankSliderStepsPerPixel);
        }
    });
    QObject::connect(m_radiusField, &QLineEdit::editingFinished, root, [this] {
        if (const auto v = typedPaneNumber(m_radiusField->text())) {
            filter()->setRadius(*v);
        }
    });
    form->addRow(stylizePaneText("Type"), m_type);
    form->addRow(QString(), m_typeLabel);
    form->addRow(stylizePaneText("Shape"), m_shape);
    form->addRow(QString(), m_shapeLabel);
    auto* radiusRow = new QWidget(root);
    auto* radiusLayout = new QHBoxLayout(radiusRow);
    radiusLayout->setContentsMargins(0, 0, 0, 0);
    radiusLayout->addWidget(m_radiusSlider);
    radiusLayout->addWidget(m_radiusField);
    form->addRow(stylizePaneText("Radius"), radiusRow);
    return root;
}

void NewMinimumMaximumFilterView::update() {
    const auto& f = filter();
    if (!m_type) {
        return;
    }
    m_type->selectSegment(static_cast<int>(f->type()));
    m_typeLabel->setText(rankTypeName(f->type()));
    m_shape->selectSegment(rankShapeTag(f->shape()));
    m_shapeLabel->setText(rankShapeName(f->shape()));
    const QSignalBlocker block(m_radiusSlider);
    m_radiusSlider->setValue(static_cast<int>(std::lround(f->radius() * kRankSliderStepsPerPixel)));
    showPaneNumber(m_radiusField, f->radius());
}

// ---- Registration

namespace {

template <typename Pane>
void registerStylizePane(std::string nibName) {
    registerFilterPane(std::move(nibName), [](const std::shared_ptr<Filter>& filter, std::string nib) {
        return std::make_shared<Pane>(filter, std::move(nib));
    });
}

} // namespace

void registerStylizeFilterPanes() {
    registerStylizePane<PixellateFilterViewController>("PixellateFilter");
    registerStylizePane<PointillizeFilterViewController>("PointillizeFilter");
    registerStylizePane<HalftoneFilterViewController>("HalftoneFilter");
    registerStylizePane<MinimumMaximumFilterViewController>("MinimumMaximumFilter");
    registerImageFilterPane(std::string(NewMinimumMaximumFilter::filterName), [](const std::shared_ptr<Filter>& f) {
        auto typed = std::dynamic_pointer_cast<NewMinimumMaximumFilter>(f);
        if (!typed) {
            std::abort();
        }
        auto view = std::make_shared<NewMinimumMaximumFilterView>(std::move(typed));
        QWidget* widget = view->view();
        return ImageFilterPane{view, widget};
    });
}

} // namespace qik::ui
