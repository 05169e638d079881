// ExpandCanvasDialogController: the window-modal canvas size dialog of the selected page (or
// of every page): a new size, or in relative mode the change, in any unit at the page's
// resolution, and the anchor where the content stays. OK (result 1) changes each page's
// canvas as one undo step of its own ("Expand Canvas"), after the all-pages alert when
// every page changes. The arithmetic is CanvasSizeModel's. Main thread.
#pragma once

#include "CorvaloApp/Dialogs/PageSizeDialog.hpp"

class QCheckBox;

namespace corvalo {

class PageAlignmentControl;

class ExpandCanvasDialogController final : public PageSizeDialog<CanvasSizeModel> {
public:
    [[nodiscard]] static ExpandCanvasDialogController* make(std::shared_ptr<PageDialogHost> host, QWidget& window);

    QCheckBox* relativeResizingButton = nullptr;
    PageAlignmentControl* pageAlignmentControl = nullptr;

private:
    ExpandCanvasDialogController(std::shared_ptr<PageDialogHost> host, std::shared_ptr<qik::Page> page,
                                 QWidget& window);
    void updateDialog() override;
    void sheetDidEnd(int returnCode);
};

} // namespace corvalo
