#include "QuorvinImageKit/UI/Filters/PaneRows.hpp"

#include "QuorvinImageKit/UI/Filters/FilterMenus.hpp"
#include "QuorvinImageKit/UI/Filters/FilterToolGroupViewController.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <cmath>

namespace qik::ui {

namespace {

QString rowText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

} // namespace

BlendModeRow insertBlendModeRow(QBoxLayout& column, int index, QWidget* panel) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(rowText("Blend Mode:"), panel));
    auto* button = new QToolButton(panel);
    button->setObjectName("blendModePopupButton");
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* menu = new QMenu(button);
    fillBlendModeMenu(*menu);
    button->setMenu(menu);
    row->addWidget(button, 1);
    column.insertLayout(index, row);
    return {button, menu};
}

QString percentText(double opacity) { return QString::number(std::lround(opacity * 100)); }

OpacityRow insertOpacityRow(QBoxLayout& column, int index, QWidget* panel, QObject* context,
                            std::function<void(double percent)> onPercent, std::function<void()> onNotANumber,
                            std::function<SliderDragUndoTarget()> dragUndo) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(rowText("Opacity:"), panel));
    auto* slider = new QSlider(Qt::Horizontal, panel);
    slider->setObjectName("opacitySlider");
    slider->setRange(0, 100);
    auto* field = new QLineEdit(panel);
    field->setObjectName("opacityTextField");
    field->setFixedWidth(48);
    field->setAlignment(Qt::AlignRight);
    row->addWidget(slider, 1);
    row->addWidget(field);
    row->addWidget(new QLabel("%", panel));
    column.insertLayout(index, row);
    QObject::connect(slider, &QSlider::valueChanged, context, [onPercent](int value) { onPercent(value); });
    groupSliderDragsIntoOneUndoStep(*slider, std::move(dragUndo));
    QObject::connect(field, &QLineEdit::editingFinished, context, [field, onPercent, onNotANumber] {
        bool ok = false;
        const double value = QLocale().toDouble(field->text(), &ok);
        if (ok) {
            onPercent(value);
        } else {
            onNotANumber();
        }
    });
    return {slider, field};
}

void showOpacity(const OpacityRow& row, double opacity) {
    if (row.slider) {
        const QSignalBlocker quiet(row.slider);
        row.slider->setValue(static_cast<int>(std::lround(opacity * 100)));
    }
    if (row.field) {
        row.field->setText(percentText(opacity));
    }
}

SegmentedControl* insertClipRow(QBoxLayout& column, int index, QWidget* panel, std::function<void()> onToggle) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(rowText("Clip to Layer Below:"), panel));
    auto* clip = new SegmentedControl({{rowText("Clip"), 0}}, SegmentedControl::Mode::selectAny, panel);
    clip->setObjectName("isClippedButton");
    clip->setToolTip(rowText("Clip to the content below"));
    clip->onAction = std::move(onToggle);
    row->addWidget(clip);
    row->addStretch(1);
    column.insertLayout(index, row);
    return clip;
}

void toggleClipping(const std::shared_ptr<ImageLayer>& layer, SegmentedControl* button, QWidget* window) {
    if (!layer) {
        FilterToolGroupViewController::presentError(
            window, std::make_exception_ptr(ImageKitError(ImageKitErrorKind::internalInconsistency)));
        return;
    }
    layer->setClipped(!layer->isClipped());
    if (button) {
        button->setSelected(0, layer->isClipped());
    }
}

} // namespace qik::ui
