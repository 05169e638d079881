// TrimDialogController: the window-modal trim dialog of the selected page: what counts as
// border (transparent pixels, or the colour of the top-left or bottom-right pixel) and the
// edges that may move. OK (result 1) trims the page as one undo step ("Trim"); an error
// is presented and leaves the page as it was. Main thread.
#pragma once

#include "QuorvinImageKit/Page/PageGeometryTypes.hpp"

#include <QDialog>

#include <memory>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;

namespace qik {
class Page;
}

namespace corvalo {

class PageDialogHost;

class TrimDialogController final : public QDialog {
public:
    [[nodiscard]] static TrimDialogController* make(std::shared_ptr<PageDialogHost> host, QWidget& window);

    [[nodiscard]] qik::PageTrimmingMode trimmingMode() const { return m_trimmingMode; }
    [[nodiscard]] qik::PageTrimmingEdges edges() const;

    QButtonGroup* modeButtons = nullptr;
    QCheckBox* topEdgeButton = nullptr;
    QCheckBox* leftEdgeButton = nullptr;
    QCheckBox* bottomEdgeButton = nullptr;
    QCheckBox* rightEdgeButton = nullptr;
    QLabel* lockedLayersWarning = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

private:
    TrimDialogController(std::shared_ptr<PageDialogHost> host, std::shared_ptr<qik::Page> page, QWidget& window);
    void sheetDidEnd(int returnCode);

    std::shared_ptr<PageDialogHost> m_host;
    std::weak_ptr<qik::Page> m_page;
    qik::PageTrimmingMode m_trimmingMode = qik::PageTrimmingMode::transparentPixels;
};

} // namespace corvalo
