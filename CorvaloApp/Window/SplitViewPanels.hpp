// SplitViewPanels: the document window's side panels and the view options bar. It shows,
// hides and animates the layer panel and the tool options sidebar in the window's splitter
// (keeping each one's last open width and whether it may be collapsed), slides the view
// options bar in and out below the canvas, keeps the histogram panel and its toggle in
// step, and answers the panel toggles of the window's menu, saving each choice as a default.
//
// The window controller owns it and every widget it arranges; it holds them by reference
// for the window's life. Main thread.
#pragma once

#include <QPointer>

#include <array>
#include <cstdint>
#include <string_view>

class QSplitter;
class QToolBar;
class QVariantAnimation;
class QWidget;

namespace corvalo {

class CanvasPane;
class CanvasScrollArea;
class CanvasView;
class ToolOptionsSidebarController;
class ViewOptionsBarController;

class SplitViewPanels final {
public:
    // Where the splitter keeps its divider positions between launches.
    static constexpr std::string_view splitViewAutosaveName = "Image Document Main Split View";
    // The split view's items.
    enum SplitItem : int { layerPanelItem = 0, canvasItem = 1, toolOptionsItem = 2 };
    // Panels change at once instead of animating (the desktop's reduce-motion wish).
    static inline bool reducesMotion = false;
    // How long a panel's hide animates.
    static constexpr int panelAnimationDuration = 200;

    // What the panels arrange: the splitter's three items, the content view the bar lies
    // over, and the canvas, which takes the keyboard focus when the bar hides.
    struct Views {
        QSplitter& splitter;
        QWidget& contentView;
        QWidget& layerPanel;
        CanvasPane& canvasPane;
        ToolOptionsSidebarController& sidebar;
        ViewOptionsBarController& viewOptionsBar;
        CanvasView& canvasView;
    };

    explicit SplitViewPanels(const Views& views);
    ~SplitViewPanels();
    SplitViewPanels(const SplitViewPanels&) = delete;
    SplitViewPanels& operator=(const SplitViewPanels&) = delete;

    [[nodiscard]] QSplitter& splitter() const { return m_views.splitter; }
    // The split view's canvas item: the scroll area with the room kept for the bar.
    [[nodiscard]] CanvasPane& canvasPane() const { return m_views.canvasPane; }
    [[nodiscard]] CanvasScrollArea& canvasScrollView() const;
    // The toolbar that "Toolbar and Panels" hides with the panels (made with the window).
    void setToolbar(QToolBar* toolbar) { m_toolbar = toolbar; }
    // The side panels' open widths of the last session, then both side panels open.
    void restoreDividerPositions();
    // The panels as the defaults ask (shown or not, histogram or not).
    void applyDefaults();

    [[nodiscard]] bool isItemCollapsed(int item) const;
    void setItemCollapsed(int item, bool collapsed);
    [[nodiscard]] bool canCollapseItem(int item) const;
    void setCanCollapseItem(int item, bool canCollapse);
    [[nodiscard]] bool isShowingToolOptionsSidebar() const { return !isItemCollapsed(toolOptionsItem); }
    [[nodiscard]] bool isShowingLayerPanel() const { return !isItemCollapsed(layerPanelItem); }

    void showToolOptions(bool animated);
    void hideToolOptions(bool animated);
    void showLayers(bool animated);
    void hideLayers(bool animated);
    void showViewOptionsBar(bool animated);
    void hideViewOptionsBar(bool animated);
    void showHistogram();
    void hideHistogram();
    [[nodiscard]] bool isShowingViewOptionsBar() const { return m_isShowingViewOptionsBar; }
    // How far the bar is slid out below the window (0 while shown).
    [[nodiscard]] int viewOptionsBarBottomSpace() const { return m_viewOptionsBarBottomSpace; }

    // The menu's toggles; each stores the choice in the defaults.
    void toggleToolsInspector();
    void toggleLayerInspector();
    void toggleViewOptionsBar();
    void toggleHistogram();
    void toggleAllInspectors();

    // The bar over the bottom of the content view, and the room the canvas and sidebar keep
    // for it.
    void layOutViewOptionsBar();
    void updateContentInsets();

private:
    [[nodiscard]] QWidget* itemView(int item) const;
    void hideSidePanel(int item, bool animated);
    void showSidePanel(int item, bool animated);
    // Shows a collapsed panel, hides a shown one, and stores which as the default.
    void toggleSidePanel(int item, std::string_view defaultsKey);
    void rememberOpenWidths();
    // The shown side panels at their open widths, the canvas taking the rest.
    void applyOpenWidths();
    void saveSplitViewState() const;

    Views m_views;
    QToolBar* m_toolbar = nullptr;
    // The last open width of each side item, whether it may be collapsed, and a generation
    // per item that a pending animated hide must still match.
    std::array<int, 3> m_openWidth{296, 600, 316};
    std::array<bool, 3> m_canCollapse{true, false, true};
    std::array<std::uint64_t, 3> m_panelGeneration{};
    std::uint64_t m_barGeneration = 0;
    QPointer<QVariantAnimation> m_barAnimation;
    bool m_isShowingViewOptionsBar = true;
    int m_viewOptionsBarBottomSpace = 0;
};

} // namespace corvalo
