// MagicWandTool: selects by colour with one click. The clicked pixel's colour is the
// reference; the region of similar colour connected to the click (contiguous) or every
// similar pixel of the page becomes the mask handed to applyShapeImage. A colour is similar
// when its largest channel difference from the reference is at most the tolerance (a
// fraction of the full range). The tool samples the composited page or only the target
// canvas. Command and spacebar clicks move, as with every selection tool. Main thread.
#pragma once

#include "Platform/ci/Surface.hpp"
#include "QuorvinImageKit/SelectionTools/FillOptionAccessors.hpp"
#include "QuorvinImageKit/SelectionTools/SelectionTool.hpp"

#include <memory>
#include <string_view>

namespace qik {

class MagicWandTool final : public SelectionTool, public FillOptionAccessors<MagicWandTool> {
public:
    static constexpr std::string_view toolName = "MagicWandTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }

    // The declared options (kMagicWandToolSettings) are read and set through FillOptionAccessors.

    // The mask a click at the page point would select (page coordinates).
    [[nodiscard]] ci::Image selectionMask(cg::Point pagePoint) const;

    [[nodiscard]] Cursor cursor(const ToolEvent& event, ImageKitView& view) override;
    // A click outside the page beeps and changes nothing.
    void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) override;

private:
    friend class Tool;
    explicit MagicWandTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    // What a click samples: the composited page or the target canvas, over the page.
    [[nodiscard]] ci::Image sampleImage(const Page& page) const;

    // The global test's page-sized plane, kept from click to click unless a new selection took
    // it as its mask: the test writes every byte, so it needs no clearing, and a fresh block
    // was zeroed and faulted in on every click, however few pixels matched.
    std::shared_ptr<ci::Surface> m_matchPlane;
};

} // namespace qik
