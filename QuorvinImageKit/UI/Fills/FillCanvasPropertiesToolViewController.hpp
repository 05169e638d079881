// The panels of a fill layer's settings. The group's panel shows the tool's name as its
// title, the tool's pane and Close, which takes the group off the window (every change is
// already made). The tool's pane edits the selected fill layer's blend mode (previewed live
// while the menu is open, without undo, so choosing leaves one step and dismissing none),
// opacity and clipping, and embeds the fill's own editor. A layer locked for all editing
// shows blend mode, opacity and the editor disabled; the clip switch still shows its state.
// Main thread.
#pragma once

#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageKit/FillCanvasTools/FillCanvasPropertiesTool.hpp"
#include "QuorvinImageKit/UI/Filters/FilterMenus.hpp"
#include "QuorvinImageKit/UI/Tools/ToolGroupViewController.hpp"
#include "QuorvinImageKit/UI/Tools/ToolViewController.hpp"

#include <QPointer>
#include <QPushButton>

#include <memory>
#include <optional>

class QLineEdit;
class QSlider;
class QToolButton;

namespace qik::ui {

class FillGeneratorViewController;
class SegmentedControl;

class FillCanvasPropertiesToolGroupViewController final : public ToolGroupViewController {
public:
    explicit FillCanvasPropertiesToolGroupViewController(ToolGroup& group) : ToolGroupViewController(group) {}

    struct ApplyUi {
        QPointer<QPushButton> applyButton;
    };
    [[nodiscard]] const ApplyUi& applyUi() const { return m_groupUi; }
    void updateFromToolGroup() override;
    // Pops the group; nothing without a selected tool or a document controller.
    void close();

private:
    ApplyUi m_groupUi;
};

class FillCanvasPropertiesToolViewController final : public ToolViewController {
public:
    explicit FillCanvasPropertiesToolViewController(const std::shared_ptr<FillCanvasPropertiesTool>& tool);
    ~FillCanvasPropertiesToolViewController() override;

    void updateControlsFromTool() override;

    struct Ui {
        QPointer<QToolButton> blendModePopupButton;
        QPointer<QSlider> opacitySlider;
        QPointer<QLineEdit> opacityTextField;
        QPointer<SegmentedControl> isClippedButton;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }
    [[nodiscard]] FillGeneratorViewController* fillGeneratorViewController() const {
        return m_fillGeneratorViewController;
    }

    // The panel's actions. A value for a missing layer changes nothing.
    void updateOpacity(double opacity);
    void toggleIsClipped();
    void selectBlendMode(qic::BlendMode mode);
    // A menu item was highlighted (none: the pointer left the items), or the menu closed.
    void previewBlendMode(std::optional<qic::BlendMode> mode);
    void endBlendModePreview();

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

private:
    [[nodiscard]] std::shared_ptr<ImageLayer> layer() const;

    Ui m_ui;
    QPointer<QMenu> m_blendModeMenu;
    QPointer<QWidget> m_placeholderView;
    QPointer<FillGeneratorViewController> m_fillGeneratorViewController;
    BlendModePreview m_blendModePreview;
};

// The fill settings group makes its panel this way, and its tool gets its pane.
void installFillCanvasPropertiesToolPanels();

} // namespace qik::ui
