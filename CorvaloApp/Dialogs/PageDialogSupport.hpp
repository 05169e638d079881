// What the page dialogs share: number fields that take and show a NumberFieldRule's numbers
// as the user's locale writes them (percentages with its percent sign), the page-size presets
// menu, and the application-modal alert that confirms a change of every page. Main thread.
#pragma once

#include "CorvaloApp/Dialogs/PageSizeArithmetic.hpp"

#include <QString>
#include <QValidator>

#include <functional>
#include <optional>

class QLineEdit;
class QMenu;
class QPushButton;
class QWidget;

namespace corvalo {

// Refuses what is no number or lies beyond the rule's bounds in the direction typing cannot
// undo; a lone "-" and an empty field stay open, and so do numbers below a positive minimum.
class NumberFieldValidator final : public QValidator {
public:
    NumberFieldValidator(NumberFieldRule rule, QObject* parent);
    State validate(QString& input, int& position) const override;

private:
    NumberFieldRule m_rule;
};

// The number of the field's text in the rule's unit (a percentage as a fraction); none for an
// empty field, a lone "-", or what the rule refuses.
[[nodiscard]] std::optional<double> numberFieldValue(const QString& text, const NumberFieldRule& rule);
[[nodiscard]] QString numberFieldText(double value, const NumberFieldRule& rule);
// Installs a validator made for the rule (the one before is dropped) and shows the value.
void showNumberField(QLineEdit& field, const NumberFieldRule& rule, double value);

// The presets pop-up of a size dialog: "Save as Preset…", "Manage Presets…" (only with custom
// presets), the built-in page sizes and the user's, each running `choose` with its settings.
struct PagePresetsMenuActions {
    std::function<void()> newPreset;
    std::function<void()> managePresets;
    std::function<void(const fnd::plist::Dictionary&)> choose;
};
void rebuildPagePresetsMenu(QMenu& menu, const PagePresetsMenuActions& actions);

// Asks (application-modal, named "allPagesAlert") before a change that cannot be undone on
// every page; the change runs only for the confirming button.
void confirmChangeOfAllPages(QWidget* parent, const QString& message, const QString& confirmLabel,
                             std::function<void()> change);

// "Title…" localized from the main bundle.
[[nodiscard]] QString dialogText(const char* key, const char* comment = "");

} // namespace corvalo
