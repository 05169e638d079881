// ResizeImageDialogController: the window-modal image size dialog of the selected page (or of
// every page): a new pixel size with an interpolation while resampling, else only a new
// resolution; units, proportions, presets and the all-pages choice. OK (result 1) resizes
// each page as one undo step of its own ("Resize Image", or "Change Resolution"); after
// the all-pages alert when every page changes. The arithmetic is ImageSizeModel's. Main thread.
#pragma once

#include "CorvaloApp/Dialogs/PageSizeDialog.hpp"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace corvalo {

class ResizeImageDialogController final : public PageSizeDialog<ImageSizeModel> {
public:
    // None without a page.
    [[nodiscard]] static ResizeImageDialogController* make(std::shared_ptr<PageDialogHost> host, QWidget& window);

    QCheckBox* proportionalResizingButton = nullptr;
    QLineEdit* resolutionTextField = nullptr;
    QComboBox* resolutionUnitButton = nullptr;
    QCheckBox* isResamplingButton = nullptr;
    QComboBox* resampleAlgorithmButton = nullptr;

private:
    ResizeImageDialogController(std::shared_ptr<PageDialogHost> host, std::shared_ptr<qik::Page> page, QWidget& window);
    void updateDialog() override;
    void updateResolutionTextField();
    void textEdited(QLineEdit* field);
    void sheetDidEnd(int returnCode);
};

} // namespace corvalo
