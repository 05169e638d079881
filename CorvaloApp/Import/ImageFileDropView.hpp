// ImageFileDropView: a drop zone whose dropped files open as documents of their own. It
// takes file URLs of the types documents open from, and file promises: drags that mark
// their URL list's file as delivered for the target (the toolkit's promise writer). A
// promised file is copied into the per-user drop folder on the view's serial queue, opened
// from there and then deleted; a native document that arrives so opens as an import
// (untitled, named after the file, edited), never bound to the deleted copy. Plain files
// are never deleted; one already open comes forward instead. Opens are queued on the main
// queue, one per item, after the drop has answered. Main thread.
#pragma once

#include "Platform/dispatch/Dispatch.hpp"

#include <QWidget>

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace corvalo {

// The type identifiers documents open from: native, PSD and PSB, pattern files, PDF and
// every type the image file layer reads.
[[nodiscard]] const std::vector<std::string>& documentReadableTypes();
// Whether a file's type, by its name, is or conforms to one of them.
[[nodiscard]] bool isReadableDocumentFile(const std::filesystem::path& url);
// The folder promised files are delivered into: "<temporary folder>/<bundle id>-<user id>",
// made owner-only; none when it cannot be made safely (another owner, a link, a file).
[[nodiscard]] std::optional<std::filesystem::path> dropDestinationFolder();

class ImageFileDropView : public QWidget {
public:
    explicit ImageFileDropView(QWidget* parent = nullptr);

    [[nodiscard]] bool isDropTarget() const { return m_isDropTarget; }
    // The items a drop would take: a promise whose first type is readable, and every
    // readable file URL.
    [[nodiscard]] static int validItemCount(const QMimeData& data);
    // Takes the items; answers whether any was taken.
    bool performDrop(const QMimeData& data);

    // A promise that could not be delivered; replaceable for tests.
    std::function<void(std::exception_ptr)> presentError;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void receivePromise(const std::filesystem::path& promised);

    dispatch::QueuePtr m_workQueue;
    bool m_isDropTarget = false;
};

// Opens a file delivered by a promise and deletes it afterwards, whatever the outcome.
void openDeliveredFile(const std::filesystem::path& delivered);

} // namespace corvalo
