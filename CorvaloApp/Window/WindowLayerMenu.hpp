// WindowLayerMenu: a document window's Layer menu and its New and New Adjustment Layer
// menus, built from the command rows. Their items validate and run through the window's
// dispatcher with the window's commands as their context. Made with the window's menu bar
// (WindowLayerMenu.cpp; the creation menus in ImageDocumentWindowControllerLayerCreation.cpp).
// Owned by its window controller; main thread.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace corvalo {

class ImageDocumentWindowController;
struct Command;

class WindowLayerMenu final {
public:
    explicit WindowLayerMenu(ImageDocumentWindowController& window) : m_controller(window) {}
    WindowLayerMenu(const WindowLayerMenu&) = delete;
    WindowLayerMenu& operator=(const WindowLayerMenu&) = delete;

    // Adds the Layer menu to the window's menu bar.
    void buildLayerMenu();
    // Menus whose items run through the window's dispatcher and validate on opening.
    QMenu* makeNewLayerMenu(QWidget* parent);
    QMenu* makeAdjustmentLayerMenu(QWidget* parent);
    // The Layer menu's opacity item, made with the menu.
    [[nodiscard]] QAction* opacityMenuItem() const { return m_opacityMenuItem; }
    // The Layer menu's colour label item, which shows a label picker.
    [[nodiscard]] QAction* colorLabelMenuItem() const { return m_colorLabelMenuItem; }

private:
    // Menu items of the rows of the layout, validated through the dispatcher; a row of
    // another kind than a plain item is shown as `special` makes it.
    void addCommandItems(QMenu& menu, const std::vector<std::string_view>& layout,
                         const std::function<void(const Command&, QMenu&)>& special = {});
    void connectMenuActions(QMenu& menu);

    ImageDocumentWindowController& m_controller;
    QAction* m_opacityMenuItem = nullptr;
    QAction* m_colorLabelMenuItem = nullptr;
};

} // namespace corvalo
