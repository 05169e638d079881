// A document for tool tests (header only, shared by the engine and panel tests) that hands
// the selected page's extent changes and the container's page insertions and removals to a
// tool group, as the document window does, and a group to put the tool under test in.
#pragma once

#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Page/PageChangeObserver.hpp"
#include "QuorvinImageKit/Tools/TestSupport/QuietDocument.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include <memory>
#include <string_view>

namespace qiktest {

class SingleToolGroup final : public qik::ToolGroup {
public:
    using ToolGroup::ToolGroup;
    [[nodiscard]] std::string_view name() const override { return "SingleToolGroup"; }
};

class ForwardingDocument final : public QuietDocument {
public:
    // Where the changes go, and whose selected page they must be about.
    qik::ToolGroup* group = nullptr;
    const TestController* controller = nullptr;
    int previewExtentChanges = 0;
    int extentChanges = 0;
    void pageDidChangeExtent(qik::Page& page) override {
        ++extentChanges;
        if (group && isSelected(page)) {
            group->pageDidChangeExtent();
        }
    }
    void pageDidChangePreviewExtent(qik::Page& page) override {
        ++previewExtentChanges;
        if (group && isSelected(page)) {
            group->pageDidChangePreviewExtent();
        }
    }
    void pageContainerDidAddPage(qik::PageContainer&, qik::Page& page) override {
        if (group) {
            group->pageContainerDidAddPage(page);
        }
    }
    void pageContainerDidRemovePage(qik::PageContainer&, qik::Page& page, std::int64_t) override {
        if (group) {
            group->pageContainerDidRemovePage(page);
        }
    }

private:
    [[nodiscard]] bool isSelected(const qik::Page& page) const {
        return !controller || controller->page.get() == &page;
    }
};

} // namespace qiktest
