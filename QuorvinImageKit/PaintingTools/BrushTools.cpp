#include "QuorvinImageKit/PaintingTools/BrushTools.hpp"

#include "QuorvinImageKit/Brushes/BrushManager.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/PaintingTools/PaintingToolKinds.hpp"

#include <cmath>

namespace qik {

// ---- brush

RegularBrushTool::RegularBrushTool(const std::shared_ptr<ImageKitDocumentController>& controller)
    : RegularBrushTool(controller, BrushManager::shared().defaultBrush()) {}

RegularBrushTool::RegularBrushTool(const std::shared_ptr<ImageKitDocumentController>& controller, Brush initialBrush)
    : BrushTool(controller, std::move(initialBrush)) {
    setLocalizedName(localizedString("Brush"));
    setToolTip(localizedString("Brush"));
    setActionName(localizedString("Brush Stroke"));
}

void RegularBrushTool::setBlendMode(qic::BlendMode mode) {
    m_blendMode = mode;
    if (const auto controller = imageDocumentController()) {
        controller->invalidateRestorableState();
    }
}

std::vector<qtk::PresetSettingPtr> RegularBrushTool::presetSettings() const {
    auto rows = BrushTool::presetSettings();
    rows.push_back(
        std::make_shared<qtk::PresetSetting>("Mode", fnd::plist::Value(std::string(qic::name(m_blendMode)))));
    return rows;
}

void RegularBrushTool::applyPreset(const fnd::plist::Dictionary& settings) {
    BrushTool::applyPreset(settings);
    const fnd::plist::Value* value = settings.find("Mode");
    const std::string* modeName = value ? value->getIf<std::string>() : nullptr;
    if (!modeName) {
        return;
    }
    if (const auto mode = qic::blendModeNamed(*modeName)) {
        setBlendMode(*mode);
    }
}

void sampleColorOnOptionAlone(Tool& tool, const ToolEvent& event) {
    if (event.modifiers != ToolEvent::option) {
        return;
    }
    const auto controller = tool.imageDocumentController();
    if (controller) {
        controller->setShowsBrushOutline(true);
    }
    // A tool's panels all live in its own window: the first one samples.
    if (!tool.toolViewControllers().empty()) {
        tool.toolViewControllers().front()->startColorSampling();
    }
    if (controller) {
        controller->setShowsBrushOutline(false);
    }
}

void RegularBrushTool::flagsChanged(const ToolEvent& event) { sampleColorOnOptionAlone(*this, event); }

bool RegularBrushTool::keyDown(const ToolEvent& event) {
    if (event.characters.empty() || event.modifiers != 0 || event.capsLock) {
        return false;
    }
    if (event.characters == "x") {
        if (!event.isRepeat) {
            modifyBrush([](Brush& brush) {
                const auto& c = brush.color();
                brush.setColor({1 - c.redComponent, 1 - c.greenComponent, 1 - c.blueComponent, 1});
            });
        }
        return true;
    }
    if (event.characters == "d") {
        if (!event.isRepeat) {
            modifyBrush([](Brush& brush) { brush.setColor({0, 0, 0, 1}); });
        }
        return true;
    }
    return false;
}

std::shared_ptr<BrushStrokeToolOverlay>
RegularBrushTool::makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth,
                                         const std::shared_ptr<PaintableCanvas>& canvas) {
    return BrushStrokeToolOverlay::makeRegular(brush(), bitDepth, canvas, extent, m_blendMode);
}

// ---- pencil

PencilTool::PencilTool(const std::shared_ptr<ImageKitDocumentController>& controller)
    : RegularBrushTool(controller, BrushManager::shared().defaultPencil()) {
    setLocalizedName(localizedString("Pencil"));
    setToolTip(localizedString("Pencil"));
    setActionName(localizedString("Pencil Stroke"));
}

std::shared_ptr<BrushStrokeToolOverlay>
PencilTool::makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth,
                                   const std::shared_ptr<PaintableCanvas>& canvas) {
    return BrushStrokeToolOverlay::makeRegular(brush().withPencilSettingsApplied(), bitDepth, canvas, extent,
                                               blendMode());
}

// ---- eraser

EraserTool::EraserTool(const std::shared_ptr<ImageKitDocumentController>& controller) : RegularBrushTool(controller) {
    setLocalizedName(localizedString("Eraser"));
    setToolTip(localizedString("Eraser"));
    setActionName(localizedString("Erase"));
    modifyBrush([](Brush& brush) { brush.setSizeValue(std::floor(std::min(30.0, Brush::maxSize))); });
}

std::vector<qtk::PresetSettingPtr> EraserTool::presetSettings() const { return BrushTool::presetSettings(); }

bool EraserTool::keyDown(const ToolEvent& /*event*/) { return false; }

std::shared_ptr<BrushStrokeToolOverlay>
EraserTool::makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth,
                                   const std::shared_ptr<PaintableCanvas>& canvas) {
    Brush black = brush();
    black.setColor({0, 0, 0, 1});
    return BrushStrokeToolOverlay::makeEraser(black, bitDepth, canvas, extent);
}

// ---- groups

BrushToolGroup::BrushToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller) : ToolGroup(controller) {
    appendTools(*this, paintingToolFamily().tools, controller, true);
}

void BrushToolGroup::tabletProximity(const ToolEvent& event) {
    if (!event.isEnteringProximity) {
        return;
    }
    if (event.pointerType == ToolEvent::PointerType::eraser) {
        constexpr std::size_t colorReplacementIndex = 2;
        if (selectedToolIndex() != colorReplacementIndex) {
            m_indexBeforeEraser = selectedToolIndex();
            setSelectedToolIndex(colorReplacementIndex);
        }
        return;
    }
    if (const auto index = std::exchange(m_indexBeforeEraser, std::nullopt)) {
        setSelectedToolIndex(*index);
    }
}

EraseToolGroup::EraseToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller) : ToolGroup(controller) {
    appendTools(*this, paintingToolFamily().tools, controller);
}

} // namespace qik
