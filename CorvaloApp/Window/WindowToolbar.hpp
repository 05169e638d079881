// WindowToolbar: a document window's toolbar — the tool selector, the group buttons, the
// primary colour well, the new-layer buttons and the panel switches — made from the tool
// and command rows when the window loads. Its items validate in one pass through the
// window's validation; the colour well follows the active tool. Owned by its window
// controller; main thread.
#pragma once

#include "Platform/foundation/NotificationCenter.hpp"

#include <QToolButton>

#include <string_view>
#include <vector>

class QAction;
class QToolBar;

namespace cg {
class ColorSpace;
}

namespace qik {
class Tool;
namespace ui {
class ColorButton;
}
} // namespace qik

namespace corvalo {

class ImageDocumentWindowController;
struct Command;

class WindowToolbar final {
public:
    explicit WindowToolbar(ImageDocumentWindowController& window) : m_controller(window) {}
    WindowToolbar(const WindowToolbar&) = delete;
    WindowToolbar& operator=(const WindowToolbar&) = delete;
    ~WindowToolbar();

    // Adds the toolbar to the window; once, when the window loads.
    void build();
    // Null until the window loads.
    [[nodiscard]] QToolBar* bar() const { return m_toolbar; }
    [[nodiscard]] qik::ui::ColorButton* primaryColorButton() const { return m_primaryColorButton; }
    // The item of an action, null when the toolbar has none.
    [[nodiscard]] QAction* action(std::string_view action) const;
    // Runs validation for every item (after each change of the window).
    void validateItems();
    // The well is enabled while the active tool takes a primary colour and no modal group is up.
    void updatePrimaryColorButton();
    void toolPrimaryColorDidChange(const qik::Tool& tool);
    void setColorSpace(const cg::ColorSpace& colorSpace);

private:
    void buildToolSelector();
    void buildGroupButtons();
    void buildNewLayerButtons();
    void addItem(QAction* action, std::string_view identifier);
    // A button of the row's item, whose menu the caller gives.
    QToolButton* addMenuButton(const Command& command, const char* objectName, QToolButton::ToolButtonPopupMode popup);

    ImageDocumentWindowController& m_controller;
    QToolBar* m_toolbar = nullptr;
    std::vector<QAction*> m_actions;
    qik::ui::ColorButton* m_primaryColorButton = nullptr;
    fnd::ObserverToken m_colorObservation;
};

} // namespace corvalo
