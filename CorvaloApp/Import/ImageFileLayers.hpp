// Image files as layers of an open document: the canvas's and the layer panel's file drops
// and Place make one layer per file with makeGroupLayer (skipping files that fail), insert
// them with insertGroupLayers, and name the undo action themselves. Main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace qik {
class GroupLayer;
class ImageLayer;
class ImageLayerOrAlphaChannel;
class Page;
} // namespace qik

namespace corvalo {

class ImageDocumentWindowController;

// Every page of any file a document opens from (native, PSD and PSB, PDF, images) folded
// into one layer, titled with the file's name and extension: a page whose root holds one
// layer gives that layer, else its root group, each titled with the page's title (or its
// placeholder); one page gives its entry itself, several a group of them. The file's
// pages are copied, so nothing of the read document stays shared. Throws the file
// system's and the reader's errors; nothing of an open document is touched.
[[nodiscard]] std::shared_ptr<qik::ImageLayer> makeGroupLayer(const std::filesystem::path& url);

// What inserting asks of the layer panel's outline view.
class LayerOutline {
public:
    virtual ~LayerOutline() = default;
    virtual void collapseItem(qik::GroupLayer& group) = 0;
    [[nodiscard]] virtual std::optional<int> rowForItem(const qik::ImageLayerOrAlphaChannel& item) const = 0;
    virtual void selectRowIndexes(const std::set<int>& rows, bool byExtendingSelection) = 0;
};

// Inserts the layers, first lowest, at `index` of the group (counted bottom to top) of the
// selected page in one undo group, collapses the inserted groups and selects exactly the
// inserted layers. Without a page, with no layers or an index outside 0 ... the group's
// child count it throws the internal-inconsistency error (9999) and changes nothing. An
// insertion that throws ends the undo group and is rethrown; the layers before it stay.
void insertGroupLayers(qik::Page* selectedPage, const std::vector<std::shared_ptr<qik::ImageLayer>>& layers,
                       qik::GroupLayer& group, std::int64_t index, LayerOutline& outline);
// The same in a document window: its selected page and its layer panel.
void insertGroupLayers(ImageDocumentWindowController& window,
                       const std::vector<std::shared_ptr<qik::ImageLayer>>& layers, qik::GroupLayer& group,
                       std::int64_t index);

} // namespace corvalo
