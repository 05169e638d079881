#include "CorvaloApp/Window/WindowToolGroups.hpp"

#include "QuorvinImageKit/UI/Tools/ToolArtwork.hpp"

#include <algorithm>

namespace corvalo {

const std::array<ToolGroupDescription, toolGroupCount>& toolGroupDescriptions() {
    static const std::array<ToolGroupDescription, toolGroupCount> descriptions = {{
        {ToolGroupKind::info, "InfoToolGroup", "selectInfoToolGroup", {"InfoTool", "LayerEffectsTool", "CropTool"}},
        {ToolGroupKind::masking,
         "MaskingToolGroup",
         "selectMaskingToolGroup",
         {"RectangularSelectionTool", "EllipticalSelectionTool", "ColumnSelectionTool", "RowSelectionTool"}},
        {ToolGroupKind::lassoMasking,
         "LassoToolGroup",
         "selectLassoToolGroup",
         {"LassoTool", "PolygonalLassoTool", "MagneticLassoTool"}},
        {ToolGroupKind::fillMasking,
         "FillSelectToolGroup",
         "selectFillMaskingToolGroup",
         {"SubjectSelectionTool", "MagicWandTool", "QuickSelectionTool"}},
        {ToolGroupKind::brush,
         "BrushToolGroup",
         "selectBrushToolGroup",
         {"RegularBrushTool", "PencilTool", "ColorReplacementBrushTool"},
         true},
        {ToolGroupKind::erase,
         "EraseToolGroup",
         "selectEraseToolGroup",
         {"EraserTool", "BackgroundEraserTool", "MagicEraserTool"}},
        {ToolGroupKind::fill, "FillToolGroup", "selectFillToolGroup", {"FillTool", "GradientTool"}, true},
        {ToolGroupKind::transform, "TransformToolGroup", "selectTransformToolGroup", {"MoveTool", "TransformTool"}},
        {ToolGroupKind::adjust, "AdjustToolGroup", "selectAdjustToolGroup", {"DodgeTool", "BurnTool", "SpongeTool"}},
        {ToolGroupKind::retouch,
         "RetouchToolGroup",
         "selectRetouchToolGroup",
         {"BlurTool", "SharpenTool", "SmudgeTool"}},
        {ToolGroupKind::repair, "RepairToolGroup", "selectRepairToolGroup", {"CloneStampTool", "SpotRemovalTool"}},
        // The distort group brings its tools with its family; until then it has one that
        // does nothing, since a group always has a selected tool.
        {ToolGroupKind::distort, "DistortToolGroup", "selectDistortToolGroup", {"WarpTool"}},
    }};
    return descriptions;
}

const ToolGroupDescription& toolGroupDescription(ToolGroupKind kind) {
    return toolGroupDescriptions()[static_cast<std::size_t>(kind)];
}

const ToolGroupDescription* toolGroupDescription(std::string_view name) {
    const auto& all = toolGroupDescriptions();
    const auto it = std::ranges::find(all, name, &ToolGroupDescription::name);
    return it == all.end() ? nullptr : &*it;
}

NamedTool::NamedTool(const std::shared_ptr<qik::ImageKitDocumentController>& controller, std::string name,
                     bool supportsPrimaryColor)
    : qik::Tool(controller), m_name(std::move(name)), m_supportsPrimaryColor(supportsPrimaryColor) {
    setLocalizedName(m_name);
    setToolTip(m_name);
    if (m_supportsPrimaryColor) {
        setPrimaryColor(qic::PixelRGBA32{0, 0, 0, 1});
    }
}

NamedToolGroup::NamedToolGroup(const std::shared_ptr<qik::ImageKitDocumentController>& controller,
                               const ToolGroupDescription& description)
    : qik::ToolGroup(controller), m_name(description.name) {
    for (const auto toolName : description.tools) {
        appendTool(qik::Tool::make<NamedTool>(controller, std::string(toolName), description.paintsWithPrimaryColor));
    }
}

namespace {

class PaletteToolAdapter final : public PaletteTool {
public:
    explicit PaletteToolAdapter(std::shared_ptr<qik::Tool> tool) : m_tool(std::move(tool)) {}
    [[nodiscard]] std::string name() const override { return std::string(m_tool->name()); }
    [[nodiscard]] std::string localizedName() const override { return m_tool->localizedName(); }
    [[nodiscard]] std::optional<QImage> icon() const override {
        if (!m_tool->icon()) {
            return std::nullopt;
        }
        return qik::ui::toQImage(*m_tool->icon());
    }

private:
    std::shared_ptr<qik::Tool> m_tool;
};

} // namespace

std::vector<std::shared_ptr<PaletteTool>> PaletteToolGroupAdapter::tools() const {
    m_tools.clear();
    for (const auto& tool : m_group.tools()) {
        m_tools.push_back(std::make_shared<PaletteToolAdapter>(tool));
    }
    return m_tools;
}

std::int64_t PaletteToolGroupAdapter::selectedToolIndex() const {
    return static_cast<std::int64_t>(m_group.selectedToolIndex());
}

} // namespace corvalo
