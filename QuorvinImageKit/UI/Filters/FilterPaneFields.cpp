/*
 * Pane number text is parsed and written in the user's locale; text that does not parse gives
 * none, and a refresh leaves text that already matches alone.
 */
#include "QuorvinImageKit/UI/Filters/FilterPaneFields.hpp"

#include <QDoubleValidator>
#include <QLineEdit>
#include <QLocale>

namespace qik::ui {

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
    // With the focus, a typed "1.50" stays for 1.5; without it the text becomes "1.5".
    const auto shown = typedPaneNumber(field->text());
    if (field->hasFocus() && shown && *shown == value) {
        return;
    }
    const QString text = QLocale().toString(value, 'g', 10);
    if (field->text() != text) {
        field->setText(text);
    }
}

} // namespace qik::ui
