// A small host for tool tests (header only, shared by the engine and panel tests): a
// document controller that records what tools ask of it, and a view whose page rectangle
// (in view coordinates, y up) the test sets.
#pragma once

#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageKit/Canvases/Canvas.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"
#include "QuorvinImageKit/Tools/Tool.hpp"
#include "QuorvinImageKit/Tools/ToolEvent.hpp"
#include "QuorvinImageKit/Tools/ToolsContext.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qiktest {

// With a page shown, the conversions in both directions derive from toView(), so they stay inverse
// to each other; without one, points and rectangles come back as given and the zoom is 1. Window
// and view coordinates coincide, and the whole view counts as visible, so nothing here is
// scrolled.
class TestView final : public qik::ImageKitView {
public:
    cg::Rect viewBounds{{0, 0}, {400, 300}};
    // Where the page lies in the view; the page's size from the shown page.
    cg::Rect pageRect{{0, 0}, {100, 100}};
    std::shared_ptr<qik::Page> shownPage;
    double backing = 1;
    bool panning = false;

    [[nodiscard]] cg::Rect bounds() const override { return viewBounds; }
    [[nodiscard]] cg::Rect visibleRect() const override { return viewBounds; }
    // The width alone decides. A page of 200 x 100 in the default pageRect of 100 x 100 gives 100
    // / 200 = 0.5, although toView() leaves its height at scale 1. A test that relies on the zoom
    // in both directions needs a pageRect with the page's proportions.
    [[nodiscard]] double zoomFactor() const override {
        return shownPage ? pageRect.width() / static_cast<double>(shownPage->size().width) : 1;
    }
    [[nodiscard]] bool isInPanningMode() const override { return panning; }
    void setInPanningMode(bool value) override { panning = value; }
    [[nodiscard]] double backingScaleFactor() const override { return backing; }
    [[nodiscard]] std::shared_ptr<qik::Page> page() const override { return shownPage; }
    [[nodiscard]] std::shared_ptr<qic::ImageProvider> focusedItem() const override { return shownPage; }
    [[nodiscard]] cg::Point convertPointFromWindow(const cg::Point& p) const override { return p; }
    [[nodiscard]] cg::Point convertPointToPage(const cg::Point& p) const override {
        return shownPage ? cg::apply(toView().inverted(), p) : p;
    }
    [[nodiscard]] cg::Point convertPointFromPage(const cg::Point& p) const override {
        return shownPage ? cg::apply(toView(), p) : p;
    }
    [[nodiscard]] cg::Rect convertRectToPage(const cg::Rect& r) const override {
        return shownPage ? r.applying(toView().inverted()) : r;
    }
    [[nodiscard]] cg::Rect convertRectFromPage(const cg::Rect& r) const override {
        return shownPage ? r.applying(toView()) : r;
    }

private:
    // The page's unflip, then its rectangle in the view.
    [[nodiscard]] cg::AffineTransform toView() const {
        // There is no null check here: the conversions call this only after testing shownPage.
        const auto size = shownPage->size();
        // The scaling acts before the translation. With pageRect at (10, 20) sized 100 x 100 and a
        // page of 200 x 200, this step takes (50, 40) to (10 + 25, 20 + 20) = (35, 40).
        const cg::AffineTransform placement = cg::AffineTransform::translation(pageRect.minX(), pageRect.minY())
                                                  .scaledBy(pageRect.width() / static_cast<double>(size.width),
                                                            pageRect.height() / static_cast<double>(size.height));
        return shownPage->unflipTransform().concatenating(placement);
    }
};

// The test writes the public fields and the tool reads them through the overrides. Changing a
// field tells no one; the tool notices it only after post() sends the matching notification, or
// when it next asks.
class TestController final : public qik::ImageKitDocumentController,
                             public std::enable_shared_from_this<TestController> {
public:
    std::shared_ptr<qik::Page> page;
    // Also the answer of mostSelectedItem(), even when `items` is filled, so a test that fills
    // `items` by hand has to set this as well.
    std::shared_ptr<qik::ImageLayerOrAlphaChannel> item;
    // When not empty, the selection instead of `item` alone (last selected first).
    std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>> items;
    // Keyed by the item's address. The entry owns its canvas, while a tool refers to its target
    // canvas only weakly, so erasing the entry can end the canvas under the tool.
    std::map<const qik::ImageLayerOrAlphaChannel*, std::shared_ptr<qik::Canvas>> canvases;
    // Borrowed from the test and has to outlive its use here; while null, note() drops its lines.
    std::vector<std::string>* log = nullptr;
    TestView view;
    int toolSelectorUpdates = 0;
    int primaryColorChanges = 0;
    int overlayUpdates = 0;
    int overlayDisplays = 0;
    // What window() answers; the engine tests have none.
    QWidget* windowWidget = nullptr;
    std::function<void()> onInvalidateRestorableState;

    [[nodiscard]] QWidget* window() const override { return windowWidget; }
    [[nodiscard]] std::shared_ptr<qik::ImageKitDocument> document() const override { return nullptr; }
    // The interface wants mutable views from a const method, hence the cast. The pointer leads
    // into this controller and is valid only as long as the controller is.
    [[nodiscard]] std::vector<qik::ImageKitView*> imageViews() const override { return {const_cast<TestView*>(&view)}; }
    [[nodiscard]] std::shared_ptr<qic::ImageProvider> focusedItem() const override { return page; }
    [[nodiscard]] std::shared_ptr<qik::Page> selectedPage() const override { return page; }
    [[nodiscard]] std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>
    selectedItems(bool /*includingSubitems*/) const override {
        if (!items.empty()) {
            return items;
        }
        return item ? std::vector{item} : std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>{};
    }
    [[nodiscard]] std::shared_ptr<qik::ImageLayerOrAlphaChannel> mostSelectedItem() const override { return item; }
    [[nodiscard]] qik::ToolsContext& toolsContext() override { return m_context; }
    // When extending from a single selection, `item` first moves into `items` so that it is not
    // lost, then the chosen ones go in front. With A selected, extending by B and C gives items
    // {B, C, A} and item B. No notification is sent; the test posts it.
    void selectItems(const std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>& chosen,
                     bool extending) override {
        if (extending) {
            if (items.empty() && item) {
                items.push_back(item);
            }
            items.insert(items.begin(), chosen.begin(), chosen.end());
        } else {
            items.clear();
        }
        item = chosen.empty() ? nullptr : chosen.front();
    }
    [[nodiscard]] std::shared_ptr<qik::Canvas> paintableCanvas(const qik::ImageLayerOrAlphaChannel& of) const override {
        const auto it = canvases.find(&of);
        return it == canvases.end() ? nullptr : it->second;
    }
    void updateToolSelector() override {
        ++toolSelectorUpdates;
        note("updateToolSelector");
    }
    void popModalToolGroup(qik::ToolGroup&) override { note("popModalToolGroup"); }
    void invalidateRestorableState() override {
        // Calling an empty std::function would throw, and a tool calls this on each change of its
        // option settings, so tests that set no callback need the check.
        if (onInvalidateRestorableState) {
            onInvalidateRestorableState();
        }
    }
    void toolPrimaryColorDidChange(qik::Tool&) override { ++primaryColorChanges; }
    void updateCursor() override {}
    // Counts the request and still runs the base class's handling, unlike
    // setNeedsDisplayToolOverlay, which only counts.
    void setNeedsUpdateToolOverlay(qik::Tool& tool) override {
        ++overlayUpdates;
        ImageKitDocumentController::setNeedsUpdateToolOverlay(tool);
    }
    void setNeedsDisplayToolOverlay(qik::Tool&) override { ++overlayDisplays; }
    void setShowsBrushOutline(bool) override {}
    void showBrushSample() override {}

    // Posts one of the three notifications with the controller as sender.
    void post(std::string_view name) {
        // Observers are matched by the sender's address, and a tool registers with the address of
        // the ImageKitDocumentController part. This class has a second base, so the cast makes
        // sure that the same address is posted.
        fnd::NotificationCenter::defaultCenter().post(name, static_cast<const qik::ImageKitDocumentController*>(this));
    }
    void note(const std::string& line) const {
        if (log) {
            log->push_back(line);
        }
    }

private:
    qik::ToolsContext m_context;
};

// An options panel that counts the refreshes its tool asks of it.
class RecordingPanel final : public qik::ToolPanel {
public:
    // Tools queue their panel refreshes, so this rises only once the main queue has run; call
    // drainMainQueue() before checking it.
    int updates = 0;
    void updateControlsFromTool() override { ++updates; }
};

// A pointer event at a page point as the view shows it (window and view coordinates alike).
inline qik::ToolEvent pageEvent(const TestView& view, cg::Point pagePoint, std::uint32_t modifiers = 0) {
    qik::ToolEvent event;
    event.locationInWindow = view.convertPointFromPage(pagePoint);
    // Holds because TestView::convertPointFromWindow returns its input; if that changes, the two
    // locations have to be computed separately.
    event.locationInView = event.locationInWindow;
    event.modifiers = modifiers;
    return event;
}

// Runs the main queue's waiting tasks (deferred refreshes).
inline void drainMainQueue() {
    // One pass may not be enough, because a running task can queue another. The loop ends when a
    // pass reports zero, so a task that keeps queueing itself would hang the test.
    while (dispatch::drainMain() > 0) {
    }
}

} // namespace qiktest
