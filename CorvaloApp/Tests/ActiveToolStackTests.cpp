#include "CorvaloApp/Window/ActiveToolStack.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class Group final : public qik::ToolGroup {
public:
    explicit Group(std::string name) : m_name(std::move(name)) {}
    [[nodiscard]] std::string_view name() const override { return m_name; }

private:
    std::string m_name;
};

TEST(ActiveToolStackTest, TheBaseStaysBelowTheModalGroupsAndOnlyTheTopMayGo) {
    corvalo::ActiveToolStack stack;
    EXPECT_FALSE(stack.isMade());
    EXPECT_EQ(stack.top(), nullptr);
    EXPECT_TRUE(stack.groups().empty());

    const auto brush = std::make_shared<Group>("BrushToolGroup");
    stack.make(brush);
    // Made once: a second default changes nothing.
    stack.make(std::make_shared<Group>("Other"));
    EXPECT_EQ(stack.top(), brush.get());
    EXPECT_TRUE(stack.hasOnlyBaseGroup());
    EXPECT_FALSE(stack.baseGroupName().has_value());

    const auto info = std::make_shared<Group>("InfoToolGroup");
    stack.setBaseGroup("InfoToolGroup", info);
    EXPECT_TRUE(stack.isBaseGroup("InfoToolGroup"));
    EXPECT_FALSE(stack.isBaseGroup("BrushToolGroup"));

    const auto first = std::make_shared<Group>("FilterToolGroup");
    const auto second = std::make_shared<Group>("FillCanvasPropertiesToolGroup");
    stack.push(first);
    stack.push(second);
    EXPECT_EQ(stack.top(), second.get());
    EXPECT_FALSE(stack.hasOnlyBaseGroup());
    // Not the top, then the base: refused, nothing changed.
    EXPECT_FALSE(stack.pop(*first));
    EXPECT_TRUE(stack.pop(*second));
    EXPECT_TRUE(stack.pop(*first));
    EXPECT_FALSE(stack.pop(*info));
    EXPECT_EQ(stack.groups().size(), 1U);
    EXPECT_EQ(stack.top(), info.get());
}

TEST(ActiveToolStackTest, ChoosingABaseGroupReplacesTheWholeStack) {
    corvalo::ActiveToolStack stack;
    stack.make(std::make_shared<Group>("BrushToolGroup"));
    stack.push(std::make_shared<Group>("FilterToolGroup"));
    const auto transform = std::make_shared<Group>("TransformToolGroup");
    stack.setBaseGroup("TransformToolGroup", transform);
    ASSERT_EQ(stack.groups().size(), 1U);
    EXPECT_EQ(stack.top(), transform.get());
}

} // namespace
