// The image graph's two roles. A provider yields an image recipe for a render context and
// tells its consumers which rectangle of its output changed; a consumer is told that an
// input changed. Rendering is pulled (asking a node asks its inputs); changes are pushed
// (broadcasts climb toward the root, where a cache node re-renders the dirty area).
//
// Providers hold their consumers weakly, in registration order; nothing prunes boxes whose
// object is gone (broadcasts skip them). Wiring and broadcasts happen on the main thread
// without locks; outputImage() and outputImageExtent() may also be called from a cache
// node's queue while it renders, where nodes only read their fields.
//
// Nodes are held by shared_ptr (consumers register themselves through a shared_ptr).
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "QuorvinImageCore/ImageGraph/Image.hpp"
#include "QuorvinImageCore/ImageGraph/RenderContext.hpp"
#include "QuorvinToolKit/Memory/Weak.hpp"

#include <memory>
#include <vector>

namespace qic {

class ImageProvider;

class ImageConsumer {
public:
    virtual ~ImageConsumer() = default;
    // The output of sender changed within rect (in sender's output coordinates).
    virtual void invalidateInputImage(ImageProvider& sender, const cg::Rect& rect) = 0;
};

class ImageProvider {
public:
    using ConsumerList = std::vector<qtk::Weak<ImageConsumer>>;

    virtual ~ImageProvider() = default;

    // In registration order. Written directly, the list is kept as given.
    [[nodiscard]] ConsumerList& imageConsumers() { return m_imageConsumers; }
    [[nodiscard]] const ConsumerList& imageConsumers() const { return m_imageConsumers; }
    void setImageConsumers(ConsumerList consumers) { m_imageConsumers = std::move(consumers); }

    // While false, broadcasts are dropped (not queued, not replayed later).
    [[nodiscard]] bool isBroadcastingImageChanges() const { return m_isBroadcastingImageChanges; }
    void setBroadcastingImageChanges(bool broadcasting) { m_isBroadcastingImageChanges = broadcasting; }

    // The null rectangle when the node has nothing to show.
    [[nodiscard]] virtual cg::Rect outputImageExtent() const = 0;
    [[nodiscard]] virtual Image outputImage(const RenderContext& context) const = 0;

    // Appends a box unless one already refers to this very object.
    void addImageConsumer(const std::shared_ptr<ImageConsumer>& consumer);
    // Removes every box referring to this object; the others, dead ones too, keep their order.
    void removeImageConsumer(const ImageConsumer& consumer);
    // Tells each live consumer of the list as it is now, in order, passing rect as given.
    // Consumers added or removed meanwhile do not change this broadcast's recipients. A
    // consumer may broadcast further but must not rewire the graph from its handler.
    void broadcastOutputImageChange(const cg::Rect& rect);

private:
    ConsumerList m_imageConsumers;
    bool m_isBroadcastingImageChanges = true;
};

class ImageNode : public ImageConsumer, public ImageProvider {};

// Points `slot` at `provider`: `consumer` leaves the provider the slot held, if it is still there,
// and joins the new one, if any.
void moveImageConsumer(const std::shared_ptr<ImageConsumer>& consumer, std::weak_ptr<ImageProvider>& slot,
                       const std::shared_ptr<ImageProvider>& provider);

} // namespace qic
