#include "QuorvinImageKit/UI/Effects/EffectControls.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"

#include <QHBoxLayout>

#include <algorithm>
#include <cmath>

namespace qik::ui {

QString effectText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

// ---- ThreePointScale

double ThreePointScale::position(double v) const {
    if (v <= center) {
        return center == minimum ? 0.5 : std::clamp((v - minimum) / (center - minimum) * 0.5, 0.0, 0.5);
    }
    return maximum == center ? 0.5 : std::clamp(0.5 + (v - center) / (maximum - center) * 0.5, 0.5, 1.0);
}

double ThreePointScale::value(double p) const {
    p = std::clamp(p, 0.0, 1.0);
    if (p <= 0.5) {
        return minimum + (center - minimum) * (p / 0.5);
    }
    return center + (maximum - center) * ((p - 0.5) / 0.5);
}

// ---- ValueSlider

ValueSlider::ValueSlider(double minimum, double maximum, int steps, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), m_minimum(minimum), m_maximum(maximum), m_steps(std::max(1, steps)) {
    setRange(0, m_steps);
    connect(this, &QSlider::valueChanged, this, [this] {
        if (!m_setting && moved) {
            moved(doubleValue());
        }
    });
}

double ValueSlider::doubleValue() const {
    return m_minimum + (m_maximum - m_minimum) * static_cast<double>(value()) / m_steps;
}

void ValueSlider::setDoubleValue(double v) {
    const double t = m_maximum == m_minimum ? 0 : (v - m_minimum) / (m_maximum - m_minimum);
    m_setting = true;
    setValue(static_cast<int>(std::lround(std::clamp(t, 0.0, 1.0) * m_steps)));
    m_setting = false;
}

// ---- NumberField

NumberField::NumberField(QWidget* parent) : QLineEdit(parent) {
    setMaximumWidth(64);
    setAlignment(Qt::AlignRight);
    connect(this, &QLineEdit::editingFinished, this, [this] {
        // Leaving the field without typing writes nothing: the text shown is rounded.
        if (text() == m_shownText) {
            return;
        }
        if (const auto v = typedValue(); v && entered) {
            entered(*v);
        }
    });
}

void NumberField::setDoubleValue(double v) {
    // Two decimals at most, as the user reads them; the model keeps the full value.
    const double shown = std::round(v * 100) / 100;
    m_shownText = QString::number(shown == 0 ? 0.0 : shown, 'g', 12);
    setText(m_shownText);
}

std::optional<double> NumberField::typedValue() const {
    bool ok = false;
    QString t = text().trimmed();
    t.replace(QChar(0x2212), QLatin1Char('-'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

// ---- TaggedPopup

TaggedPopup::TaggedPopup(QWidget* parent) : QToolButton(parent), m_menu(new QMenu(this)) {
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setMenu(m_menu);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_menu, &QMenu::hovered, this, [this](QAction* action) {
        if (previewing) {
            previewing(action && action->data().isValid() ? std::optional<int>(action->data().toInt()) : std::nullopt);
        }
    });
    connect(m_menu, &QMenu::aboutToHide, this, [this] {
        if (previewEnded) {
            previewEnded();
        }
    });
    connect(m_menu, &QMenu::triggered, this, [this](QAction* action) {
        if (!action->data().isValid()) {
            return;
        }
        const int tag = action->data().toInt();
        // Choosing ends any preview before the choice is applied.
        if (previewEnded) {
            previewEnded();
        }
        selectTag(tag);
        if (chosen) {
            chosen(tag);
        }
    });
}

QAction* TaggedPopup::addItem(const QString& title, int tag) {
    QAction* action = m_menu->addAction(title);
    action->setData(tag);
    return action;
}

QAction* TaggedPopup::itemWithTag(int tag) const {
    for (QAction* action : m_menu->actions()) {
        if (action->data().isValid() && action->data().toInt() == tag) {
            return action;
        }
    }
    return nullptr;
}

void TaggedPopup::selectTag(int tag) {
    QAction* item = itemWithTag(tag);
    m_selected = item ? std::optional<int>(tag) : std::nullopt;
    setText(item ? item->text() : QString());
}

// ---- BlendModePreview

void attachBlendModePreview(BlendModePreview& preview, TaggedPopup& popup) {
    popup.previewing = [&preview](std::optional<int> tag) {
        const auto mode = tag ? qic::blendMode(*tag) : std::nullopt;
        if (mode) {
            preview.preview(*mode);
        } else {
            preview.end();
        }
    };
    popup.previewEnded = [&preview] { preview.end(); };
    popup.chosen = [&preview](int tag) {
        if (const auto mode = qic::blendMode(tag)) {
            preview.choose(*mode);
        }
    };
}

void addBlendModeItems(TaggedPopup& popup, bool includingPassThrough) {
    using M = qic::BlendMode;
    const std::vector<std::vector<M>> groups{
        {M::passThrough, M::normal, M::dissolve},
        {M::darken, M::multiply, M::colorBurn, M::linearBurn, M::darkerColor},
        {M::lighten, M::screen, M::colorDodge, M::linearDodge, M::lighterColor},
        {M::overlay, M::softLight, M::hardLight, M::vividLight, M::linearLight, M::pinLight, M::hardMix},
        {M::difference, M::exclusion, M::subtract, M::divide},
        {M::hue, M::saturation, M::color, M::luminosity}};
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (g > 0) {
            popup.popupMenu()->addSeparator();
        }
        for (const M mode : groups[g]) {
            QAction* item =
                popup.addItem(QString::fromStdString(qic::localizedName(mode)), static_cast<int>(qic::rawValue(mode)));
            if (mode == M::passThrough) {
                item->setVisible(includingPassThrough);
            }
        }
    }
}

// ---- Contours

CurvesControl* makeContourControl(std::function<void(const CurvesData&)> write,
                                  std::function<void()> selectionChanged) {
    auto* control = new CurvesControl;
    control->setContentType(CurvesControl::ContentType::contour);
    control->setFixedSize(contourEditorSize, contourEditorSize);
    control->onCurvesDataChange = [control, write = std::move(write)] { write(control->curvesData()); };
    control->onSelectionChange = std::move(selectionChanged);
    return control;
}

void showContour(CurvesControl& control, const CurvesData& contour, bool editable) {
    control.setCurvesData(contour);
    control.setEnabled(editable);
}

// ---- PaneRows

namespace {

// The label column: as wide as the column, except that a row without a label (a check box
// under the controls) gives up its indent in a narrow sidebar before its control is cut off.
class EffectRowLabel final : public QLabel {
public:
    EffectRowLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
        if (text.isEmpty()) {
            setMaximumWidth(effectLabelWidth);
        } else {
            setFixedWidth(effectLabelWidth);
        }
    }
    [[nodiscard]] QSize sizeHint() const override { return {effectLabelWidth, QLabel::sizeHint().height()}; }
    [[nodiscard]] QSize minimumSizeHint() const override {
        return {text().isEmpty() ? 0 : effectLabelWidth, QLabel::minimumSizeHint().height()};
    }
};

} // namespace

PaneRows::PaneRows(QWidget* pane) : m_pane(pane), m_layout(new QVBoxLayout(pane)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
}

QWidget* PaneRows::addRow(const QString& label, std::initializer_list<QWidget*> controls, QLabel** labelOut) {
    auto* row = new QWidget(m_pane);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* title = new EffectRowLabel(label, row);
    title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(title);
    for (QWidget* control : controls) {
        control->setParent(row);
        line->addWidget(control);
    }
    m_layout->addWidget(row);
    if (!m_firstLabel) {
        m_firstLabel = title;
    }
    if (labelOut) {
        *labelOut = title;
    }
    return row;
}

PaneRows::SliderRow PaneRows::addSliderRow(const QString& label, double minimum, double maximum, int steps) {
    SliderRow r;
    r.slider = new ValueSlider(minimum, maximum, steps);
    r.field = new NumberField;
    r.row = addRow(label, {r.slider, r.field}, &r.label);
    return r;
}

} // namespace qik::ui
