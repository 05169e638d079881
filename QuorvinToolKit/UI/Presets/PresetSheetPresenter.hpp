// The user interface of the preset store: its save and manage sheets and its error alerts.
// The application installs it once at start-up, on the main thread.
#pragma once

#include "QuorvinToolKit/Presets/PresetManager.hpp"

#include <memory>

namespace qtk::ui {

class PresetSheetPresenter final : public PresetManager::Presenter {
public:
    explicit PresetSheetPresenter(PresetManager& store) : m_store(store) {}

    void runSaveSheet(std::vector<PresetSettingPtr> rows, PresetManager::InclusionEditor editor, QWidget* parentWindow,
                      std::function<void(PresetPtr)> completion) override;
    void runManageSheet(std::string identifier, QWidget* parentWindow, std::function<void()> completion) override;
    // An application-modal alert with the error's message; returns at once.
    void presentError(std::exception_ptr error) override;

private:
    PresetManager& m_store;
};

// Installs the presenter on the store (the shared one unless told otherwise).
void installPresetSheetPresenter(PresetManager& store = PresetManager::sharedPresetManager());

} // namespace qtk::ui
