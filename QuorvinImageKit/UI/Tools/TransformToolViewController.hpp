// TransformToolViewController: the transform tool's options panel: the untransformed pixel
// size, the transformed size, the scale factors, the rotation (slider and field), the skews,
// quarter and half turns, flips, the interpolation quality and rasterizing. Everything shown
// is read from the target's placement; every change but the quality goes through the tool.
// The fields take number characters only, so that refused sizes and scales arrive and beep
// (a range validator would swallow them). Main thread.
#pragma once

#include "QuorvinImageKit/Tools/TransformTool.hpp"
#include "QuorvinImageKit/UI/Tools/ToolViewController.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <memory>

namespace qik::ui {

class TransformToolViewController : public ToolViewController {
public:
    struct Ui {
        QLabel* originalSizeLabel = nullptr;
        QLineEdit* horizontalSizeTextField = nullptr;
        QLineEdit* verticalSizeTextField = nullptr;
        QLineEdit* horizontalScaleTextField = nullptr;
        QLineEdit* verticalScaleTextField = nullptr;
        QSlider* rotationSlider = nullptr;
        QLineEdit* rotationTextField = nullptr;
        QPushButton* rotateClockwiseButton = nullptr;
        QPushButton* rotateCounterclockwiseButton = nullptr;
        QPushButton* rotate180Button = nullptr;
        QLineEdit* horizontalSkewTextField = nullptr;
        QLineEdit* verticalSkewTextField = nullptr;
        QPushButton* flipHorizontallyButton = nullptr;
        QPushButton* flipVerticallyButton = nullptr;
        // Item data: the quality's tag (1 … 6), −1 for none.
        QComboBox* qualityPopupButton = nullptr;
        QPushButton* rasterizeButton = nullptr;
    };

    explicit TransformToolViewController(const std::shared_ptr<TransformTool>& tool);

    [[nodiscard]] const Ui& ui() const { return m_ui; }
    [[nodiscard]] std::shared_ptr<TransformTool> transformTool() const;

    void updateControlsFromTool() override;
    void loadToolContextMenu() override;

    // The sender is one of the seven entry fields.
    void takeTextFieldInput(QLineEdit* sender);
    void takeRotationAngle();
    // Tag 1 … 6 or −1; any other tag stops the program (wiring fault).
    void takeQuality(int tag);
    void rotate180() { rotateBy(180); }
    void rotateRight() { rotateBy(90); }
    void rotateLeft() { rotateBy(-90); }
    void flipHorizontally();
    void flipVertically();
    void rasterize();

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

private:
    void rotateBy(double degrees);
    Ui m_ui;
};

} // namespace qik::ui
