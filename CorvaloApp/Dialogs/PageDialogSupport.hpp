// What the page dialogs share: number fields that take and show a NumberFieldRule's numbers
// as the user's locale writes them (percentages with its percent sign), the page-size presets
// menu, the all-pages choice, and the application-modal alert that confirms a change of every
// page. Main thread.
#pragma once

#include "CorvaloApp/Dialogs/PageSizeArithmetic.hpp"
#include "Platform/foundation/NotificationCenter.hpp"

#include <QString>
#include <QValidator>

#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QDialog;
class QFormLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QWidget;

namespace qik {
class Page;
}

namespace corvalo {

class PageDialogHost;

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

// The presets pop-up of a size dialog, built now and again whenever the presets change while
// the dialog lives: "Save as Preset…" (of `settings`), "Manage Presets…" (only with custom
// presets), the built-in page sizes and the user's, each running `choose` with its settings.
// The dialog removes the returned observation when it goes.
[[nodiscard]] fnd::ObserverToken keepPagePresetsMenu(QMenu& menu, QWidget& dialog,
                                                     std::function<fnd::plist::Dictionary()> settings,
                                                     std::function<void(const fnd::plist::Dictionary&)> choose);

// The all-pages box: shown only for two pages or more, checked as the change goes, and open to
// the user's choice only where the document's type lets pages differ.
void showAllPagesButton(QCheckBox& button, const AllPagesFacts& facts, bool resizingAllPages,
                        const std::vector<std::string>& multiPageTypes);

// Asks (application-modal, named "allPagesAlert") before a change that cannot be undone on
// every page; the change runs only for the confirming button.
void confirmChangeOfAllPages(QWidget* parent, const QString& message, const QString& confirmLabel,
                             std::function<void()> change);

// The host's document as the all-pages choice weighs it.
[[nodiscard]] AllPagesFacts allPagesFactsOf(const PageDialogHost& host);
// Takes the user's all-pages choice as the host's document allows it; true where the dialog
// must show the choice anew (it changed, or the choice was not taken as made).
[[nodiscard]] bool takeAllPagesChoice(bool& resizingAllPages, bool chosen, const PageDialogHost& host);
// A dialog's change of the page, or of every page of the host's container once the alert is
// confirmed (nothing without a container). A page's failure is presented by the host and the
// other pages still change.
void changePageOrAllPages(QWidget* parent, const std::shared_ptr<PageDialogHost>& host,
                          const std::shared_ptr<qik::Page>& page, bool allPages, const QString& message,
                          const QString& confirmLabel, std::function<void(qik::Page&)> change);

// The OK (default) and Cancel buttons under a dialog's rows, named "okButton" and "cancelButton";
// each runs `close` with 1 or 0.
struct DialogButtons {
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};
DialogButtons addOkCancelButtons(QDialog& dialog, QBoxLayout& layout, std::function<void(int)> close);

// The rows a size dialog opens with: "Current size:", the presets pop-up, then `sizeTitle` over
// width × height and their unit (the caller fills the units). `context` is the rows' comment for
// translators.
struct PageSizeRows {
    QLabel* currentSizeLabel = nullptr;
    QPushButton* presetsPopupButton = nullptr;
    QMenu* presetsMenu = nullptr;
    QLineEdit* widthTextField = nullptr;
    QLineEdit* heightTextField = nullptr;
    QComboBox* sizeUnitButton = nullptr;
};
PageSizeRows addPageSizeRows(QDialog& dialog, QFormLayout& form, const char* sizeTitle, const char* context);

// "Title…" localized from the main bundle.
[[nodiscard]] QString dialogText(const char* key, const char* comment = "");

} // namespace corvalo
