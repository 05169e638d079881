/*
 * Filters dropped files by type and reads them as pages or as alpha channels. Both readers open
 * the file into a temporary container and detach what they return, so that it can be inserted into
 * another document. The maker of layers is a single process-wide function that is only stored and
 * handed out here.
 */
#include "CorvaloApp/DragAndDrop/DroppedFileReading.hpp"

#include "CorvaloApp/DragAndDrop/MimeDataPasteboard.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageCore/ImageGraph/RenderContext.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Import/DocumentOpening.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

namespace corvalo {

namespace {
GroupLayerFromFileMaker& maker() {
    // Created at first use and empty until one is installed, so callers must test it before
    // calling.
    static GroupLayerFromFileMaker installed;
    return installed;
}
} // namespace

void setGroupLayerFromFileMaker(GroupLayerFromFileMaker installed) { maker() = std::move(installed); }

const GroupLayerFromFileMaker& groupLayerFromFileMaker() { return maker(); }

bool isReadableDroppedFile(const std::filesystem::path& file) {
    std::error_code error;
    // The error code keeps a missing or unreachable file from throwing; it counts as unreadable.
    // Folders are ruled out before the type is asked for.
    return std::filesystem::is_regular_file(file, error) && !qik::documentTypeOfFile(file).empty();
}

std::vector<std::filesystem::path> readableDroppedFiles(const QMimeData& data) {
    auto files = droppedFiles(data);
    std::erase_if(files, [](const auto& file) { return !isReadableDroppedFile(file); });
    return files;
}

std::vector<std::shared_ptr<qik::Page>> readPages(const std::filesystem::path& file) {
    const auto container = qik::openDocument(file);
    // The pages are copied out first, because removing them while walking the container would
    // disturb the walk. The shared pointers keep them alive once the container is gone.
    std::vector<std::shared_ptr<qik::Page>> pages(container->begin(), container->end());
    // Declared after the container, so it ends before the container and its undo manager do.
    fnd::UndoRegistrationOff off(container->undoManager());
    for (const auto& page : pages) {
        container->removePage(page);
    }
    return pages;
}

std::vector<std::shared_ptr<qik::AlphaChannel>> readSelectionMasks(const std::filesystem::path& file) {
    const auto container = qik::openDocument(file);
    std::vector<std::shared_ptr<qik::AlphaChannel>> channels;
    for (const auto& page : *container) {
        if (!page->selectionMask()->isEmpty()) {
            channels.push_back(page->selectionMask());
        }
        for (const auto& mask : page->savedSelectionMasks()) {
            channels.push_back(mask);
        }
        const auto& layers = page->rootLayer()->layers();
        const cg::Rect rect{0, 0, static_cast<double>(page->size().width), static_cast<double>(page->size().height)};
        // Walked in reverse, as the channels are wanted from the top layer down.
        for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
            auto channel = qik::AlphaChannel::make();
            fnd::UndoRegistrationOff off(channel->undoManager());
            const auto image = (*it)->outputImage(qic::RenderContext::defaultContext());
            // The page's rectangle is used for every layer, so each channel covers the whole page
            // and not just the layer's extent.
            channel->canvas()->setPixels(image.ciImage(), rect, qik::CoordinateSpace::page, page->bitDepth());
            channels.push_back(std::move(channel));
        }
    }
    const std::string title = file.filename().string();
    std::vector<std::shared_ptr<qik::AlphaChannel>> detached;
    for (const auto& channel : channels) {
        // Channels of the read pages are copied, so they belong to no page when inserted.
        auto copy = channel->page() ? channel->copy() : channel;
        copy->setTitle(title);
        detached.push_back(std::move(copy));
    }
    return detached;
}

} // namespace corvalo
