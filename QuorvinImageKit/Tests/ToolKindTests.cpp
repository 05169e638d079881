/*
 * Checks how a flat table of tool rows becomes the tools of one group. Rows are picked by group
 * name and sorted by their order number, then each row's factory makes a tool that gets its icon
 * through the row's icon name. The icon provider is state shared by all tools, so the test that
 * installs one also removes it.
 */
#include "QuorvinImageKit/Tools/ToolKind.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

class LabelledTool final : public qik::Tool {
public:
    explicit LabelledTool(const std::shared_ptr<qik::ImageKitDocumentController>& controller) : Tool(controller) {}
    [[nodiscard]] std::string_view name() const override { return "LabelledTool"; }
};

class LabelledGroup final : public qik::ToolGroup {
public:
    [[nodiscard]] std::string_view name() const override { return "LabelledGroup"; }
};

// Listed out of order, with a row of another group between.
constexpr std::array rows{
    qik::ToolKind{"Third", "LabelledGroup", 2, 0, "LabelledTool", "", "", qik::makeTool<LabelledTool>},
    qik::ToolKind{"Elsewhere", "OtherGroup", 0},
    qik::ToolKind{"First", "LabelledGroup", 0, 0, "First", "", "", qik::makeTool<LabelledTool>},
    qik::ToolKind{"Second", "LabelledGroup", 1, 0, "Second", "", "", qik::makeTool<LabelledTool>},
};

TEST(ToolKindTest, AGroupsRowsComeInTheirOrderNotTheListing) {
    std::vector<std::string> names;
    for (const auto* kind : qik::toolKindsOfGroup(rows, "LabelledGroup")) {
        names.emplace_back(kind->name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"First", "Second", "Third"}));
    // An unknown group name gives an empty list, not an error.
    EXPECT_TRUE(qik::toolKindsOfGroup(rows, "NoSuchGroup").empty());
}

TEST(ToolKindTest, AToolMadeFromARowWearsTheRowsArtwork) {
    qik::Tool::setIconProvider([](std::string_view iconName) -> std::optional<cg::Image> {
        if (iconName != "First") {
            return std::nullopt;
        }
        static const std::array<std::byte, 4> pixel{};
        return cg::Image::make(1, 1, 8, 32, 4, cg::ColorSpace::sRGB(), 1, cg::ImageData::copying(pixel), true,
                               cg::RenderingIntent::defaultIntent);
    });
    LabelledGroup group;
    qik::appendTools(group, rows, nullptr);
    // The provider is cleared before the icons are read, so the icon found below must have been
    // fetched while the tools were being appended.
    qik::Tool::setIconProvider(nullptr);
    // Fatal on purpose of the indexing below, which needs three tools. They stand in row order:
    // First, Second, then Third, whose icon name is LabelledTool.
    ASSERT_EQ(group.tools().size(), 3U);
    // The class's own name picks no picture; the row's does.
    EXPECT_TRUE(group.tools()[0]->icon().has_value());
    EXPECT_FALSE(group.tools()[1]->icon().has_value());
    EXPECT_FALSE(group.tools()[2]->icon().has_value());
}

} // namespace
