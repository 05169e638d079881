#include "QuorvinImageKit/UI/Filters/FilterPaneFields.hpp"

#include <QCheckBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>
#include <QVBoxLayout>

namespace qik::ui {

void setSettingRowVisible(const std::vector<FilterViewController::SettingControls>& controls, std::string_view key,
                          bool visible) {
    for (const auto& c : controls) {
        if (c.key != key) {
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

QLineEdit* paneNumberField(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setAlignment(Qt::AlignRight);
    field->setMaximumWidth(80);
    field->setValidator(new QDoubleValidator(field));
    return field;
}

std::optional<double> typedPaneNumber(const QString& text) {
    bool ok = false;
    const double v = QLocale().toDouble(text, &ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

void showPaneNumber(QLineEdit* field, double value) {
    if (!field) {
        return;
    }
    const auto shown = typedPaneNumber(field->text());
    if (field->hasFocus() && shown && *shown == value) {
        return;
    }
    const QString text = QLocale().toString(value, 'g', 10);
    if (field->text() != text) {
        field->setText(text);
    }
}

void addPointFields(QFormLayout* form, QWidget* parent, const QString& xLabel, const QString& yLabel, QLineEdit*& x,
                    QLineEdit*& y, bool everyKeystroke, const std::function<void(bool isX, double)>& edited) {
    x = paneNumberField(parent);
    y = paneNumberField(parent);
    form->addRow(xLabel, x);
    form->addRow(yLabel, y);
    for (QLineEdit* field : {x, y}) {
        const bool isX = field == x;
        if (everyKeystroke) {
            QObject::connect(field, &QLineEdit::textEdited, parent, [edited, isX](const QString& text) {
                if (const auto v = typedPaneNumber(text)) {
                    edited(isX, *v);
                }
            });
        } else {
            QObject::connect(field, &QLineEdit::editingFinished, parent, [edited, isX, field] {
                if (const auto v = typedPaneNumber(field->text())) {
                    edited(isX, *v);
                }
            });
        }
    }
}

} // namespace qik::ui
