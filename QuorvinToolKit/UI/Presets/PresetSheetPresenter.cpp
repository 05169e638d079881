#include "QuorvinToolKit/UI/Presets/PresetSheetPresenter.hpp"

#include "QuorvinToolKit/UI/Presets/PresetManagingController.hpp"
#include "QuorvinToolKit/UI/Presets/PresetSavingController.hpp"
#include "QuorvinToolKit/UI/Support/Localized.hpp"

#include <QMessageBox>

namespace qtk::ui {

void PresetSheetPresenter::runSaveSheet(std::vector<PresetSettingPtr> rows, PresetManager::InclusionEditor editor,
                                        QWidget* parentWindow, std::function<void(PresetPtr)> completion) {
    auto* controller = new PresetSavingController(std::move(rows), {});
    controller->setOptionalProperties(editor == PresetManager::InclusionEditor::shown);
    controller->runDialog(parentWindow, [controller, completion = std::move(completion)](PresetPtr preset) {
        // The dialog's own signal is still on the stack.
        controller->deleteLater();
        completion(std::move(preset));
    });
}

void PresetSheetPresenter::runManageSheet(std::string identifier, QWidget* parentWindow,
                                          std::function<void()> completion) {
    auto* controller = new PresetManagingController(m_store);
    controller->setIdentifier(std::move(identifier));
    controller->runDialog(parentWindow, [controller, completion = std::move(completion)] {
        controller->deleteLater();
        completion();
    });
}

void PresetSheetPresenter::presentError(std::exception_ptr error) {
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = localized("An unknown error occurred.", "Error alert text for an error without a description");
    }
    auto* alert =
        new QMessageBox(QMessageBox::Warning, localized("Error", "Error alert title"), message, QMessageBox::Ok);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::ApplicationModal);
    alert->show();
}

void installPresetSheetPresenter(PresetManager& store) {
    store.setPresenter(std::make_shared<PresetSheetPresenter>(store));
}

} // namespace qtk::ui
