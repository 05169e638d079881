// A document for tests (header only, shared by the engine, panel and application tests) that is
// told every change and does nothing with it: the base of the tests' own documents, which
// override only what they record or pass on; and a container of a plain list of pages that
// reports to such a document.
#pragma once

#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Page/PageChangeObserver.hpp"

#include "Platform/foundation/UndoManager.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qiktest {

class QuietDocument : public qik::ImageKitDocument {
public:
    void layerWasInserted(qik::ImageLayer&) override {}
    void layerWillBeRemoved(qik::ImageLayer&) override {}
    void layerWasRemoved(qik::ImageLayer&) override {}
    void layerDidAddLayerMask(qik::ImageLayer&) override {}
    void layerDidRemoveLayerMask(qik::ImageLayer&) override {}
    void layerDidEnableOrDisableLayerMask(qik::ImageLayer&) override {}
    void pageDidChangeExtent(qik::Page&) override {}
    void pageDidChangePreviewExtent(qik::Page&) override {}
    void pageDidChangeBitDepth(qik::Page&) override {}
    void pageDidChangeResolution(qik::Page&) override {}
    void pageDidChangeColorSpace(qik::Page&) override {}
    void pageDidChangeMetaData(qik::Page&) override {}
    void pageWillMoveLayer(qik::Page&, qik::ImageLayer&, qik::GroupLayer&, std::int64_t) override {}
    void pageDidMoveLayer(qik::Page&, qik::ImageLayer&) override {}
    void pageDidChangeSelectionMask(qik::Page&) override {}
    void pageDidInsertSavedSelectionMask(qik::Page&, qik::AlphaChannel&) override {}
    void pageWillRemoveSavedSelectionMask(qik::Page&, qik::AlphaChannel&) override {}
    void pageWillMoveSavedSelectionMask(qik::Page&, qik::AlphaChannel&, std::int64_t) override {}
    void updateChangeCount(qik::UndoManaged&, int, bool) override {}
    [[nodiscard]] std::vector<std::shared_ptr<qik::ImageKitDocumentController>> documentControllers() const override {
        return {};
    }
};

template <typename Document>
class PageListContainer : public qik::PageContainer {
public:
    // Without an undo manager the pages' renames are not undoable.
    explicit PageListContainer(bool undoable) : undo(undoable ? std::make_unique<fnd::UndoManager>() : nullptr) {}

    const std::string& identifier() const override { return m_id; }
    void setIdentifier(std::string id) override { m_id = std::move(id); }
    std::vector<qik::Identifiable*> allIdentifiables() override {
        std::vector<qik::Identifiable*> all{this};
        for (const auto& p : pageList) {
            auto sub = p->allIdentifiables();
            all.insert(all.end(), sub.begin(), sub.end());
        }
        return all;
    }
    std::shared_ptr<qik::ImageKitDocument> document() const override { return doc; }
    fnd::UndoManager* undoManager() const override { return undo.get(); }
    std::vector<std::shared_ptr<qik::Page>> pages() const override { return pageList; }

    std::shared_ptr<Document> doc = std::make_shared<Document>();
    std::unique_ptr<fnd::UndoManager> undo;
    std::vector<std::shared_ptr<qik::Page>> pageList;

private:
    std::string m_id = "container";
};

} // namespace qiktest
