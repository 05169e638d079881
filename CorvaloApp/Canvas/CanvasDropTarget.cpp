/*
 * Decides whether a drag over the canvas is taken and turns a drop into layers of the shown page.
 * Each entry point first asks for the target page and the delegate, then looks for an internal
 * source; only when that yields no page is the mime data read. Layers copied from another page, a
 * flattened page and dropped files are gathered into a list and inserted by place() before the
 * drop returns. Promised files take another path: a serial queue copies each one, then hands it to
 * the main thread to be placed.
 */
#include "CorvaloApp/Canvas/CanvasDropTarget.hpp"

#include "CorvaloApp/Canvas/CanvasLog_p.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/DragAndDrop/MimeDataPasteboard.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Import/PageContainerReading.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Layers/ShownLayerTitle.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageRendering.hpp"
#include "QuorvinToolKit/UI/Extensions/FilePromise.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/UndoManager.hpp"

#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace corvalo {

namespace {

using Promise = qtk::ui::ExtendedFilePromisingPasteboardWriter;

// The image data a drop reads, in the order tried.
constexpr std::string_view imageDataTypes[] = {"image/png", "image/tiff"};

bool isPromise(const QMimeData& data) { return data.hasFormat(Promise::promisedFileTypesType); }

// A promise counts when the first type it declares is readable.
bool isUsablePromise(const QMimeData& data, const CanvasDropDelegate& delegate) {
    // The types are listed one to a line; empty lines are skipped, so front() is the first type
    // really named.
    const QStringList types =
        QString::fromUtf8(data.data(Promise::promisedFileTypesType)).split('\n', Qt::SkipEmptyParts);
    return !types.isEmpty() && delegate.isReadableType(types.front().toStdString());
}

int readableFileCount(const QMimeData& data, const CanvasDropDelegate& delegate) {
    if (isPromise(data)) {
        // A usable promise counts as at least one item even while its URL list is empty: no URLs
        // give max(1, 0) = 1, three give 3.
        return isUsablePromise(data, delegate) ? static_cast<int>(std::max<std::size_t>(1, droppedFiles(data).size()))
                                               : 0;
    }
    const auto files = droppedFiles(data);
    return static_cast<int>(std::ranges::count_if(files, [&](const auto& f) { return delegate.isReadableFile(f); }));
}

// The top-level layers of every page, page by page, each page's from the top; several go
// into one new group where each page keeps its stacking and earlier pages lie above.
std::shared_ptr<qik::ImageLayer> layerFromImageData(const QMimeData& data) {
    // PNG is tried before TIFF. Data that gives no container lets the next type have its turn, but
    // a container without layers ends the search with null.
    for (const std::string_view type : imageDataTypes) {
        const QString mime = QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size()));
        if (!data.hasFormat(mime)) {
            continue;
        }
        const QByteArray bytes = data.data(mime);
        const fnd::Pasteboard::Data item(bytes.begin(), bytes.end());
        const auto container = qik::pageContainerFromPasteboardItem(item, type);
        if (!container) {
            continue;
        }
        // Gathered top first. With page 1 holding A, B and page 2 holding C, D, both bottom to
        // top, the list becomes B, A, D, C.
        std::vector<std::shared_ptr<qik::ImageLayer>> collected;
        for (const auto& page : container->pages()) {
            const auto& children = page->rootLayer()->layers();
            // Children are kept bottom to top.
            collected.insert(collected.end(), children.rbegin(), children.rend());
        }
        if (collected.empty()) {
            return nullptr;
        }
        if (collected.size() == 1) {
            return collected.front();
        }
        auto group = qik::GroupLayer::make();
        // Walked from the back, because each layer is added above those already there: B, A, D, C
        // goes in as C, D, A, B, which leaves B topmost and page 1 above page 2.
        for (auto it = collected.rbegin(); it != collected.rend(); ++it) {
            try {
                group->addLayer(*it, static_cast<std::int64_t>(group->layers().size()));
            } catch (const std::exception&) {
                // A layer that cannot be moved over is left out.
            }
        }
        return group;
    }
    return nullptr;
}

std::string placeActionName(std::size_t count) {
    return count == 1 ? fnd::localizedString("Place File", "Place File undo")
                      : fnd::localizedString("Place Files", "Place Files undo");
}

} // namespace

// The view is kept by reference and asked afresh for its page on each call, so it has to outlive
// the use of this object.
CanvasDropTarget::CanvasDropTarget(CanvasView& view) : m_view(view) {}

CanvasDropTarget::~CanvasDropTarget() = default;

std::shared_ptr<qik::Page> CanvasDropTarget::targetPage() const {
    const auto page = m_view.page();
    // Drops go to the page only while the canvas shows the page itself.
    const auto focused = m_view.focusedItem();
    // No focused item counts as showing the page. The page is cast to its ImageProvider base so
    // that the two addresses compared mean the same part of the object.
    if (!page || (focused && focused.get() != static_cast<const qic::ImageProvider*>(page.get()))) {
        return nullptr;
    }
    return page;
}

bool CanvasDropTarget::dragEntered(const QMimeData& data, const QObject* source) {
    const auto target = targetPage();
    const auto delegate = m_delegate.lock();
    if (!target || !delegate) {
        return false;
    }
    const auto* internal = internalDraggingSource(source);
    // Once the source yields a page, the drag is judged by its dragged items alone and the mime
    // data is not consulted.
    if (const auto sourcePage = draggedItemsPage(internal)) {
        // Layers are looked for before pages, the same precedence performInternalDrop follows, so
        // a mixed drag is treated as a drag of layers.
        if (!draggedItemsOfKind<qik::ImageLayer>(internal).empty()) {
            if (sourcePage == target) {
                return false;
            }
            m_isDropTarget = true;
            return true;
        }
        // Unlike layers, pages are not compared with the target: a page is flattened into a new
        // layer, whichever page it is.
        m_isDropTarget = !draggedItemsOfKind<qik::Page>(internal).empty();
        return m_isDropTarget;
    }
    // Image data alone is not enough: a drag must bring a readable file or promise.
    if (readableFileCount(data, *delegate) > 0) {
        m_isDropTarget = true;
        return true;
    }
    return false;
}

int CanvasDropTarget::validItemCount(const QMimeData& data, const QObject* source) const {
    const auto target = targetPage();
    const auto delegate = m_delegate.lock();
    if (!target || !delegate) {
        return 0;
    }
    const auto* internal = internalDraggingSource(source);
    if (const auto sourcePage = draggedItemsPage(internal)) {
        // Layers dragged over their own page count 0, in step with their refusal in dragEntered
        // and performInternalDrop.
        return sourcePage == target && !draggedItemsOfKind<qik::ImageLayer>(internal).empty()
                   ? 0
                   : static_cast<int>(internal->draggedItems().size());
    }
    return readableFileCount(data, *delegate);
}

bool CanvasDropTarget::performDrop(const QMimeData& data, const QObject* source) {
    // Cleared before anything can return, so a refused drop does not leave the view marked as a
    // drop target.
    m_isDropTarget = false;
    const auto target = targetPage();
    const auto delegate = m_delegate.lock();
    if (!target || !delegate) {
        return false;
    }
    const auto* internal = internalDraggingSource(source);
    if (const auto sourcePage = draggedItemsPage(internal)) {
        return performInternalDrop(*internal, sourcePage.get(), *target, *delegate);
    }
    bool accepted = false;
    std::vector<std::shared_ptr<qik::ImageLayer>> layers;
    if (isPromise(data)) {
        if (isUsablePromise(data, *delegate)) {
            // Asking for the URL list makes the promise write its file.
            for (const auto& promised : droppedFiles(data)) {
                // Only queues the work. The drop is answered as accepted before the file has been
                // copied or read; a later failure reaches the user through presentError. The
                // layers list stays empty on this path, so place() is not called for promises.
                receivePromise(promised, target);
                accepted = true;
            }
        }
    } else {
        for (const auto& file : droppedFiles(data)) {
            if (!delegate->isReadableFile(file)) {
                continue;
            }
            try {
                if (auto layer = delegate->makeGroupLayer(file)) {
                    layers.push_back(std::move(layer));
                }
            } catch (const std::exception&) {
                // A file that cannot be read adds nothing.
            }
        }
        // Image data is read only when at least one file became a layer. It joins the end of the
        // list and so ends up below the layers of the files.
        if (!layers.empty()) {
            if (auto layer = layerFromImageData(data)) {
                layers.push_back(std::move(layer));
            }
        }
        accepted = !layers.empty();
    }
    if (!accepted) {
        return false;
    }
    if (!layers.empty()) {
        (void)place(std::move(layers), *target, *delegate);
    }
    return true;
}

bool CanvasDropTarget::performInternalDrop(const InternalDraggingSource& source, const qik::Page* sourcePage,
                                           qik::Page& target, CanvasDropDelegate& delegate) {
    const auto draggedLayers = draggedItemsOfKind<qik::ImageLayer>(&source);
    const auto draggedPages = draggedItemsOfKind<qik::Page>(&source);
    std::vector<std::shared_ptr<qik::ImageLayer>> layers;
    if (!draggedLayers.empty()) {
        if (sourcePage == &target) {
            return false;
        }
        for (const auto& layer : qik::layersByRemovingIncludedSublayers(draggedLayers)) {
            // Copies are inserted, so the page the layers were dragged from keeps its own.
            layers.push_back(layer->copy());
        }
    } else if (!draggedPages.empty()) {
        // Only the first page is placed, flattened.
        const auto& page = *draggedPages.front();
        auto layer = qik::makeTitledContentLayer();
        if (auto canvas = std::dynamic_pointer_cast<qik::PaintableImageCanvas>(layer->contentCanvas())) {
            try {
                // The page's whole output now: its published picture may still lag behind.
                const ci::Image image = qik::detail::renderedPage(page);
                const auto size = page.size();
                // The rectangle has the dragged page's size and starts at the origin, with no
                // scaling to the target: a 300 x 200 page dropped on one of 1000 x 800 is given
                // the rectangle 0, 0, 300, 200. The bit depth passed is the target's.
                canvas->setPixels(image, {0, 0, static_cast<double>(size.width), static_cast<double>(size.height)},
                                  qik::CoordinateSpace::page, target.bitDepth());
            } catch (const std::exception& error) {
                canvasLog.log([&] { return std::string("The page could not be placed: ") + error.what(); });
                return false;
            }
        }
        // An untitled page's layer keeps the name it was made with.
        if (!page.title().empty()) {
            layer->setTitle(page.title());
        }
        layers.push_back(std::move(layer));
    }
    if (layers.empty()) {
        return false;
    }
    return place(std::move(layers), target, delegate);
}

// Expects the list top first, while insertGroupLayers wants the lowest first. A, B, C is therefore
// reversed to C, B, A and inserted at the root's current layer count, above everything there, with
// A on top. Returns false when the insertion throws.
bool CanvasDropTarget::place(std::vector<std::shared_ptr<qik::ImageLayer>> layers, qik::Page& target,
                             CanvasDropDelegate& delegate) {
    // The first of the list ends topmost.
    std::ranges::reverse(layers);
    const std::size_t count = layers.size();
    auto& root = *target.rootLayer();
    try {
        delegate.insertGroupLayers(layers, root, static_cast<std::int64_t>(root.layers().size()));
    } catch (const std::exception&) {
        return false;
    }
    // Named only after the insertion has succeeded, so a failed one does not rename an earlier
    // undo step.
    if (auto* undo = target.undoManager()) {
        undo->setActionName(placeActionName(count));
    }
    return true;
}

void CanvasDropTarget::receivePromise(const std::filesystem::path& promised, const std::shared_ptr<qik::Page>& target) {
    // Made at the first promise and then kept. Being serial, it finishes one file, its placing
    // included, before it starts the next, so the search for a free name below does not race with
    // another promise's copy.
    if (!m_workQueue) {
        m_workQueue = dispatch::makeSerialQueue("Canvas promised files");
    }
    // The delegate is asked for the folder here, before the work leaves the main thread. The job
    // then holds the delegate weakly, so a waiting copy does not keep it alive, but holds the page
    // strongly until the file is dealt with.
    const auto delegate = m_delegate.lock();
    const auto folder = delegate ? delegate->promiseFolder() : std::nullopt;
    std::weak_ptr<CanvasDropDelegate> weakDelegate = m_delegate;
    m_workQueue->async([promised, folder, target, weakDelegate] {
        std::exception_ptr failure;
        std::filesystem::path received;
        try {
            // Thrown inside the try so that a missing folder is reported the same way as a failed
            // copy.
            if (!folder) {
                throw std::filesystem::filesystem_error("The drop folder cannot be used", promised,
                                                        std::make_error_code(std::errc::permission_denied));
            }
            // A fresh name, so that two promises of one name both arrive.
            received = *folder / promised.filename();
            // If "a.png" is taken, "a 2.png" is tried, then "a 3.png", until a name is free.
            for (int n = 2; std::filesystem::exists(received); ++n) {
                received =
                    *folder / (promised.stem().string() + " " + std::to_string(n) + promised.extension().string());
            }
            std::filesystem::copy_file(promised, received);
        } catch (...) {
            // Kept rather than handled here, because errors have to be presented on the main
            // thread.
            failure = std::current_exception();
        }
        // Layers are made and placed on the main thread, each file its own step.
        dispatch::mainQueue()->sync([&] {
            // The queue waits in sync until this block ends. That keeps the locals captured by
            // reference valid and the received file in place while it is read. If the delegate has
            // gone meanwhile, the file is neither placed nor reported.
            const auto delegate = weakDelegate.lock();
            if (!failure && delegate) {
                try {
                    // Outside the inner try on purpose: a file that cannot be read reaches the
                    // outer catch and is presented, while a failed insertion is dropped quietly.
                    auto layer = delegate->makeGroupLayer(received);
                    auto& root = *target->rootLayer();
                    auto* undo = target->undoManager();
                    try {
                        // Each file is its own step, whatever else this pass of the loop did.
                        if (undo) {
                            undo->runLoopCycle();
                        }
                        delegate->insertGroupLayers({layer}, root, static_cast<std::int64_t>(root.layers().size()));
                        if (undo) {
                            // The name is set before the second cycle, while this file's step is
                            // still the current one.
                            undo->setActionName(placeActionName(1));
                            undo->runLoopCycle();
                        }
                    } catch (const std::exception&) {
                        // No page to take it any more.
                    }
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            if (failure && delegate) {
                delegate->presentError(failure);
            }
        });
        // The path is empty if there was no folder. Otherwise the received file is removed whether
        // or not it was placed, and the error_code overload keeps a failed removal from throwing
        // on the queue.
        if (!received.empty()) {
            std::error_code ec;
            std::filesystem::remove(received, ec);
        }
    });
}

} // namespace corvalo
