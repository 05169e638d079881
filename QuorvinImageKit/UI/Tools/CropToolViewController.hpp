// CropToolViewController: the crop tool's options panel. It picks the crop constraint and,
// for the custom ratio and the fixed size, edits the tool's width and height; shows the crop
// rectangle's size in a chosen unit of length and in pixels; switches the two crop options
// (delete cropped pixels, crop all pages); and offers reset and confirm. Confirming a crop of
// every page asks first, in a sheet on the panel's window.
//
// The controls mirror the tool at every updateControlsFromTool(), which the tool calls after
// each change of its rectangle or settings; the unit lives with the panel (inches for every
// new one). Errors of the commands are shown in a sheet on the panel's window, or
// application-modal when the panel is in no shown window. Made by the tool group panel's
// cache; holds the tool weakly (a panel that outlives its tool is a programming error).
// Main thread.
#pragma once

#include "QuorvinImageKit/Page/PageGeometryTypes.hpp"
#include "QuorvinImageKit/Tools/CropTool.hpp"
#include "QuorvinImageKit/UI/Tools/ToolViewController.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>
#include <string_view>

namespace qik::ui {

class CropToolViewController final : public ToolViewController {
public:
    struct Ui {
        // Items carry the constraints' raw values as data.
        QComboBox* constraintButton = nullptr;
        // Items carry ImageSizeUnit raw values (2 … 6) as data.
        QComboBox* sizeUnitButton = nullptr;
        QLabel* sizeLabel = nullptr;
        QLabel* pixelSizeLabel = nullptr;
        QWidget* sizePanel = nullptr;
        QDoubleSpinBox* widthField = nullptr;
        QDoubleSpinBox* heightField = nullptr;
        QCheckBox* deleteCroppedPixelsSwitch = nullptr;
        QWidget* cropAllPagesPanel = nullptr;
        QCheckBox* cropAllPagesSwitch = nullptr;
        QPushButton* resetButton = nullptr;
        QPushButton* confirmCropButton = nullptr;
        // The alerts while they are up.
        QPointer<QMessageBox> cropAllPagesAlert;
        QPointer<QMessageBox> errorAlert;
    };
    // The state of a menu item that sends one of the panel's actions.
    struct MenuItemValidation {
        bool enabled = false;
        // On or off; none where the item's state is left as it is.
        std::optional<bool> on;
        friend bool operator==(const MenuItemValidation&, const MenuItemValidation&) = default;
    };

    explicit CropToolViewController(const std::shared_ptr<CropTool>& tool);
    ~CropToolViewController() override;

    // The controls; built with the view.
    [[nodiscard]] const Ui& ui() const { return m_ui; }
    [[nodiscard]] ImageSizeUnit sizeUnit() const { return m_sizeUnit; }
    // The crop-all-pages sheet while it is shown, and the last error shown.

    void updateControlsFromTool() override;
    // The indicator shows the tool's page.
    void updateTargetIndicator() override;
    void updateSizeLabels();
    // By the action's name ("updateSizeConstraint:", "toggleDeleteCroppedPixels:",
    // "toggleCropAllPages:", "reset:", "confirm:") and the item's tag.
    [[nodiscard]] MenuItemValidation validateMenuItem(std::string_view action, int tag) const;
    // From the unit pop-up's selected item: percent and pixels become inches.
    void updateSizeUnit();
    // A tag that names no constraint is an internal inconsistency, shown to the user.
    void updateSizeConstraint(int tag);
    void toggleDeleteCroppedPixels();
    void toggleCropAllPages();
    void reset();
    void confirm();
    // Return on the canvas: confirm() while the tool has a crop to make.
    bool confirmToolOperation() override;

protected:
    QWidget* loadView() override;

private:
    [[nodiscard]] std::shared_ptr<CropTool> cropTool() const;
    // The shown window the panel's view is in; none otherwise.
    [[nodiscard]] QWidget* hostWindow() const;
    void presentError(std::exception_ptr error);
    void selectSizeUnitItem();

    std::weak_ptr<CropTool> m_cropTool;
    Ui m_ui;
    ImageSizeUnit m_sizeUnit = ImageSizeUnit::inches;
};

// The crop tool's panel, for the panel factory of the tool's name.
[[nodiscard]] std::unique_ptr<ToolViewController> makeCropToolViewController(const std::shared_ptr<Tool>& tool);

} // namespace qik::ui
