// The options panels of the paint bucket, the gradient tool and the magic eraser.
// - FillToolViewController: the bucket's content (colour well and chooser, or pattern well,
//   picker, scale, size, origin and rotation) through the fill pane of its generator, then
//   the blend mode (pop-up, data = the mode's raw value), then the tool's declared options:
//   opacity and tolerance (sliders and fields in percent) and the anti-alias, contiguous and
//   sample-all-layers switches. Option alone samples a screen colour into the content's well.
//   The blend-mode pop-up previews: a mode highlighted in the open list is set on the tool
//   with undo registration off, leaving the list or closing it sets the kept mode back, and a
//   pick sets the picked one (the bucket and the gradient panels host the same pop-up as a
//   section of their own above the declared rows).
// - GradientToolViewController: the gradient type (segments tagged 0 … 5) with its name, the
//   gradient's stops in a gradient editor (in the page's colour space and depth, device RGB
//   at 8 bits without a page), the dither switch, the blend mode, then the declared opacity.
// - MagicEraserToolViewController: the eraser's declared options (the plain rows) and the
//   locked badge.
// Each shows the locked badge while the target is locked for content or all editing. A panel
// of a tool of another class ends the program. Main thread.
#pragma once

#include "QuorvinImageKit/PaintingTools/FillTools.hpp"
#include "QuorvinImageKit/PaintingTools/MagicEraserTool.hpp"
#include "QuorvinImageKit/UI/Colors/ColorGradientEditor.hpp"
#include "QuorvinImageKit/UI/Controls/ToolOptionsViewController.hpp"
#include "QuorvinImageKit/UI/Tools/ToolViewController.hpp"

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;

namespace qik::ui {

class FillFilterViewController;
class SegmentedControl;

class FillToolViewController final : public ToolOptionsViewController {
public:
    explicit FillToolViewController(const std::shared_ptr<FillTool>& tool);
    ~FillToolViewController() override;

    struct Ui {
        // The generator's pane; empty until the view is loaded.
        std::shared_ptr<FillFilterViewController> contentPane;
        QComboBox* blendMode = nullptr;
    };

    [[nodiscard]] std::shared_ptr<FillTool> fillTool() const;
    [[nodiscard]] const Ui& ui() const { return m_ui; }

    void updateControlsFromTool() override;
    void startColorSampling() override;

protected:
    QWidget* loadView() override;

private:
    Ui m_ui;
};

class GradientToolViewController final : public ToolOptionsViewController, public ColorGradientEditorDelegate {
public:
    explicit GradientToolViewController(const std::shared_ptr<GradientTool>& tool);

    struct Ui {
        SegmentedControl* gradientTypeControl = nullptr;
        QLabel* gradientLabel = nullptr;
        ColorGradientEditor* gradientEditor = nullptr;
        SegmentedControl* gradientDitherButton = nullptr;
        QComboBox* blendMode = nullptr;
    };

    [[nodiscard]] std::shared_ptr<GradientTool> gradientTool() const;
    [[nodiscard]] const Ui& ui() const { return m_ui; }

    void updateControlsFromTool() override;
    void viewWillAppear() override;
    // The selected segment's type; a tag that names no type ends the program.
    void updateSelectedGradientType();
    void toggleDitherGradient();
    void colorGradientEditorDidChange(ColorGradientEditor& editor) override;

protected:
    QWidget* loadView() override;

private:
    Ui m_ui;
};

class MagicEraserToolViewController final : public ToolOptionsViewController {
public:
    explicit MagicEraserToolViewController(const std::shared_ptr<MagicEraserTool>& tool);

    [[nodiscard]] std::shared_ptr<MagicEraserTool> magicEraserTool() const;

    void updateControlsFromTool() override;
};

[[nodiscard]] std::unique_ptr<ToolViewController> makeFillToolViewController(const std::shared_ptr<Tool>& tool);
[[nodiscard]] std::unique_ptr<ToolViewController> makeGradientToolViewController(const std::shared_ptr<Tool>& tool);
[[nodiscard]] std::unique_ptr<ToolViewController> makeMagicEraserToolViewController(const std::shared_ptr<Tool>& tool);

} // namespace qik::ui
