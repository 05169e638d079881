// ExpandCanvasDialogController: the window-modal canvas size dialog of the selected page (or
// of every page): a new size, or in relative mode the change, in any unit at the page's
// resolution, and the anchor where the content stays. OK (result 1) changes each page's
// canvas as one undo step of its own ("Expand Canvas"), after the all-pages alert when
// every page changes. The arithmetic is CanvasSizeModel's. Main thread.
#pragma once

#include "CorvaloApp/Dialogs/PageSizeArithmetic.hpp"
#include "Platform/foundation/NotificationCenter.hpp"

#include <QDialog>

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

class PageAlignmentControl;
class PageDialogHost;

class ExpandCanvasDialogController final : public QDialog {
public:
    [[nodiscard]] static ExpandCanvasDialogController* make(std::shared_ptr<PageDialogHost> host, QWidget& window);
    ~ExpandCanvasDialogController() override;

    [[nodiscard]] const CanvasSizeModel& model() const { return m_model; }
    [[nodiscard]] bool isResizingAllPages() const { return m_isResizingAllPages; }
    void applyPresetSettings(const fnd::plist::Dictionary& settings);

    QLabel* currentSizeLabel = nullptr;
    QPushButton* presetsPopupButton = nullptr;
    QLineEdit* widthTextField = nullptr;
    QLineEdit* heightTextField = nullptr;
    QComboBox* sizeUnitButton = nullptr;
    QCheckBox* relativeResizingButton = nullptr;
    PageAlignmentControl* pageAlignmentControl = nullptr;
    QCheckBox* isResizingAllPagesButton = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

private:
    ExpandCanvasDialogController(std::shared_ptr<PageDialogHost> host, std::shared_ptr<qik::Page> page,
                                 QWidget& window);
    void setResizingAllPages(bool chosen);
    void updateDialog();
    void updateWidthTextField();
    void updateHeightTextField();
    void textEdited(QLineEdit* field);
    void sheetDidEnd(int returnCode);

    std::shared_ptr<PageDialogHost> m_host;
    std::weak_ptr<qik::Page> m_page;
    CanvasSizeModel m_model;
    bool m_isResizingAllPages = false;
    QMenu* m_presetsMenu = nullptr;
    fnd::ObserverToken m_presetsObservation;
};

} // namespace corvalo
