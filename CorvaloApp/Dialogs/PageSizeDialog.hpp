// PageSizeDialog: what the image size and canvas size dialogs hold alike over the model of
// their arithmetic (ImageSizeModel, CanvasSizeModel): the opening size rows with their units,
// the all-pages box, OK and Cancel, the presets menu kept while the dialog lives, and the
// answers to a chosen preset, the all-pages choice and a typed width or height. Each dialog
// adds its own rows and shows all of them in updateDialog. Main thread.
#pragma once

#include "CorvaloApp/Dialogs/PageDialogHost.hpp"
#include "CorvaloApp/Dialogs/PageDialogSupport.hpp"
#include "CorvaloApp/Dialogs/PageSizeArithmetic.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

#include <memory>
#include <utility>

class QBoxLayout;
class QCheckBox;
class QFormLayout;
class QLabel;
class QMenu;
class QPushButton;

namespace corvalo {

template <typename Model>
class PageSizeDialog : public QDialog {
public:
    ~PageSizeDialog() override { fnd::NotificationCenter::defaultCenter().removeObserver(m_presetsObservation); }

    [[nodiscard]] const Model& model() const { return m_model; }
    [[nodiscard]] bool isResizingAllPages() const { return m_isResizingAllPages; }
    // Takes a preset's settings over (a beep when they hold no size).
    void applyPresetSettings(const fnd::plist::Dictionary& settings) {
        if (!m_model.applyPresetSettings(settings)) {
            qik::systemBeep();
            return;
        }
        updateDialog();
    }

    QLabel* currentSizeLabel = nullptr;
    QPushButton* presetsPopupButton = nullptr;
    QComboBox* sizeUnitButton = nullptr;
    QLineEdit* widthTextField = nullptr;
    QLineEdit* heightTextField = nullptr;
    QCheckBox* isResizingAllPagesButton = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

protected:
    PageSizeDialog(std::shared_ptr<PageDialogHost> host, const std::shared_ptr<qik::Page>& page, QWidget& window)
        : QDialog(&window), m_host(std::move(host)), m_page(page), m_model(page->size(), page->resolution()) {}

    // Shows every row as the model and the all-pages choice stand.
    virtual void updateDialog() = 0;

    // The opening rows (see addPageSizeRows), the size units filled in.
    void addSizeRows(QFormLayout& form, const char* sizeTitle, const char* context) {
        const PageSizeRows rows = addPageSizeRows(*this, form, sizeTitle, context);
        currentSizeLabel = rows.currentSizeLabel;
        presetsPopupButton = rows.presetsPopupButton;
        m_presetsMenu = rows.presetsMenu;
        widthTextField = rows.widthTextField;
        heightTextField = rows.heightTextField;
        sizeUnitButton = rows.sizeUnitButton;
        using qik::ImageSizeUnit;
        constexpr std::pair<ImageSizeUnit, const char*> units[] = {
            {ImageSizeUnit::percent, "Percent"},
            {ImageSizeUnit::pixels, "Pixels"},
            {ImageSizeUnit::inches, "Inches"},
            {ImageSizeUnit::centimeters, "Centimeters"},
            {ImageSizeUnit::millimeters, "Millimeters"},
            {ImageSizeUnit::points, "Points"},
            {ImageSizeUnit::picas, "Picas"},
        };
        for (const auto& [unit, title] : units) {
            sizeUnitButton->addItem(dialogText(title, "Size unit"), static_cast<int>(unit));
        }
    }

    // OK and Cancel under the rows, each closing the dialog with its result.
    void addButtons(QBoxLayout& layout) {
        const DialogButtons buttons = addOkCancelButtons(*this, layout, [this](int code) { done(code); });
        okButton = buttons.ok;
        cancelButton = buttons.cancel;
    }

    // The presets menu, built now and again as the presets change; a preset chosen is applied.
    void keepPresetsMenu() {
        m_presetsObservation = keepPagePresetsMenu(
            *m_presetsMenu, *this, [this] { return m_model.presetSettings(); },
            [this](const fnd::plist::Dictionary& settings) { applyPresetSettings(settings); });
    }

    void setResizingAllPages(bool chosen) {
        if (takeAllPagesChoice(m_isResizingAllPages, chosen, *m_host)) {
            updateDialog();
        }
    }

    void showAllPagesChoice() {
        showAllPagesButton(*isResizingAllPagesButton, allPagesFactsOf(*m_host), m_isResizingAllPages,
                           m_host->multiPageTypes());
    }

    void updateWidthTextField() { showNumberField(*widthTextField, m_model.sizeFieldRule(true), m_model.shownWidth()); }

    void updateHeightTextField() {
        showNumberField(*heightTextField, m_model.sizeFieldRule(false), m_model.shownHeight());
    }

    // Enters the width or height typed in the field; false while it waits for digits (an empty
    // field, a lone "-"), whose text stays as it is.
    bool enterTypedSize(QLineEdit* field) {
        const bool width = field == widthTextField;
        const auto value = numberFieldValue(field->text(), m_model.sizeFieldRule(width));
        if (!value) {
            return false;
        }
        if (width) {
            m_model.enterWidth(*value);
        } else {
            m_model.enterHeight(*value);
        }
        return true;
    }

    std::shared_ptr<PageDialogHost> m_host;
    std::weak_ptr<qik::Page> m_page;
    Model m_model;
    bool m_isResizingAllPages = false;

private:
    QMenu* m_presetsMenu = nullptr;
    fnd::ObserverToken m_presetsObservation;
};

} // namespace corvalo
