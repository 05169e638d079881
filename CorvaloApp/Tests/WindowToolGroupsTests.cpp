#include "CorvaloApp/Window/WindowToolGroups.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using corvalo::ToolGroupKind;

// Every row of the window's families is whole: a name and an action met once, a place in
// a group of the window, and a key no other group has.
TEST(WindowToolRowsTest, EveryRowHasAUniqueNameActionPlaceAndAKeyOfItsGroupOnly) {
    std::set<std::string_view> groupNames;
    for (const auto& description : corvalo::toolGroupDescriptions()) {
        groupNames.insert(description.name);
    }
    std::set<std::string_view> names;
    std::set<std::string_view> actions;
    std::map<std::string_view, std::vector<int>> orders;
    std::map<char, std::string_view> groupOfKey;
    for (const auto& family : corvalo::windowToolFamilies()) {
        for (const auto& group : family.groups) {
            EXPECT_TRUE(actions.insert(group.action).second) << group.action;
        }
        for (const auto& kind : family.tools) {
            SCOPED_TRACE(std::string(kind.name));
            EXPECT_TRUE(names.insert(kind.name).second);
            EXPECT_TRUE(groupNames.contains(kind.group));
            EXPECT_FALSE(kind.icon.empty());
            if (!kind.action.empty()) {
                EXPECT_TRUE(actions.insert(kind.action).second);
            }
            orders[kind.group].push_back(kind.order);
            if (kind.key != 0) {
                const auto [it, inserted] = groupOfKey.emplace(kind.key, kind.group);
                EXPECT_EQ(it->second, kind.group) << "key " << kind.key;
            }
        }
    }
    EXPECT_EQ(groupNames.size(), static_cast<std::size_t>(corvalo::toolGroupCount));
    for (auto& [group, places] : orders) {
        std::ranges::sort(places);
        for (std::size_t i = 0; i < places.size(); ++i) {
            EXPECT_EQ(places[i], static_cast<int>(i)) << group;
        }
    }
}

// A group its family has built is made as itself, with the tools of its rows in order and
// no row without a maker; the others are groups of stand-ins of the same names, holding the
// real tools of the rows that have makers.
TEST(WindowToolRowsTest, EveryGroupIsMadeWithTheToolsOfItsRowsInOrder) {
    for (int i = 0; i < corvalo::toolGroupCount; ++i) {
        const auto kind = static_cast<ToolGroupKind>(i);
        const auto& description = corvalo::toolGroupDescription(kind);
        SCOPED_TRACE(std::string(description.name));
        const auto group = corvalo::makeWindowToolGroup(kind, nullptr);
        EXPECT_EQ(group->name(), description.name);
        EXPECT_EQ(dynamic_cast<corvalo::NamedToolGroup*>(group.get()) == nullptr, description.make != nullptr);
        std::vector<std::string_view> made;
        for (const auto& tool : group->tools()) {
            made.push_back(tool->name());
        }
        EXPECT_EQ(made, description.tools);
        ASSERT_FALSE(made.empty());
        // A user reads a tool's name, never its class name, in tooltips and headers.
        for (const auto& tool : group->tools()) {
            const std::string& shown = tool->localizedName();
            EXPECT_NE(shown, tool->name());
            const auto joined = std::adjacent_find(shown.begin(), shown.end(), [](char a, char b) {
                return std::islower(static_cast<unsigned char>(a)) && std::isupper(static_cast<unsigned char>(b));
            });
            EXPECT_EQ(joined, shown.end()) << shown;
        }
        // Built or not, a group makes the real tools among its rows and stands in for the
        // others (a built group whose other tools are still to come).
        for (std::size_t t = 0; t < description.kinds.size(); ++t) {
            const auto* row = description.kinds[t];
            EXPECT_EQ(dynamic_cast<corvalo::NamedTool*>(group->tools()[t].get()) == nullptr, row->make != nullptr)
                << row->name;
        }
    }
}

TEST(WindowToolRowsTest, ToolActionsNameTheirGroupAndTool) {
    struct Case {
        std::string_view action;
        ToolGroupKind kind;
        std::string_view tool;
    };
    const std::vector<Case> cases = {
        {"selectInfoTool", ToolGroupKind::info, "InfoTool"},
        {"selectLayerEffectsToo", ToolGroupKind::info, "LayerEffectsTool"},
        {"selectBrushTool", ToolGroupKind::brush, "RegularBrushTool"},
        {"selectEraseTool", ToolGroupKind::erase, "EraserTool"},
        {"selectRectangularMaskTool", ToolGroupKind::masking, "RectangularSelectionTool"},
        {"selectQuickMaskTool", ToolGroupKind::fillMasking, "QuickSelectionTool"},
        {"selectTransformTool", ToolGroupKind::transform, "TransformTool"},
        {"selectSpotRemovalTool", ToolGroupKind::repair, "SpotRemovalTool"},
    };
    for (const auto& c : cases) {
        const auto it = corvalo::toolActions().find(c.action);
        ASSERT_NE(it, corvalo::toolActions().end()) << c.action;
        EXPECT_EQ(it->second.kind, c.kind) << c.action;
        EXPECT_EQ(it->second.tool, c.tool) << c.action;
    }
    // Group actions are no tool actions.
    EXPECT_FALSE(corvalo::toolActions().contains("selectInfoToolGroup"));
}

// The key pressed again while its group is active: (key, selected tool) → the tool chosen.
TEST(WindowToolRowsTest, AKeyGoesOnThroughItsOwnToolsOfItsGroup) {
    struct Case {
        char key;
        std::string_view selected;
        std::string_view next;
    };
    const std::vector<Case> cases = {
        {'b', "RegularBrushTool", "PencilTool"},
        {'b', "ColorReplacementBrushTool", "RegularBrushTool"},
        {'i', "InfoTool", "LayerEffectsTool"},
        {'i', "LayerEffectsTool", "InfoTool"},
        {'i', "CropTool", "InfoTool"},
        {'c', "CropTool", "CropTool"},
        {'c', "InfoTool", "CropTool"},
        {'m', "RectangularSelectionTool", "EllipticalSelectionTool"},
        {'m', "EllipticalSelectionTool", "RectangularSelectionTool"},
        {'m', "RowSelectionTool", "RectangularSelectionTool"},
        {'o', "BurnTool", "SpongeTool"},
        {'o', "SpongeTool", "DodgeTool"},
        {'s', "SpotRemovalTool", "CloneStampTool"},
        {'j', "CloneStampTool", "SpotRemovalTool"},
        {'v', "TransformTool", "MoveTool"},
    };
    for (const auto& c : cases) {
        const auto* key = corvalo::toolKey(c.key);
        ASSERT_NE(key, nullptr) << c.key;
        EXPECT_EQ(key->toolAfter(c.selected), c.next) << c.key << " after " << c.selected;
    }
    EXPECT_EQ(corvalo::toolKey('v')->kind, ToolGroupKind::transform);
    EXPECT_FALSE(corvalo::toolKey('v')->contains("TransformTool"));
    // Only the content selection key goes on to the group it chose.
    for (const char letter : {'b', 'c', 'e', 'g', 'i', 'j', 'l', 'm', 'o', 's', 'v', 'w'}) {
        ASSERT_NE(corvalo::toolKey(letter), nullptr) << letter;
        EXPECT_EQ(corvalo::toolKey(letter)->reachesGroup, letter == 'w') << letter;
    }
    for (const char letter : {'a', 'f', 'q', 'r', 'B', '1'}) {
        EXPECT_EQ(corvalo::toolKey(letter), nullptr) << letter;
    }
}

} // namespace
