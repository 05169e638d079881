// A real document window over one 40 × 30 page holding the pixel layers L1 (the bottom), L2
// and L3 and the group G with the pixel layer C, for the tests of the window's layer
// commands and their validation.
#pragma once

#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qik {
class ContentLayer;
class GroupLayer;
class ImageLayerOrAlphaChannel;
} // namespace qik

namespace corvalo {
class ImageDocumentWindowController;
}

namespace corvalo::test {

class LayeredWindowTest : public AppTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Selects the items' rows; the first becomes the most selected item.
    void select(const std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>& items);
    // Changes made without undo: the set-up of a case.
    template <typename F>
    void quietly(F&& change) {
        fnd::UndoRegistrationOff off(page->undoManager());
        change();
    }

    std::shared_ptr<qik::Page> page;
    std::map<std::string, std::shared_ptr<qik::ContentLayer>> layers;
    std::shared_ptr<qik::GroupLayer> group;
    std::shared_ptr<ImageDocument> document;
    ImageDocumentWindowController* window = nullptr;
};

} // namespace corvalo::test
