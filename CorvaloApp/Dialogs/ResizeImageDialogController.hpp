// ResizeImageDialogController: the window-modal image size dialog of the selected page (or of
// every page): a new pixel size with an interpolation while resampling, else only a new
// resolution; units, proportions, presets and the all-pages choice. OK (result 1) resizes
// each page as one undo step of its own ("Resize Image", or "Change Resolution"); after
// the all-pages alert when every page changes. The arithmetic is ImageSizeModel's. Main thread.
#pragma once

#include "CorvaloApp/Dialogs/PageSizeArithmetic.hpp"
#include "Platform/foundation/NotificationCenter.hpp"

#include <QDialog>
#include <QPointer>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace qik {
class Page;
}

namespace corvalo {

class PageDialogHost;

class ResizeImageDialogController final : public QDialog {
public:
    // None without a page.
    [[nodiscard]] static ResizeImageDialogController* make(std::shared_ptr<PageDialogHost> host, QWidget& window);
    ~ResizeImageDialogController() override;

    [[nodiscard]] const ImageSizeModel& model() const { return m_model; }
    [[nodiscard]] bool isResizingAllPages() const { return m_isResizingAllPages; }
    // Takes a preset's settings over (a beep when they hold no size).
    void applyPresetSettings(const fnd::plist::Dictionary& settings);

    QLabel* currentSizeLabel = nullptr;
    QPushButton* presetsPopupButton = nullptr;
    QComboBox* sizeUnitButton = nullptr;
    QLineEdit* widthTextField = nullptr;
    QLineEdit* heightTextField = nullptr;
    QCheckBox* proportionalResizingButton = nullptr;
    QLineEdit* resolutionTextField = nullptr;
    QComboBox* resolutionUnitButton = nullptr;
    QCheckBox* isResamplingButton = nullptr;
    QComboBox* resampleAlgorithmButton = nullptr;
    QCheckBox* isResizingAllPagesButton = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

private:
    ResizeImageDialogController(std::shared_ptr<PageDialogHost> host, std::shared_ptr<qik::Page> page, QWidget& window);
    void setResizingAllPages(bool chosen);
    void updateDialog();
    void updateWidthTextField();
    void updateHeightTextField();
    void updateResolutionTextField();
    void textEdited(QLineEdit* field);
    void sheetDidEnd(int returnCode);

    std::shared_ptr<PageDialogHost> m_host;
    std::weak_ptr<qik::Page> m_page;
    ImageSizeModel m_model;
    bool m_isResizingAllPages = false;
    QMenu* m_presetsMenu = nullptr;
    fnd::ObserverToken m_presetsObservation;
};

} // namespace corvalo
