// WindowRestoration: a document window's working state kept between launches. It encodes
// the selected page, the focus remembered per page, the panel's selected rows per page, the
// per-item view settings, the active tool group with its tool and that tool's settings, the
// view options bar, the page the toolbar well's chooser shows, the sidebar's and the canvas's
// own state into one map, restores such a map (what it does not know or cannot use is passed
// over), and keeps it in the settings under a key per file, written a moment after the last
// change and when the window closes.
//
// The window controller owns it and the parts whose state it keeps, which it holds by
// reference for the window's life. An untitled document keeps nothing. Main thread.
#pragma once

#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <memory>
#include <string_view>
#include <vector>

namespace qik {
class ToolGroup;
}

namespace corvalo {

class CanvasView;
class DocumentWindowOwner;
class LayerTableController;
class SplitViewPanels;
class ToolOptionsSidebarController;
class WindowSelection;
class WindowToolbar;

// What restoration asks of the window beyond its parts.
class WindowRestorationHost {
public:
    virtual ~WindowRestorationHost() = default;
    // Nothing is written before the window has loaded.
    [[nodiscard]] virtual bool isWindowLoaded() const = 0;
    // Bottom first: the bottom group's name is kept, and the top group's tool.
    [[nodiscard]] virtual const std::vector<std::shared_ptr<qik::ToolGroup>>& activeToolStack() = 0;
    virtual void selectToolGroup(std::string_view name) = 0;
};

class WindowRestoration final {
public:
    // The toolbar well's chooser state in the window's.
    static constexpr std::string_view primaryColorControlStateKey = "primaryColorButton.colorControl";
    // How long after the last change the state is written.
    static constexpr int saveDelay = 500;

    struct Parts {
        WindowSelection& selection;
        LayerTableController& layerTable;
        SplitViewPanels& panels;
        ToolOptionsSidebarController& sidebar;
        CanvasView& canvas;
        WindowToolbar& toolbar;
    };

    WindowRestoration(WindowRestorationHost& host, DocumentWindowOwner& owner, const Parts& parts);

    [[nodiscard]] QVariantMap encodeRestorableState();
    void restoreState(const QVariantMap& state);
    // Where the window's state is kept between launches; empty for an untitled document.
    [[nodiscard]] QString restorationKey() const;
    // Restores what the settings keep under the key, if anything.
    void restoreSavedState();
    // Writes the state a moment from now, once for any number of changes.
    void invalidateRestorableState();
    // Writes the state now (the debounced save and closing call it).
    void saveRestorableState();

private:
    void restoreToolState(const QVariantMap& state);

    WindowRestorationHost& m_host;
    DocumentWindowOwner& m_owner;
    Parts m_parts;
    QTimer m_saveTimer;
};

} // namespace corvalo
