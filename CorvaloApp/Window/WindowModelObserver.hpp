// WindowModelObserver: the document's change reports as one window takes them. The document
// relays every layer, page and container report to each of its windows' observers; the
// observer keeps the layer panel's rows, the canvas, the view options bar, the colour well
// and the active tool group in step with the selected page, moves the selection off a page
// that goes, and retargets the most selected layer when its mask comes or goes.
//
// The window controller owns it and everything it updates, which it holds by reference for
// the window's life. Main thread.
#pragma once

#include "QuorvinImageKit/Page/PageChangeObserver.hpp"

namespace cg {
class ColorSpace;
}

namespace qik {
class ToolGroup;
class ToolsContext;
} // namespace qik

namespace corvalo {

class CanvasView;
class LayerTableController;
class ViewOptionsBarController;
class WindowSelection;

// What the observer asks of the window beyond its views.
class WindowModelObserverHost {
public:
    virtual ~WindowModelObserverHost() = default;
    // The group the page reports go to; none before the groups are made.
    [[nodiscard]] virtual qik::ToolGroup* activeToolGroup() const = 0;
    // The colour well shows colours in the selected page's space.
    virtual void selectedPageColorSpaceDidChange(const cg::ColorSpace& colorSpace) = 0;
    virtual void validateToolbarItems() = 0;
};

class WindowModelObserver final : public qik::ImageLayerChangeObserver,
                                  public qik::PageChangeObserver,
                                  public qik::PageContainerChangeObserver {
public:
    struct Views {
        WindowSelection& selection;
        LayerTableController& layerTable;
        CanvasView& canvas;
        ViewOptionsBarController& viewOptionsBar;
        qik::ToolsContext& toolsContext;
    };

    WindowModelObserver(WindowModelObserverHost& host, const Views& views) : m_host(host), m_views(views) {}

    // Layer reports: the panel's rows of the selected page; the most selected layer's target
    // canvas follows its mask.
    void layerWasInserted(qik::ImageLayer& layer) override;
    void layerWillBeRemoved(qik::ImageLayer& layer) override;
    void layerWasRemoved(qik::ImageLayer& layer) override;
    void layerDidAddLayerMask(qik::ImageLayer& layer) override;
    void layerDidRemoveLayerMask(qik::ImageLayer& layer) override;
    void layerDidEnableOrDisableLayerMask(qik::ImageLayer& layer) override;

    // Page reports, of the selected page only.
    void pageDidChangeExtent(qik::Page& page) override;
    void pageDidChangePreviewExtent(qik::Page& page) override;
    void pageDidChangeBitDepth(qik::Page& page) override;
    void pageDidChangeResolution(qik::Page& page) override;
    void pageDidChangeColorSpace(qik::Page& page) override;
    void pageDidChangeMetaData(qik::Page& page) override;
    void pageWillMoveLayer(qik::Page& page, qik::ImageLayer& layer, qik::GroupLayer& destination,
                           std::int64_t index) override;
    void pageDidMoveLayer(qik::Page& page, qik::ImageLayer& layer) override;
    void pageDidChangeSelectionMask(qik::Page& page) override;
    void pageDidInsertSavedSelectionMask(qik::Page& page, qik::AlphaChannel& mask) override;
    void pageWillRemoveSavedSelectionMask(qik::Page& page, qik::AlphaChannel& mask) override;
    void pageWillMoveSavedSelectionMask(qik::Page& page, qik::AlphaChannel& mask, std::int64_t index) override;

    // Container reports; a page added that the window's container does not hold is fatal.
    void pageContainerDidAddPage(qik::PageContainer& container, qik::Page& page) override;
    void pageContainerDidRemovePage(qik::PageContainer& container, qik::Page& page, std::int64_t index) override;
    void pageContainerDidMovePage(qik::PageContainer& container, qik::Page& page, std::int64_t fromIndex,
                                  std::int64_t toIndex) override;

    // After the document's changes: brings the panel in line with changes it was not told of
    // one by one.
    void documentDidChange();

private:
    [[nodiscard]] bool isSelectedPage(const qik::Page& page) const;

    WindowModelObserverHost& m_host;
    Views m_views;
};

} // namespace corvalo
