// A tool for the canvas tests: it records the cursor questions and the entering, leaving and
// context-menu calls it gets, and answers with the cursor a test sets (iBeam while Option is
// held).
#pragma once

#include "QuorvinImageKit/Tools/Tool.hpp"

#include <memory>
#include <string_view>
#include <vector>

namespace corvalo::test {

class ScriptedTool final : public qik::Tool {
public:
    explicit ScriptedTool(const std::shared_ptr<qik::ImageKitDocumentController>& controller = nullptr)
        : qik::Tool(controller) {}

    qik::Cursor answer = qik::Cursor::system(qik::Cursor::Shape::crosshair);
    bool continuousCursor = false;
    std::vector<qik::ToolEvent> cursorQuestions;
    int entered = 0;
    int exited = 0;
    std::vector<QMenu*> openedMenus;
    std::vector<QMenu*> closedMenus;

    [[nodiscard]] std::string_view name() const override { return "ScriptedTool"; }
    [[nodiscard]] bool wantsContiniuousCursorUpdates() const override { return continuousCursor; }
    [[nodiscard]] qik::Cursor cursor(const qik::ToolEvent& event, qik::ImageKitView& /*view*/) override {
        cursorQuestions.push_back(event);
        return event.has(qik::ToolEvent::option) ? qik::Cursor::system(qik::Cursor::Shape::iBeam) : answer;
    }
    void mouseEntered(const qik::ToolEvent& /*event*/) override { ++entered; }
    void mouseExited(const qik::ToolEvent& /*event*/) override { ++exited; }
    void willOpenContextMenu(QMenu* menu) override { openedMenus.push_back(menu); }
    void didCloseContextMenu(QMenu* menu) override { closedMenus.push_back(menu); }
};

} // namespace corvalo::test
