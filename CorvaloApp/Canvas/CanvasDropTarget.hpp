// The canvas as a drop target: what is dropped on it becomes layers on top of the shown
// page's stack, as one undo step "Place File" or "Place Files".
//
// Internal drags come from a source that lists what it drags (InternalDraggingSource: the
// layer panel, the pages strip): layers of another page are copied (a group with one of its
// children gives one copy; layers of the shown page are refused), and the first dragged
// page is flattened into a pixel layer titled like it. External drags carry readable image
// files, file promises (the toolkit's marked promise drags) and PNG or TIFF data; data alone
// is refused, beside a file it becomes one layer or a group. A promised file is copied into
// the window's private drop folder on a serial queue, placed as its own step when it arrives
// and deleted afterwards. Drops are taken only while the canvas shows the page itself.
// Main thread.
#pragma once

#include "CorvaloApp/DragAndDrop/InternalDraggingSource.hpp"
#include "Platform/dispatch/Dispatch.hpp"

#include <QPointer>

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

class QMimeData;
class QObject;

namespace qik {
class AlphaChannel;
class GroupLayer;
class ImageLayer;
class Page;
} // namespace qik

namespace corvalo {

class CanvasView;

// What the canvas's drops ask of their document window.
class CanvasDropDelegate {
public:
    virtual ~CanvasDropDelegate() = default;
    // Whether files of the type, or with the name, can become layers.
    [[nodiscard]] virtual bool isReadableType(std::string_view typeIdentifier) const = 0;
    [[nodiscard]] virtual bool isReadableFile(const std::filesystem::path& file) const = 0;
    // One layer (a group for several) from a file; throws when it cannot be read.
    [[nodiscard]] virtual std::shared_ptr<qik::ImageLayer> makeGroupLayer(const std::filesystem::path& file) = 0;
    // Inserts the layers, first lowest, at the index of the group of the selected page in
    // one undo group; throws without a selected page or for a bad index.
    virtual void insertGroupLayers(const std::vector<std::shared_ptr<qik::ImageLayer>>& layers, qik::GroupLayer& group,
                                   std::int64_t index) = 0;
    // The private folder promised files are received into; none when it cannot be used.
    [[nodiscard]] virtual std::optional<std::filesystem::path> promiseFolder() const = 0;
    // A promise that could not be received or read.
    virtual void presentError(std::exception_ptr error) = 0;
};

class CanvasDropTarget {
public:
    explicit CanvasDropTarget(CanvasView& view);
    ~CanvasDropTarget();

    // Held weakly; without one every drop is refused.
    void setDelegate(std::weak_ptr<CanvasDropDelegate> delegate) { m_delegate = std::move(delegate); }

    [[nodiscard]] bool isDropTarget() const { return m_isDropTarget; }
    // Whether the drag is taken (a copy); the answer holds while the drag stays over the view.
    [[nodiscard]] bool dragEntered(const QMimeData& data, const QObject* source);
    // The number of items a drop would take.
    [[nodiscard]] int validItemCount(const QMimeData& data, const QObject* source) const;
    void dragExited() { m_isDropTarget = false; }
    // Places what was dropped; answers whether anything was taken.
    bool performDrop(const QMimeData& data, const QObject* source);

private:
    [[nodiscard]] std::shared_ptr<qik::Page> targetPage() const;
    bool performInternalDrop(const InternalDraggingSource& source, const qik::Page* sourcePage, qik::Page& target,
                             CanvasDropDelegate& delegate);
    bool place(std::vector<std::shared_ptr<qik::ImageLayer>> layers, qik::Page& target, CanvasDropDelegate& delegate);
    void receivePromise(const std::filesystem::path& promised, const std::shared_ptr<qik::Page>& target);

    CanvasView& m_view;
    std::weak_ptr<CanvasDropDelegate> m_delegate;
    bool m_isDropTarget = false;
    dispatch::QueuePtr m_workQueue;
};

} // namespace corvalo
