// RotateDialogController: the window-modal dialog that turns the selected page (or every page,
// after an alert) by an angle of 0 to 360 degrees in either direction, growing the page to the
// turned corners when asked. OK (result 1) turns each page as one undo step of its own; an
// angle that comes to 0 (or 360) does nothing. Main thread.
#pragma once

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qik {
class Page;
class PageContainer;
} // namespace qik

namespace corvalo {

class PageDialogHost;

class RotateDialogController final : public QDialog {
public:
    static constexpr double rotationAngleMin = 0;
    static constexpr double rotationAngleMax = 360;

    // None without a page container or a page.
    [[nodiscard]] static RotateDialogController* make(std::shared_ptr<PageDialogHost> host, QWidget& window);

    [[nodiscard]] double rotationAngle() const { return m_rotationAngle; }
    // Clamped into 0 ... 360.
    void setRotationAngle(double angle);
    // The turn OK makes: the angle modulo 360, negated for the second direction.
    [[nodiscard]] double signedAngle() const;

    QLineEdit* angleTextField = nullptr;
    QComboBox* rotationDirectionButton = nullptr;
    QCheckBox* adjustPageSizeButton = nullptr;
    QCheckBox* rotateAllPagesButton = nullptr;
    QLabel* lockedLayersWarning = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

private:
    RotateDialogController(std::shared_ptr<PageDialogHost> host, std::shared_ptr<qik::PageContainer> container,
                           std::shared_ptr<qik::Page> page, QWidget& window);
    void closeDialog(int returnCode);
    void sheetDidEnd(int returnCode);

    std::shared_ptr<PageDialogHost> m_host;
    std::weak_ptr<qik::PageContainer> m_pageContainer;
    std::weak_ptr<qik::Page> m_page;
    double m_rotationAngle = 0;
};

} // namespace corvalo
