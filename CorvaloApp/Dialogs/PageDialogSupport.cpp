/*
 * Supplies the page dialogs with number fields, the presets menu, the all-pages choice and their
 * common rows and buttons. Text and value travel both ways under one NumberFieldRule:
 * showNumberField writes the value and installs the validator, the validator judges typing, and
 * numberFieldValue reads the text back, the last two through plainNumber. The presets menu is
 * rebuilt whole on each preset notification. An all-pages change runs later, from the alert's
 * button, so its closures share ownership of the host and the container.
 */
#include "CorvaloApp/Dialogs/PageDialogSupport.hpp"

#include "CorvaloApp/Dialogs/PageDialogHost.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinToolKit/Presets/PresetManager.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <cmath>

namespace corvalo {

namespace {

// The number the text stands for, whatever the bounds; none for what is no number.
std::optional<double> plainNumber(QString text, const NumberFieldRule& rule) {
    const QLocale locale;
    text = text.trimmed();
    // Percent signs are dropped wherever they stand, and the number becomes a fraction at the end:
    // "12.5%" gives 0.125.
    if (rule.percent) {
        text.remove(locale.percent());
        text = text.trimmed();
    }
    bool ok = false;
    const double value = locale.toDouble(text, &ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    // Decimals are counted in the text as typed, before a percentage is divided by 100. With two
    // decimals allowed "1.25" passes and "1.250" is refused, although the value is the same.
    const qsizetype point = text.indexOf(locale.decimalPoint());
    if (point >= 0 && text.size() - point - 1 > rule.decimals) {
        return std::nullopt;
    }
    return rule.percent ? value / 100 : value;
}

// Text that may yet become a number. The plain hyphen counts beside the locale's own minus sign,
// because some locales write a different character there.
bool isOpen(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() || trimmed == QLocale().negativeSign() || trimmed == "-";
}

// The empty fallback is static because a reference to it is returned; without the image kit's
// bundle the callers still get a bundle to ask.
const fnd::Bundle& imageKitBundle() {
    static const fnd::Bundle none(fnd::plist::Dictionary{}, {});
    if (const auto bundle = fnd::Bundle::withIdentifier(qik::kQuorvinImageKitBundleIdentifier)) {
        return *bundle;
    }
    return none;
}

} // namespace

NumberFieldValidator::NumberFieldValidator(NumberFieldRule rule, QObject* parent) : QValidator(parent), m_rule(rule) {}

QValidator::State NumberFieldValidator::validate(QString& input, int&) const {
    if (isOpen(input)) {
        // The conditions joined by && are weighed before the ?:, so a lone minus is Invalid where
        // the minimum is zero or more, while an empty field is Intermediate under every rule.
        return m_rule.minimum && *m_rule.minimum >= 0 && input.trimmed() != "" ? Invalid : Intermediate;
    }
    const auto value = plainNumber(input, m_rule);
    if (!value) {
        return Invalid;
    }
    // Value and bounds are compared in the rule's unit, a percentage as a fraction. The 1e-9 keeps
    // rounding in the division by 100 from refusing a number that sits right on a bound.
    if (m_rule.maximum && *value > *m_rule.maximum + 1e-9) {
        return Invalid;
    }
    if (m_rule.minimum && *value < *m_rule.minimum - 1e-9) {
        // A number that is too small stays Intermediate only when it is not negative and the
        // minimum is positive, since more digits can still lift it: with a minimum of 10, "1" may
        // become "12". With a minimum of -50, "-60" is Invalid, as more digits only lead further
        // away.
        return (*value < 0 || *m_rule.minimum <= 0) ? Invalid : Intermediate;
    }
    return Acceptable;
}

// The rule's admits has the last word here, not the validator, so text that may stand in the field
// while typing can still give no value. Callers must expect none as an ordinary answer.
std::optional<double> numberFieldValue(const QString& text, const NumberFieldRule& rule) {
    if (isOpen(text)) {
        return std::nullopt;
    }
    const auto value = plainNumber(text, rule);
    return value && rule.admits(*value) ? value : std::nullopt;
}

QString numberFieldText(double value, const NumberFieldRule& rule) {
    const QLocale locale;
    const double shown = rule.percent ? value * 100 : value;
    QString text = locale.toString(shown, 'f', rule.decimals);
    const QString point = locale.decimalPoint();
    // Zeros are cut only where there is a decimal point: 12.50 shows as 12.5 and 12.00 as 12,
    // while a whole 100 keeps its zeros.
    if (rule.decimals > 0 && text.contains(point)) {
        while (text.endsWith('0')) {
            text.chop(1);
        }
        if (text.endsWith(point)) {
            text.chop(point.size());
        }
    }
    // A small negative value can round to minus zero: -0.001 with two decimals is "-0.00", which
    // the trimming leaves as "-0".
    if (text == "-0") {
        text = "0";
    }
    return rule.percent ? text + locale.percent() : text;
}

// The new validator goes in before the old one is deleted, so the field never points at a
// destroyed object. Because the old one is deleted outright, a field passed here must not share
// its validator with another. QLineEdit does not validate text given to setText, so the value is
// shown even where the rule would refuse it.
void showNumberField(QLineEdit& field, const NumberFieldRule& rule, double value) {
    const QValidator* before = field.validator();
    field.setValidator(new NumberFieldValidator(rule, &field));
    delete before;
    field.setText(numberFieldText(value, rule));
}

namespace {

struct PagePresetsMenuActions {
    std::function<void()> newPreset;
    std::function<void()> managePresets;
    std::function<void(const fnd::plist::Dictionary&)> choose;
};

// The handlers capture copies of the single functions, because the struct is a temporary that is
// gone by the time an item is chosen.
void rebuildPagePresetsMenu(QMenu& menu, const PagePresetsMenuActions& actions) {
    menu.clear();
    auto& presets = qtk::PresetManager::sharedPresetManager();
    QAction* save = menu.addAction(dialogText("Save as Preset…", "Presets menu item"));
    save->setObjectName("newPresetItem");
    QObject::connect(save, &QAction::triggered, &menu, [run = actions.newPreset] { run(); });
    QAction* manage = menu.addAction(dialogText("Manage Presets…", "Presets menu item"));
    manage->setObjectName("managePresetsItem");
    QObject::connect(manage, &QAction::triggered, &menu, [run = actions.managePresets] { run(); });
    menu.addSeparator();
    const auto builtin = presets.builtinPresetsForIdentifier(qik::PageSizesPresetsIdentifier, imageKitBundle());
    for (std::size_t i = 0; i < builtin.size(); ++i) {
        QAction* item = menu.addAction(QString::fromStdString(builtin[i]->name()));
        item->setProperty("builtinPreset", static_cast<int>(i));
        // Fetched again when chosen: the list may have changed meanwhile.
        QObject::connect(item, &QAction::triggered, &menu, [i, choose = actions.choose] {
            const auto list = qtk::PresetManager::sharedPresetManager().builtinPresetsForIdentifier(
                qik::PageSizesPresetsIdentifier, imageKitBundle());
            // An item stands for a place in the list, not for a preset; a place past the end of a
            // list that has shrunk does nothing.
            if (i < list.size()) {
                choose(list[i]->settings());
            }
        });
    }
    if (!builtin.empty()) {
        menu.addSeparator();
    }
    const auto custom = presets.customPresetsForIdentifier(qik::PageSizesPresetsIdentifier);
    for (std::size_t i = 0; i < custom.size(); ++i) {
        QAction* item = menu.addAction(QString::fromStdString(custom[i]->name()));
        item->setProperty("customPreset", static_cast<int>(i));
        QObject::connect(item, &QAction::triggered, &menu, [i, choose = actions.choose] {
            const auto list =
                qtk::PresetManager::sharedPresetManager().customPresetsForIdentifier(qik::PageSizesPresetsIdentifier);
            if (i < list.size()) {
                choose(list[i]->settings());
            }
        });
    }
    manage->setEnabled(!custom.empty());
}

} // namespace

fnd::ObserverToken keepPagePresetsMenu(QMenu& menu, QWidget& dialog, std::function<fnd::plist::Dictionary()> settings,
                                       std::function<void(const fnd::plist::Dictionary&)> choose) {
    // This closure is copied into the observer and may be called after the widgets are destroyed.
    // QPointer turns null then, so a late notification does nothing.
    auto rebuild = [menu = QPointer(&menu), dialog = QPointer(&dialog), settings = std::move(settings),
                    choose = std::move(choose)] {
        if (!menu || !dialog) {
            return;
        }
        const auto identifier = std::string(qik::PageSizesPresetsIdentifier);
        rebuildPagePresetsMenu(
            *menu, {.newPreset =
                        [dialog, settings, identifier] {
                            if (dialog) {
                                // settings() is asked when the item is chosen, not when the menu
                                // is built, so the preset gets the values of that moment.
                                qtk::PresetManager::sharedPresetManager().savePreset(settings(), identifier, dialog);
                            }
                        },
                    .managePresets =
                        [dialog, identifier] {
                            if (dialog) {
                                qtk::PresetManager::sharedPresetManager().managePresets(identifier, dialog);
                            }
                        },
                    .choose = choose});
    };
    rebuild();
    return fnd::NotificationCenter::defaultCenter().addObserver(qtk::presetsDidChangeNotification,
                                                                &qtk::PresetManager::sharedPresetManager(),
                                                                [rebuild](const fnd::Notification&) { rebuild(); });
}

void showAllPagesButton(QCheckBox& button, const AllPagesFacts& facts, bool resizingAllPages,
                        const std::vector<std::string>& multiPageTypes) {
    button.setVisible(facts.pageCount >= 2);
    // setChecked emits toggled when it alters the state, but not clicked, so only a handler of
    // toggled would run from this refresh.
    button.setChecked(resizingAllPages);
    button.setEnabled(sizeChangeAllPagesIsFree(facts, multiPageTypes));
}

// Returns once the alert is open. `change` runs later, from the button's signal, so it must own or
// share what it uses and must not refer to the caller's locals. Return confirms, as the confirming
// button is the default, and the alert deletes itself when closed.
void confirmChangeOfAllPages(QWidget* parent, const QString& message, const QString& confirmLabel,
                             std::function<void()> change) {
    auto* alert = new QMessageBox(parent);
    alert->setObjectName("allPagesAlert");
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::ApplicationModal);
    alert->setIcon(QMessageBox::Warning);
    alert->setText(message);
    alert->setInformativeText(dialogText("This action cannot be undone.", "Change all pages informative text."));
    QPushButton* confirm = alert->addButton(confirmLabel, QMessageBox::AcceptRole);
    confirm->setObjectName("confirmButton");
    QPushButton* cancel = alert->addButton(dialogText("Cancel", "Cancel button label."), QMessageBox::RejectRole);
    cancel->setObjectName("cancelButton");
    alert->setDefaultButton(confirm);
    QObject::connect(alert, &QMessageBox::buttonClicked, alert,
                     [confirm, change = std::move(change)](QAbstractButton* chosen) {
                         if (chosen == confirm) {
                             change();
                         }
                     });
    alert->open();
}

AllPagesFacts allPagesFactsOf(const PageDialogHost& host) {
    const auto container = host.pageContainer();
    // A host without a container counts as having one page.
    return {container ? static_cast<std::size_t>(container->count()) : 1, host.fileType(), host.hasFileLocation()};
}

bool takeAllPagesChoice(bool& resizingAllPages, bool chosen, const PageDialogHost& host) {
    const bool before = resizingAllPages;
    resizingAllPages = sizeChangeGoesToAllPages(chosen, allPagesFactsOf(host), host.multiPageTypes());
    // The second test catches a refused choice: with the setting true, the box unticked and the
    // rules holding it at true, nothing changed, yet the box now shows the wrong state and must be
    // drawn again.
    return before != resizingAllPages || resizingAllPages != chosen;
}

void changePageOrAllPages(QWidget* parent, const std::shared_ptr<PageDialogHost>& host,
                          const std::shared_ptr<qik::Page>& page, bool allPages, const QString& message,
                          const QString& confirmLabel, std::function<void(qik::Page&)> change) {
    // Host and change are held by value because the alert's handler outlives this call. The try
    // stands inside the loop: if the second of three pages throws, its error is shown and the
    // third is still changed.
    const auto changeEach = [host, change = std::move(change)](const std::vector<std::shared_ptr<qik::Page>>& pages) {
        for (const auto& each : pages) {
            try {
                change(*each);
            } catch (...) {
                host->presentError(std::current_exception());
            }
        }
    };
    if (!allPages) {
        // The page is dereferenced without a test, so it must not be null on this path.
        changeEach({page});
        return;
    }
    const auto container = host->pageContainer();
    if (!container) {
        return;
    }
    // The pages are asked for on confirmation, not when the alert opens; the captured pointer
    // keeps the container alive until then.
    confirmChangeOfAllPages(parent, message, confirmLabel, [container, changeEach] { changeEach(container->pages()); });
}

// The codes match QDialog's Accepted (1) and Rejected (0). Escape does not press Cancel but goes
// to QDialog::reject, so work that must follow each way of closing belongs on the finished signal,
// not in `close`.
DialogButtons addOkCancelButtons(QDialog& dialog, QBoxLayout& layout, std::function<void(int)> close) {
    auto* buttons = new QDialogButtonBox(&dialog);
    DialogButtons made;
    made.ok = buttons->addButton(dialogText("OK", "OK button label."), QDialogButtonBox::AcceptRole);
    made.ok->setObjectName("okButton");
    made.ok->setDefault(true);
    made.cancel = buttons->addButton(dialogText("Cancel", "Cancel button label."), QDialogButtonBox::RejectRole);
    made.cancel->setObjectName("cancelButton");
    layout.addWidget(buttons);
    QObject::connect(made.ok, &QPushButton::clicked, &dialog, [close] { close(1); });
    QObject::connect(made.cancel, &QPushButton::clicked, &dialog, [close] { close(0); });
    return made;
}

PageSizeRows addPageSizeRows(QDialog& dialog, QFormLayout& form, const char* sizeTitle, const char* context) {
    PageSizeRows rows;
    rows.currentSizeLabel = new QLabel(&dialog);
    rows.currentSizeLabel->setObjectName("currentSizeLabel");
    form.addRow(dialogText("Current size:", context), rows.currentSizeLabel);
    rows.presetsPopupButton = new QPushButton(dialogText("Presets", "Presets pop-up title"), &dialog);
    rows.presetsPopupButton->setObjectName("presetsPopupButton");
    // The button is made the parent because setMenu does not take ownership of the menu.
    rows.presetsMenu = new QMenu(rows.presetsPopupButton);
    rows.presetsPopupButton->setMenu(rows.presetsMenu);
    form.addRow(dialogText("Presets:", context), rows.presetsPopupButton);
    rows.widthTextField = new QLineEdit(&dialog);
    rows.widthTextField->setObjectName("widthTextField");
    rows.heightTextField = new QLineEdit(&dialog);
    rows.heightTextField->setObjectName("heightTextField");
    rows.sizeUnitButton = new QComboBox(&dialog);
    rows.sizeUnitButton->setObjectName("sizeUnitButton");
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(rows.widthTextField);
    sizeRow->addWidget(new QLabel(QString(QChar(0x00D7)), &dialog));
    sizeRow->addWidget(rows.heightTextField);
    sizeRow->addWidget(rows.sizeUnitButton);
    // The form takes over the row's layout; the widgets in it already belong to the dialog, save
    // the row title, which addRow creates.
    form.addRow(dialogText(sizeTitle, context), sizeRow);
    return rows;
}

QString dialogText(const char* key, const char* comment) {
    return QString::fromStdString(fnd::localizedString(key, comment));
}

} // namespace corvalo
