// Converting a run of adjustment layers into one Color Lookup adjustment layer: their
// filters are copied on the main thread, an identity lattice is rendered through the
// copies and read back into a table on a global queue, and the tree changes on the main
// queue in one undo step.
#include "QuorvinImageKit/Page/PageColorLookupConversion.hpp"

#include "QuorvinImageKit/ColorLookup/ColorLookupFilter.hpp"
#include "QuorvinImageKit/ColorLookup/ColorLookupTable.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/PageCommands_p.hpp"

#include "Platform/dispatch/Dispatch.hpp"

#include <algorithm>

namespace qik {

namespace {

constexpr std::int64_t kSmallestDimension = 2;
constexpr std::int64_t kLargestDimension = 256;

std::int64_t pageColorPosition(const GroupLayer& group, const ImageLayer& layer) {
    const auto index = group.index(layer);
    return index ? static_cast<std::int64_t>(*index) : -1;
}

bool isConvertibleRun(const Page::Layers& layers) {
    if (layers.empty()) {
        return false;
    }
    const auto group = layers.front()->owner();
    if (!group) {
        return false;
    }
    if (!std::all_of(layers.begin(), layers.end(), [&](const auto& layer) { return layer->owner() == group; })) {
        return false;
    }
    const std::int64_t first = pageColorPosition(*group, *layers.front());
    const std::int64_t last = pageColorPosition(*group, *layers.back());
    const auto count = static_cast<std::int64_t>(layers.size());
    if (first < 0 || last < 0 || last - first != count - 1) {
        return false;
    }
    // Every listed layer in its own place of the run: a list that repeats one layer and
    // leaves out another would bake the wrong adjustments and fail halfway through the
    // tree change.
    for (std::int64_t i = 0; i < count; ++i) {
        if (pageColorPosition(*group, *layers[static_cast<std::size_t>(i)]) != first + i) {
            return false;
        }
    }
    if (!std::all_of(layers.begin(), layers.end(), [](const auto& layer) { return layer->isTurnedOn(); })) {
        return false;
    }
    return std::all_of(layers.begin(), layers.end(), [](const std::shared_ptr<ImageLayer>& layer) {
        if (std::dynamic_pointer_cast<AdjustmentLayer>(layer)) {
            return true;
        }
        const auto inner = std::dynamic_pointer_cast<GroupLayer>(layer);
        // The blend mode the group stores, whatever its compositing makes of it.
        return inner && inner->ImageLayer::blendMode() == qic::BlendMode::passThrough &&
               isConvertibleRun(inner->layers());
    });
}

// Copies of the adjustments in rendering order, attached to the page (a filter applies
// only for a page) and otherwise private to the baking.
void collectFilterCopies(const Page::Layers& layers, const std::shared_ptr<Page>& page,
                         std::vector<std::shared_ptr<Filter>>& copies) {
    for (const auto& layer : layers) {
        if (const auto adjustment = std::dynamic_pointer_cast<AdjustmentLayer>(layer)) {
            auto copy = adjustment->adjustmentFilter()->copy();
            copy->setPage(page);
            copies.push_back(std::move(copy));
        } else if (const auto group = std::dynamic_pointer_cast<GroupLayer>(layer)) {
            collectFilterCopies(group->layers(), page, copies);
        }
    }
}

std::shared_ptr<ColorLookupFilter> bake(const std::vector<std::shared_ptr<Filter>>& filters, std::int64_t dimension,
                                        const std::string& title, const std::string& copyright,
                                        const qtk::CancellationToken& token) {
    const auto lattice = ColorLookupTable::makeIdentityLatticeImage(dimension, token);
    ci::Image image = lattice->image();
    for (const auto& filter : filters) {
        image = filter->apply(image, nullptr);
    }
    auto table = ColorLookupTable::fromLattice(image, dimension, title, copyright, token);
    auto filter = ColorLookupFilter::make();
    filter->setLookupTable(std::move(table));
    return filter;
}

// What the command holds while it runs. Moved from the worker's task into the main queue's,
// so that the page, the layers and the filter copies (attached to the page) are never
// released on a worker.
struct TreeChange {
    std::shared_ptr<Page> page;
    std::shared_ptr<GroupLayer> group;
    Page::Layers layers;
    ColorLookupConversionCompletion completion;
    std::vector<std::shared_ptr<Filter>> filters;
};

void completeLater(TreeChange change, std::exception_ptr error) {
    dispatch::mainQueue()->async([change = std::move(change), error]() mutable {
        const auto completion = std::move(change.completion);
        change = {};
        completion(nullptr, error);
    });
}

} // namespace

bool canConvertToColorLookup(const Page& /*page*/, const Page::Layers& layers) { return isConvertibleRun(layers); }

void convertToColorLookup(Page& page, const Page::Layers& layers, std::int64_t dimension, std::string title,
                          std::string copyright, const qtk::CancellationToken& token,
                          ColorLookupConversionCompletion completion) {
    TreeChange change{page.shared_from_this(), nullptr, layers, std::move(completion)};
    if (!canConvertToColorLookup(page, layers) || dimension < kSmallestDimension || dimension > kLargestDimension) {
        completeLater(std::move(change),
                      std::make_exception_ptr(ImageKitError::makeError(ImageKitErrorKind::unknownError)));
        return;
    }
    change.group = layers.front()->owner();
    collectFilterCopies(layers, change.page, change.filters);

    dispatch::globalQueue(dispatch::QoS::userInitiated)
        ->async([change = std::move(change), dimension, title = std::move(title), copyright = std::move(copyright),
                 token]() mutable {
            std::shared_ptr<ColorLookupFilter> baked;
            std::exception_ptr failure;
            try {
                baked = bake(change.filters, dimension, title, copyright, token);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                completeLater(std::move(change), failure);
                return;
            }
            dispatch::mainQueue()->async([change = std::move(change), baked = std::move(baked), token]() mutable {
                const auto completion = std::move(change.completion);
                std::shared_ptr<AdjustmentLayer> made;
                std::exception_ptr error;
                try {
                    Page& page = *change.page;
                    GroupLayer& group = *change.group;
                    const std::int64_t first = pageColorPosition(group, *change.layers.front());
                    if (first < 0) {
                        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
                    }
                    token.checkCancellation();
                    // Every listed layer is looked up before anything is removed, so that a
                    // tree changed meanwhile is refused whole rather than left half converted.
                    std::int64_t keptBelow = 0;
                    for (std::int64_t i = 0; i < first; ++i) {
                        const auto& below = group.layers()[static_cast<std::size_t>(i)];
                        if (std::find(change.layers.begin(), change.layers.end(), below) == change.layers.end()) {
                            ++keptBelow;
                        }
                    }
                    for (const auto& layer : change.layers) {
                        if (pageColorPosition(group, *layer) < 0) {
                            throw ImageKitError::makeError(ImageKitErrorKind::unknownError);
                        }
                    }
                    made = AdjustmentLayer::make(baked);
                    detail::runInUndoGroup(page, "Convert to Color Lookup", [&] {
                        for (const auto& layer : change.layers) {
                            group.removeLayer(pageColorPosition(group, *layer));
                        }
                        group.addLayer(made, keptBelow);
                    });
                } catch (...) {
                    made = nullptr;
                    error = std::current_exception();
                }
                change = {};
                completion(made, error);
            });
        });
}

} // namespace qik
